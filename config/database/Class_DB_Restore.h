#pragma once

// What several workstations need to know about a restore of a base they share: the bases a
// restore works in beside it, and the generation that each restore changes.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDBConnection;

/// The prefix of the work bases of a restore of the base BaseName ("talvenor_restore_<digest of
/// the name>_"; names are short): the scratch base it loads its dump into and the base the
/// replaced tables pass through; a random suffix follows. The next restore of the base drops
/// what a killed one left under it.
QString RestoreScratchPrefix(const QString &BaseName);
/// A base a restore works in (a scratch base, or the one the replaced tables pass through):
/// never one to log in to.
bool IsRestoreWorkBase(const QString &Name);

/// The generation of the connected base: a value the base gets when it is made and that every
/// operation replacing its rows changes (a restore, a reset, an import, the base deleted and made
/// again). A workstation that logged in before writes with identifiers of rows that were replaced;
/// it compares this with the value it read at its login. Kept as the comment of table `Setting`,
/// so that no column is added and older programs open the base as before; empty for a base made
/// by an earlier version and not replaced since. Every replacement changes the generation through
/// table `Setting` (ALTER TABLE or RENAME TABLE): with HoldSetting the read opens that table too,
/// and its metadata lock, held to the end of the running transaction, keeps any replacement from
/// coming before the commit (for a write to tables no replacement touches; a write to the base's
/// own tables holds those). HoldSetting needs the table.
QString ReadBaseGeneration(TDBConnection &Connection, bool HoldSetting = false);
/// Gives the base Database (on Server's server) a new generation, never an empty one. Its table
/// `Setting` must exist.
void NewBaseGeneration(TDBConnection &Server, const QString &Database);

/// Makes the empty base Name (utf8mb4) on Server's server, Server staying on its own base; raises
/// when it exists, and a login that may not make bases is told so in the user's language.
void CreateBaseBeside(TDBConnection &Server, const QString &Name);

/// The base tables of Base (on Server's server), by name.
QStringList BaseTablesOf(TDBConnection &Server, const QString &Base);

/// The one lock of every replacement of a base (a restore, a reset, an import): a session of its
/// own holds the server's named lock RestoreScratchPrefix(Base) for as long as the object lives.
/// A second replacement of the base is refused as busy, and while the lock is held every work
/// base under the prefix was left by a run that is dead (a kill leaves them; the session's end
/// frees the lock). The session stays on no base from its first step to the last: connecting it
/// to another would open a new session and free the lock (so work bases are made by
/// CreateWorkBase, and names are qualified with their base).
class TReplacementLock {
public:
  /// Raises "Restore.Busy" while another replacement of Connection's base runs.
  explicit TReplacementLock(const TDBConnection &Connection);
  ~TReplacementLock();
  TReplacementLock(const TReplacementLock &) = delete;
  TReplacementLock &operator=(const TReplacementLock &) = delete;
  /// The session that holds the lock, on no base; never connect it to one.
  TDBConnection &Session() { return *FSession; }
  /// Makes the empty work base Name (utf8mb4) without leaving the session's no-base; raises when
  /// it exists.
  void CreateWorkBase(const QString &Name);
  /// Raises "Restore.LockLost" unless this session still holds the lock (a session the server lost
  /// and that connected again has given it up): a replacement swaps only under its lock.
  void CheckHeld();
  /// The prefix of the base's work bases.
  const QString &Prefix() const { return FPrefix; }
  /// Drops the work bases dead runs of the base left; each that cannot be dropped is told to
  /// Failed (name, reason), never raised. A dead run's swap cut part-way (its replaced base holds
  /// tables while the live base is neither the old one nor the new one whole) is first undone with
  /// one RENAME TABLE, waiting at most WaitSeconds for other sessions' locks, so that the old base
  /// is whole again. A base that keeps the old tables of a swap that could not be put back
  /// (SwapBaseTables) is never dropped. Where that cannot be done safely, the two bases of that run are kept, and after
  /// the other dead bases are dropped "Restore.CutSwapKept" is raised, naming them.
  void DropDeadWorkBases(int WaitSeconds, const std::function<void(const QString &, const QString &)> &Failed = {});

private:
  /// What a dead run's swap left: Replaced, its partner work base Work (WorkExists when it is there), whether the
  /// swap was cut part-way, the tables Replaced holds, the live tables that came from Work, and whether
  /// that cannot be told.
  struct TCutSwap {
    QString Replaced, Work;
    bool WorkExists = false, Cut = false, Unclear = false;
    QStringList Old, CameFromWork;
  };
  TCutSwap readCutSwap(const QString &Replaced, const QStringList &Bases);

  std::unique_ptr<TDBConnection> FSession;
  QString FPrefix;
  QString FBase;
};

/// The reset of Connection's base (TDBConnection::CleanTables): its base tables made again, empty,
/// in a work base (`Setting` with its rows and a new generation), and swapped in by
/// SwapBaseTables on the replacement lock's session, waiting at most WaitSeconds (30 when 0);
/// AtSwap as there. FirstRows, before the swap, stores rows into the work base (named) that a new
/// base is made with; a failure there leaves the live base as it was.
void ResetBaseTables(TDBConnection &Connection, int WaitSeconds,
                     const std::function<void(const QString &Replaced)> &AtSwap = {},
                     const std::function<void(const QString &WorkBase)> &FirstRows = {});

/// Called by a reset (TDBConnection::CleanTables) after its swap, before it drops its work bases;
/// for tests.
inline std::function<void()> AfterResetSwap;

/// The message of a swap that waited in vain for other sessions' locks on the base Base, naming
/// them where the server tells.
QString SwapLockedMessage(TDBConnection &Server, const QString &Base);

/// Who holds the tables of the base Base in open transactions, as SwapLockedMessage names them, or
/// that the server does not say, in the user's language.
QString BaseHoldersText(TDBConnection &Server, const QString &Base);

/// One RENAME TABLE, whole or not at all: the tables Moved of Live into the base Replaced (made
/// here, on Server without changing its base), then every table of Work into Live. It waits at
/// most WaitSeconds for other sessions' locks on the tables, then raises SwapLockedMessage and
/// changes nothing. Then AtSwap (when given) is asked with Replaced, which holds the live tables
/// as they were at the swap, once every transaction that held them had ended (a demotion
/// committed while the swap waited is in them): when it raises, one RENAME TABLE puts the old
/// tables back, and its error is raised. When that RENAME waits in vain too (a workstation holds a
/// table of the new base), the new tables stay live and the old ones move to a base of their own
/// under the same prefix ("kept_" in place of "replaced_"), which no later run drops;
/// "Restore.SwapNotUndone" is raised, naming it.
void SwapBaseTables(TDBConnection &Server, const QString &Work, const QString &Live, const QStringList &Moved,
                    const QString &Replaced, int WaitSeconds,
                    const std::function<void(const QString &Replaced)> &AtSwap = {});

/// Called by every swap of a base (a restore's, a reset's, an import's) after it made its base of
/// replaced tables, just before its RENAME TABLE; for tests.
inline std::function<void()> AtBaseSwap;
/// Called by every swap of a base after its RENAME TABLE, before its check (AtSwap); for tests.
inline std::function<void()> AfterBaseSwap;
