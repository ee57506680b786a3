#pragma once

// Finding a reference record's row by its name, as a save resolves a typed name, and the locks
// under which names are found and made.

#include "foundation/Nullable.h"

#include <QString>
#include <QStringList>
#include <QList>
#include <QSet>

#include <utility>

#include <vector>

class TBaseSession;
class TDBConnection;
class TBaseNameLedger;
class TBaseData;
class TBaseFile;

/// The lowest row of the record's name (for fades: of the common fades), NULL for none.
TInteger FindReferenceID(TBaseSession &Session, const TBaseData &Reference);
/// Whether a save would insert the record as a new row: it has a name, no DBID, and no row has
/// that name.
bool IsNewReference(TBaseSession &Session, const TBaseData &Reference);
/// The references a record's window chooses from the lists of their tables (an artist's country
/// and sex), each stored in the record's column of the reference's identifier.
std::vector<TBaseData *> ChosenReferences(TBaseData &Record);
/// Keeps the row of a reference chosen in a window (its identifier taken from the window's list)
/// from being deleted until the commit of the running write. One deleted meanwhile is found again
/// by its name (made again, or another row of that name; for fades a common one only) and the
/// reference takes that row; without one the save is refused by EBaseReferenceGone, naming the
/// record's Column and the name (declared with the file saves). A reference without identifier is
/// left alone.
void ConfirmChosenReference(TBaseSession &Session, TBaseData &Reference, const QString &Column);

/// The server locks under which reference names are found and made, so that one name typed or
/// added on several workstations at once gives one row. One lock per name as the name column's
/// collation compares it (the names a unique key would hold equal share it): only workstations
/// storing names that can collide wait for each other. A save that resolves typed names holds
/// those names' locks from before its transaction to its commit, an add's batch the names of its
/// files', read before. Taken before any row lock, after the tree's lock where there is one, and
/// never awaited inside a transaction: there a name this session does not hold yet is tried once,
/// and one held elsewhere raises "Error.Add.Busy". Outside one they are awaited in one sorted
/// order, so two writes never wait for each other's names. A name this session holds already
/// is not taken again. Raises "Error.Add.Busy" when another workstation keeps a name too long.
class TReferenceNameLock {
public:
  /// Stored: the write stores the names (a record's own name, a name the write may make).
  /// Referred: the write refers to the names, making those no row has: a name a plain read finds
  /// stored before the write is not locked, and the write shares that row, still of that name, by
  /// its key. Only when it is gone or renamed by then is the name's lock taken, in the write (tried
  /// once, as there), and the name looked up again.
  enum class TNameUse { Stored, Referred };
  /// The names of the references that have one; nothing for none. Others: server locks named by
  /// the caller (an add's folders, folderLockName), taken and awaited with the names, as Stored.
  TReferenceNameLock(TBaseSession &Session, const std::vector<const TBaseData *> &Names,
                     TNameUse Use = TNameUse::Stored, const QStringList &Others = {});
  ~TReferenceNameLock();
  TReferenceNameLock(const TReferenceNameLock &) = delete;
  TReferenceNameLock &operator=(const TReferenceNameLock &) = delete;

private:
  struct TBusy;
  /// The names neither held by this session nor found stored by it already, each once (FNames).
  std::vector<const TBaseData *> newNames(const TBaseNameLedger &Ledger, const std::vector<const TBaseData *> &Names);
  /// Every lock of Wanted and Others tried in one statement, without waiting: those taken go to
  /// FTaken, those another session holds are returned.
  TBusy tryAll(TBaseSession &Session, const std::vector<const TBaseData *> &Wanted, const QStringList &Others);
  /// The busy names whose rows are stored are left unlocked (FFound) and not awaited.
  void leaveStored(TBaseSession &Session, TBusy &Busy);
  /// The busy locks awaited, with those taken already given back and taken again, in one sorted
  /// order; raises "Error.Add.Busy" when one stays taken (those taken stay in FTaken, for the
  /// constructor to give back).
  void awaitInOrder(TBaseSession &Session, const QStringList &Busy);

  TBaseSession *FSession = nullptr;
  /// The server locks this object took, once per GET_LOCK that succeeded (a lock taken twice is
  /// given back twice).
  QStringList FTaken;
  /// The names (table, name) this object holds for its session.
  QList<std::pair<int, QString>> FNames;
  /// The names this object found stored and did not lock (TNameUse::Referred).
  QList<std::pair<int, QString>> FFound;
};

/// The server's expression of the name of the lock of a name (Name, an SQL expression: a literal,
/// or the name column for the locks of the stored names) of the table's name column: one lock
/// exactly for the names the column's collation holds equal (trailing padding among them). It
/// reads no table; the column's collation and length are read once per session of the base
/// (at each call on another connection).
QString NameLockSQL(TDBConnection &Connection, const QString &Table, const QString &NameColumn, const QString &Name);
/// The references of the file a save looks up by name (a name typed, not chosen); with Columns,
/// only those of these columns of table File (an artist's sex and country go with the artist).
std::vector<const TBaseData *> ResolvedNames(TBaseFile &File, const QSet<QString> *Columns = nullptr);
/// Refuses a file whose text, or a name typed for one of its references, is longer than its
/// column (RequireTextFits): before the save writes anything.
void RequireFileTextsFit(TBaseSession &Session, TBaseFile &File);
/// The record's name when Needed, for TReferenceNameLock.
std::vector<const TBaseData *> NameOf(const TBaseData &Record, bool Needed = true);
