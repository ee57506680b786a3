#pragma once

// The lock under which reference names are found and made.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TBaseSession;
class TBaseNameLedger;
class TBaseData;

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

/// The record's name when Needed, for TReferenceNameLock.
std::vector<const TBaseData *> NameOf(const TBaseData &Record, bool Needed = true);
