#pragma once

// One workstation of a station's day: a TBaseSession of its own, as a workstation's program holds, logged in as
// its own user, on a thread of its own, doing what the windows do at random (seeded), telling the
// ledger what it was told.

#include "base/BasePartitionPrivate.h"
#include "base/BaseSession.h"
#include "base/BaseRecords.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseAdding.h"
#include "base/BaseFileStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseUserStore.h"
#include "base/BaseFile.h"
#include "base/BaseFileGroup.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "media/WaveMarkType.h"
#include "tests/base/station_day_bench.h"
#include "tests/base/station_day_checks.h"
#include "tests/base/station_day_lists.h"
#include "tests/base/station_day_spellings.h"

#include "config/database/Class_DB_Restore.h"
#include "data/Class_Data.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <iostream>
#include <map>
#include <shared_mutex>
#include <thread>

namespace talvenor::test::station {

class TWorkstation;

/// A step's result that did nothing (nothing to act on, or the window refused): not a success.
inline const QString kSkipped = QStringLiteral("- ");

/// A refusal in the server's words rather than the program's: the user would read English error
/// texts of the server, whatever the language. Told by the error itself, whatever its words.
inline bool inServerWords(const std::exception &Error) {
  const auto *server = dynamic_cast<const EMyError *>(&Error);
  return server && server->InServerWords();
}

/// Held, the locks found held so far ("; " between them), with the locks of the names stored in
/// the reference tables that some session holds.
inline QString heldNameLocks(TDBConnection &Checker, QString Held) {
  QStringList asked;
  for (const char *table : {"Album", "Artist", "Composer", "Country", "Fade", "Info", "User", "Mood", "Producer",
                            "Rate", "Sex", "Style", "Temp", "TextAuthor", "Type"}) {
    const QString name = QLatin1String(table) + QStringLiteral("_Name");
    const QString lock = NameLockSQL(Checker, QLatin1String(table), name, QuoteIdentifier(name));
    asked << QStringLiteral("(SELECT GROUP_CONCAT(CONCAT('the name ', %1, ' by session ', IS_USED_LOCK(%2)) SEPARATOR "
                            "'; ') FROM %3 WHERE IS_USED_LOCK(%2) IS NOT NULL)")
                 .arg(QuoteIdentifier(name), lock, QuoteIdentifier(QLatin1String(table)));
  }
  const auto names = readRows(Checker, QStringLiteral("SELECT CONCAT_WS('; ', %1)").arg(asked.join(u',')), 1);
  const QString text = names.value(0).value(0);
  if (text.isEmpty() || text == kNull)
    return Held;
  return Held.isEmpty() || Held == kNull ? text : Held + QStringLiteral("; ") + text;
}

/// The named locks of the program on this base that some session holds: the trees' locks, and
/// with Others also the locks of the stored names and the restore's.
inline QStringList heldLocks(TDBConnection &Checker, const QString &Base, bool Others) {
  using talvenor::base::partition::treeLockName;
  QStringList names;
  if (Others)
    names << RestoreScratchPrefix(Base);
  const auto max = readRows(Checker, QStringLiteral("SELECT IFNULL(MAX(`Partition_Id`), 0) FROM `Partition`"), 1);
  for (int id = 0; id <= max.value(0).value(0).toInt() + 50; ++id)
    names << treeLockName(Base, id);
  QStringList asked;
  for (const QString &name : names)
    asked << QStringLiteral("IF(IS_USED_LOCK(%1) IS NULL, NULL, CONCAT(%1, ' by session ', IS_USED_LOCK(%1)))")
                 .arg(TDBQuery::SQLLiteral(name));
  const auto held = readRows(Checker, QStringLiteral("SELECT CONCAT_WS('; ', %1)").arg(asked.join(u',')), 1);
  QString text = held.value(0).value(0);
  if (Others)
    text = heldNameLocks(Checker, text);
  return text.isEmpty() || text == kNull ? QStringList() : text.split(QStringLiteral("; "));
}

/// What every workstation shares: the base, the ledger, the counts and the restore's timing.
struct TStation {
  TDBLogin Login;
  QString Base;
  QString Disk;            ///< the station's music folders, ending with "/"
  QString Song, Retagged;  ///< two tagged MP3 files to copy
  TTicks Ticks;
  TGate Gate;
  TLedger Ledger;
  std::atomic<bool> Stop{false};
  std::atomic<qint64> Steps{0};
  /// Workstations whose thread has not ended yet.
  std::atomic<int> Running{0};
  qint64 MaxSteps = 0;
  /// Counts the restores' beginnings (before the gate closes) and ends (after the ledger's
  /// reset): odd while one is under way.
  std::atomic<int> RestoreEdges{0};
  bool Restoring() const { return RestoreEdges % 2 == 1; }

  // The restore's moment: an add or a sync that reaches its first file while one is wanted
  // waits there until the restore has swapped the base.
  std::mutex RestoreMutex;
  std::condition_variable RestoreChanged;
  bool RestoreWanted = false;
  bool RestoreDone = false;
  QString PausedOp;  ///< the operation that waits for the restore, empty when none

  /// What replaced the base last: "restore", else the kind of step that replaced it whole (a
  /// stale workstation's write breaks the rule of that replacement). Set while the gate is closed.
  QString LastReplacement = QStringLiteral("restore");
  /// Held shared by each step under way that takes a partition tree's lock (adds, syncs, tree
  /// commands); the tree-free check holds it alone for the time of its question, so that no such
  /// step can begin and end inside it.
  std::shared_mutex TreeRuns;

  /// The file rows a step set out to delete outright (a plain delete, a missing-file delete),
  /// noted before it does: a partition delete's check cannot tell such a row, deleted by another
  /// workstation at the same moment, from one it lost.
  std::mutex DeletingMutex;
  QSet<int> Deleting;
  void NoteDeleting(int FileId) {
    std::lock_guard lock(DeletingMutex);
    Deleting.insert(FileId);
  }
  bool WasDeleting(int FileId) {
    std::lock_guard lock(DeletingMutex);
    return Deleting.contains(FileId);
  }

  /// Each kind of step: its tries and those that did what they set out to do.
  struct TKind {
    int Tries = 0;
    int Done = 0;
    int Skipped = 0;  ///< tries that found nothing to do (every guest listed): no refusal
  };
  std::mutex CountMutex;
  std::map<QString, TKind> Counts;
  void Count(const QString &Op, bool Done = true, bool Skipped = false) {
    std::lock_guard lock(CountMutex);
    TKind &kind = Counts[Op];
    ++kind.Tries;
    kind.Done += Done ? 1 : 0;
    kind.Skipped += Skipped ? 1 : 0;
  }

  /// The users page's saves, by user name, as (start, end) ticks (end 0 while under way): a right
  /// is judged only where no save of that user's row overlapped.
  std::mutex UsersMutex;
  QHash<QString, QList<std::pair<qint64, qint64>>> UserSaves;
  /// Passwords set on the users page, by their hash.
  QHash<QString, QString> Passwords;
  int BeginUserSave(const QString &Name, qint64 Start) {
    std::lock_guard lock(UsersMutex);
    UserSaves[Name].append({Start, 0});
    return int(UserSaves[Name].size()) - 1;
  }
  void EndUserSave(const QString &Name, int Index, qint64 End) {
    std::lock_guard lock(UsersMutex);
    UserSaves[Name][Index].second = End;
  }
  bool UserSavedBetween(const QString &Name, qint64 From, qint64 To) {
    std::lock_guard lock(UsersMutex);
    for (const auto &[start, end] : UserSaves.value(Name))
      if (start < To && (end == 0 || end > From))
        return true;
    return false;
  }
  /// Serialises the write pass's file writes with its read-back.
  std::mutex TagMutex;
  TReport Violation;  ///< set by the run: (rule, rows) with the step and workstation in the rows
  std::vector<TWorkstation *> Workstations;
  /// Set before the day: a benchmark's day (station_day_bench.h).
  TBenchMode Bench;
};

/// The display of an add or a sync: at its first file it may change the folder on disk or wait
/// for a wanted restore.
class TStationDisplay : public THeadlessProcessDisplay {
public:
  std::function<void(int)> Hook;
  void ProcessPosition(int APos) override {
    THeadlessProcessDisplay::ProcessPosition(APos);
    if (Hook)
      Hook(APos);
  }
};

/// The workstation whose add or sync runs on this thread (the display is made on the caller).
inline thread_local std::function<void(int)> CurrentHook;

class TWorkstation {
public:
  TWorkstation(TStation &AStation, int AIndex, bool AAdministrator, quint64 Seed)
      : Index(AIndex),
        User(userName(AIndex)),
        Administrator(AAdministrator),
        FStation(AStation),
        FRandom(Seed),
        FPauseRandom(Seed ^ 0x5eedULL) {}

  static QString userName(int Index) { return QStringLiteral("Station %1").arg(Index); }
  /// The users an administrator's users page gives passwords, makes administrators and deletes.
  static QStringList guests() { return {QStringLiteral("Guest 1"), QStringLiteral("Guest 2")}; }

  const int Index;
  const QString User;
  /// Set up as an administrator: works on the users page.
  const bool Administrator;
  std::atomic<bool> InStep{false};
  std::atomic<qint64> Session{0};
  std::atomic<bool> Killed{false};
  /// The base was restored since this workstation logged in; it has not been told yet.
  std::atomic<bool> Stale{false};
  std::atomic<bool> InAddOrSync{false};
  /// The tick after this workstation's last login.
  std::atomic<qint64> LoginTick{0};
  /// Sessions of this workstation that a kill must spare (its checker).
  std::atomic<qint64> CheckerSession{0};

  QStringList LastSteps() const {
    std::lock_guard lock(FLogMutex);
    return QStringList(FLog.begin(), FLog.end());
  }

  void Open() {
    FSession.SetDBLogin(FStation.Login);
    FSession.Connect(FStation.Base);
    if (!TBaseUserStore(FSession).UserLogin(User, QString()))
      throw Exception(QStringLiteral("%1 cannot log in").arg(User));
    LoginTick = FStation.Ticks.Next();
    FChecker.SetDBLogin(FStation.Login);
    FChecker.Connect(FStation.Base);
    CheckerSession = sessionOf(FChecker);
  }
  void Close() {
    FSession.Disconnect();
    FChecker.Disconnect();
  }

  /// Steps until the station stops; each followed by the checks.
  void Run() {
    // A benchmark times the windows' work alone: no lists are read again for the checks.
    if (!FStation.Bench.On)
      FLists.Install(FSession);
    while (!FStation.Stop) {
      const qint64 step = ++FStation.Steps;
      if (step > FStation.MaxSteps) {
        FStation.Stop = true;
        break;
      }
      FStation.Bench.On ? runBenchStep(step) : runStep(step);
      if (FStation.Bench.On && FStation.Bench.PauseMs > 0)
        pauseBetweenSteps();
    }
  }

  /// The benchmark's kinds of step: every window's, then the login window's.
  static QStringList BenchKinds() {
    QStringList kinds;
    for (const TOp &op : ops())
      kinds << QLatin1String(op.Name);
    return kinds << QStringLiteral("log in again");
  }
  /// The kind of the benchmark's step under way (an index in BenchKinds), -1 between steps.
  std::atomic<int> BenchKind{-1};
  /// This workstation's steps in a benchmark; read once its thread has ended.
  const std::vector<TStepTime> &BenchTimes() const { return FBenchTimes; }

  /// The checks of the snapshot rules, through this workstation's checker.
  void Check(const QString &Where) {
    try {
      checkSnapshot(
          FChecker, FStation.Ticks, FStation.Ledger, [this] { return !FStation.Restoring(); },
          [&](const QString &Rule, const QString &Rows) {
            FStation.Violation(Rule, Where + QStringLiteral(": ") + Rows);
          });
    } catch (const std::exception &e) {
      try {
        FChecker.ExecuteRaw("ROLLBACK");
      } catch (const std::exception &) {
        // The next check opens its snapshot anew.
      }
      log(QStringLiteral("  the check could not read the base: ") + QString::fromUtf8(e.what()));
    }
  }

private:
  static constexpr int kNoRight = -1;
  struct TOp {
    const char *Name;
    int Weight;
    QString (TWorkstation::*Run)();
    int Right;           ///< the right the window asks for, kNoRight for none
    bool Tree;           ///< takes a partition tree's lock
    bool Administrator;  ///< the users page: administrators only
  };

