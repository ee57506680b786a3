// The work bases and the lock of a replacement of a base, its swap, and the generation of a base.

#include "config/database/Class_DB_Restore.h"

#include "config/database/Class_DB_Types.h"
#include "config/database/Sql_Literals.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>

#include <mysqld_error.h>

namespace {

const QString kScratchPrefix = QStringLiteral("talvenor_restore_");
const QString kReplacedPrefix = QStringLiteral("talvenor_replaced_");
const QString kGenerationPrefix = QStringLiteral("talvenor generation ");

}  // namespace

QString RestoreScratchPrefix(const QString &BaseName) {
  return kScratchPrefix +
         QString::fromLatin1(QCryptographicHash::hash(BaseName.toUtf8(), QCryptographicHash::Sha1).toHex().left(8)) +
         u'_';
}

bool IsRestoreWorkBase(const QString &Name) {
  return Name.startsWith(kScratchPrefix, Qt::CaseInsensitive) || Name.startsWith(kReplacedPrefix, Qt::CaseInsensitive);
}

QString ReadBaseGeneration(TDBConnection &Connection, bool HoldSetting) {
  auto lock = Connection.Lock();
  QString text;
  if (HoldSetting) {
    TDBQuery &query = Connection.Query();
    // The derived table opens `Setting`: its metadata lock stays with the running transaction.
    query.SetSQL(QStringLiteral("SELECT (SELECT `TABLE_COMMENT` FROM `information_schema`.`TABLES` WHERE "
                                "`TABLE_SCHEMA` = DATABASE() AND `TABLE_NAME` = 'Setting') FROM (SELECT COUNT(*) "
                                "FROM `Setting`) AS `Held`"));
    query.Execute();
    text = query.Eof() ? QString() : query.AsString(0);
    query.Close();
  } else {
    // Every write asks: the table's own definition is read, not the server's catalogue.
    QString definition;
    try {
      Connection.StreamQuery("SHOW CREATE TABLE `Setting`", {}, [&](const char *const *v, const unsigned long *len) {
        definition = QString::fromUtf8(v[1], static_cast<qsizetype>(len[1]));
      });
    } catch (const EMyError &e) {
      // No base, or a base without the table: no generation, as the catalogue would answer.
      if (e.ErrorCode() != ER_NO_SUCH_TABLE && e.ErrorCode() != ER_NO_DB_ERROR && e.ErrorCode() != ER_BAD_DB_ERROR)
        throw;
    }
    const QString marker = QStringLiteral(" COMMENT='") + kGenerationPrefix;
    if (const qsizetype at = definition.lastIndexOf(marker); at >= 0) {
      const qsizetype from = at + marker.size() - kGenerationPrefix.size();
      text = definition.mid(from, definition.indexOf(u'\'', from) - from);
    }
  }
  return text.startsWith(kGenerationPrefix) ? text.mid(kGenerationPrefix.size()) : QString();
}

void NewBaseGeneration(TDBConnection &Server, const QString &Database) {
  const QString generation = QString::number(QRandomGenerator::system()->generate64(), 16);
  Server.ExecuteRaw((QStringLiteral("ALTER TABLE %1.`Setting` COMMENT = ").arg(QuoteIdentifier(Database)) +
                     TDBQuery::SQLLiteral(kGenerationPrefix + generation))
                        .toUtf8());
}

QStringList BaseTablesOf(TDBConnection &Server, const QString &Base) {
  QStringList tables;
  Server.StreamQuery("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                         SqlStringLiteral(Base).toUtf8() + " AND TABLE_TYPE = 'BASE TABLE'",
                     {}, [&](const char *const *v, const unsigned long *len) {
                       tables << QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]));
                     });
  return tables;
}

