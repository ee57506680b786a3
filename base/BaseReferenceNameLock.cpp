// The lock under which reference names are found and made: one server lock per name as its
// column compares it, tried at once, awaited in one order.
#include "base/BaseReferenceNameLock.h"

#include "base/BaseData.h"
#include "base/BaseNameLedger.h"
#include "base/BaseRecordsPrivate.h"
#include "base/BaseSession.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"

#include <QMultiHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

using namespace talvenor::base::record;

namespace {

/// Gives back the server locks, each once as listed, with one statement; a session that failed
/// gave them back already.
void releaseNameLocks(TBaseSession &Session, const QStringList &Taken) {
  for (const QString &name : Taken)
    Session.NoteNamedLockReleased(name);
  if (Taken.isEmpty() || !Session.Connected())
    return;
  QStringList releases;
  for (const QString &name : Taken)
    releases << QStringLiteral("RELEASE_LOCK(%1)").arg(TDBQuery::SQLLiteral(name));
  try {
    auto lock = Session.Lock();
    Session.ExecuteRaw((QStringLiteral("SELECT ") + releases.join(u',')).toUtf8());
  } catch (...) {  // NOLINT(bugprone-empty-catch): a session that failed gave its locks back
  }
}

}  // namespace

std::vector<const TBaseData *> NameOf(const TBaseData &Record, bool Needed) {
  if (!Needed)
    return {};
  return {&Record};
}

/// The locks tried at once that another session holds: their names in the order first met, and
/// the references behind each (none for a lock of Others; several for names the column holds equal).
struct TReferenceNameLock::TBusy {
  QStringList Locks;
  QMultiHash<QString, const TBaseData *> Names;
};

TReferenceNameLock::TReferenceNameLock(TBaseSession &Session, const std::vector<const TBaseData *> &Names, TNameUse Use,
                                       const QStringList &Others) {
  auto lock = Session.Lock();
  const bool beforeWrite = !Session.InTransaction();
  const std::vector<const TBaseData *> wanted = newNames(Session.NameLedger(), Names);
  QStringList others = Others;
  others.removeDuplicates();
  if (wanted.empty() && others.isEmpty())
    return;
  // A constructor that raises has no destructor: from the first lock taken on, whatever fails
  // gives back the locks taken and forgets the names found, or they stay held by the session
  // until it closes and other workstations are told "busy".
  auto undo = qScopeGuard([&] {
    releaseNameLocks(Session, FTaken);
    for (const auto &key : std::as_const(FFound))
      Session.NameLedger().ForgetFound(key);
  });
  TBusy busy = tryAll(Session, wanted, others);
  // A name stored already is made by nobody: a write that only refers to it does not wait for
  // another that holds its lock (a save of the same artist, an add's batch).
  if (Use == TNameUse::Referred && beforeWrite)
    leaveStored(Session, busy);
  if (!busy.Locks.isEmpty())
    awaitInOrder(Session, busy.Locks);
  for (const auto &key : std::as_const(FNames))
    Session.NameLedger().Hold(key, beforeWrite);
  undo.dismiss();
  FSession = &Session;
}

std::vector<const TBaseData *> TReferenceNameLock::newNames(const TBaseNameLedger &Ledger,
                                                            const std::vector<const TBaseData *> &Names) {
  std::vector<const TBaseData *> wanted;
  QSet<std::pair<int, QString>> seen;
  for (const TBaseData *reference : Names) {
    const std::pair<int, QString> key{int(reference->Table), reference->Name.AsString()};
    if (key.second.trimmed().isEmpty() || Ledger.Covers(key) || seen.contains(key))
      continue;
    seen.insert(key);
    FNames << key;
    wanted.push_back(reference);
  }
  return wanted;
}

TReferenceNameLock::TBusy TReferenceNameLock::tryAll(TBaseSession &Session,
                                                     const std::vector<const TBaseData *> &Wanted,
                                                     const QStringList &Others) {
  // Each lock tried without waiting, its name beside: one statement when nobody holds any.
  QStringList columns;
  for (const TBaseData *reference : Wanted) {
    const QString name = nameLockExpression(Session, *reference);
    columns << QStringLiteral("GET_LOCK(%1, 0)").arg(name) << name;
  }
  for (const QString &other : Others) {
    const QString name = TDBQuery::SQLLiteral(other);
    columns << QStringLiteral("GET_LOCK(%1, 0)").arg(name) << name;
  }
  TBusy busy;
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SELECT ") + columns.join(u','));
  query.Execute();
  for (int i = 0; i + 1 < query.FieldCount(); i += 2) {
    const QString name = query.AsString(i + 1);
    if (!query.IsNull(i) && query.Value(i).toInt() == 1) {
      Session.NoteNamedLock(TLockRank::Name, name, false);
      FTaken << name;
      continue;
    }
    if (!busy.Locks.contains(name))
      busy.Locks << name;
    if (const size_t at = size_t(i / 2); at < Wanted.size())
      busy.Names.insert(name, Wanted[at]);
  }
  return busy;
}

void TReferenceNameLock::leaveStored(TBaseSession &Session, TBusy &Busy) {
  for (qsizetype b = Busy.Locks.size() - 1; b >= 0; --b) {
    const QString &lockName = Busy.Locks[b];
    if (!Busy.Names.contains(lockName))
      continue;  // a lock of Others: always awaited
    QList<std::pair<std::pair<int, QString>, int>> rows;
    for (const TBaseData *reference : Busy.Names.values(lockName)) {
      const TInteger row = rowNamed(Session, *reference, TInteger());
      if (row.IsNull())
        break;
      rows.append({{int(reference->Table), reference->Name.AsString()}, row.AsInteger()});
    }
    if (rows.size() < Busy.Names.count(lockName))
      continue;
    for (const auto &[key, row] : std::as_const(rows)) {
      Session.NameLedger().NoteFoundBeforeWrite(key, row);
      FFound << key;
      FNames.removeOne(key);
    }
    Busy.Locks.removeAt(b);
  }
}

void TReferenceNameLock::awaitInOrder(TBaseSession &Session, const QStringList &Busy) {
  // Given back and awaited in one order: two writes that hold names the other wants would wait
  // for each other for ever. Inside a transaction nothing is awaited: its row locks could be
  // what the holder waits for.
  QStringList all = FTaken + Busy;
  all.removeDuplicates();
  std::sort(all.begin(), all.end());
  releaseNameLocks(Session, FTaken);
  FTaken.clear();
  const int wait = Session.InTransaction() ? 0 : TLockWaits::Name;
  for (const QString &name : std::as_const(all)) {
    QString holder;
    if (!Session.TakeNamedLock(TLockRank::Name, name, wait, holder))
      throw Exception(LangFormat(QStringLiteral("Error.Add.Busy"), holder));
    FTaken << name;
  }
}

TReferenceNameLock::~TReferenceNameLock() {
  if (!FSession)
    return;
  TBaseNameLedger &ledger = FSession->NameLedger();
  for (const auto &key : std::as_const(FNames))
    ledger.Release(key);
  QStringList taken = FTaken;
  for (const auto &key : std::as_const(FFound))
    if (const QString late = ledger.EndFound(key); !late.isEmpty())
      taken << late;
  releaseNameLocks(*FSession, taken);
}