  void runStep(qint64 Step) {
    FStep = Step;
    const bool sole = Stale;
    sole ? FStation.Gate.Lock() : FStation.Gate.LockShared();
    const std::shared_ptr<void> unlock(
        nullptr, [this, sole](void *) { sole ? FStation.Gate.Unlock() : FStation.Gate.UnlockShared(); });
    QMap<QString, QString> before;
    const int restoreEdges = FStation.RestoreEdges;
    if (sole)
      before = checksums(FChecker);
    if (FNeedLogin) {
      logInAgain(Step);
      return;
    }
    const TOp &op = pickOp();
    FOp = QLatin1String(op.Name);
    FToldRestored = false;
    FLoggedInAgain = false;
    FWorkersWrote = false;
    Killed = false;
    qint64 writtenBefore = -1;
    QString result;
    bool refused = false;
    const qint64 started = FStation.Ticks.Next();
    std::shared_lock treeRun(FStation.TreeRuns, std::defer_lock);
    if (op.Tree)
      treeRun.lock();
    try {
      ensureConnected();
      Session = sessionOf(FSession);
      writtenBefore = rowsWritten();
      InStep = true;
      result = runWindow(op);
    } catch (const std::exception &e) {
      refused = true;
      result = refusal(e, Step);
    }
    InStep = false;
    if (op.Tree)
      treeRun.unlock();
    const bool done = !refused && !result.startsWith(kSkipped);
    FStation.Count(FOp, done, !refused && result.startsWith(kSkipped));
    log(QStringLiteral("step %1 %2%3: %4")
            .arg(Step)
            .arg(FOp, Killed ? QStringLiteral(" (killed)") : QString(), result));
    const QString where = QStringLiteral("step %1, workstation %2, %3").arg(Step).arg(Index).arg(FOp);
    // A step that found nothing to write (a name found, a sync with all in place) needed no right.
    const auto wrote = [&] {
      try {
        return FWorkersWrote || Session != sessionOf(FSession) || rowsWritten() != writtenBefore;
      } catch (const std::exception &) {
        return true;  // a session lost meanwhile: whatever it wrote is judged
      }
    };
    try {
      if (done && op.Right != kNoRight && !Killed && restoreEdges == FStation.RestoreEdges && wrote())
        checkRight(TBaseUserRight(op.Right), started, where);
      if (op.Run == &TWorkstation::addFolder || op.Run == &TWorkstation::synchronise)
        checkTreeFree(where);
    } catch (const std::exception &e) {
      // An import or a base made again that began meanwhile has no tables for a while.
      if (restoreEdges == FStation.RestoreEdges && !FStation.Restoring())
        throw;
      log(QStringLiteral("  the check could not read the base: ") + QString::fromUtf8(e.what()));
    }
    // A restore under way during the step changes the base itself; the administrator then checks
    // that the base is the archive's once this step has ended.
    const bool restoredMeanwhile = restoreEdges % 2 == 1 || FStation.RestoreEdges != restoreEdges;
    if (sole && !FLoggedInAgain && !restoredMeanwhile) {
      const QString changed = checksumDifference(before, checksums(FChecker));
      if (!changed.isEmpty())
        FStation.Violation((FToldRestored ? kNoWriteAfterTold
                            : FStation.LastReplacement == QStringLiteral("restore")
                                ? kArchiveAfterRestore
                                : kNoStaleWriteAfterReplace + QStringLiteral(": ") + FStation.LastReplacement) +
                               QStringLiteral(": ") + FOp,
                           where + QStringLiteral(": a workstation that had not logged in again since the base was "
                                                  "replaced changed %1 (%2)")
                                       .arg(changed, result));
    }
    afterStep();
    checkLists(where);
    Check(where);
  }

  /// The window's work of a step, as its command runs it.
  QString runWindow(const TOp &op) {
    // The window asks as allowAction does; the base must refuse what the user may no longer do.
    if (op.Right != kNoRight && !FSession.BaseUser().HasRight(TBaseUserRight(op.Right)))
      return kSkipped + QStringLiteral("the window refuses: no right");
    // As the window's command: every write of the step checks the right as the base holds it.
    const TBaseCommandRights rights(FSession, op.Right != kNoRight ? TBaseUserRights{TBaseUserRight(op.Right)}
                                                                   : TBaseUserRights{});
    return (this->*op.Run)();
  }
  /// A step's refusal as the user reads it; one in the server's words breaks a rule.
  QString refusal(const std::exception &e, qint64 Step) {
    const QString said = QString::fromUtf8(e.what());
    FToldRestored = said == LangText(QStringLiteral("BaseRestored"));
    if (!Killed && inServerWords(e))
      FStation.Violation(kUserLanguage,
                         QStringLiteral("step %1, workstation %2, %3: \"%4\"").arg(Step).arg(Index).arg(FOp, said));
    return QStringLiteral("refused: ") + said;
  }

  /// A benchmark's step: the window's work alone is timed, into this workstation's own list. No
  /// check follows (the day's end checks the base), and the gate is taken only while the
  /// administrator acts (at night nobody closes it).
  void runBenchStep(qint64 Step) {
    FStep = Step;
    const bool gated = !FStation.Bench.AdminIdle;
    const bool sole = gated && Stale;
    if (gated)
      sole ? FStation.Gate.Lock() : FStation.Gate.LockShared();
    const std::shared_ptr<void> unlock(nullptr, [this, gated, sole](void *) {
      if (gated)
        sole ? FStation.Gate.Unlock() : FStation.Gate.UnlockShared();
    });
    QList<const TOp *> mine;
    for (const TOp &op : ops())
      if (!op.Administrator || Administrator)
        mine << &op;
    const TOp *op = FNeedLogin ? nullptr : &pickByWeight(mine);
    FOp = op ? QLatin1String(op->Name) : QStringLiteral("log in again");
    FToldRestored = false;
    FLoggedInAgain = false;
    Killed = false;
    QString result;
    TStepTime time;
    time.Kind = op ? int(op - &ops().front()) : int(ops().size());
    QElapsedTimer timer;
    try {
      ensureConnected();
      Session = sessionOf(FSession);
      BenchKind = time.Kind;
      InStep = true;
      timer.start();
      if (!op) {
        tryLogin();
        result = FNeedLogin ? QStringLiteral("refused: login") : QStringLiteral("done");
      } else
        result = runWindow(*op);
    } catch (const std::exception &e) {
      result = refusal(e, Step);
    }
    time.Micros = timer.isValid() ? timer.nsecsElapsed() / 1000 : 0;
    static const TBusyTexts busy;
    const QString refused = QStringLiteral("refused: ");
    time.Outcome = result.startsWith(kSkipped)                ? TStepTime::Skipped
                   : !result.startsWith(refused)              ? TStepTime::Done
                   : busy.Matches(result.mid(refused.size())) ? TStepTime::Busy
                                                              : TStepTime::Refused;
    InStep = false;
    BenchKind = -1;
    FBenchTimes.push_back(time);
    log(QStringLiteral("step %1 %2%3: %4")
            .arg(Step)
            .arg(FOp, Killed ? QStringLiteral(" (killed)") : QString(), result));
    if (op)
      afterStep();
  }

  /// Told the base was restored (or its session lost): logs in again, as the login window makes it.
  void afterStep() {
    if (FToldRestored || Killed || (Stale && ++FStaleSteps >= 3))
      FNeedLogin = true;
    if (FNeedLogin)
      tryLogin();
  }
  /// A failed login leaves nobody logged in: the workstation does nothing else until one succeeds.
  void tryLogin() {
    try {
      ensureConnected();
      if (TBaseUserStore(FSession).UserLogin(User, QString())) {
        LoginTick = FStation.Ticks.Next();
        Stale = false;
        FStaleSteps = 0;
        FNeedLogin = false;
        closeWindows();
      } else {
        auto lock = FChecker.Lock();
        const QString users =
            readRows(FChecker, QStringLiteral("SELECT GROUP_CONCAT(`User_Name` ORDER BY `User_Id`) FROM `User`"), 1)
                .value(0)
                .value(0);
        log(QStringLiteral("  login again refused; the base's users: ") + users);
        std::cerr << "login again refused " << User.toStdString() << "; users: " << users.toStdString() << std::endl;
      }
    } catch (const std::exception &e) {
      log(QStringLiteral("  login again failed: ") + QString::fromUtf8(e.what()));
    }
  }
  /// A step that is only the login window's.
  void logInAgain(qint64 Step) {
    FOp = QStringLiteral("log in again");
    const int restoreEdges = FStation.RestoreEdges;
    tryLogin();
    // A reset under way has emptied the users until the administrator sets the station up again:
    // no login can succeed then, and none is counted against the share.
    const bool resetting = restoreEdges % 2 == 1 || FStation.RestoreEdges != restoreEdges;
    FStation.Count(FOp, !FNeedLogin, FNeedLogin && resetting);
    log(QStringLiteral("step %1 %2: %3")
            .arg(Step)
            .arg(FOp, FNeedLogin ? QStringLiteral("failed") : QStringLiteral("done")));
    Check(QStringLiteral("step %1, workstation %2, %3").arg(Step).arg(Index).arg(FOp));
  }

  void ensureConnected() {
    try {
      auto lock = FSession.Lock();
      FSession.ExecuteRaw("DO 1");
    } catch (const std::exception &) {
      FNeedLogin = true;
      FSession.Disconnect();
      FSession.Connect(FStation.Base);
      if (!TBaseUserStore(FSession).UserLogin(User, QString()))
        throw;
      LoginTick = FStation.Ticks.Next();
      Stale = false;
      FNeedLogin = false;
      FLoggedInAgain = true;
      closeWindows();
    }
  }

  /// Rows this workstation's session has inserted, changed or deleted since it opened.
  qint64 rowsWritten() {
    auto lock = FSession.Lock();
    qint64 rows = 0;
    for (const QStringList &r : readRows(FSession,
                                         QStringLiteral("SHOW SESSION STATUS WHERE `Variable_name` IN "
                                                        "('Handler_write', 'Handler_update', 'Handler_delete')"),
                                         2))
      rows += r[1].toLongLong();
    return rows;
  }
  static qint64 sessionOf(TDBConnection &Connection) {
    auto lock = Connection.Lock();
    return readRows(Connection, QStringLiteral("SELECT CONNECTION_ID()"), 1).value(0).value(0).toLongLong();
  }

  static const QList<TOp> &ops() {
    static const QList<TOp> list{
        {"add folder", 12, &TWorkstation::addFolder, int(urAddFile), true, false},
        {"synchronise", 7, &TWorkstation::synchronise, int(urAddFile), true, false},
        {"open a file window", 3, &TWorkstation::openFileWindow, kNoRight, false, false},
        {"save file", 20, &TWorkstation::saveFile, int(urEditFile), false, false},
        {"save group", 6, &TWorkstation::saveGroup, int(urEditFile), false, false},
        {"read tags again", 4, &TWorkstation::readTagsAgain, int(urEditFile), false, false},
        {"write tags", 3, &TWorkstation::writeTags, int(urEditFile), false, false},
        {"read a waveform", 2, &TWorkstation::readWaveForm, int(urEditFile), false, false},
        {"create partition", 4, &TWorkstation::createPartition, int(urAddPartition), false, false},
        {"rename partition", 3, &TWorkstation::renamePartition, int(urEditPartition), false, false},
        {"change a partition's folder", 2, &TWorkstation::partitionFolder, int(urEditPartition), true, false},
        {"move partition", 3, &TWorkstation::movePartition, int(urEditPartition), true, false},
        {"delete partition", 2, &TWorkstation::deletePartition, int(urDelPartition), true, false},
        {"add reference", 3, &TWorkstation::addReference, int(urAddObject), false, false},
        {"rename reference", 3, &TWorkstation::renameReference, int(urEditObject), false, false},
        {"delete reference", 2, &TWorkstation::deleteReference, int(urDelObject), false, false},
        {"edit artist", 3, &TWorkstation::editArtist, int(urEditObject), false, false},
        {"edit fade preset", 3, &TWorkstation::editFadePreset, int(urEditObject), false, false},
        {"add value", 1, &TWorkstation::addValue, int(urAddObject), false, false},
        {"rename value", 2, &TWorkstation::renameValue, int(urEditObject), false, false},
        {"move value", 3, &TWorkstation::moveValue, int(urEditObject), false, false},
        {"delete file", 2, &TWorkstation::deleteFile, int(urDelFile), false, false},
        {"archive file", 2, &TWorkstation::archiveFile, int(urDelFile), false, false},
        {"change a user's right", 5, &TWorkstation::userRight, kNoRight, false, true},
        {"set a user's password", 3, &TWorkstation::userPassword, kNoRight, false, true},
        {"make or unmake an administrator", 1, &TWorkstation::userAdmin, kNoRight, false, true},
        {"delete a user", 1, &TWorkstation::deleteUser, kNoRight, false, true},
        {"add a user", 1, &TWorkstation::addUser, kNoRight, false, true},
        {"close the program", 1, &TWorkstation::closeProgram, kNoRight, false, false},
        {"delete the rows whose file is missing", 2, &TWorkstation::deleteMissingFiles, int(urDelFile), false, false},
        {"delete a partition with its files", 2, &TWorkstation::deletePartitionWithFiles, int(urDelPartition), true,
         false},
        {"delete a reference as the page shows it", 2, &TWorkstation::deleteShownReference, int(urDelObject), false,
         false},
        {"rename myself on the users page", 1, &TWorkstation::renameMyself, kNoRight, false, true},
        {"change a partition's folder onto one others add into", 2, &TWorkstation::partitionFolderOntoAdds,
         int(urEditPartition), true, false},
        {"edit a file's path in the file window", 2, &TWorkstation::editPath, int(urEditFile), false, false},
        {"name a reference of every table in the file window", 2, &TWorkstation::nameEveryReference, int(urAddObject),
         false, false},
        {"add a user on the users page, named in some spelling", 1, &TWorkstation::addUserSpelled, kNoRight, false,
         true},
        {"save new names onto a file deleted meanwhile", 2, &TWorkstation::saveNamesOntoDeletedFile, int(urEditFile),
         false, false},
    };
    return list;
  }

public:
  /// The kinds of step a workstation of this role takes.
  static QStringList Kinds(bool Administrator) {
    QStringList kinds;
    for (const TOp &op : ops())
      if (!op.Administrator || Administrator)
        kinds << QLatin1String(op.Name);
    return kinds;
  }

private:
  /// Mostly by weight; half the time a kind nobody has tried yet, so that a short day tries each.
  const TOp &pickOp() {
    QList<const TOp *> mine, untried;
    for (const TOp &op : ops())
      if (!op.Administrator || Administrator) {
        mine << &op;
        std::lock_guard lock(FStation.CountMutex);
        if (!FStation.Counts.contains(QLatin1String(op.Name)))
          untried << &op;
      }
    if (!untried.isEmpty() && chance(2) == 0)
      return *oneOf(untried);
    return pickByWeight(mine);
  }
  const TOp &pickByWeight(const QList<const TOp *> &mine) {
    int total = 0;
    for (const TOp *op : mine)
      total += op->Weight;
    int pick = int(FRandom.bounded(total));
    for (const TOp *op : mine) {
      if (pick < op->Weight)
        return *op;
      pick -= op->Weight;
    }
    return *mine.front();
  }