TReplacementLock::TReplacementLock(const TDBConnection &Connection)
    : FSession(std::make_unique<TDBConnection>()),
      FPrefix(RestoreScratchPrefix(Connection.Database())),
      FBase(Connection.Database()) {
  FSession->AssignConnection(Connection, QString());
  FSession->Connect(QString());
  TDBQuery &query = FSession->Query();
  query.SetSQL(QStringLiteral("SELECT GET_LOCK(:Name, 0)"));
  query.ParamByName(QStringLiteral("Name")).SetAsString(FPrefix);
  query.Execute();
  const bool taken = !query.Eof() && query.Value(0).toInt() == 1;
  query.Close();
  if (!taken)
    throw Exception(LangText(QStringLiteral("Restore.Busy")));
}

// The session's end frees the lock.
TReplacementLock::~TReplacementLock() = default;

void TReplacementLock::CreateWorkBase(const QString &Name) { CreateBaseBeside(*FSession, Name); }

void TReplacementLock::CheckHeld() {
  bool held = false;
  FSession->StreamQuery("SELECT IS_USED_LOCK(" + SqlStringLiteral(FPrefix).toUtf8() + ") = CONNECTION_ID()", {},
                        [&](const char *const *v, const unsigned long *) { held = v[0] && v[0][0] == '1'; });
  if (!held)
    throw Exception(LangText(QStringLiteral("Restore.LockLost")));
}

namespace {

const QString kReplacedMark = QStringLiteral("replaced_");
const QString kKeptMark = QStringLiteral("kept_");

/// The work base a replaced base Replaced (under Prefix) was paired with: the same name without
/// "replaced_"; empty when Replaced is no base of replaced tables.
QString partnerOf(const QString &Prefix, const QString &Replaced) {
  const QString tail = Replaced.mid(Prefix.size());
  const qsizetype at = tail.indexOf(kReplacedMark);
  if (at < 0)
    return {};
  return Prefix + tail.left(at) + tail.mid(at + kReplacedMark.size());
}

/// Whether Name (under Prefix) keeps the old tables of a swap that could not be put back: no
/// later run drops it, as it holds the only copy of them.
bool isKeptBase(const QString &Prefix, const QString &Name) { return Name.mid(Prefix.size()).contains(kKeptMark); }

QSet<QString> setOf(const QStringList &List) { return {List.begin(), List.end()}; }

/// The server's error for a lock that was not granted in time.
constexpr int kLockWaitTimeout = 1205;

QString tableMove(const QString &From, const QString &To, const QString &Table) {
  return QuoteIdentifier(From) + u'.' + QuoteIdentifier(Table) + QStringLiteral(" TO ") + QuoteIdentifier(To) + u'.' +
         QuoteIdentifier(Table);
}

/// One RENAME TABLE of Moves, whole or not at all, waiting at most WaitSeconds for other sessions'
/// locks; then it raises SwapLockedMessage for the base Live.
void renameWhole(TDBConnection &Server, const QStringList &Moves, const QString &Live, int WaitSeconds) {
  Server.ExecuteRaw("SET SESSION lock_wait_timeout = " + QByteArray::number(std::max(1, WaitSeconds)));
  Server.ExecuteRaw("SET FOREIGN_KEY_CHECKS=0");
  try {
    Server.ExecuteRaw((QStringLiteral("RENAME TABLE ") + Moves.join(QStringLiteral(", "))).toUtf8());
  } catch (const EMyError &e) {
    Server.ExecuteRaw("SET FOREIGN_KEY_CHECKS=1");
    Server.ExecuteRaw("SET SESSION lock_wait_timeout = DEFAULT");
    if (e.ErrorCode() == kLockWaitTimeout)
      throw Exception(SwapLockedMessage(Server, Live));
    throw;
  }
  Server.ExecuteRaw("SET FOREIGN_KEY_CHECKS=1");
  Server.ExecuteRaw("SET SESSION lock_wait_timeout = DEFAULT");
}

}  // namespace