  void log(const QString &Text) {
    std::lock_guard lock(FLogMutex);
    FLog.push_back(Text);
    if (FLog.size() > 12)
      FLog.pop_front();
  }
  int chance(int Of) { return int(FRandom.bounded(Of)); }
  /// A benchmark's pause after a step: exponential about the mean, as the moments people act at
  /// are, cut at ten times the mean; over at once when the day stops.
  void pauseBetweenSteps() {
    const double mean = FStation.Bench.PauseMs;
    const double ms = std::min(10 * mean, -mean * std::log(1.0 - FPauseRandom.generateDouble()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(qint64(ms * 1000));
    while (!FStation.Stop && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          until - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
  }
  template <typename T>
  const T &oneOf(const QList<T> &List) {
    return List[chance(int(List.size()))];
  }

  // ---- What is on disk

  QString stableFolder() { return FStation.Disk + QStringLiteral("stable/S%1/").arg(chance(3)); }
  QString churnFolder() { return FStation.Disk + QStringLiteral("churn/C%1/").arg(chance(4)); }
  /// The same folder as a user or another workstation may spell it.
  QString spelled(const QString &Folder) {
    const QString bare = Folder.chopped(1);
    const int slash = bare.lastIndexOf(u'/');
    switch (chance(5)) {
    case 0: return bare;
    case 1: return bare.left(slash) + QStringLiteral("//") + bare.mid(slash + 1) + u'/';
    case 2: return bare.left(slash) + QStringLiteral("/./") + bare.mid(slash + 1) + u'/';
    case 3: return Folder + QStringLiteral("sub/../");
    default: return Folder;
    }
  }
  /// A file of a changing folder made, changed or gone, as the station's people do it while
  /// workstations add and sync.
  void churn(const QString &Folder) {
    const QString where = Folder + (chance(3) == 0 ? QStringLiteral("sub/") : QString());
    QDir().mkpath(where);
    const QStringList present = QDir(where).entryList({QStringLiteral("*.mp3")}, QDir::Files);
    const int what = chance(3);
    if (what == 0 && !present.isEmpty()) {
      QFile::remove(where + oneOf(present));
      return;
    }
    const QString name =
        what == 1 && !present.isEmpty() ? oneOf(present) : QStringLiteral("w%1_%2.mp3").arg(Index).arg(chance(6));
    const QString scratch = where + QStringLiteral(".w%1.tmp").arg(Index);
    QFile::remove(scratch);
    QFile::copy(chance(2) ? FStation.Song : FStation.Retagged, scratch);
    ::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(where + name).constData());
  }

  // ---- What is in the base

  struct TPartitionRow {
    int Id = 0, Parent = 0;
    QString Name, Folder;
    bool Sync = false;
  };
  QList<TPartitionRow> partitions() {
    auto lock = FSession.Lock();
    QList<TPartitionRow> list;
    for (const QStringList &r : readRows(FSession,
                                         QStringLiteral("SELECT `Partition_Id`, IFNULL(`Partition_FId`, 0), "
                                                        "`Partition_Name`, IFNULL(`Partition_Folder`, ''), "
                                                        "`Partition_Synch` FROM `Partition`"),
                                         5))
      list.append({r[0].toInt(), r[1].toInt(), r[2], r[3], r[4] == QStringLiteral("1")});
    return list;
  }
  static void toPartition(const TPartitionRow &Row, TBasePartition &P) {
    P.DBID = Row.Id;
    P.Name = Row.Name;
    if (!Row.Folder.isEmpty())
      P.Folder = Row.Folder;
    if (Row.Parent)
      P.ParentID = Row.Parent;
    P.Sync = Row.Sync;
  }
  /// A file of the base: mostly of the folders nobody changes on disk, whose fields the ledger judges.
  int pickFile(bool PreferStable) {
    auto lock = FSession.Lock();
    const auto rows = readRows(FSession, QStringLiteral("SELECT `File_Id`, IFNULL(`File_Path`, '') FROM `File`"), 2);
    QList<int> stable, all;
    for (const QStringList &r : rows) {
      all << r[0].toInt();
      if (r[1].startsWith(FStation.Disk + QStringLiteral("stable/")))
        stable << r[0].toInt();
    }
    if (PreferStable && !stable.isEmpty() && chance(5) > 0)
      return oneOf(stable);
    return all.isEmpty() ? 0 : oneOf(all);
  }
  int pickPartition(bool Top) {
    const auto list = partitions();
    if (list.isEmpty() || (Top && chance(4) == 0))
      return 0;
    return oneOf(list).Id;
  }

  // ---- The operations

  /// Runs an add or a sync with the display's hook on this thread, and the ledger told which
  /// folder it may read again.
  template <typename F>
  void readingFolder(const QString &Folder, bool Recurse, bool Changing, F &&Work) {
    CurrentHook = [this, Folder, Changing](int Position) {
      if (Position != 1)
        return;
      if (maybeWaitForRestore())
        return;
      if (Changing && chance(2) == 0)
        churn(Folder);
    };
    InAddOrSync = true;
    const qint64 read = FStation.Ledger.BeginRead(Folder, Recurse, FStation.Ticks.Next());
    try {
      Work();
    } catch (...) {
      FStation.Ledger.FinishRead(read, FStation.Ticks.Next());
      InAddOrSync = false;
      CurrentHook = {};
      throw;
    }
    FStation.Ledger.FinishRead(read, FStation.Ticks.Next());
    InAddOrSync = false;
    CurrentHook = {};
  }
  /// Waits at an add's or a sync's first file for a wanted restore, so that the restore swaps
  /// the base under it. True when it waited.
  bool maybeWaitForRestore() {
    std::unique_lock lock(FStation.RestoreMutex);
    if (!FStation.RestoreWanted || !FStation.PausedOp.isEmpty())
      return false;
    FStation.PausedOp = QStringLiteral("workstation %1's %2 (step %3)").arg(Index).arg(FOp).arg(FStep);
    FStation.RestoreChanged.notify_all();
    while (!FStation.RestoreDone && !FStation.Stop) {
      FStation.RestoreChanged.wait_for(lock, std::chrono::milliseconds(50));  // the pace of the look below
      lock.unlock();
      const bool blocked = restoreWaitsForTables();
      lock.lock();
      if (blocked) {
        log(QStringLiteral("  the restore waits for the tables this add holds: it goes on"));
        return true;
      }
    }
    log(QStringLiteral("  waited at the first file for the restore"));
    return true;
  }
  /// The restore's swap waits for a table lock this add or sync holds: waiting longer would never end.
  bool restoreWaitsForTables() {
    auto lock = FChecker.Lock();
    FChecker.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `STATE` LIKE "
                                         "'%metadata lock%' AND (`DB` = :Db OR `INFO` LIKE CONCAT('%', :Db, '%'))"),
                          QString(), {QStringLiteral("Db"), FStation.Base});
    return FChecker.Query().Value(0).toInt() > 0;
  }

  QString addFolder() {
    const bool stable = chance(100) < 15;
    const QString folder = stable ? stableFolder() : churnFolder();
    TBaseFileInfoTypes infos{bfiInfo, bfiTag};
    const bool recurse = chance(2) == 0;
    if (recurse)
      infos = infos + TBaseFileInfoTypes{bfiRecurse};
    if (recurse && chance(2) == 0)
      infos = infos + TBaseFileInfoTypes{bfiSubPartitions};
    TBasePartition target;
    const int targetId = pickPartition(false);
    if (!targetId)
      return kSkipped + QStringLiteral("no partition");
    for (const TPartitionRow &row : partitions())
      if (row.Id == targetId)
        toPartition(row, target);
    if (!stable)
      churn(folder);
    const QString path = spelled(folder);
    TAddResult added;
    readingFolder(folder, recurse, !stable,
                  [&] { added = TBaseAdding(FSession).AddFolder(infos, path, target, true); });
    FWorkersWrote = added.Added > 0 || infos.contains(bfiSubPartitions);
    return QStringLiteral("%1 into %2: added %3, ignored %4, failed %5")
        .arg(path)
        .arg(targetId)
        .arg(added.Added)
        .arg(added.Ignored)
        .arg(added.Failed);
  }

  QString synchronise() {
    QList<TPartitionRow> folders;
    for (const TPartitionRow &row : partitions())
      if (!row.Folder.isEmpty() && (chance(100) < 15 || !row.Folder.contains(QStringLiteral("/stable/"))))
        folders << row;
    if (folders.isEmpty())
      return kSkipped + QStringLiteral("no folder partition");
    const TPartitionRow row = oneOf(folders);
    TBasePartition partition;
    toPartition(row, partition);
    const bool confirm = chance(2) == 0;
    TSyncResult result;
    readingFolder(row.Folder, true, !row.Folder.contains(QStringLiteral("/stable/")), [&] {
      result = TBasePartitionTree(FSession).SyncPartition({bfiInfo, bfiTag}, partition, true,
                                                          [confirm](const QString &, int) { return confirm; });
    });
    // Its writes run in sessions of their own: what it reports is what it wrote.
    FWorkersWrote =
        result.Added + result.Moved + result.Archived + result.PartitionsMade + result.PartitionsDeleted > 0;
    return QStringLiteral("%1 (%2): added %3, moved %4, archived %5, partitions +%6 -%7")
        .arg(row.Id)
        .arg(row.Folder)
        .arg(result.Added)
        .arg(result.Moved)
        .arg(result.Archived)
        .arg(result.PartitionsMade)
        .arg(result.PartitionsDeleted);
  }

  /// The fade's value columns and the marks the file window edits them by.
  static const QList<std::pair<QString, TWaveMarkType>> &fadeMarks() {
    static const QList<std::pair<QString, TWaveMarkType>> marks{
        {QStringLiteral("Fade_Volume"), wmVolume},         {QStringLiteral("Fade_InStart"), wmInStart},
        {QStringLiteral("Fade_InLength"), wmInLength},     {QStringLiteral("Fade_InVolume"), wmInVolume},
        {QStringLiteral("Fade_InMix"), wmInMix},           {QStringLiteral("Fade_OutStart"), wmOutStart},
        {QStringLiteral("Fade_OutLength"), wmOutLength},   {QStringLiteral("Fade_OutVolume"), wmOutVolume},
        {QStringLiteral("Fade_OutMix"), wmOutMix},         {QStringLiteral("Fade_StopLength"), wmStopLength},
        {QStringLiteral("Fade_StopVolume"), wmStopVolume}, {QStringLiteral("Fade_StopMix"), wmStopMix},
        {QStringLiteral("Fade_AFSTart"), wmAutoLength},    {QStringLiteral("Fade_AFVolume"), wmAutoVolume},
        {QStringLiteral("Fade_AFLength"), wmAutoDelay}};
    return marks;
  }
  /// A waveform as the snapshot reads it, by the MD5 of its text; one the record only links to
  /// (as every read leaves it) counts as unchanged.
  static QString waveForm(const TBaseFile &F) {
    if (F.IsWaveFormLink() || !F.IsWaveFormKnown())
      return QStringLiteral("as stored");
    const QString text = F.WaveForm.AsString();
    return F.WaveForm.IsNull()
               ? kNull
               : QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
  }
  /// The ledger's fields of a record: every column of table File the file window edits here (a
  /// reference by its name), and each value of its fade.
  static QMap<QString, QString> fieldsOf(const TBaseFile &F) {
    const auto text = [](const TString &Value) { return Value.IsNull() ? kNull : Value.AsString(); };
    const auto number = [](const TInteger &Value) {
      return Value.IsNull() ? kNull : QString::number(Value.AsInteger());
    };
    const auto name = [](const TBaseData &Row) {
      return Row.Name.IsNull() || Row.Name.AsString().isEmpty() ? kNull : Row.Name.AsString();
    };
    // A style or a mood is picked from a list: the row it names, and its name as listed (see
    // TLedger::sameValue).
    const auto picked = [&name](const TBaseData &Row) {
      return Row.DBID.IsNull() ? name(Row)
                               : QStringLiteral("#%1|%2").arg(Row.DBID.AsInteger()).arg(Row.Name.AsString());
    };
    QMap<QString, QString> fields{
        {QStringLiteral("File_Title"), text(F.Title)}, {QStringLiteral("Album_Id"), name(F.Album)},
        {QStringLiteral("File_Year"), number(F.Year)}, {QStringLiteral("Artist_Id"), name(F.Artist)},
        {QStringLiteral("Style_Id"), picked(F.Style)}, {QStringLiteral("Mood_Id"), picked(F.Mood)},
        {QStringLiteral("File_CD"), text(F.CD)},       {QStringLiteral("File_Track"), number(F.Track)},
        {QStringLiteral("File_Song"), text(F.Song)},   {QStringLiteral("Wave_Form"), waveForm(F)}};
    for (const auto &[column, mark] : fadeMarks())
      fields.insert(column, QString::number(F.BaseFade.Fade.Simple.GetValue(mark)));
    return fields;
  }
  /// A field judged without regard to case: a reference typed by name.
  static bool caseBlind(const QString &Field) { return Field.endsWith(QStringLiteral("_Id")); }

  /// Saves what this user changed from Original, as the file window does, answering questions at
  /// random (now and then only after other workstations took a few steps, or a restore ran), and
  /// tells the ledger each changed field's fate.
  QString saveChanges(const TBaseFile &Original, TBaseFile &Edited) {
    const int file = Original.DBID.AsInteger();
    const QString folder = QFileInfo(Original.FullFileName()).path();
    const auto was = fieldsOf(Original), mine = fieldsOf(Edited);
    QList<std::pair<QString, TLedger::THandle>> handles;
    const qint64 start = FStation.Ticks.Next();
    QStringList changed;
    // A picked row is changed when another row is picked, whatever the lists call them; a name
    // typed in another spelling of the one read (the column holds them equal) names the same row
    // and changes nothing, as the window writes nothing for it.
    const auto key = [](const QString &Field, const QString &Value) {
      const QString picked = Value.startsWith(u'#') ? Value.section(u'|', 0, 0) : Value;
      return caseBlind(Field) ? collationKey(picked) : picked;
    };
    for (auto it = mine.begin(); it != mine.end(); ++it)
      if (key(it.key(), it.value()) != key(it.key(), was.value(it.key()))) {
        handles.append({it.key(), FStation.Ledger.Begin(file, it.key(), {Index, FStep, FOp, it.value(), start})});
        changed << QStringLiteral("%1=\"%2\"").arg(it.key(), it.value());
      }
    // The last answer by field: a row changed again while a question was open asks again.
    QHash<QString, bool> answers;
    // "Keep mine" for the fade as a whole gives the file a new row of this window's fade, its
    // values as this user saw them, those not changed too: in flight from the answer on.
    QList<TLedger::THandle> wholeFade;
    const auto finishWholeFade = [&](TTold Told) {
      for (const TLedger::THandle &h : std::as_const(wholeFade))
        FStation.Ledger.Finish(h, Told, FStation.Ticks.Next());
    };
    try {
      TBaseFileStore(FSession).SaveBaseFileChanges(Original, Edited, [&](const TFileSaveConflict &Conflict) {
        if (Stale && !FLoggedInAgain)
          FStation.Violation(kNoQuestionAfterReplace,
                             QStringLiteral("step %1, workstation %2, %3: asked about %4 of file %5 (stored \"%6\")")
                                 .arg(FStep)
                                 .arg(Index)
                                 .arg(FOp, Conflict.Column)
                                 .arg(file)
                                 .arg(Conflict.Stored));
        // A benchmark times the program, not the user's thought.
        if (chance(3) == 0 && !FStation.Bench.On)
          leaveQuestionOpen();
        const bool keep = chance(2) == 0;
        const QString field = Conflict.Column == QStringLiteral("Fade_Id") ? QStringLiteral("fade") : Conflict.Column;
        answers.insert(field, keep);
        if (field == QStringLiteral("fade") && keep && wholeFade.isEmpty()) {
          const qint64 now = FStation.Ticks.Next();
          for (const auto &[value, mark] : fadeMarks())
            if (mine.value(value) == was.value(value))
              wholeFade << FStation.Ledger.Begin(file, value, {Index, FStep, FOp, mine.value(value), now});
        }
        log(QStringLiteral("  asked about %1 (stored \"%2\", mine \"%3\"): %4")
                .arg(Conflict.Column, Conflict.Stored, Conflict.Mine,
                     keep ? QStringLiteral("keep mine") : QStringLiteral("take theirs")));
        return keep;
      });
    } catch (...) {
      const TTold told = Killed ? TTold::InDoubt : TTold::Refused;
      for (const auto &h : handles)
        FStation.Ledger.Finish(h.second, told, FStation.Ticks.Next());
      finishWholeFade(TTold::InDoubt);
      throw;
    }
    const qint64 end = FStation.Ticks.Next();
    const auto fadeAnswer = answers.constFind(QStringLiteral("fade"));
    for (const auto &[field, handle] : handles) {
      // A question about the fade as a whole decides all its values.
      auto answer = answers.constFind(field);
      if (field.startsWith(QStringLiteral("Fade_")) && fadeAnswer != answers.cend())
        answer = fadeAnswer;
      TTold told = TTold::Saved;
      if (answer != answers.cend() && !*answer) {
        // "Take theirs" holds for the value asked about: a row that another step set back to the
        // value this window read by the last try has no conflict left, and this edit is written.
        told =
            FStation.Ledger.MayHaveWritten(file, field, was.value(field), Index, folder, start, end, caseBlind(field))
                ? TTold::InDoubt
                : TTold::Refused;
      }
      FStation.Ledger.Finish(handle, told, end);
    }
    // A later "take theirs" for the fade as a whole left the values this window did not change.
    finishWholeFade(fadeAnswer != answers.cend() && *fadeAnswer ? TTold::Saved : TTold::InDoubt);
    return QStringLiteral("file %1: %2 saved").arg(file).arg(changed.join(u' '));
  }
  /// A question the user leaves open while other workstations take a few steps, or until a
  /// restore or reset that began meanwhile has replaced the base under it. The clock only bounds
  /// the wait of a day whose other workstations stand still.
  void leaveQuestionOpen() {
    const qint64 until = FStation.Steps + 4;
    const int edges = FStation.RestoreEdges;
    QElapsedTimer open;
    open.start();
    while (!FStation.Stop && FStation.Steps < until && open.elapsed() < 3000) {
      if (edges % 2 == 0 && FStation.RestoreEdges != edges) {
        std::unique_lock lock(FStation.RestoreMutex);
        FStation.RestoreChanged.wait_for(lock, std::chrono::seconds(30),
                                         [this] { return FStation.RestoreDone || FStation.Stop.load(); });
        log(QStringLiteral("  a question stayed open while the base was replaced"));
        break;
      }
      QThread::msleep(5);  // the pace of the polls only
    }
    FStation.Count(QStringLiteral("question left open"));
  }

  QString newTitle(const QString &Now) {
    static const QStringList titles{QStringLiteral("Morning news"), QStringLiteral("Утренние новости"),
                                    QStringLiteral("Ёлка и ёж"), QStringLiteral("Night 🎵 drive"),
                                    QStringLiteral("Ночной 🎧 эфир")};
    if (chance(10) < 4 && !Now.isEmpty())
      return Now == Now.toUpper() ? Now.toLower() : Now.toUpper();  // a case-only change
    return oneOf(titles);
  }
  QString typedAlbum() {
    static const QStringList albums{QStringLiteral("Best of Spring"), QStringLiteral("Лучшее за весну"),
                                    QStringLiteral("Hits 🎶 2026"), QStringLiteral("Сборник Ё")};
    if (chance(3) == 0)
      return typedNameSpelled(FRandom);
    return oneOf(albums) + (chance(3) == 0 ? QStringLiteral(" %1").arg(chance(4)) : QString());
  }
  QString typedArtist() {
    static const QStringList artists{QStringLiteral("The Band"), QStringLiteral("Ансамбль"), QStringLiteral("DJ 🎧"),
                                     QStringLiteral("Öst")};
    if (chance(3) == 0)
      return typedNameSpelled(FRandom);
    return oneOf(artists) + (chance(3) == 0 ? QStringLiteral(" %1").arg(chance(3)) : QString());
  }

  /// A file of the base as the file window opens it: as read, and the copy the user edits. 0: none,
  /// or the row picked was deleted before it was read (a window opens only on a row the list
  /// read; a record without one would be saved as a new row).
  int openFile(TBaseFile &Original, TBaseFile &Edited) {
    const int id = pickFile(true);
    if (!id || !TBaseFileStore(FSession).FillFile(id, Original))
      return 0;
    Edited.Assign(Original);
    return id;
  }
  /// A file window opened now and acted on many steps later.
  QString openFileWindow() {
    auto window = std::make_unique<TFileWindow>();
    const int id = openFile(window->Original, window->Edited);
    if (!id)
      return kSkipped + QStringLiteral("no file");
    FWindow = std::move(window);
    return QStringLiteral("file %1 open").arg(id);
  }

  /// What the user types into a file window: some of its fields, a style and a mood picked from
  /// the lists the window read when it opened.
  void edit(TBaseFile &Original, TBaseFile &Edited) {
    const int what = 1 + chance(255);
    if (what & 1)
      Edited.Title = newTitle(Original.Title.AsString());
    if (what & 2) {
      Edited.Album.Clear();
      Edited.Album.Name = typedAlbum();
    }
    if (what & 4)
      Edited.Year = 1990 + chance(40);
    if (what & 8) {
      Edited.Artist.Clear();
      Edited.Artist.Name = typedArtist();
    }
    if (what & 16) {
      if (const auto *style = pick(stylePage())) {
        Edited.Style.Clear();
        Edited.Style.DBID = style->DBID;
        Edited.Style.Name = style->Name;
      }
    }
    if (what & 32) {
      if (const auto *mood = pick(moodPage())) {
        Edited.Mood.Clear();
        Edited.Mood.DBID = mood->DBID;
        Edited.Mood.Name = mood->Name;
      }
    }
    if (what & 64) {
      switch (chance(3)) {
      case 0: Edited.CD = QStringLiteral("CD %1").arg(chance(9)); break;
      case 1: Edited.Track = 1 + chance(20); break;
      default: Edited.Song = QStringLiteral("Song %1").arg(chance(9)); break;
      }
    }
    if (what & 128) {
      Edited.BaseFade.Fade.IsPersonal = true;
      Edited.BaseFade.Name = QStringLiteral("*");
      static const TWaveMarkType edited[] = {wmInLength, wmOutLength, wmInStart, wmStopLength};
      for (int i = 0, n = 1 + chance(2); i < n; ++i)
        Edited.BaseFade.Fade.Simple.SetValue(edited[chance(4)], 100 * (1 + chance(30)));
    }
  }

  QString saveFile() {
    // The window opened earlier, or one opened now.
    std::unique_ptr<TFileWindow> window = std::move(FWindow);
    if (!window || chance(3) == 0) {
      window = std::make_unique<TFileWindow>();
      if (!openFile(window->Original, window->Edited))
        return kSkipped + QStringLiteral("no file");
    }
    edit(window->Original, window->Edited);
    return saveChanges(window->Original, window->Edited);
  }

  QString readTagsAgain() {
    TBaseFile original, edited;
    const int id = openFile(original, edited);
    if (!id)
      return kSkipped + QStringLiteral("no file");
    if (!edited.InfoFromFile({bfiTag}))
      return kSkipped + QStringLiteral("file %1 is gone from disk").arg(id);
    return saveChanges(original, edited);
  }

  /// The file window's waveform: read from the file now, saved with the window's other changes.
  QString readWaveForm() {
    TBaseFile original, edited;
    const int id = openFile(original, edited);
    if (!id)
      return kSkipped + QStringLiteral("no file");
    if (!edited.InfoFromFile({bfiWaveForm, bfiReload}, TBaseFileSources()))
      return kSkipped + QStringLiteral("file %1 is gone from disk").arg(id);
    return saveChanges(original, edited);
  }

  /// What the base holds now for the tags the write pass writes (song, artist, album, year), as
  /// "" for none; empty for no row.
  QStringList storedTags(int File) {
    const auto rows = readRows(FChecker,
                               QStringLiteral("SELECT IFNULL(f.`File_Song`, ''), IFNULL(ar.`Artist_Name`, ''), "
                                              "IFNULL(a.`Album_Name`, ''), IFNULL(f.`File_Year`, 0) FROM `File` f "
                                              "LEFT JOIN `Artist` ar ON ar.`Artist_Id` = f.`Artist_Id` LEFT JOIN "
                                              "`Album` a ON a.`Album_Id` = f.`Album_Id` WHERE f.`File_Id` = %1")
                                   .arg(File),
                               4);
    return rows.value(0);
  }
  static QStringList tagsOf(const TBaseFile &F) {
    return {F.Song.AsString().trimmed(), F.Artist.Name.AsString().trimmed(), F.Album.Name.AsString().trimmed(),
            QString::number(F.Year.IsNull() ? 0 : F.Year.AsInteger())};
  }
  /// The file list's tag write pass over the rows the list shows (read when it was shown): each
  /// file's tags must then be what the base holds for its row.
  QString writeTags() {
    if (FFileList.empty() || chance(3) == 0) {
      FFileList.clear();
      QList<int> ids;
      {
        auto lock = FSession.Lock();
        for (const QStringList &r : readRows(FSession,
                                             QStringLiteral("SELECT `File_Id` FROM `File` WHERE `File_Path` = %1")
                                                 .arg(TDBQuery::SQLLiteral(BaseFolderPath(stableFolder()))),
                                             1))
          ids << r[0].toInt();
      }
      for (int id : ids) {
        auto file = std::make_unique<TBaseFile>();
        if (TBaseFileStore(FSession).FillFile(id, *file))
          FFileList.push_back(std::move(file));
      }
    }
    if (FFileList.empty())
      return kSkipped + QStringLiteral("no file listed");
    int written = 0;
    for (const auto &row : FFileList) {
      // The pass writes the row as the base holds it when the file's turn comes, as the window's
      // pass does; a file deleted meanwhile is left alone.
      TBaseFile copy;
      const int id = row->DBID.AsInteger();
      std::lock_guard lock(FStation.TagMutex);
      const QStringList before = storedTags(id);
      if (!TBaseFileStore(FSession).FillFile(id, copy))
        continue;
      if (copy.InfoToFile({bfiTag}))
        ++written;
      const QStringList after = storedTags(id);
      if (before != after || before.isEmpty())
        continue;
      // The row as the pass read it, too: other workstations may save the file between the reads
      // above and back again (a year 1994, 2016, 1994), and the pass rightly wrote what it read.
      QStringList asRead = tagsOf(copy), stored = before;
      for (QString &tag : stored)
        tag = tag.trimmed();
      if (asRead != stored)
        continue;
      TBaseFile read;
      read.SetFullFileName(copy.FullFileName());
      if (!read.InfoFromFile({bfiTag}))
        continue;
      QStringList file = tagsOf(read);
      // A year is written only where there is one.
      if (before[3] == QStringLiteral("0"))
        file[3] = before[3];
      // Tags are read trimmed: a name stored with a final space of another width (a spelling
      // its column holds equal to the name without it) reads back without it.
      if (file != stored)
        FStation.Violation(kTagsAsStored,
                           QStringLiteral("step %1, workstation %2, %3: file %4 (%5) holds the tags {%6}, the base "
                                          "{%7} (the list showed {%8})")
                               .arg(FStep)
                               .arg(Index)
                               .arg(FOp)
                               .arg(id)
                               .arg(copy.FullFileName(), file.join(QStringLiteral(" | ")),
                                    before.join(QStringLiteral(" | ")), tagsOf(*row).join(QStringLiteral(" | "))));
    }
    return QStringLiteral("%1 of %2 files written").arg(written).arg(FFileList.size());
  }