TReplacementLock::TCutSwap TReplacementLock::readCutSwap(const QString &Replaced, const QStringList &Bases) {
  // A swap moves every table it takes from the live base into Replaced, then every table of the
  // work base into the live base. A table Replaced holds is an old live one; a live table of the
  // same name can then only have come from the work base, unless the work base holds one too.
  TCutSwap cut;
  cut.Replaced = Replaced;
  cut.Old = BaseTablesOf(*FSession, Replaced);
  if (cut.Old.isEmpty())
    return cut;  // never began, or its replaced tables were dropped already
  cut.Work = partnerOf(FPrefix, Replaced);
  cut.WorkExists = Bases.contains(cut.Work);
  const QSet<QString> work = cut.WorkExists ? setOf(BaseTablesOf(*FSession, cut.Work)) : QSet<QString>();
  const QSet<QString> live = setOf(BaseTablesOf(*FSession, FBase));
  bool liveLacksOld = false;
  for (const QString &t : std::as_const(cut.Old)) {
    if (!live.contains(t))
      liveLacksOld = true;
    else if (work.contains(t) || !cut.WorkExists)
      cut.Unclear = true;  // the live table's origin is not certain: keep it all
    else
      cut.CameFromWork << t;
  }
  // The work base is left empty only by a swap that ended: the live base is the new one whole.
  // Without the work base, only a live base that lacks old tables shows a cut.
  cut.Cut = !work.isEmpty() || (!cut.WorkExists && liveLacksOld);
  if (!cut.Cut)
    cut.Unclear = false;
  return cut;
}

void TReplacementLock::DropDeadWorkBases(int WaitSeconds,
                                         const std::function<void(const QString &, const QString &)> &Failed) {
  QStringList dead;
  FSession->StreamQuery("SHOW DATABASES", {}, [&](const char *const *v, const unsigned long *len) {
    const QString name = QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]));
    if (name.startsWith(FPrefix))
      dead << name;
  });
  // A swap cut part-way (a RENAME TABLE the server stopped without undoing it) leaves part of the
  // live rows in the replaced base only: the old base is put back whole before anything is dropped.
  QStringList kept, reasons;
  for (const QString &name : std::as_const(dead)) {
    if (partnerOf(FPrefix, name).isEmpty())
      continue;
    const TCutSwap cut = readCutSwap(name, dead);
    if (!cut.Cut)
      continue;
    QString reason;
    if (cut.Unclear)
      reason = LangText(QStringLiteral("Restore.CutSwapUnclear"));
    else
      try {
        // The live tables that came from the work base go back to it, the replaced ones to the
        // live base: one RENAME TABLE, as the swap.
        QStringList moves;
        for (const QString &t : cut.CameFromWork)
          moves << tableMove(FBase, cut.Work, t);
        for (const QString &t : cut.Old)
          moves << tableMove(cut.Replaced, FBase, t);
        renameWhole(*FSession, moves, FBase, WaitSeconds);
        continue;
      } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
      }
    kept << cut.Replaced;
    if (cut.WorkExists)
      kept << cut.Work;
    reasons << reason;
  }
  for (const QString &name : std::as_const(dead)) {
    if (kept.contains(name) || isKeptBase(FPrefix, name))
      continue;
    try {
      FSession->DropSchema(name);
    } catch (const std::exception &e) {
      if (Failed)
        Failed(name, QString::fromUtf8(e.what()));
    }
  }
  if (!kept.isEmpty()) {
    const QString message =
        LangFormat(QStringLiteral("Restore.CutSwapKept"), FBase, kept.join(QStringLiteral(", ")), reasons.join(u' '));
    qWarning("%s", qUtf8Printable(message));
    throw Exception(message);
  }
}

namespace {

/// The sessions in a transaction whose base is Base, as "user@host (id)": a workstation's session
/// opens the base, and a transaction that read its tables holds them until it ends. An account
/// without the PROCESS privilege sees only its own sessions: then none are told.
QStringList lockHolders(TDBConnection &Server, const QString &Base) {
  QStringList holders;
  try {
    Server.StreamQuery(
        "SELECT p.ID, p.USER, p.HOST FROM information_schema.INNODB_TRX t JOIN information_schema.PROCESSLIST p "
        "ON p.ID = t.trx_mysql_thread_id WHERE p.DB = " +
            SqlStringLiteral(Base).toUtf8() + " AND p.ID <> CONNECTION_ID() ORDER BY p.ID",
        {}, [&](const char *const *v, const unsigned long *) {
          holders << QStringLiteral("%1@%2 (%3)")
                         .arg(QString::fromUtf8(v[1]), QString::fromUtf8(v[2]).section(u':', 0, 0),
                              QString::fromUtf8(v[0]));
        });
  } catch (const std::exception &) {
    holders.clear();
  }
  return holders;
}

}  // namespace