  QString saveGroup() {
    TBaseFileList files;
    TBaseFileGroup group;
    QList<int> ids;
    for (int i = 0, n = 2 + chance(2); i < n; ++i) {
      const int id = pickFile(true);
      if (!id || ids.contains(id))
        continue;
      auto file = std::make_unique<TBaseFile>();
      if (!TBaseFileStore(FSession).FillFile(id, *file))
        continue;
      ids << id;
      group.AddFile(*file);
      files.Add(std::move(file));
    }
    if (ids.isEmpty())
      return kSkipped + QStringLiteral("no file");
    QMap<QString, QString> values;
    switch (chance(3)) {
    case 0: {
      const int year = 1990 + chance(40);
      group.CommonFile.Year = year;
      group.CommonFile.Year.IsMarked = true;
      values.insert(QStringLiteral("File_Year"), QString::number(year));
      break;
    }
    case 1: {
      const QString album = typedAlbum();
      group.CommonFile.Album.Clear();
      group.CommonFile.Album.Name = album;
      group.CommonFile.Album.DBID.IsMarked = true;
      values.insert(QStringLiteral("Album_Id"), album);
      break;
    }
    default: {
      // A common fade picked from the presets the window listed: the files take the preset's
      // values as the base holds them.
      const TBaseFade *preset = pick(fadePage());
      if (!preset)
        return kSkipped + QStringLiteral("no fade preset");
      group.CommonFile.BaseFade.Clear();
      group.CommonFile.BaseFade.Name = preset->Name;
      group.CommonFile.BaseFade.DBID = preset->DBID;
      group.CommonFile.BaseFade.DBID.IsMarked = true;
      for (const auto &[column, mark] : fadeMarks())
        values.insert(column, kAny);
      break;
    }
    }
    const qint64 start = FStation.Ticks.Next();
    QList<TLedger::THandle> handles;
    for (int id : ids)
      for (auto it = values.begin(); it != values.end(); ++it)
        handles << FStation.Ledger.Begin(id, it.key(), {Index, FStep, FOp, it.value(), start});
    try {
      TBaseFileStore(FSession).SaveBaseGroup(group);
    } catch (...) {
      const TTold told = Killed ? TTold::InDoubt : TTold::Refused;
      for (const auto &h : handles)
        FStation.Ledger.Finish(h, told, FStation.Ticks.Next());
      throw;
    }
    const qint64 end = FStation.Ticks.Next();
    for (const auto &h : handles)
      FStation.Ledger.Finish(h, TTold::Saved, end);
    QStringList list;
    for (int id : ids)
      list << QString::number(id);
    return QStringLiteral("files %1: %2 saved").arg(list.join(u','), values.keys().join(u','));
  }

  // ---- The partition tree, drawn earlier

  QList<TPartitionRow> &tree() {
    if (FTree.isEmpty() || chance(4) == 0)
      FTree = partitions();
    return FTree;
  }
  /// A change of a partition row told to the ledger, as the dialog or the tree makes it.
  template <typename F>
  void partitionChange(int Id, const QString &Column, const QString &Value, F &&Work) {
    const qint64 start = FStation.Ticks.Next();
    const auto handle =
        FStation.Ledger.Begin(rowEntity(QStringLiteral("Partition"), Id), Column, {Index, FStep, FOp, Value, start});
    try {
      Work();
    } catch (...) {
      FStation.Ledger.Finish(handle, Killed ? TTold::InDoubt : TTold::Refused, FStation.Ticks.Next());
      throw;
    }
    FStation.Ledger.Finish(handle, TTold::Saved, FStation.Ticks.Next());
  }

  QString createPartition() {
    TBasePartition p;
    static const QStringList names{QStringLiteral("Jingles"), QStringLiteral("Реклама"), QStringLiteral("Night 🌙")};
    p.Name = oneOf(names) + QStringLiteral(" %1.%2").arg(Index).arg(FStep);
    if (chance(4) > 0 && !tree().isEmpty())
      p.ParentID = oneOf(FTree).Id;
    if (chance(3) == 0) {
      p.Folder = spelled(churnFolder());
      p.Sync = true;
    }
    TBasePartitionTree(FSession).AddPartition(p, false);
    return QStringLiteral("%1 \"%2\" under %3")
        .arg(p.DBID.AsInteger())
        .arg(p.Name.AsString())
        .arg(p.ParentID.AsInteger());
  }
  QString renamePartition() {
    if (tree().isEmpty())
      return kSkipped + QStringLiteral("no partition");
    TPartitionRow &row = FTree[chance(int(FTree.size()))];
    TBasePartition p;
    toPartition(row, p);
    const QString name = p.Name.AsString();
    TBasePartition read;
    toPartition(row, read);
    p.Name = chance(2) ? name.toUpper() : QStringLiteral("Эфир %1.%2").arg(Index).arg(FStep);
    // The dialog saves nothing when the name is the one it shows.
    if (p.Name.AsString() == name)
      return kSkipped + QStringLiteral("\"%1\" unchanged").arg(name);
    partitionChange(row.Id, QStringLiteral("Partition_Name"), p.Name.AsString(),
                    [&] { TBasePartitionTree(FSession).UpdatePartitionAndFolder(p, read); });
    row.Name = p.Name.AsString();
    return QStringLiteral("%1 \"%2\" -> \"%3\"").arg(p.DBID.AsInteger()).arg(name, p.Name.AsString());
  }
  /// A partition of a changing folder given another folder in its dialog: its files move along.
  QString partitionFolder() {
    QList<int> churning;
    tree();
    for (int i = 0; i < FTree.size(); ++i)
      if (!FTree[i].Folder.isEmpty() && !FTree[i].Folder.contains(QStringLiteral("/stable/")))
        churning << i;
    if (churning.isEmpty())
      return kSkipped + QStringLiteral("no partition of a changing folder");
    TPartitionRow &row = FTree[oneOf(churning)];
    TBasePartition p;
    toPartition(row, p);
    TBasePartition read;
    toPartition(row, read);
    const QString folder = FStation.Disk + QStringLiteral("moved/M%1_%2/").arg(Index).arg(FStep);
    p.Folder = spelled(folder);
    partitionChange(row.Id, QStringLiteral("Partition_Folder"), BaseFolderPath(folder),
                    [&] { TBasePartitionTree(FSession).UpdatePartitionAndFolder(p, read); });
    const QString from = row.Folder;
    row.Folder = BaseFolderPath(folder);
    return QStringLiteral("%1 from %2 to %3").arg(row.Id).arg(from, p.Folder.AsString());
  }
  QString movePartition() {
    if (tree().size() < 2)
      return kSkipped + QStringLiteral("too few partitions");
    TBasePartition p, parent;
    toPartition(oneOf(FTree), p);
    toPartition(oneOf(FTree), parent);
    partitionChange(p.DBID.AsInteger(), QStringLiteral("Partition_FId"), QString::number(parent.DBID.AsInteger()),
                    [&] { TBasePartitionTree(FSession).ChangeParentPartition(p, parent); });
    return QStringLiteral("%1 under %2").arg(p.DBID.AsInteger()).arg(parent.DBID.AsInteger());
  }
  QString deletePartition() {
    if (tree().size() < 4)
      return kSkipped + QStringLiteral("too few partitions");
    TBasePartition p;
    toPartition(oneOf(FTree), p);
    const bool recurse = chance(2) == 0;
    // Without its subtree the partition's children move to the top: any parent may then be stored.
    QList<TLedger::THandle> moved;
    if (!recurse) {
      FStation.Ledger.DeletedAlone(p.DBID.AsInteger());
      const qint64 start = FStation.Ticks.Next();
      for (const TPartitionRow &row : partitions())
        moved << FStation.Ledger.Begin(rowEntity(QStringLiteral("Partition"), row.Id), QStringLiteral("Partition_FId"),
                                       {Index, FStep, FOp, kAny, start});
    }
    const auto finishMoved = [&] {
      for (const auto &h : moved)
        FStation.Ledger.Finish(h, TTold::Saved, FStation.Ticks.Next());
    };
    try {
      TBasePartitionTree(FSession).DeletePartition(p, recurse);
    } catch (...) {
      finishMoved();
      throw;
    }
    finishMoved();
    return QStringLiteral("%1%2")
        .arg(p.DBID.AsInteger())
        .arg(recurse ? QStringLiteral(" with its subtree") : QString());
  }

  // ---- The reference pages, read earlier

  template <typename L>
  L &page(std::unique_ptr<L> &Page) {
    if (!Page || Page->Count() == 0 || chance(4) == 0) {
      Page = std::make_unique<L>();
      TBaseRecords(FSession).LoadBaseDataList(*Page);
    }
    return *Page;
  }
  TBaseStyleList &stylePage() { return page(FStyles); }
  TBaseMoodList &moodPage() { return page(FMoods); }
  TBaseArtistList &artistPage() { return page(FArtists); }
  TBaseFadeList &fadePage() { return page(FFades); }
  TBaseUserList &usersPage() { return page(FUsers); }
  /// A record of the page at random; none for an empty page.
  template <typename L>
  auto pick(L &Page) -> decltype(Page.FindByDBID(TInteger())) {
    using T = std::remove_pointer_t<decltype(Page.FindByDBID(TInteger()))>;
    return Page.Count() == 0 ? nullptr : static_cast<T *>(Page.Items(chance(Page.Count())));
  }
  /// A record of the page edited on a copy and saved as the page does, the edit of Column told to
  /// the ledger; the listed record takes the copy once saved.
  template <typename L, typename T, typename F>
  QString saveFromPage(L &Page, T &Listed, const QString &Column, const QString &Value, F &&Edit) {
    std::unique_ptr<TAbstractData> item = Page.NewItem();
    auto *copy = static_cast<T *>(item.get());
    copy->Assign(Listed);
    // The fade editor copies the fade itself too.
    if constexpr (std::is_same_v<T, TBaseFade>)
      copy->Fade.Assign(Listed.Fade);
    Edit(*copy);
    const qint64 start = FStation.Ticks.Next();
    QList<TLedger::THandle> handles{FStation.Ledger.Begin(rowEntity(Listed.TableName(), Listed.DBID.AsInteger()),
                                                          Column, {Index, FStep, FOp, Value, start})};
    // A reference renamed renames it in every file that names it, those saved while it is under
    // way too: files are judged by the names.
    if (Column == Listed.TableName() + QStringLiteral("_Name") && Listed.Table != tblFade)
      handles << FStation.Ledger.BeginRename(Listed.TableName(), {Index, FStep, FOp, kAny, start});
    try {
      TBaseRecords(FSession).SaveBaseData(*copy, Listed);
    } catch (...) {
      for (const auto &h : handles)
        FStation.Ledger.Finish(h, Killed ? TTold::InDoubt : TTold::Refused, FStation.Ticks.Next());
      throw;
    }
    for (const auto &h : handles)
      FStation.Ledger.Finish(h, TTold::Saved, FStation.Ticks.Next());
    Listed.Assign(*copy);
    if constexpr (std::is_same_v<T, TBaseFade>)
      Listed.Fade.Assign(copy->Fade);
    return QStringLiteral("%1 %2: %3 = \"%4\"").arg(Listed.TableName()).arg(Listed.DBID.AsInteger()).arg(Column, Value);
  }
  /// A new record named Name added on the page, unless the page lists the name already.
  template <typename L>
  QString addOnPage(L &Page, const QString &Name, const std::function<void(TBaseData &)> &Fill = {}) {
    if (Page.IndexOfName(Name, 0, false) >= 0)
      return kSkipped + QStringLiteral("the page lists \"%1\"").arg(Name);
    std::unique_ptr<TAbstractData> item = Page.NewItem();
    auto *record = static_cast<TBaseData *>(item.get());
    record->Name = Name;
    if (Fill)
      Fill(*record);
    // As the page's Add: against an empty record as read, so the name is checked in the base.
    const std::unique_ptr<TAbstractData> none = Page.NewItem();
    TBaseRecords(FSession).SaveBaseData(*record, static_cast<const TBaseData &>(*none));
    const QString made =
        QStringLiteral("%1 \"%2\" made %3").arg(record->TableName(), Name).arg(record->DBID.AsInteger());
    FAdded << record->DBID.AsInteger();
    Page.Add(std::move(item), false, -1);
    return made;
  }

  static const QStringList &styleNames() {
    static const QStringList names{QStringLiteral("Jazz"), QStringLiteral("ДЖАЗ"), QStringLiteral("Поп"),
                                   QStringLiteral("Lo-fi ☕")};
    return names;
  }
  QString addReference() {
    if (chance(2)) {
      // The file window's "+": found or made by name.
      TBaseAlbum album;
      album.Name = typedAlbum();
      const bool made = TBaseRecords(FSession).UpdateID(album);
      return QStringLiteral("album \"%1\" %2 %3")
          .arg(album.Name.AsString(), made ? QStringLiteral("made") : QStringLiteral("found"))
          .arg(album.DBID.AsInteger());
    }
    return addOnPage(stylePage(), chance(3) == 0 ? typedNameSpelled(FRandom) : oneOf(styleNames()));
  }
  QString renameReference() {
    TBaseStyle *style = pick(stylePage());
    if (!style)
      return addReference();
    const QString name = chance(3) == 0 ? oneOf(styleNames()) : QStringLiteral("Стиль %1.%2").arg(Index).arg(FStep);
    if (FStyles->IndexOfName(name, 0, false) >= 0)
      return kSkipped + QStringLiteral("the page lists \"%1\"").arg(name);
    return saveFromPage(*FStyles, *style, QStringLiteral("Style_Name"), name, [&](TBaseStyle &S) { S.Name = name; });
  }
  QString deleteReference() {
    // Mostly a style this user added (a slip put right), else the newest: those least likely
    // named by files.
    TBaseStyle *style = nullptr;
    TBaseStyleList &styles = stylePage();
    for (int i = 0; i < styles.Count(); ++i) {
      auto *s = static_cast<TBaseStyle *>(styles.Items(i));
      const bool mine = FAdded.contains(s->DBID.AsInteger());
      if (!style || (mine && !FAdded.contains(style->DBID.AsInteger())) ||
          (mine == FAdded.contains(style->DBID.AsInteger()) && s->DBID.AsInteger() > style->DBID.AsInteger()))
        style = s;
    }
    if (!style)
      return addReference();
    const QString text = QStringLiteral("style %1 \"%2\"").arg(style->DBID.AsInteger()).arg(style->Name.AsString());
    try {
      TBaseRecords(FSession).DeleteBaseData(*style);
    } catch (const EMyError &e) {
      // A style files still name (1451, 1217): the page tells the user so in the program's
      // language, and the style stays, as it should.
      if (e.ErrorCode() != 1451 && e.ErrorCode() != 1217)
        throw;
      return LangFormat(QStringLiteral("BaseDataNotDeleted"), text);
    }
    FStyles->Remove(style);
    return text;
  }
  QString editArtist() {
    TBaseArtistList &artists = artistPage();
    TBaseArtist *artist = pick(artists);
    if (!artist || chance(5) == 0)
      return addOnPage(artists, typedArtist());
    if (chance(2)) {
      const QString comment = QStringLiteral("Заметка %1.%2").arg(Index).arg(FStep);
      return saveFromPage(artists, *artist, QStringLiteral("Artist_Comment"), comment,
                          [&](TBaseArtist &A) { A.Comment = comment; });
    }
    const QString name = typedArtist();
    if (artists.IndexOfName(name, 0, false) >= 0)
      return kSkipped + QStringLiteral("the page lists \"%1\"").arg(name);
    return saveFromPage(artists, *artist, QStringLiteral("Artist_Name"), name, [&](TBaseArtist &A) { A.Name = name; });
  }
  QString editFadePreset() {
    TBaseFadeList &fades = fadePage();
    QList<TBaseFade *> presets;
    for (int i = 0; i < fades.Count(); ++i)
      if (!static_cast<TBaseFade *>(fades.Items(i))->IsDefault())
        presets << static_cast<TBaseFade *>(fades.Items(i));
    if (presets.size() < 2 || chance(6) == 0)
      return addOnPage(fades, QStringLiteral("Preset %1.%2").arg(Index).arg(FStep), [this](TBaseData &Record) {
        auto &fade = static_cast<TBaseFade &>(Record);
        fade.Fade.IsPersonal = false;
        fade.Fade.Simple.SetValue(wmInLength, 100 * (1 + chance(30)));
        fade.Fade.Simple.SetValue(wmOutLength, 100 * (1 + chance(30)));
        fade.ToFade();
      });
    TBaseFade *preset = oneOf(presets);
    // The editor saves nothing when the value is the one it shows.
    const QString unchanged = kSkipped + QStringLiteral("the value shown");
    switch (chance(3)) {
    case 0: {
      const TColor color = TColor(0x100000 * chance(15) + 0x1000 * chance(15) + chance(255));
      if (color == preset->Fade.Color)
        return unchanged;
      return saveFromPage(fades, *preset, QStringLiteral("Fade_Color"), QString::number(qint32(color)),
                          [&](TBaseFade &F) { F.Fade.Color = color; });
    }
    case 1: {
      const int length = 100 * (1 + chance(30));
      if (length == preset->Fade.Simple.GetValue(wmInLength))
        return unchanged;
      return saveFromPage(fades, *preset, QStringLiteral("Fade_InLength"), QString::number(length),
                          [&](TBaseFade &F) { F.Fade.Simple.SetValue(wmInLength, length); });
    }
    default: {
      const int length = 100 * (1 + chance(30));
      if (length == preset->Fade.Simple.GetValue(wmOutLength))
        return unchanged;
      return saveFromPage(fades, *preset, QStringLiteral("Fade_OutLength"), QString::number(length),
                          [&](TBaseFade &F) { F.Fade.Simple.SetValue(wmOutLength, length); });
    }
    }
  }
  static const QStringList &moodNames() {
    static const QStringList names{QStringLiteral("Calm"), QStringLiteral("Бодрое"), QStringLiteral("Energetic ⚡"),
                                   QStringLiteral("Грусть")};
    return names;
  }
  QString addValue() {
    TBaseMoodList &moods = moodPage();
    return addOnPage(moods, oneOf(moodNames()) + (chance(2) ? QString() : QStringLiteral(" %1").arg(chance(5))),
                     [&moods](TBaseData &Record) { static_cast<TBaseMood &>(Record).Value = moods.Count(); });
  }
  QString renameValue() {
    TBaseMood *mood = pick(moodPage());
    if (!mood)
      return addValue();
    const QString name = QStringLiteral("Настроение %1.%2").arg(Index).arg(FStep);
    return saveFromPage(*FMoods, *mood, QStringLiteral("Mood_Name"), name, [&](TBaseMood &M) { M.Name = name; });
  }
  /// A row of a value table moved up or down on its page: the rows exchanged in the list, then
  /// both saved in one write, as the page's list view swaps them.
  QString moveValue() {
    TBaseMoodList &moods = moodPage();
    if (moods.Count() < 2)
      return addValue();
    const int a = chance(moods.Count() - 1);
    auto *moving = static_cast<TBaseMood *>(moods.Items(a));
    auto *neighbour = static_cast<TBaseMood *>(moods.Items(a + 1));
    // As read: the saves write the order only, as the page's list view does.
    TBaseMood movingRead, neighbourRead;
    movingRead.Assign(*moving);
    neighbourRead.Assign(*neighbour);
    const auto swapBoth = [&] {
      std::swap(moving->Value, neighbour->Value);
      moods.Exchange(a, a + 1);
    };
    swapBoth();
    try {
      TBaseRecords(FSession).SaveSwappedValues(*moving, movingRead, *neighbour, neighbourRead);
    } catch (...) {
      swapBoth();
      throw;
    }
    return QStringLiteral("mood %1 below %2").arg(moving->DBID.AsInteger()).arg(neighbour->DBID.AsInteger());
  }

  /// The program closed, as at every close: the profile's folders mirrored into the base, then
  /// started again, which logs in anew.
  QString closeProgram() {
    const QString profile = FStation.Disk + QStringLiteral("profile%1/").arg(Index);
    const QString ini = profile + QStringLiteral("Ini/");
    QDir().mkpath(ini);
    for (const auto &[file, text] :
         {std::pair{profile + QStringLiteral("Version.ini"), QStringLiteral("[Version]\nApplication=3.1\n")},
          std::pair{ini + QStringLiteral("Talvenor.ini"), QStringLiteral("[Station]\nStep=%1\n").arg(FStep)}}) {
      QFile out(file);
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0)
        throw std::runtime_error("the profile cannot be written");
    }
    MirrorFoldersToStorage(FSession, profile, ini);
    FNeedLogin = true;
    return QStringLiteral("profile of step %1 mirrored").arg(FStep);
  }

  QString deleteFile() { return removeFile(false); }
  QString archiveFile() { return removeFile(true); }
  QString removeFile(bool Archive) {
    const int id = pickFile(false);
    if (!id)
      return kSkipped + QStringLiteral("no file");
    TBaseFile file;
    if (!TBaseFileStore(FSession).FillFile(id, file))
      return kSkipped + QStringLiteral("file %1 deleted meanwhile").arg(id);
    if (!Archive)
      FStation.NoteDeleting(id);
    const bool deleted =
        TBaseFileStore(FSession).DeleteFile(file, Archive ? TFileRemoval::Archive : TFileRemoval::Delete);
    return QStringLiteral("file %1 %2").arg(id).arg(deleted ? QStringLiteral("deleted") : QStringLiteral("archived"));
  }

  // ---- The users page, read earlier (administrators only)

  /// A user of the page edited in the user editor and saved as the page does.
  template <typename F>
  QString saveUser(TBaseUser &Listed, const QString &Column, const QString &Value, F &&Edit) {
    std::unique_ptr<TAbstractData> item = FUsers->NewItem();
    auto *copy = static_cast<TBaseUser *>(item.get());
    copy->Assign(Listed);
    Edit(*copy);
    const QString name = Listed.Name.AsString();
    // The page saves nothing when the user changed nothing it shows.
    if (copy->Rights == Listed.Rights && copy->IsAdmin == Listed.IsAdmin && copy->NewPassword.AsString().isEmpty())
      return kSkipped + QStringLiteral("user \"%1\": %2 is \"%3\" already").arg(name, Column, Value);
    const qint64 start = FStation.Ticks.Next();
    const int save = FStation.BeginUserSave(name, start);
    const auto handle = FStation.Ledger.Begin(rowEntity(QStringLiteral("User"), Listed.DBID.AsInteger()), Column,
                                              {Index, FStep, FOp, Value, start});
    bool saved = false;
    try {
      saved = TBaseUserStore(FSession).SaveBaseUser(*copy, &Listed);
    } catch (...) {
      const qint64 end = FStation.Ticks.Next();
      FStation.Ledger.Finish(handle, Killed ? TTold::InDoubt : TTold::Refused, end);
      FStation.EndUserSave(name, save, end);
      throw;
    }
    const qint64 end = FStation.Ticks.Next();
    FStation.Ledger.Finish(handle, saved ? TTold::Saved : TTold::Refused, end);
    FStation.EndUserSave(name, save, end);
    if (!saved)
      return kSkipped + QStringLiteral("the last administrator");
    Listed.Assign(*copy);
    return QStringLiteral("user \"%1\": %2 = \"%3\"").arg(name, Column, Value);
  }
  /// A user of the page whose name passes Wanted.
  TBaseUser *listedUser(const std::function<bool(const TBaseUser &)> &Wanted) {
    TBaseUserList &users = usersPage();
    QList<TBaseUser *> found;
    for (int i = 0; i < users.Count(); ++i)
      if (auto *user = static_cast<TBaseUser *>(users.Items(i)); Wanted(*user))
        found << user;
    return found.isEmpty() ? nullptr : oneOf(found);
  }
  static bool isGuest(const TBaseUser &User) { return guests().contains(User.Name.AsString()); }
  QString userRight() {
    // The workstations' users that are no administrators, and the guests.
    TBaseUser *user = listedUser([](const TBaseUser &U) {
      return isGuest(U) || (!U.IsAdmin && U.Name.AsString().startsWith(QStringLiteral("Station ")));
    });
    if (!user)
      return kSkipped + QStringLiteral("no user listed");
    const auto right = TBaseUserRight(chance(BaseUserRightCount));
    // Given back more often than taken: a day whose users may do nothing gets nothing done.
    const bool allow = chance(3) > 0;
    return saveUser(*user, BaseUserRightColumn(right), allow ? QStringLiteral("1") : QStringLiteral("0"),
                    [&](TBaseUser &U) { allow ? U.Rights.include(right) : U.Rights.exclude(right); });
  }
  QString userPassword() {
    TBaseUser *user = listedUser(isGuest);
    if (!user)
      return kSkipped + QStringLiteral("no guest listed");
    const QString password = QStringLiteral("pw %1.%2 ё").arg(Index).arg(FStep);
    const QString hash = MySQLPasswordHash(password);
    {
      std::lock_guard lock(FStation.UsersMutex);
      FStation.Passwords.insert(hash, password);
    }
    return saveUser(*user, QStringLiteral("Password"), hash, [&](TBaseUser &U) { U.NewPassword = password; });
  }
  QString userAdmin() {
    TBaseUser *user = listedUser(isGuest);
    if (!user)
      return kSkipped + QStringLiteral("no guest listed");
    const bool admin = !user->IsAdmin;
    return saveUser(*user, QStringLiteral("Admin"), admin ? QStringLiteral("1") : QStringLiteral("0"),
                    [&](TBaseUser &U) { U.IsAdmin = admin; });
  }
  QString deleteUser() {
    TBaseUser *user = listedUser(isGuest);
    if (!user)
      return kSkipped + QStringLiteral("no guest listed");
    const QString name = user->Name.AsString();
    if (!TBaseUserStore(FSession).DeleteBaseUser(*user))
      return kSkipped + QStringLiteral("the last administrator");
    FUsers->Remove(user);
    return QStringLiteral("user \"%1\" deleted").arg(name);
  }
  QString addUser() {
    TBaseUserList &users = usersPage();
    QStringList missing;
    for (const QString &guest : guests())
      if (!users.FindByName(guest))
        missing << guest;
    if (missing.isEmpty())
      return kSkipped + QStringLiteral("every guest listed");
    std::unique_ptr<TAbstractData> item = users.NewItem();
    auto *user = static_cast<TBaseUser *>(item.get());
    user->Name = oneOf(missing);
    user->NewPassword = QStringLiteral("guest");
    user->Rights = AllBaseUserRights();
    TBaseUserStore(FSession).SaveBaseUser(*user);
    const QString made = QStringLiteral("user \"%1\" made %2").arg(user->Name.AsString()).arg(user->DBID.AsInteger());
    users.Add(std::move(item), false, -1);
    return made;
  }