QString SwapLockedMessage(TDBConnection &Server, const QString &Base) {
  const QStringList holders = lockHolders(Server, Base);
  if (holders.isEmpty())
    return LangText(QStringLiteral("Restore.SwapLockedUnknown"));
  return LangFormat(QStringLiteral("Restore.SwapLocked"), holders.join(QStringLiteral(", ")));
}

QString BaseHoldersText(TDBConnection &Server, const QString &Base) {
  const QStringList holders = lockHolders(Server, Base);
  return holders.isEmpty() ? LangText(QStringLiteral("Restore.HoldersUnknown")) : holders.join(QStringLiteral(", "));
}

namespace {

/// A swap refused (Refused) whose tables could not be put back (Stuck: a workstation holds the new
/// ones): the new tables stay live, and the old ones, their only copy, leave Replaced (which every
/// caller drops) for a base no later run drops. The message says what is live and where the old
/// tables are.
QString keepReplacedTables(TDBConnection &Server, const QString &Live, const QStringList &Moved,
                           const QString &Replaced, const QString &Refused, const QString &Stuck) {
  const QString holders = Stuck.isEmpty() ? BaseHoldersText(Server, Live) : Stuck;
  QString keptIn = Replaced;
  const qsizetype at = Replaced.lastIndexOf(kReplacedMark);
  const QString kept = Replaced.left(at) + kKeptMark + Replaced.mid(at + kReplacedMark.size());
  try {
    // Nobody works in the replaced base: this waits for nothing, and its RENAME is whole.
    CreateBaseBeside(Server, kept);
    QStringList moves;
    for (const QString &t : Moved)
      moves << tableMove(Replaced, kept, t);
    if (!moves.isEmpty())
      renameWhole(Server, moves, Live, 30);
    keptIn = kept;
  } catch (const std::exception &e) {
    qWarning("The replaced tables of \"%s\" stay in \"%s\": %s", qUtf8Printable(Live), qUtf8Printable(Replaced),
             e.what());
  }
  const QString message = LangFormat(QStringLiteral("Restore.SwapNotUndone"), Refused, Live, holders, keptIn);
  qWarning("%s", qUtf8Printable(message));
  return message;
}

}  // namespace

void SwapBaseTables(TDBConnection &Server, const QString &Work, const QString &Live, const QStringList &Moved,
                    const QString &Replaced, int WaitSeconds, const std::function<void(const QString &)> &AtSwap) {
  const QStringList tables = BaseTablesOf(Server, Work);
  CreateBaseBeside(Server, Replaced);
  QStringList moves, back;
  for (const QString &t : Moved) {
    moves << tableMove(Live, Replaced, t);
    back << tableMove(Replaced, Live, t);
  }
  for (const QString &t : tables) {
    moves << tableMove(Work, Live, t);
    back.prepend(tableMove(Live, Work, t));
  }
  if (AtBaseSwap)
    AtBaseSwap();
  renameWhole(Server, moves, Live, WaitSeconds);
  if (AfterBaseSwap)
    AfterBaseSwap();
  if (!AtSwap)
    return;
  try {
    AtSwap(Replaced);
  } catch (const std::exception &refused) {
    // The new tables go back to the work base first, then the old ones to the live base: one
    // statement again, whole or not at all.
    try {
      renameWhole(Server, back, Live, WaitSeconds);
    } catch (const EMyError &stuck) {
      // An error of the server's own but a lock wait (renameWhole words that one) is told as it is.
      throw Exception(keepReplacedTables(Server, Live, Moved, Replaced, QString::fromUtf8(refused.what()),
                                         QString::fromUtf8(stuck.what())));
    } catch (const std::exception &) {
      throw Exception(keepReplacedTables(Server, Live, Moved, Replaced, QString::fromUtf8(refused.what()), QString()));
    }
    throw;
  }
}