  // ---- Paths onto other trees' files, names in their spellings

  /// A partition's folder changed in its dialog onto a folder other trees add into: a file
  /// registered there by another tree refuses the change by name; one row per file either way.
  QString partitionFolderOntoAdds() {
    QList<int> churning;
    tree();
    for (int i = 0; i < FTree.size(); ++i)
      if (!FTree[i].Folder.isEmpty() && !FTree[i].Folder.contains(QStringLiteral("/stable/")))
        churning << i;
    if (churning.isEmpty())
      return kSkipped + QStringLiteral("no partition of a changing folder");
    TPartitionRow &row = FTree[oneOf(churning)];
    TBasePartition p, read;
    toPartition(row, p);
    toPartition(row, read);
    const QString folder = churnFolder();
    if (BaseFolderPath(folder) == row.Folder)
      return kSkipped + QStringLiteral("the partition's folder is %1 already").arg(folder);
    p.Folder = spelled(folder);
    partitionChange(row.Id, QStringLiteral("Partition_Folder"), BaseFolderPath(folder),
                    [&] { TBasePartitionTree(FSession).UpdatePartitionAndFolder(p, read); });
    const QString from = row.Folder;
    row.Folder = BaseFolderPath(folder);
    return QStringLiteral("%1 from %2 onto %3").arg(row.Id).arg(from, p.Folder.AsString());
  }
  /// The file window's path edited onto a folder other trees add into, in one of its spellings:
  /// a file registered there refuses the save by name.
  QString editPath() {
    TFileWindow window;
    if (!openFile(window.Original, window.Edited))
      return kSkipped + QStringLiteral("no file");
    window.Edited.Folder = spelled(chance(4) == 0 ? stableFolder() : churnFolder());
    return QStringLiteral("path %1: ").arg(window.Edited.Folder.AsString()) +
           saveChanges(window.Original, window.Edited);
  }
  /// The file window's "+" of each reference table the other steps never name, with a name in one
  /// of its spellings: found, or made once.
  QString nameEveryReference() {
    TBaseComposer composer;
    TBaseCountry country;
    TBaseInfo info;
    TBaseProducer producer;
    TBaseSex sex;
    TBaseTextAuthor author;
    TBaseType type;
    QStringList said;
    for (TBaseData *reference :
         std::initializer_list<TBaseData *>{&composer, &country, &info, &producer, &sex, &author, &type}) {
      reference->Name = typedNameSpelled(FRandom);
      const bool made = TBaseRecords(FSession).UpdateID(*reference);
      said << QStringLiteral("%1 %2 %3")
                  .arg(reference->TableName(), made ? QStringLiteral("made") : QStringLiteral("found"))
                  .arg(reference->DBID.AsInteger());
    }
    return said.join(QStringLiteral(", "));
  }
  /// The users page's Add of a user named in one of the spellings of a few names: a name the
  /// column holds equal to a user's is refused in the program's words.
  QString addUserSpelled() {
    TBaseUserList &users = usersPage();
    static const QStringList names{QStringLiteral("Host"), QStringLiteral("Ведущий"), QStringLiteral("Straße")};
    const QString name = spelledName(oneOf(names), chance(72));
    if (users.FindByName(name))
      return kSkipped + QStringLiteral("the page lists \"%1\"").arg(name);
    std::unique_ptr<TAbstractData> item = users.NewItem();
    auto *user = static_cast<TBaseUser *>(item.get());
    user->Name = name;
    user->NewPassword = QStringLiteral("host");
    TBaseUserStore(FSession).SaveBaseUser(*user);
    const QString made = QStringLiteral("user \"%1\" made %2").arg(name).arg(user->DBID.AsInteger());
    users.Add(std::move(item), false, -1);
    return made;
  }

  // ---- Deletes from windows read earlier, decided on the rows as stored

  static inline const QString kMissingDeleteKeepsPresent =
      QStringLiteral("no row whose file exists at its stored path is archived or deleted by a missing-file delete");
  static inline const QString kPartitionDeleteKeepsOthers =
      QStringLiteral("no file row of a partition outside the deleted subtree is lost");

  /// "Delete the rows whose file is missing" (Ctrl+Del) over a list read earlier: the rows of the
  /// folders whose files come and go (changing folders, and the folders partitions moved to, where
  /// nothing is on disk). Meanwhile an add may have found a file elsewhere, or a file come back.
  QString deleteMissingFiles() {
    if (FMissingList.isEmpty() || chance(3) == 0) {
      FMissingList.clear();
      auto lock = FSession.Lock();
      for (const QStringList &r :
           readRows(FSession,
                    QStringLiteral("SELECT `File_Id`, CONCAT(`File_Path`, `File_Name`) FROM `File` WHERE `File_Path` "
                                   "LIKE %1 OR `File_Path` LIKE %2")
                        .arg(TDBQuery::SQLLiteral(FStation.Disk + QStringLiteral("churn/%")),
                             TDBQuery::SQLLiteral(FStation.Disk + QStringLiteral("moved/%"))),
                    2))
        FMissingList.append({r[0].toInt(), r[1]});
    }
    const bool useArchive = chance(2) == 0;
    using TMissing = TBaseFileStore::TMissingDelete;
    int removed = 0, stayed = 0;
    for (qsizetype i = FMissingList.size() - 1; i >= 0; --i) {
      const auto [id, shown] = FMissingList[i];
      // As the window: a file it finds is no missing one.
      if (QFileInfo::exists(shown))
        continue;
      // Where the row is stored just before: another file there that exists must keep its row.
      // Only a changing folder gets a file back at the same path once looked at.
      QString stored;
      {
        auto lock = FSession.Lock();
        stored =
            readRows(FSession,
                     QStringLiteral("SELECT CONCAT(`File_Path`, `File_Name`) FROM `File` WHERE `File_Id` = %1").arg(id),
                     1)
                .value(0)
                .value(0);
      }
      // A row a partition's new folder moved meanwhile: the station's people moved its file on disk
      // too, now and then (what the folder change was made for).
      if (!stored.isEmpty() && stored != shown && stored.startsWith(FStation.Disk + QStringLiteral("moved/")) &&
          chance(2) == 0 && QDir().mkpath(QFileInfo(stored).path()))
        QFile::copy(FStation.Song, stored);
      putBackAtStoredPath(shown, stored);
      // Other workstations put files back too, and may do so after this delete looked: only a
      // file there before the delete and still there after it was there when the delete decided
      // (no step removes files of those folders but the churn, whose paths come and go).
      const bool thereBefore = !stored.isEmpty() && QFileInfo::exists(stored);
      const auto removal = useArchive ? TFileRemoval::Archive : TFileRemoval::Delete;
      if (!useArchive)
        FStation.NoteDeleting(id);
      const TMissing done = TBaseFileStore(FSession).DeleteMissingFile(id, shown, removal);
      if (done == TMissing::FileThere || done == TMissing::PathChanged) {
        ++stayed;
        continue;
      }
      FMissingList.removeAt(i);
      if (done == TMissing::RowGone)
        continue;
      ++removed;
      if (thereBefore && QFileInfo::exists(stored) &&
          (stored != shown || !stored.startsWith(FStation.Disk + QStringLiteral("churn/"))))
        FStation.Violation(kMissingDeleteKeepsPresent,
                           QStringLiteral("step %1, workstation %2, %3: file %4 %5; the list showed %6, the base held "
                                          "%7, which exists")
                               .arg(FStep)
                               .arg(Index)
                               .arg(FOp)
                               .arg(id)
                               .arg(done == TMissing::Deleted ? QStringLiteral("deleted") : QStringLiteral("archived"),
                                    shown, stored));
    }
    return QStringLiteral("%1 rows removed, %2 kept, of %3 listed").arg(removed).arg(stayed).arg(FMissingList.size());
  }

  /// Now and then a file the list showed as missing is back at its stored path, unmoved, between
  /// the list's read and the delete (a share mounted again): the delete must keep its row. Only in
  /// the folders partitions moved to, where no other step makes or removes files.
  void putBackAtStoredPath(const QString &Shown, const QString &Stored) {
    if (Stored == Shown && Stored.startsWith(FStation.Disk + QStringLiteral("moved/")) && chance(4) == 0 &&
        QDir().mkpath(QFileInfo(Stored).path()) && QFile::copy(FStation.Song, Stored))
      log(QStringLiteral("  meanwhile %1 back at its stored path").arg(Stored));
  }

  /// A partition of the tree drawn earlier deleted with its files, as the tree's Delete asks: first
  /// the question about the subtree as stored then, left open for a while (the next try of this
  /// kind answers it); asked again when the subtree changed before the delete took the tree's lock.
  QString deletePartitionWithFiles() {
    if (!FAskedDelete) {
      if (tree().size() < 4)
        return kSkipped + QStringLiteral("too few partitions");
      const TPartitionRow row = partitionToDelete();
      TPartitionSubtree asked = TBasePartitionTree(FSession).StoredSubtree(row.Id);
      if (!asked.Exists)
        return kSkipped + QStringLiteral("%1 gone before the question").arg(row.Id);
      FAskedDelete = std::make_unique<std::pair<TPartitionRow, TPartitionSubtree>>(row, std::move(asked));
      // Half the questions are answered at once: a question left open for the next try of this
      // kind seldom sees its answer in a short day.
      if (chance(2) == 0)
        return QStringLiteral("asked about %1 \"%2\" with %3 partitions, %4 files")
            .arg(row.Id)
            .arg(FAskedDelete->second.Name)
            .arg(FAskedDelete->second.Partitions.size())
            .arg(FAskedDelete->second.Files);
    }
    const std::unique_ptr<std::pair<TPartitionRow, TPartitionSubtree>> question = std::move(FAskedDelete);
    TBasePartition p;
    toPartition(question->first, p);
    TPartitionSubtree asked = question->second;
    const bool useArchive = chance(2) == 0;
    // While the question was open another workstation may have dragged a sub-partition out of the
    // subtree: now and then that comes at this moment.
    if (question->second.Partitions.size() > 1 && chance(2) == 0)
      moveOutOf(question->second.Partitions);
    // The file rows of the subtree as first asked, just before the delete: those whose partition
    // is still there after it were outside the subtree it deleted (moved out meanwhile). Only rows
    // whose file is on disk: no other step deletes those but a plain delete or a missing-file
    // delete, whose rows are noted (Deleting). Read in one base: the base replaced whole while
    // steps go on (its edge comes first) makes the rows read before and after two bases' rows.
    const int restoreEdges = FStation.RestoreEdges;
    const qint64 from = FStation.Ticks.Next();
    struct TBefore {
      int File, Partition;
      QString Path;
    };
    QList<TBefore> before;
    {
      auto lock = FSession.Lock();
      for (const QStringList &r :
           readRows(FSession,
                    QStringLiteral("SELECT `File_Id`, `Partition_Id`, CONCAT(`File_Path`, `File_Name`) FROM `File` "
                                   "WHERE `Partition_Id` IN (%1)")
                        .arg(talvenor::base::sqlIdList(question->second.Partitions)),
                    3))
        if (QFileInfo::exists(r[2]))
          before.append({r[0].toInt(), r[1].toInt(), r[2]});
    }
    int asks = 1;
    for (;; ++asks) {
      try {
        const TBaseCommandRights rights(FSession, useArchive ? TBaseUserRights{} : TBaseUserRights{urDelFile});
        TBasePartitionTree(FSession).DeletePartition(p, asked,
                                                     useArchive ? TFileRemoval::Archive : TFileRemoval::Delete);
        break;
      } catch (const EPartitionChanged &e) {
        if (!e.Now.Exists)
          return kSkipped + QStringLiteral("%1 deleted meanwhile").arg(p.DBID.AsInteger());
        if (asks == 3)
          return kSkipped + QStringLiteral("%1 changed at every question").arg(p.DBID.AsInteger());
        asked = e.Now;  // asked again about the subtree as stored now: yes again
      }
    }
    // In a benchmark's day the other workstations take a thousand steps a second beside this one:
    // between the read above and the delete's lock one of them moves a file into the subtree often
    // enough (a sync, an add taking a row over), and this check cannot tell that from a loss. The
    // checked day, a hundred times slower, makes it.
    if (!useArchive && restoreEdges % 2 == 0 && !FStation.Bench.On) {
      auto lock = FSession.Lock();
      QSet<int> partitionsNow, filesNow;
      for (const QStringList &r : readRows(FSession, QStringLiteral("SELECT `Partition_Id` FROM `Partition`"), 1))
        partitionsNow << r[0].toInt();
      for (const QStringList &r : readRows(FSession, QStringLiteral("SELECT `File_Id` FROM `File`"), 1))
        filesNow << r[0].toInt();
      // Rows read after a replacement began are another base's.
      const bool oneBase = restoreEdges == FStation.RestoreEdges;
      // A file whose own file is gone from disk (a changing folder's) may have been found by name
      // and size in a folder an add or a sync read meanwhile: its row went there, into the
      // subtree perhaps, and the user was asked again about the files the subtree held then.
      const bool readMeanwhile = FStation.Ledger.ReadBetween(from, FStation.Ticks.Next());
      QStringList lost;
      for (const TBefore &b : before)
        if (oneBase && partitionsNow.contains(b.Partition) && !filesNow.contains(b.File) &&
            !FStation.WasDeleting(b.File) && !(readMeanwhile && !QFileInfo::exists(b.Path)))
          lost << QStringLiteral("file %1 of partition %2").arg(b.File).arg(b.Partition);
      if (!lost.isEmpty())
        FStation.Violation(kPartitionDeleteKeepsOthers,
                           QStringLiteral("step %1, workstation %2, %3: the delete of %4 (asked %5 times, subtree %6) "
                                          "lost %7")
                               .arg(FStep)
                               .arg(Index)
                               .arg(FOp)
                               .arg(p.DBID.AsInteger())
                               .arg(asks)
                               .arg(asked.Partitions.size())
                               .arg(lost.join(QStringLiteral(", "))));
    }
    return QStringLiteral("%1 with its subtree of %2 and its files %3 (asked %4 times)")
        .arg(p.DBID.AsInteger())
        .arg(asked.Partitions.size())
        .arg(useArchive ? QStringLiteral("archived") : QStringLiteral("deleted"))
        .arg(asks);
  }

  /// The partition a delete with files asks about: now and then one with sub-partitions, whose
  /// subtree another workstation can drag a partition out of.
  TPartitionRow partitionToDelete() {
    QList<TPartitionRow> parents;
    for (const TPartitionRow &r : FTree)
      if (std::any_of(FTree.begin(), FTree.end(), [&r](const TPartitionRow &c) { return c.Parent == r.Id; }))
        parents << r;
    return !parents.isEmpty() && chance(2) == 0 ? oneOf(parents) : oneOf(FTree);
  }

  /// A partition of the subtree (not its top) dragged under a partition outside it; a refusal
  /// (a tree busy) is only logged.
  void moveOutOf(const QList<int> &Subtree) {
    QList<int> outside;
    for (const TPartitionRow &row : partitions())
      if (!Subtree.contains(row.Id))
        outside << row.Id;
    if (outside.isEmpty())
      return;
    TBasePartition moved, parent;
    moved.DBID = Subtree[1 + chance(int(Subtree.size()) - 1)];
    parent.DBID = oneOf(outside);
    try {
      partitionChange(moved.DBID.AsInteger(), QStringLiteral("Partition_FId"), QString::number(parent.DBID.AsInteger()),
                      [&] { TBasePartitionTree(FSession).ChangeParentPartition(moved, parent); });
      log(QStringLiteral("  meanwhile %1 moved under %2").arg(moved.DBID.AsInteger()).arg(parent.DBID.AsInteger()));
    } catch (const std::exception &e) {
      log(QStringLiteral("  meanwhile no move: ") + QString::fromUtf8(e.what()));
    }
  }

  static inline const QString kRenamedAdminStays =
      QStringLiteral("an administrator who renames himself stays logged in under his new name");

  /// A style deleted from the styles page read earlier, as the page does now: only while the base
  /// holds it under the name the page shows; renamed or deleted meanwhile, it is said by name.
  QString deleteShownReference() {
    TBaseStyle *style = pick(stylePage());
    if (!style)
      return addReference();
    const QString text = QStringLiteral("style %1 \"%2\"").arg(style->DBID.AsInteger()).arg(style->Name.AsString());
    QString stored;
    TBaseRecords::TShownDelete done{};
    try {
      done = TBaseRecords(FSession).DeleteBaseDataAsShown(*style, stored);
    } catch (const EMyError &e) {
      // Still named by files (1451, 1217): the page says so and keeps it.
      if (e.ErrorCode() != 1451 && e.ErrorCode() != 1217)
        throw;
      return LangFormat(QStringLiteral("BaseDataNotDeleted"), text);
    }
    FStyles.reset();  // the page reads its rows again after a delete
    switch (done) {
    case TBaseRecords::TShownDelete::Deleted: return text + QStringLiteral(" deleted");
    case TBaseRecords::TShownDelete::Renamed:
      return text + QStringLiteral(" kept: renamed \"%1\" meanwhile").arg(stored);
    case TBaseRecords::TShownDelete::Gone: return text + QStringLiteral(" gone meanwhile");
    }
    return text;
  }

  /// The administrator renames himself on the users page he opens, writes under the new name,
  /// and renames himself back (this workstation logs in by its name). His session follows each
  /// rename: no write of his is refused as by a deleted user.
  QString renameMyself() {
    TBaseUserList users;
    TBaseUserStore(FSession).LoadUsers(users);
    TBaseUser *me = users.FindByName(User);
    if (!me || me->DBID.IsNull())
      return kSkipped + QStringLiteral("\"%1\" not listed").arg(User);
    const int id = me->DBID.AsInteger();
    const auto renameTo = [&](const QString &Name) {
      TBaseUser copy;
      copy.Assign(*me);
      copy.Name = Name;
      TBaseUserStore(FSession).SaveBaseUser(copy, me);
      me->Assign(copy);
      // His next write, checked against his row as the base holds it now.
      const TBaseCommandRights rights(FSession, {urAddObject});
      TBaseAlbum album;
      album.Name = QStringLiteral("Renamed %1.%2").arg(Index).arg(FStep);
      TBaseRecords(FSession).UpdateID(album);
    };
    const QString renamed = User + QStringLiteral(" ✎");
    try {
      renameTo(renamed);
      renameTo(User);
    } catch (const std::exception &e) {
      const QString said = QString::fromUtf8(e.what());
      // His own name back whatever came between, or this workstation never logs in again; only on
      // his row as renamed (a restore or a reset meanwhile brought other rows).
      try {
        auto lock = FChecker.Lock();
        FChecker.ExecuteQuery(
            QStringLiteral("UPDATE `User` SET `User_Name` = :Name WHERE `User_Id` = :Id AND `User_Name` = :Renamed"),
            QString(),
            {QStringLiteral("Name"), User, QStringLiteral("Id"), QString::number(id), QStringLiteral("Renamed"),
             renamed});
      } catch (const std::exception &again) {
        log(QStringLiteral("  his name not put back: ") + QString::fromUtf8(again.what()));
      }
      if (said == LangFormat(QStringLiteral("UserDeleted"), renamed) ||
          said == LangFormat(QStringLiteral("UserDeleted"), User))
        FStation.Violation(kRenamedAdminStays,
                           QStringLiteral("step %1, workstation %2, %3: \"%4\"").arg(FStep).arg(Index).arg(FOp, said));
      throw;
    }
    return QStringLiteral("\"%1\" renamed \"%2\" and back").arg(User, renamed);
  }

  // ---- Rules checked right after a step

  /// A step told done that the window allowed by the login's record: the user's row must hold the
  /// right (or make an administrator) unless the users page saved that row meanwhile.
  void checkRight(TBaseUserRight Right, qint64 Started, const QString &Where) {
    if (Administrator)
      return;
    const auto row = readRows(FChecker,
                              QStringLiteral("SELECT `Admin`, `%1` FROM `User` WHERE `User_Name` = %2")
                                  .arg(BaseUserRightColumn(Right), TDBQuery::SQLLiteral(User)),
                              2);
    const qint64 now = FStation.Ticks.Next();
    const bool holds = !row.isEmpty() && (row[0][0] != QStringLiteral("0") || row[0][1] != QStringLiteral("0"));
    if (!holds && !FStation.UserSavedBetween(User, Started, now))
      FStation.Violation(kNoWriteWithoutRight, Where + QStringLiteral(": \"%1\" %2 the right %3")
                                                           .arg(User,
                                                                row.isEmpty() ? QStringLiteral("no longer exists, nor")
                                                                              : QStringLiteral("no longer holds"),
                                                                BaseUserRightColumn(Right)));
  }
  /// Right after an add or a sync has returned, with no other step under way that takes a tree's
  /// lock, no tree's lock is held. No such step may begin while the server is asked: one that
  /// began and ended inside the question would leave its lock in the answer.
  void checkTreeFree(const QString &Where) {
    if (Killed)
      return;
    const std::unique_lock still(FStation.TreeRuns, std::try_to_lock);
    if (!still.owns_lock())
      return;
    const QStringList held = heldLocks(FChecker, FStation.Base, false);
    if (!held.isEmpty())
      FStation.Violation(kTreeFreeAfterRun, Where + QStringLiteral(": ") + held.join(QStringLiteral("; ")));
  }

  /// The workstation's lists of names, compared with the base after the step.
  void checkLists(const QString &Where) {
    try {
      FLists.Check(LoginTick, [&](const QString &Rule, const QString &Rows) {
        FStation.Violation(Rule, Where + QStringLiteral(": ") + Rows);
      });
    } catch (const std::exception &e) {
      try {
        FChecker.ExecuteRaw("ROLLBACK");
      } catch (const std::exception &) {
        // The next check opens its snapshot anew.
      }
      log(QStringLiteral("  the lists could not be compared with the base: ") + QString::fromUtf8(e.what()));
    }
  }

  /// A file window open while its file is deleted from the list, then saved with names nobody
  /// used yet: the save makes the names before it finds the row gone, and is refused. The lists
  /// read again inside it would offer names under identifiers the base took back.
  QString saveNamesOntoDeletedFile() {
    if (!FSession.BaseUser().HasRight(urDelFile))
      return kSkipped + QStringLiteral("the list refuses the delete: no right");
    TFileWindow window;
    const int id = pickFile(false);
    if (!id || !TBaseFileStore(FSession).FillFile(id, window.Original))
      return kSkipped + QStringLiteral("no file");
    window.Edited.Assign(window.Original);
    {
      const TBaseCommandRights deleting(FSession, {urDelFile});
      TBaseFile listed;
      if (!TBaseFileStore(FSession).FillFile(id, listed))
        return kSkipped + QStringLiteral("file %1 deleted meanwhile").arg(id);
      FStation.NoteDeleting(id);
      TBaseFileStore(FSession).DeleteFile(listed, TFileRemoval::Delete);
    }
    window.Edited.Artist.Clear();
    window.Edited.Artist.Name = QStringLiteral("Newcomer %1.%2").arg(Index).arg(FStep);
    window.Edited.Album.Clear();
    window.Edited.Album.Name = QStringLiteral("Never released %1.%2").arg(Index).arg(FStep);
    try {
      return QStringLiteral("file %1 deleted, then its window ").arg(id) + saveChanges(window.Original, window.Edited);
    } catch (const std::exception &e) {
      if (Killed || inServerWords(e))
        throw;
      return QStringLiteral("file %1 deleted, then its window's save of new names refused: %2")
          .arg(id)
          .arg(QString::fromUtf8(e.what()));
    }
  }

  /// Logged in again: the program started anew, its windows are closed.
  void closeWindows() {
    FAdded.clear();
    FWindow.reset();
    FFileList.clear();
    FTree.clear();
    FStyles.reset();
    FMoods.reset();
    FArtists.reset();
    FFades.reset();
    FUsers.reset();
    FMissingList.clear();
    FAskedDelete.reset();
  }

  struct TFileWindow {
    TBaseFile Original, Edited;
  };

  TStation &FStation;
  QRandomGenerator FRandom;
  /// The benchmark's pauses, drawn apart from the steps: a day with pauses makes the same steps.
  QRandomGenerator FPauseRandom;
  TBaseSession FSession;
  TDBConnection FChecker;
  TWorkstationLists FLists{FStation.RestoreEdges, FStation.Ticks, FStation.Ledger, FChecker};
  qint64 FStep = 0;
  QString FOp;
  bool FToldRestored = false;
  bool FWorkersWrote = false;  ///< an add or a sync reported rows written by its own sessions
  /// The lost session was opened again, with a login, in this step.
  bool FLoggedInAgain = false;
  /// The last login failed: nobody is logged in on this workstation.
  bool FNeedLogin = false;
  int FStaleSteps = 0;
  mutable std::mutex FLogMutex;
  std::vector<TStepTime> FBenchTimes;
  std::deque<QString> FLog;
  // The windows left open: what each read when it was last shown.
  std::unique_ptr<TFileWindow> FWindow;
  std::vector<std::unique_ptr<TBaseFile>> FFileList;
  QList<TPartitionRow> FTree;
  std::unique_ptr<TBaseStyleList> FStyles;
  std::unique_ptr<TBaseMoodList> FMoods;
  std::unique_ptr<TBaseArtistList> FArtists;
  std::unique_ptr<TBaseFadeList> FFades;
  std::unique_ptr<TBaseUserList> FUsers;
  /// The rows this workstation added on its pages.
  QList<int> FAdded;
  /// The missing-file delete's list: each row's identifier and the path it showed.
  QList<std::pair<int, QString>> FMissingList;
  /// The tree's question about deleting a partition with its files, left open.
  std::unique_ptr<std::pair<TPartitionRow, TPartitionSubtree>> FAskedDelete;
};

}  // namespace talvenor::test::station
