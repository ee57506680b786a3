// A station's day: several workstations on one base, each a TBaseSession of its own (as the program holds)
// logged in as its own user on a thread of its own, doing what the windows do at random while an
// administrator backs up, restores and kills sessions; after every step the base is checked
// against what the workstations were told. Seeded: a failure prints the seed and the last steps
// of every workstation.
//
// Length from the environment (tools/station-day.sh sets them): TALVENOR_STATION_DAY_WORKSTATIONS
// (4), TALVENOR_STATION_DAY_STEPS (per seed, 600), TALVENOR_STATION_DAY_SECONDS (per seed: unset,
// the day runs its steps however long they take; set, a long run that ends at that time),
// TALVENOR_STATION_DAY_SEED (the fixed seed's run takes it).
// TALVENOR_STATION_DAY_BENCH ("night" or "day") makes the day a benchmark (station_day_bench.h,
// tools/station-bench.sh).
#include "base/BasePartitionPrivate.h"
#include "base/BaseAdding.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseSchema.h"
#include "base/BaseUserStore.h"
#include "config/database/Class_DB_Restore.h"
#include "data/Class_DataUpgrade.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basesessionfixture.h"
#include "tests/base/station_day_workstation.h"
#include "tests/data/datafixture.h"
#include "tests/media/audiofixtures.h"

#include "config/Class_DataConfig.h"
#include "config/Class_RunFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <iostream>
#include <numeric>
#include <set>
#include <thread>

using namespace talvenor::test;
using namespace talvenor::test::station;

namespace {

/// A kind of step tried this often must succeed at least once in this many tries.
constexpr int kFairTries = 10;
constexpr int kFairShare = 4;
/// A day bounded by its steps that has not made them by then hangs: the guard ends it and says
/// how far it got. Far beyond what the steps take on a slow, busy machine; below the time the
/// test program is given (tests/base/CMakeLists.txt).
constexpr int kHangGuardSeconds = 900;

int envInt(const char *Name, int Default) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(Name, &ok);
  return ok && value > 0 ? value : Default;
}

QString mp3(const char *Name, double Seconds, const char *Title) {
  return fixture(QString::fromLatin1(Name),
                 {soxSignal(22050, 1, Seconds),
                  {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"),
                   QStringLiteral("--tt"), QString::fromLatin1(Title), QStringLiteral("%t"), QStringLiteral("%o")}});
}

class StationDay : public DataTest {
protected:
  void SetUp() override {
    DataTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    if (TZipUtil::GetZipExePath(false).isEmpty())
      GTEST_FAIL() << "7zz is not installed (tools/setup.sh)";
    Session().Connect(name_);
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    TSettingsUiHooks hooks;
    hooks.YesNo = [](QObject *, const QString &) { return true; };
    hooks.Error = [this](QObject *, const QString &text) { adminErrors_ << text; };
    hooks.Warning = [this](QObject *, const QString &text) { adminErrors_ << text; };
    TSettingsUi::SetHooks(hooks);
    TDataConfigUiHooks ui;
    ui.YesNoCancel = [](QObject *, const QString &) { return dcaNo; };
    ui.OpenArchive = [this](QObject *, const QString &, const QString &, const QStringList &, const QString &) {
      return picked_;
    };
    TDataConfigUi::SetHooks(ui);
    config_ = std::make_unique<TDataConfig>();
    config_->Recreate();
    SetProcessDisplayFactory([](const QString &, bool) {
      auto display = std::make_shared<TStationDisplay>();
      display->Hook = CurrentHook;
      return display;
    });
  }
  void TearDown() override {
    SetProcessDisplayFactory({});
    config_.reset();
    TDataConfigUi::SetHooks({});
    if (SettingsPtr())
      Settings().RestartMode = rmNone;
    DataTest::TearDown();
  }

  /// One day of the station with this seed: its steps, or with Seconds > 0 until that time (a long
  /// run).
  void day(quint64 Seed, int Seconds);

  QString picked_;
  QStringList adminErrors_;
  std::unique_ptr<TDataConfig> config_;
};

/// What a workstation's step asks of the main thread, as the program's event loop answers it
/// (a waveform's read copies the fade presets there): the main thread answers it whenever it waits.
void answerWorkstations() { QCoreApplication::processEvents(); }

// ---- Replacements killed inside them, and replacements tried by those who may not run them

inline const QString kKilledOldOrNew =
    QStringLiteral("a replacement killed inside it leaves the old base whole or the new one whole");
inline const QString kKilledOffered = QStringLiteral("the base a killed replacement left is offered at the login");
inline const QString kKilledLeavesNothing =
    QStringLiteral("after the next run nothing of a killed replacement is left (work bases, its run's folder)");
inline const QString kKilledNoStaleWrite =
    QStringLiteral("a session logged in before a killed replacement's swap writes nothing into the new base");
inline const QString kOnlyAdministratorReplaces =
    QStringLiteral("only an administrator as the base holds him now replaces the base");

/// The child that runs a replacement for the day to kill: kind, base, base of the earlier
/// generation, archive, the step it stops at, its data folder; one a line.
const char *const kKillChildVariable = "TALVENOR_STATION_DAY_KILL_CHILD";

/// Where a replacement is killed: while it waits to drop a dead run's work base whose table the
/// day holds (before it began), while its swap waits for a live table the day holds, or at a step
/// its progress names ("#1": the first it names), where the child waits for the day's server lock.
const char *const kAtDeadWorkBase = "dead work base";
const char *const kAtSwap = "swap";
const std::map<QString, QStringList> &killPoints() {
  static const std::map<QString, QStringList> points{
      {QStringLiteral("import"),
       {kAtDeadWorkBase, "Import.Step.Copy", "Import.Step.Upgrade", "Import.Step.Swap", kAtSwap,
        "Restore.DropReplaced"}},
      {QStringLiteral("reset"), {kAtDeadWorkBase, kAtSwap}},
      {QStringLiteral("restore"), {kAtDeadWorkBase, "#1", kAtSwap, "Restore.DropReplaced"}},
  };
  return points;
}

/// The server lock a child stopped at a step waits for; the day holds it.
QString dayKillLock(const QString &Base) { return RestoreScratchPrefix(Base) + QStringLiteral("daykill"); }

/// At the step it stops at, the child waits for the day's server lock: the day sees it in the
/// server's process list.
class TStopForTheDay : public THeadlessProcessDisplay {
public:
  TStopForTheDay(QString AStopAt, TDBConnection &AWaiter) : FStopAt(std::move(AStopAt)), FWaiter(AWaiter) {}
  void ProcessName(const QString &AName) override {
    THeadlessProcessDisplay::ProcessName(AName);
    ++FShown;
    if (FStopAt.isEmpty() || (FStopAt == QStringLiteral("#1") ? FShown != 1 : AName != LangText(FStopAt)))
      return;
    auto lock = FWaiter.Lock();
    FWaiter.ExecuteQuery(
        QStringLiteral("SELECT GET_LOCK(%1, 3600)").arg(TDBQuery::SQLLiteral(dayKillLock(FWaiter.Database()))),
        QString());
  }

private:
  const QString FStopAt;
  TDBConnection &FWaiter;
  int FShown = 0;
};

/// Logs the session in as the base's administrator: "Admin", or "Boss" in a base just imported.
bool logInAdministrator(TBaseSession &Session) {
  return TBaseUserStore(Session).UserLogin(QStringLiteral("Admin"), QString()) ||
         TBaseUserStore(Session).UserLogin(QStringLiteral("Boss"), QString());
}

/// The administrator's side of the day: backups, restores and kills, on the main thread (where
/// the backup page runs them), at random between the workstations' steps.
class TAdministrator {
public:
  /// Replaces the base as its kind of step does; the error in the user's words, empty when done.
  using TReplace = std::function<QString()>;

  TAdministrator(TStation &AStation, TDataConfig &AConfig, QString &APicked, quint64 Seed, const QString &AFolder,
                 qint64 AOwnSession, std::function<void()> ASetUp = {}, TReplace AImport = {}, TReplace AMakeAgain = {},
                 std::function<void()> ARestarted = {})
      : FStation(AStation),
        FConfig(AConfig),
        FPicked(APicked),
        FRandom(Seed),
        FFolder(AFolder),
        FOwnSession(AOwnSession),
        FSetUp(std::move(ASetUp)),
        FImport(std::move(AImport)),
        FMakeAgain(std::move(AMakeAgain)),
        FRestarted(std::move(ARestarted)) {
    for (TDBConnection *c : {&FChecker, &FKiller, &FHolder}) {
      c->SetDBLogin(FStation.Login);
      c->Connect(FStation.Base);
    }
  }

  /// The administrator's kinds of step.
  static QStringList Kinds() {
    return {QStringLiteral("back up"),
            QStringLiteral("restore"),
            QStringLiteral("restore with a table held"),
            QStringLiteral("restore whose sessions are killed"),
            QStringLiteral("reset"),
            QStringLiteral("kill a session"),
            QStringLiteral("import"),
            QStringLiteral("delete the base and make it again"),
            QStringLiteral("log in while a restore runs"),
            QStringLiteral("import killed inside"),
            QStringLiteral("reset killed inside"),
            QStringLiteral("restore killed inside"),
            QStringLiteral("replacements by a non-administrator"),
            QStringLiteral("replacements by an administrator demoted meanwhile")};
  }
  /// One step of the administrator's: a kind not tried yet first, so that a short day on a slow
  /// machine tries each.
  void Act(QStringList &Errors) {
    QStringList untried;
    {
      std::lock_guard lock(FStation.CountMutex);
      for (const QString &kind : Kinds())
        if (!FStation.Counts.contains(kind))
          untried << kind;
    }
    QString &kind = FKind;
    if (!untried.isEmpty()) {
      kind = untried.front();
    } else {
      // By weight: kills most, the replacements of the whole base least.
      static const int weights[] = {4, 3, 2, 2, 2, 16, 1, 1, 2, 1, 1, 1, 1, 1};
      int pick = FRandom.bounded(int(std::accumulate(std::begin(weights), std::end(weights), 0)));
      int k = 0;
      while (pick >= weights[k])
        pick -= weights[k++];
      kind = Kinds()[k];
    }
    if (kind == Kinds()[0])
      Backup();
    else if (kind == Kinds()[1])
      Restore(Errors, TRestoreKind::Plain, FRandom.bounded(3) == 0);
    else if (kind == Kinds()[8])
      Restore(Errors, TRestoreKind::Plain, true);
    else if (kind == Kinds()[2])
      Restore(Errors, TRestoreKind::TableHeld);
    else if (kind == Kinds()[3])
      Restore(Errors, TRestoreKind::SessionsKilled);
    else if (kind == Kinds()[4])
      Replace(Errors, kind, [&] {
        const int errors = int(Errors.size());
        FConfig.Reset(nullptr);
        return Errors.mid(errors).join(u' ');
      });
    else if (kind == Kinds()[6] && FImport)
      Replace(Errors, kind, FImport);
    else if (kind == Kinds()[7] && FMakeAgain)
      Replace(Errors, kind, FMakeAgain);
    else if (kind == Kinds()[9] || kind == Kinds()[10] || kind == Kinds()[11])
      KilledReplacement(Errors, kind.section(u' ', 0, 0));
    else if (kind == Kinds()[12] || kind == Kinds()[13])
      RefusedReplacements(Errors, kind == Kinds()[13]);
    else
      Kill();
  }

  /// A backup of the quiet base; the archive kept with the base's checksums at the time.
  void Backup() {
    FStation.Gate.Close();
    FStation.Gate.LockClosed(answerWorkstations);
    const QString archive = FConfig.Backup(nullptr, false, false);
    if (!archive.isEmpty()) {
      const QString kept = FFolder + QStringLiteral("%1.zip").arg(FArchives.size());
      QFile::copy(archive, kept);
      QFile::remove(archive);
      FArchives.append({kept, checksums(FChecker)});
    }
    FStation.Gate.Unlock();
    FStation.Count(QStringLiteral("back up"), !archive.isEmpty());
  }

  enum class TRestoreKind { Plain, TableHeld, SessionsKilled };

  /// An earlier backup restored while an add or a sync waits at its first file when one comes
  /// within a few steps; then, once every step under way has ended, the base must be the archive's.
  /// TableHeld: another session holds a table past the swap's wait, which is refused; its scratch
  /// base must be gone when it returns. SessionsKilled: the restore's own sessions are killed
  /// while it runs. WithLogin: a workstation logs in again and again while the restore runs, and
  /// writes once the restore has ended (loggingInDuringRestore).
  void Restore(QStringList &Errors, TRestoreKind Kind, bool WithLogin = false) {
    if (FArchives.isEmpty())
      return;
    const auto &archive = FArchives[FRandom.bounded(int(FArchives.size()))];
    {
      std::unique_lock lock(FStation.RestoreMutex);
      FStation.RestoreWanted = true;
      const qint64 until = FStation.Steps + 40;
      // Steps and the day's end come without a notification: look again at a short pace.
      while (FStation.PausedOp.isEmpty() && FStation.Steps < until && !FStation.Stop) {
        FStation.RestoreChanged.wait_for(lock, std::chrono::milliseconds(5));
        answerWorkstations();
      }
    }
    ++FStation.RestoreEdges;
    FStation.Gate.Close();
    FPicked = archive.first;
    const qint64 started = FStation.Ticks.Next();
    const QString generation = ReadBaseGeneration(FChecker);
    const int errors = int(Errors.size());
    const int swapWait = TConfigDataBase::SwapLockWaitSeconds;
    if (Kind == TRestoreKind::TableHeld) {
      auto lock = FHolder.Lock();
      FHolder.ExecuteRaw("START TRANSACTION");
      FHolder.ExecuteRaw("SELECT COUNT(*) FROM `Rate`");
      TConfigDataBase::SwapLockWaitSeconds = 1;
    }
    std::atomic<bool> running{true};
    std::atomic<int> killed{0};
    std::thread killer;
    if (Kind == TRestoreKind::SessionsKilled)
      killer = std::thread([&] { killRestoreSessions(running, killed); });
    TBaseSession login;
    int logins = 0;
    std::thread loginThread;
    if (WithLogin)
      loginThread = std::thread([&] { logins = logInWhileRunning(login, running); });
    bool restored = false;
    try {
      restored = FConfig.Restore(nullptr, true);
    } catch (const std::exception &e) {
      // On the backup page this would end the program.
      FStation.Violation(kRestoreReturns, QStringLiteral("a restore raised \"%1\"").arg(QString::fromUtf8(e.what())));
    }
    running = false;
    if (killer.joinable())
      killer.join();
    if (loginThread.joinable())
      loginThread.join();
    if (Kind == TRestoreKind::TableHeld) {
      TConfigDataBase::SwapLockWaitSeconds = swapWait;
      auto lock = FHolder.Lock();
      FHolder.ExecuteRaw("COMMIT");
    }
    // A restore that ended by itself, restored or refused, leaves no scratch base: only a killed
    // run leaves work for the next run.
    if (killed == 0) {
      const QStringList left = scratchBases();
      if (!left.isEmpty())
        FStation.Violation(kNoRestoreBaseLeft,
                           QStringLiteral("a restore %1 left %2")
                               .arg(restored ? QStringLiteral("that restored") : QStringLiteral("that was refused"),
                                    left.join(QStringLiteral(", "))));
    }
    QString paused;
    {
      std::lock_guard lock(FStation.RestoreMutex);
      FStation.RestoreDone = true;
      paused = FStation.PausedOp;
      FStation.RestoreChanged.notify_all();
    }
    FStation.Gate.LockClosed(answerWorkstations);
    if (restored) {
      // The backup page restarts the program after a restore: its administrator logs in again.
      if (FRestarted)
        FRestarted();
      // Who logged in while the restore ran may have seen the base before or after its swap: only
      // those who logged in before it began are sure to hold the old generation.
      for (TWorkstation *w : FStation.Workstations)
        w->Stale = w->LoginTick < started;
      FStation.LastReplacement = QStringLiteral("restore");
      // Workstations logged in before learn of the restore by the generation alone.
      if (ReadBaseGeneration(FChecker) == generation)
        FStation.Violation(kNewGeneration + QStringLiteral(": a restore"),
                           QStringLiteral("the restore of %1: generation \"%2\" before and after")
                               .arg(QFileInfo(archive.first).fileName(), generation));
      const QString changed = checksumDifference(archive.second, checksums(FChecker));
      if (!changed.isEmpty())
        FStation.Violation(paused.isEmpty()
                               ? kArchiveAfterRestore
                               : kArchiveAfterRestore + QStringLiteral(": an add or a sync under way at the swap"),
                           QStringLiteral("the restore of %1 (%2 waited at its first file): %3 differ from the archive")
                               .arg(QFileInfo(archive.first).fileName(),
                                    paused.isEmpty() ? QStringLiteral("nothing") : paused, changed));
    } else {
      std::cout << "restore refused: " << Errors.mid(errors).join(u' ').toStdString() << std::endl;
    }
    FStation.Ledger.Restored();
    // Still behind the closed gate: a stale workstation's step must see no other write.
    if (WithLogin)
      writeAfterLoginDuringRestore(login, logins, restored);
    {
      std::lock_guard lock(FStation.RestoreMutex);
      FStation.RestoreWanted = false;
      FStation.RestoreDone = false;
      FStation.PausedOp.clear();
    }
    ++FStation.RestoreEdges;
    FStation.Gate.Unlock();
    switch (Kind) {
    case TRestoreKind::Plain: FStation.Count(QStringLiteral("restore"), restored); break;
    case TRestoreKind::TableHeld: FStation.Count(QStringLiteral("restore with a table held"), !restored); break;
    case TRestoreKind::SessionsKilled:
      FStation.Count(QStringLiteral("restore whose sessions are killed"), killed > 0);
      break;
    }
    if (!paused.isEmpty())
      FStation.Count(QStringLiteral("restore during an add or a sync"));

    FLastRestoreKilled = killed > 0;
  }

  /// A workstation's login window, again and again while the restore runs, until a number of
  /// tries chosen at random: its last login may come before the swap, across it or after it.
  /// Returns the logins that succeeded.
  int logInWhileRunning(TBaseSession &Login, const std::atomic<bool> &Running) {
    FLoginUser = TWorkstation::userName(1 + FRandom.bounded(int(FStation.Workstations.size())));
    Login.SetDBLogin(FStation.Login);
    int logins = 0;
    bool connected = false;
    for (int tries = 1 + FRandom.bounded(300); Running && tries > 0; --tries) {
      try {
        if (!connected) {
          Login.Connect(FStation.Base);
          connected = true;
        }
        if (TBaseUserStore(Login).UserLogin(FLoginUser, QString()))
          ++logins;
      } catch (const std::exception &) {
        // Killed as a worker of an add, or a base in the middle of its swap: the window asks again.
        Login.Disconnect();
        connected = false;
      }
      QThread::msleep(1);  // the pace of the user's clicks only
    }
    return logins;
  }

  /// The write of a workstation that logged in while the restore ran: refused as "the base was
  /// replaced" when its login read the base before the swap, else written as the user the
  /// restored base holds.
  void writeAfterLoginDuringRestore(TBaseSession &Login, int Logins, bool Restored) {
    FStation.Count(QStringLiteral("log in while a restore runs"), Logins > 0);
    if (Logins == 0 || !Restored)
      return;
    bool before = false;
    try {
      before = Login.BaseReplaced();
    } catch (const std::exception &) {
      return;  // the session was killed meanwhile: the window's next login is an ordinary one
    }
    const QString said = writeAlbum(Login, QStringLiteral("Logged in during restore %1").arg(++FLoginWrites));
    const bool wrote = said.isEmpty();
    const QString where = QStringLiteral("\"%1\" logged in %2 the restore's swap")
                              .arg(FLoginUser, before ? QStringLiteral("before") : QStringLiteral("after"));
    if (wrote && before)
      FStation.Violation(kLoginDuringRestore, where + QStringLiteral(": wrote into the restored base"));
    else if (!wrote && !before && said == LangText(QStringLiteral("BaseRestored")))
      FStation.Violation(kLoginDuringRestore, where + QStringLiteral(": refused \"%1\"").arg(said));
    else if (wrote) {
      const QString row = readRows(FChecker,
                                   QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Name` = %1")
                                       .arg(TDBQuery::SQLLiteral(FLoginUser)),
                                   1)
                              .value(0)
                              .value(0);
      if (row != QString::number(Login.BaseUser().DBID.AsInteger()))
        FStation.Violation(kLoginDuringRestore,
                           where + QStringLiteral(": wrote as user %1, the base holds the user as %2")
                                       .arg(Login.BaseUser().DBID.AsInteger())
                                       .arg(row));
    }
  }

  /// The base replaced whole while the steps under way go on (a question left open sees it): the
  /// reset of the backup page, an import of a base of the earlier generation, or the base deleted
  /// and made again at the login window. Then the station is set up again as on the first morning.
  /// Workstations logged in before must write nothing until they logged in again.
  void Replace(QStringList &Errors, const QString &Kind, const TReplace &Work) {
    ++FStation.RestoreEdges;
    FStation.Gate.Close();
    const qint64 started = FStation.Ticks.Next();
    const QString generation = ReadBaseGeneration(FChecker);
    QString error;
    try {
      error = Work();
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    {
      std::lock_guard lock(FStation.RestoreMutex);
      FStation.RestoreDone = true;
      FStation.RestoreChanged.notify_all();
    }
    FStation.Gate.LockClosed(answerWorkstations);
    const bool replaced = error.isEmpty();
    if (replaced) {
      setUpAfterReplacement(Kind, started, generation);
    } else {
      Errors << error;
      std::cout << Kind.toStdString() << " refused: " << error.toStdString() << std::endl;
    }
    FStation.Ledger.Restored();
    {
      std::lock_guard lock(FStation.RestoreMutex);
      FStation.RestoreDone = false;
    }
    ++FStation.RestoreEdges;
    FStation.Gate.Unlock();
    FStation.Count(Kind, replaced);
  }

  /// After the base was replaced whole: the station set up again as on the first morning, and the
  /// workstations logged in before Started are stale.
  void setUpAfterReplacement(const QString &Kind, qint64 Started, const QString &Generation) {
    try {
      FSetUp();
    } catch (const std::exception &e) {
      // The gate must open again, or every workstation waits for ever.
      FStation.Violation(kNoneStops, QStringLiteral("the administrator, setting the station up after %1: %2")
                                         .arg(Kind, QString::fromUtf8(e.what())));
      FStation.Stop = true;
    }
    for (TWorkstation *w : FStation.Workstations)
      w->Stale = w->LoginTick < Started;
    FStation.LastReplacement = Kind;
    if (ReadBaseGeneration(FChecker) == Generation)
      FStation.Violation(kNewGeneration + QStringLiteral(": ") + Kind,
                         QStringLiteral("%1: generation \"%2\" before and after").arg(Kind, Generation));
  }

  /// The scratch bases of this base's restores that exist now.
  QStringList scratchBases() {
    const QString prefix = RestoreScratchPrefix(FStation.Base);
    QStringList names;
    for (const QStringList &r : readRows(FChecker,
                                         QStringLiteral("SELECT `SCHEMA_NAME` FROM information_schema.SCHEMATA WHERE "
                                                        "LEFT(`SCHEMA_NAME`, %1) = %2")
                                             .arg(prefix.size())
                                             .arg(TDBQuery::SQLLiteral(prefix)),
                                         1))
      names << r[0];
    return names;
  }
  bool LastRestoreKilled() const { return FLastRestoreKilled; }

  /// What the replacements killed inside them and those refused work with: the administrator's
  /// session of the program (the backup page's and the import's), the base of the earlier
  /// generation the imports read, and a data folder for the child that runs a killed one.
  void UseForReplacements(TBaseSession &Session, const QString &OldBase, const QString &ChildData) {
    FSession = &Session;
    FOldBase = OldBase;
    FChildData = ChildData;
  }

  /// An import, a reset or a restore (What) run by the administrator's program in a child process
  /// killed at a point inside it picked by the seed. Then the base must be the old one whole or the
  /// new one whole and offered at the login; a session logged in before writes nothing into a new
  /// one; the next start of the program and the next run of the same replacement leave nothing of
  /// the dead one, and that run makes the base the dead one made when it got as far as its swap.
  void KilledReplacement(QStringList &Errors, const QString &What) {
    if (!FSession || FArchives.isEmpty())
      return;
    const QStringList &points = killPoints().at(What);
    const QString point = points[FRandom.bounded(int(points.size()))];
    const auto &archive = FArchives[FRandom.bounded(int(FArchives.size()))];
    const QString where = QStringLiteral("%1 killed at \"%2\"").arg(What, point);
    ++FStation.RestoreEdges;
    FStation.Gate.Close();
    FStation.Gate.LockClosed(answerWorkstations);
    const qint64 started = FStation.Ticks.Next();
    const QString generation = ReadBaseGeneration(FChecker);
    const QMap<QString, QString> before = checksums(FChecker);
    TBaseSession witness;
    witness.SetDBLogin(FStation.Login);
    witness.Connect(FStation.Base);
    const bool witnessIn = logInAdministrator(witness);
    const QString temp = FChildData + QStringLiteral("Temp/");
    QDir().mkpath(temp);
    const auto entries = [&temp] {
      return QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList tempBefore = entries();
    const bool killed = runAndKill(What, point, What == QStringLiteral("restore") ? archive.first : QString());

    const QString now = ReadBaseGeneration(FChecker);
    const QMap<QString, QString> left = checksums(FChecker);
    const bool swapped = now != generation;
    std::cout << where.toStdString() << (killed ? "" : " (ended by itself)") << ": "
              << (now.isEmpty() ? "no generation"
                  : swapped     ? "a new generation"
                                : "the old generation")
              << std::endl;
    if (now.isEmpty())
      FStation.Violation(kKilledOldOrNew, where + QStringLiteral(": the base holds no generation"));
    else if (!swapped && !checksumDifference(before, left).isEmpty())
      FStation.Violation(
          kKilledOldOrNew,
          where + QStringLiteral(": the old generation, but %1 changed").arg(checksumDifference(before, left)));
    else if (swapped && What == QStringLiteral("restore") && !checksumDifference(archive.second, left).isEmpty())
      FStation.Violation(kKilledOldOrNew, where + QStringLiteral(": a new generation, but %1 differ from the archive")
                                                      .arg(checksumDifference(archive.second, left)));
    {
      TDBConnection login;
      login.SetDBLogin(FStation.Login);
      if (login.SchemaDBType(FStation.Base) != dbTalvenor)
        FStation.Violation(kKilledOffered, where + QStringLiteral(": the login page does not offer the base"));
    }
    if (swapped && witnessIn)
      writeIntoReplaced(witness, where);
    witness.Disconnect();
    // The administrator logs in to what the dead run left, as the program's next start does.
    if (swapped) {
      try {
        if (What == QStringLiteral("restore"))
          FRestarted();
        else
          FSetUp();
      } catch (const std::exception &e) {
        FStation.Violation(kKilledOldOrNew, where + QStringLiteral(": ") + QString::fromUtf8(e.what()));
      }
    }
    // The next start of the program removes the dead run's folder with what it held.
    QStringList deadRun = entries();
    deadRun.removeIf([&tempBefore](const QString &Entry) { return tempBefore.contains(Entry); });
    {
      TRunFolder next;
      next.Open(temp);
      for (const QString &entry : deadRun)
        if (QFileInfo::exists(temp + entry))
          FStation.Violation(kKilledLeavesNothing,
                             where + QStringLiteral(": the next start left the dead run's \"%1\"").arg(entry));
    }
    const qint64 nextStarted = FStation.Ticks.Next();
    const QString nextGeneration = ReadBaseGeneration(FChecker);
    const QString error = runReplacement(What, archive.first, Errors);
    if (!error.isEmpty())
      FStation.Violation(kKilledLeavesNothing,
                         where + QStringLiteral(": the next %1 was refused: %2").arg(What, error));
    if (const QStringList bases = scratchBases(); !bases.isEmpty())
      FStation.Violation(kKilledLeavesNothing,
                         where + QStringLiteral(": after the next %1: %2").arg(What, bases.join(QStringLiteral(", "))));
    if (error.isEmpty() && swapped && What != QStringLiteral("restore"))
      if (const QString differ = checksumDifference(left, checksums(FChecker)); !differ.isEmpty())
        FStation.Violation(kKilledOldOrNew,
                           where + QStringLiteral(": %1 differ from what the next %2 makes").arg(differ, What));
    if (error.isEmpty()) {
      if (What == QStringLiteral("restore")) {
        for (TWorkstation *w : FStation.Workstations)
          w->Stale = w->LoginTick < nextStarted;
        FStation.LastReplacement = What;
        if (ReadBaseGeneration(FChecker) == nextGeneration)
          FStation.Violation(kNewGeneration + QStringLiteral(": ") + What,
                             QStringLiteral("%1: generation \"%2\" before and after").arg(What, nextGeneration));
      } else {
        setUpAfterReplacement(What, started, nextGeneration);
      }
    }
    FStation.Ledger.Restored();
    ++FStation.RestoreEdges;
    FStation.Gate.Unlock();
    FStation.Count(What + QStringLiteral(" killed inside"), killed);
  }

  /// A non-administrator, or an administrator whom another workstation's users page demotes just
  /// before (Demoted), tries an import, a reset and a restore: each is refused by name in the user's
  /// language, and the base stays as it was.
  void RefusedReplacements(QStringList &Errors, bool Demoted) {
    if (!FSession || FArchives.isEmpty())
      return;
    const QString user = Demoted ? QStringLiteral("Deputy") : QStringLiteral("Clerk");
    ++FStation.RestoreEdges;
    FStation.Gate.Close();
    FStation.Gate.LockClosed(answerWorkstations);
    const qint64 started = FStation.Ticks.Next();
    TBaseSession page;
    page.SetDBLogin(FStation.Login);
    page.Connect(FStation.Base);
    const bool pageIn = logInAdministrator(page);
    if (pageIn)
      talvenor::test::userIdOrNew(page, user, QString());
    // Another workstation's users page: every right, an administrator or not. False when the page
    // saved nothing (the last administrator stays one).
    const auto saveUser = [&](bool Admin) {
      bool saved = false;
      TBaseUserList users;
      TBaseRecords(page).LoadBaseDataList(users);
      for (int i = 0; i < users.Count(); ++i)
        if (auto *listed = static_cast<TBaseUser *>(users.Items(i)); listed->Name.AsString() == user) {
          std::unique_ptr<TAbstractData> item = users.NewItem();
          auto *copy = static_cast<TBaseUser *>(item.get());
          copy->Assign(*listed);
          copy->IsAdmin = Admin;
          copy->Rights = AllBaseUserRights();
          saved = TBaseUserStore(page).SaveBaseUser(*copy, listed);
        }
      return saved;
    };
    int refused = 0;
    bool replaced = false;
    const QString generation = ReadBaseGeneration(FChecker);
    for (const QString &what : {QStringLiteral("import"), QStringLiteral("reset"), QStringLiteral("restore")}) {
      if (!pageIn)
        break;
      saveUser(Demoted);
      const QMap<QString, QString> before = checksums(FChecker);
      if (!TBaseUserStore(*FSession).UserLogin(user, QString()))
        break;
      if (Demoted && !saveUser(false))
        break;
      const QString where =
          QStringLiteral("%1 by \"%2\"%3").arg(what, user, Demoted ? QStringLiteral(", demoted meanwhile") : QString());
      const QString said = runReplacement(what, FArchives.front().first, Errors);
      const QStringList expected{LangText(QStringLiteral("Config_Base_AdminOnly")),
                                 LangFormat(QStringLiteral("UserNotAdmin"), user)};
      if (said.isEmpty()) {
        replaced = true;
        FStation.Violation(kOnlyAdministratorReplaces, where + QStringLiteral(": replaced the base"));
        break;
      }
      if (!expected.contains(said))
        FStation.Violation(kOnlyAdministratorReplaces, where + QStringLiteral(": refused \"%1\"").arg(said));
      if (Demoted)
        saveUser(true);
      const QString differ = checksumDifference(before, checksums(FChecker));
      if (!differ.isEmpty() || ReadBaseGeneration(FChecker) != generation)
        FStation.Violation(kOnlyAdministratorReplaces,
                           where + QStringLiteral(": refused, but %1 changed")
                                       .arg(differ.isEmpty() ? QStringLiteral("the generation") : differ));
      else if (expected.contains(said))
        ++refused;
    }
    if (replaced)
      setUpAfterReplacement(user, started, generation);
    else if (!logInAdministrator(*FSession))
      FStation.Violation(kNoneStops, QStringLiteral("the administrator cannot log in again"));
    if (replaced)
      FStation.Ledger.Restored();
    ++FStation.RestoreEdges;
    FStation.Gate.Unlock();
    FStation.Count(Demoted ? QStringLiteral("replacements by an administrator demoted meanwhile")
                           : QStringLiteral("replacements by a non-administrator"),
                   refused == 3);
  }

  /// A workstation's session killed in the middle of its step, and sometimes the sessions its add
  /// or sync works through.
  void Kill() {
    QList<TWorkstation *> busy;
    for (TWorkstation *w : FStation.Workstations)
      if (w->InStep && w->Session > 0)
        busy << w;
    if (busy.isEmpty())
      return;
    TWorkstation *victim = busy[FRandom.bounded(int(busy.size()))];
    QList<qint64> sessions{victim->Session.load()};
    if (victim->InAddOrSync && FRandom.bounded(2) == 0)
      sessions += workerSessions();
    victim->Killed = true;
    FStation.Count(QStringLiteral("kill a session"));
    for (qint64 id : sessions) {
      try {
        FKiller.ExecuteRaw(QByteArray("KILL ") + QByteArray::number(id));
      } catch (const std::exception &) {
        // Ended meanwhile.
      }
    }
  }

  /// The named locks that the program takes on this base and that are still held.
  QStringList HeldLocks() { return heldLocks(FChecker, FStation.Base, true); }

  int Archives() const { return int(FArchives.size()); }
  /// The session identifier of a connection.
  static qint64 own(TDBConnection &C) {
    return readRows(C, QStringLiteral("SELECT CONNECTION_ID()"), 1).value(0).value(0).toLongLong();
  }
  QRandomGenerator &Random() { return FRandom; }
  /// The kind of the step under way, or the last one.
  const QString &Kind() const { return FKind; }

private:
  /// Kills, once, a session the restore works through on its scratch base, while it runs.
  void killRestoreSessions(const std::atomic<bool> &Running, std::atomic<int> &Killed) {
    TDBConnection watcher;
    watcher.SetDBLogin(FStation.Login);
    watcher.Connect(FStation.Base);
    const QString prefix = TDBQuery::SQLLiteral(RestoreScratchPrefix(FStation.Base));
    while (Running && Killed == 0) {
      const auto found =
          readRows(watcher,
                   QStringLiteral("SELECT `ID` FROM information_schema.PROCESSLIST WHERE `ID` <> "
                                  "CONNECTION_ID() AND `COMMAND` <> 'Killed' AND (LEFT(`DB`, %1) = %2 OR "
                                  "INSTR(`INFO`, %2) > 0)")
                       .arg(RestoreScratchPrefix(FStation.Base).size())
                       .arg(prefix),
                   1);
      for (const QStringList &r : found) {
        try {
          watcher.ExecuteRaw("KILL " + r[0].toUtf8());
          ++Killed;
        } catch (const std::exception &) {
          // Ended meanwhile.
        }
      }
      QThread::msleep(2);  // the pace of the polls only
    }
  }

  /// Runs the replacement What as the administrator's program does (a restore of Archive); the
  /// error in the user's words, empty when done.
  QString runReplacement(const QString &What, const QString &Archive, QStringList &Errors) {
    const int errors = int(Errors.size());
    if (What == QStringLiteral("import"))
      return FImport();
    if (What == QStringLiteral("reset")) {
      FConfig.Reset(nullptr);
      return Errors.mid(errors).join(u' ');
    }
    FPicked = Archive;
    if (!FConfig.Restore(nullptr, true)) {
      const QString said = Errors.mid(errors).join(u' ');
      return said.isEmpty() ? QStringLiteral("the restore was refused") : said;
    }
    if (FRestarted)
      FRestarted();
    return {};
  }

  /// A new album saved as the file window's "+" does, with its right checked: what it said, empty
  /// when saved.
  static QString writeAlbum(TBaseSession &Session, const QString &Name) {
    TBaseAlbum album;
    album.Name = Name;
    try {
      const TBaseCommandRights rights(Session, {urAddObject});
      TBaseRecords(Session).SaveBaseData(album);
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }

  /// The guarded write of a session logged in before the base was replaced: refused as replaced,
  /// in the user's words, and nothing written.
  void writeIntoReplaced(TBaseSession &Witness, const QString &Where) {
    const QString name = QStringLiteral("Written after a killed replacement %1").arg(++FLoginWrites);
    const QString said = writeAlbum(Witness, name);
    const bool stored =
        !readRows(FChecker,
                  QStringLiteral("SELECT 1 FROM `Album` WHERE `Album_Name` = %1").arg(TDBQuery::SQLLiteral(name)), 1)
             .isEmpty();
    if (stored || said.isEmpty())
      FStation.Violation(kKilledNoStaleWrite, Where + QStringLiteral(": wrote into the new base"));
    else if (said != LangText(QStringLiteral("BaseRestored")))
      FStation.Violation(kKilledNoStaleWrite, Where + QStringLiteral(": refused \"%1\"").arg(said));
  }

  /// Runs What in a child process of this test program and kills it at Point: holds what the
  /// point waits for, awaits the child's session waiting for it in the server's process list
  /// (filtered to this base's work), kills the child and ends its sessions as the server would once
  /// it notices. False when the child ended by itself before it got there.
  bool runAndKill(const QString &What, const QString &Point, const QString &Archive) {
    const QString prefix = RestoreScratchPrefix(FStation.Base);
    const QString deadBase = prefix + QStringLiteral("deadday");
    const auto hold = [this](const QString &Sql) {
      auto lock = FHolder.Lock();
      FHolder.ExecuteRaw(Sql.toUtf8());
    };
    QString state = QStringLiteral("Waiting for%metadata lock%"), needle = prefix, statement;
    if (Point == QLatin1String(kAtSwap)) {
      hold(QStringLiteral("START TRANSACTION"));
      readRows(FHolder, QStringLiteral("SELECT COUNT(*) FROM `Rate`"), 1);
      statement = QStringLiteral("RENAME TABLE");
    } else if (Point == QLatin1String(kAtDeadWorkBase)) {
      hold(QStringLiteral("CREATE DATABASE IF NOT EXISTS %1").arg(QuoteIdentifier(deadBase)));
      hold(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.`Left` (`Id` INT)").arg(QuoteIdentifier(deadBase)));
      hold(QStringLiteral("START TRANSACTION"));
      readRows(FHolder, QStringLiteral("SELECT COUNT(*) FROM %1.`Left`").arg(QuoteIdentifier(deadBase)), 1);
      statement = QStringLiteral("DROP DATABASE");
    } else {
      readRows(FHolder, QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(TDBQuery::SQLLiteral(dayKillLock(FStation.Base))),
               1);
      state = QStringLiteral("User lock");
      needle = dayKillLock(FStation.Base);
    }
    const auto waiting = [&] {
      QStringList ids;
      for (const QStringList &r :
           readRows(FKiller,
                    QStringLiteral("SELECT `ID` FROM information_schema.PROCESSLIST WHERE `ID` <> CONNECTION_ID() AND "
                                   "`STATE` LIKE %1 AND INSTR(`INFO`, %2) > 0 AND LEFT(`INFO`, %3) = %4")
                        .arg(TDBQuery::SQLLiteral(state), TDBQuery::SQLLiteral(needle))
                        .arg(statement.size())
                        .arg(TDBQuery::SQLLiteral(statement)),
                    1))
        ids << r[0];
      return ids;
    };
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const bool atStep = Point != QLatin1String(kAtSwap) && Point != QLatin1String(kAtDeadWorkBase);
    environment.insert(
        QString::fromLatin1(kKillChildVariable),
        QStringList{What, FStation.Base, FOldBase, Archive, atStep ? Point : QString(), FChildData}.join(u'\n'));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StationDayKillChild.KillChild")});
    QStringList sessions;
    if (child.waitForStarted()) {
      // A guard against a hang only: the child is awaited by what the server shows.
      QElapsedTimer guard;
      guard.start();
      while (sessions.isEmpty() && child.state() != QProcess::NotRunning && guard.elapsed() < 300000) {
        sessions = waiting();
        if (sessions.isEmpty())
          child.waitForFinished(5);  // the pace of the polls only
      }
    }
    const bool killed = !sessions.isEmpty() && child.state() == QProcess::Running;
    child.kill();
    child.waitForFinished();
    if (!killed)
      std::cout << "the " << What.toStdString() << " to be killed at \"" << Point.toStdString()
                << "\" ended by itself:\n"
                << child.readAll().toStdString() << std::endl;
    for (const QString &id : sessions) {
      try {
        auto lock = FKiller.Lock();
        FKiller.ExecuteRaw("KILL CONNECTION " + id.toUtf8());
      } catch (const std::exception &) {
        // ended meanwhile
      }
    }
    // Freed before a killed session has left its wait, the table would be granted to the killed
    // statement, which the server then ends half-way (a RENAME TABLE interrupted after some of its
    // tables): what a dead client cannot bring about, the server noticing it only once the
    // statement ends.
    if (!sessions.isEmpty()) {
      const QString ids = sessions.join(u',');
      QElapsedTimer guard;  // against a hang only: the sessions' end is awaited
      guard.start();
      while (!readRows(FKiller,
                       QStringLiteral("SELECT 1 FROM information_schema.PROCESSLIST WHERE `ID` IN (%1)").arg(ids), 1)
                  .isEmpty() &&
             guard.elapsed() < 120000)
        QThread::msleep(2);  // the pace of the polls only
    }
    if (atStep)
      readRows(FHolder, QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(TDBQuery::SQLLiteral(dayKillLock(FStation.Base))),
               1);
    else
      hold(QStringLiteral("COMMIT"));
    // The dead child's session held the replacement lock: the server frees it as it sees it end.
    readRows(FChecker, QStringLiteral("SELECT GET_LOCK(%1, 120)").arg(TDBQuery::SQLLiteral(prefix)), 1);
    readRows(FChecker, QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(TDBQuery::SQLLiteral(prefix)), 1);
    return killed;
  }

  /// Sessions on this base that are neither a workstation's own nor a checker's: the workers of
  /// adds and syncs.
  QList<qint64> workerSessions() {
    QSet<qint64> known{own(FChecker), own(FKiller), own(FHolder), FOwnSession};
    for (TWorkstation *w : FStation.Workstations)
      known << w->Session.load() << w->CheckerSession.load();
    QList<qint64> workers;
    auto lock = FKiller.Lock();
    FKiller.ExecuteQuery(QStringLiteral("SELECT `ID` FROM information_schema.PROCESSLIST WHERE `DB` = :Db AND "
                                        "`COMMAND` <> 'Killed'"),
                         QString(), {QStringLiteral("Db"), FStation.Base});
    for (TDBQuery &q = FKiller.Query(); !q.Eof(); q.Next())
      if (!known.contains(q.Value(0).toLongLong()))
        workers << q.Value(0).toLongLong();
    return workers;
  }

  TStation &FStation;
  TDataConfig &FConfig;
  QString &FPicked;
  QRandomGenerator FRandom;
  QString FFolder;
  qint64 FOwnSession;
  std::function<void()> FSetUp;
  bool FLastRestoreKilled = false;
  QString FKind;
  TReplace FImport, FMakeAgain;
  std::function<void()> FRestarted;
  QString FLoginUser;
  int FLoginWrites = 0;
  TDBConnection FChecker, FKiller, FHolder;
  QList<std::pair<QString, QMap<QString, QString>>> FArchives;
  TBaseSession *FSession = nullptr;
  QString FOldBase, FChildData;
};

/// The station's folders: three nobody changes on disk (their files' fields are judged) and four
/// that change while the day runs.
void makeDisk(const TStation &Station) {
  for (int s = 0; s < 3; ++s)
    for (int f = 0; f < 3; ++f) {
      const QString folder = Station.Disk + QStringLiteral("stable/S%1/").arg(s);
      QDir().mkpath(folder);
      QFile::copy(Station.Song, folder + QStringLiteral("s%1_%2.mp3").arg(s).arg(f));
    }
  for (int c = 0; c < 4; ++c)
    for (const char *rel : {"a.mp3", "b.mp3", "c.mp3", "sub/d.mp3"}) {
      const QString path = Station.Disk + QStringLiteral("churn/C%1/").arg(c) + QLatin1String(rel);
      QDir().mkpath(QFileInfo(path).path());
      QFile::copy(Station.Song, path);
    }
}

/// A benchmark's day (TALVENOR_STATION_DAY_BENCH): the sampler of lock waits and the server's
/// counters from the workstations' start; after they have ended, their steps counted as the day
/// counts them and the table printed.
class TBench {
public:
  TBench(TStation &AStation, TDBConnection &AServer)
      : FStation(AStation),
        FServer(AServer),
        FSampler(AStation.Login, AStation.Base, int(TWorkstation::BenchKinds().size()),
                 [&Station = AStation](qint64 Session) {
                   std::vector<int> adding;
                   for (TWorkstation *w : Station.Workstations) {
                     const int kind = w->BenchKind;
                     if (w->Session == Session)
                       return kind < 0 ? std::vector<int>{} : std::vector<int>{kind};
                     if (kind >= 0 && w->InAddOrSync)
                       adding.push_back(kind);
                   }
                   return adding;
                 }),
        FBefore(serverLockCounters(AServer)) {
    FSampler.Start();
    FClock.start();
  }
  void Report(const QString &Title) {
    const double seconds = double(FClock.nsecsElapsed()) / 1e9;
    FSampler.Stop();
    const QStringList kinds = TWorkstation::BenchKinds();
    std::vector<TStepTime> times;
    for (TWorkstation *w : FStation.Workstations)
      times.insert(times.end(), w->BenchTimes().begin(), w->BenchTimes().end());
    for (const TStepTime &t : times)
      FStation.Count(kinds[t.Kind], t.Outcome == TStepTime::Done, t.Outcome == TStepTime::Skipped);
    printBenchTable(std::cout, Title, kinds, times, FSampler, seconds, FBefore, serverLockCounters(FServer));
  }

private:
  TStation &FStation;
  TDBConnection &FServer;
  TLockSampler FSampler;
  std::map<QString, qint64> FBefore;
  QElapsedTimer FClock;
};

void StationDay::day(quint64 Seed, int Seconds) {
  const int count = envInt("TALVENOR_STATION_DAY_WORKSTATIONS", 4);
  std::cout << "station day: seed " << Seed << ", " << count << " workstations, "
            << (Seconds > 0 ? QStringLiteral("%1 s").arg(Seconds)
                            : QStringLiteral("%1 steps").arg(envInt("TALVENOR_STATION_DAY_STEPS", 600)))
                   .toStdString()
            << std::endl;
  TStation station;
  station.Login = Session().DBLogin();
  station.Base = name_;
  station.Disk = root() + QStringLiteral("disk/");
  station.Song = mp3("station_song.mp3", 1.0, "Song");
  station.Retagged = mp3("station_retagged.mp3", 1.5, "Retagged");
  ASSERT_FALSE(station.Song.isEmpty());
  ASSERT_FALSE(station.Retagged.isEmpty());
  station.MaxSteps = envInt("TALVENOR_STATION_DAY_STEPS", 600);
  station.Bench = TBenchMode::FromEnvironment();
  station.Ledger.Off = station.Bench.On;
  makeDisk(station);

  // What was found, and when.
  std::mutex found;
  std::map<QString, int> failed;
  std::map<QString, QString> firstSeen;
  std::set<QString> seenRows;
  QElapsedTimer clock;
  clock.start();
  std::vector<std::unique_ptr<TWorkstation>> workstations;
  const auto lastSteps = [&] {
    QString text;
    for (const auto &w : workstations)
      text += QStringLiteral("  workstation %1:\n    %2\n")
                  .arg(w->Index)
                  .arg(w->LastSteps().join(QStringLiteral("\n    ")));
    return text;
  };
  station.Violation = [&](const QString &Rule, const QString &Rows) {
    std::lock_guard lock(found);
    // The same fault seen again by later checks counts once.
    if (!seenRows.insert(Rule + Rows.section(QStringLiteral(": "), 1).section(u'\n', 0, 0)).second)
      return;
    // Each fault on a line of its own, the first of a rule with the last steps too.
    std::cout << "violation after " << station.Steps.load() << " steps, " << clock.elapsed() / 1000.0
              << " s: " << Rule.toStdString() << ": " << Rows.section(u'\n', 0, 0).toStdString() << std::endl;
    if (++failed[Rule] > 1)
      return;
    firstSeen[Rule] =
        QStringLiteral("after %1 steps, %2 s").arg(station.Steps.load()).arg(clock.elapsed() / 1000.0, 0, 'f', 1);
    const QString text = QStringLiteral("seed %1: VIOLATED rule: %2 (%3)\n  %4\nlast steps:\n%5")
                             .arg(Seed)
                             .arg(Rule, firstSeen[Rule], Rows, lastSteps());
    ADD_FAILURE() << text.toStdString();
  };

  // The station before the day, and again after a reset: users (the first two workstations'
  // administrators, two guests), a partition per folder with its files.
  const int administrators = std::min(2, count - 1);
  station.Passwords.insert(MySQLPasswordHash(QString()), QString());
  station.Passwords.insert(MySQLPasswordHash(QStringLiteral("guest")), QStringLiteral("guest"));
  station.Passwords.insert(MySQLPasswordHash(QStringLiteral("night")), QStringLiteral("night"));  // imported
  // A base of the earlier generation for the imports; its administrator is "Boss".
  const QString oldBase = extraBase("told");
  {
    TDBConnection c;
    c.SetDBLogin(station.Login);
    c.Connect(QString());
    c.ExecuteRaw("CREATE DATABASE " + QuoteIdentifier(oldBase).toUtf8());
    c.Connect(oldBase);
    c.ExecuteScriptFile(QStringLiteral(TALVENOR_SOURCE_DIR "/tests/data/fixtures/base_1_8.sql"));
  }
  const auto setUp = [&] {
    const bool asAdmin = TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString());
    if (!asAdmin && !TBaseUserStore(Session()).UserLogin(QStringLiteral("Boss"), QString()))
      throw Exception(QStringLiteral("the administrator cannot log in"));
    talvenor::test::userIdOrNew(Session(), QStringLiteral("Admin"), QString());
    if (!asAdmin) {
      // An imported base: its own administrator makes "Admin" one, who then sets the station up.
      TBaseUserList users;
      TBaseRecords(Session()).LoadBaseDataList(users);
      for (int i = 0; i < users.Count(); ++i)
        if (auto *user = static_cast<TBaseUser *>(users.Items(i)); user->Name.AsString() == QStringLiteral("Admin")) {
          user->IsAdmin = true;
          TBaseUserStore(Session()).SaveBaseUser(*user);
        }
      if (!TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()))
        throw Exception(QStringLiteral("\"Admin\" cannot log in to the imported base"));
    }
    for (int i = 1; i <= count; ++i)
      talvenor::test::userIdOrNew(Session(), TWorkstation::userName(i), QString());
    for (const QString &guest : TWorkstation::guests())
      talvenor::test::userIdOrNew(Session(), guest, QStringLiteral("guest"));
    TBaseUserList users;
    TBaseRecords(Session()).LoadBaseDataList(users);
    for (int i = 0; i < users.Count(); ++i) {
      auto *user = static_cast<TBaseUser *>(users.Items(i));
      const QString name = user->Name.AsString();
      user->Rights = AllBaseUserRights();
      user->IsAdmin = name == QStringLiteral("Admin");
      for (int w = 1; w <= administrators; ++w)
        user->IsAdmin = user->IsAdmin || name == TWorkstation::userName(w);
      TBaseUserStore(Session()).SaveBaseUser(*user);
    }
    if (readRows(Session(), QStringLiteral("SELECT 1 FROM `Fade` WHERE `Fade_Name` = 'Default'"), 1).isEmpty())
      TBaseSchema(Session()).CreateDefaultFade();
    const auto folderPartition = [&](const QString &Name, const QString &Folder, bool WithFiles) {
      TBasePartition p;
      p.Name = Name;
      p.Folder = station.Disk + Folder;
      p.Sync = true;
      TBasePartitionTree(Session()).AddPartition(p, false);
      if (WithFiles)
        TBaseAdding(Session()).AddFolder({bfiInfo, bfiTag}, p.Folder.AsString(), p, false);
    };
    for (int s = 0; s < 3; ++s)
      folderPartition(QStringLiteral("Stable %1").arg(s), QStringLiteral("stable/S%1/").arg(s), true);
    for (int c = 0; c < 4; ++c)
      folderPartition(QStringLiteral("Эфир %1").arg(c), QStringLiteral("churn/C%1/").arg(c), false);
  };
  setUp();
  const QString kept = root() + QStringLiteral("archives/");
  QDir().mkpath(kept);
  // The import of the backup page's "earlier generation" button, as the program runs it.
  const auto import = [&]() -> QString {
    QString error;
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
    return upgrade->ImportFrom(oldBase, error) ? QString() : error;
  };
  // The login window's "delete a base" and "new base", on a session of the server's own.
  const auto makeAgain = [&]() -> QString {
    TBaseSession server;
    server.SetDBLogin(station.Login);
    server.Connect(QString());
    server.DropSchema(name_);
    TBaseSchema(server).CreateSchema(nullptr, name_);
    return {};
  };
  const auto restarted = [&] {
    if (!TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()))
      throw Exception(QStringLiteral("the administrator cannot log in to the restored base"));
  };
  TAdministrator admin(station, *config_, picked_, Seed, kept, TAdministrator::own(Session()), setUp, import, makeAgain,
                       restarted);
  admin.UseForReplacements(Session(), oldBase, root() + QStringLiteral("killed-run/"));
  admin.Backup();
  ASSERT_EQ(admin.Archives(), 1) << adminErrors_.join(u'\n').toStdString();

  for (int i = 1; i <= count; ++i) {
    workstations.push_back(std::make_unique<TWorkstation>(station, i, i <= administrators, Seed * 1000 + quint64(i)));
    station.Workstations.push_back(workstations.back().get());
    workstations.back()->Open();
  }
  const std::unique_ptr<TBench> bench = station.Bench.On ? std::make_unique<TBench>(station, Session()) : nullptr;
  std::vector<std::thread> threads;
  for (auto &w : workstations)
    threads.emplace_back([&station, w = w.get()] {
      ++station.Running;
      const std::shared_ptr<void> ended(nullptr, [&station](void *) { --station.Running; });
      try {
        w->Run();
      } catch (const std::exception &e) {
        station.Violation(kNoneStops,
                          QStringLiteral("workstation %1: %2").arg(w->Index).arg(QString::fromUtf8(e.what())));
        station.Stop = true;
      }
    });

  // The kinds of step no one has tried yet.
  const QStringList kinds = TWorkstation::Kinds(administrators > 0) + TAdministrator::Kinds();
  const auto untried = [&] {
    std::lock_guard lock(station.CountMutex);
    QStringList names;
    for (const QString &kind : kinds)
      if (!station.Counts.contains(kind))
        names << kind;
    return names;
  };
  const auto listed = [](const QStringList &Names) {
    return Names.isEmpty() ? QStringLiteral("none") : Names.join(QStringLiteral(", "));
  };
  // The administrator acts every few steps until the steps are made (or a long run's time is up).
  const qint64 limitMs = qint64(Seconds > 0 ? Seconds : kHangGuardSeconds) * 1000;
  bool hung = false;
  while (!station.Stop) {
    if (clock.elapsed() > limitMs) {
      // Told before waiting for the steps under way, which may be the ones that hang.
      hung = Seconds <= 0;
      if (hung)
        station.Violation(kDayEnds,
                          QStringLiteral("the guard stopped it after %1 s: %2 of %3 steps made, never tried: %4")
                              .arg(kHangGuardSeconds)
                              .arg(std::min(station.Steps.load(), station.MaxSteps))
                              .arg(station.MaxSteps)
                              .arg(listed(untried())));
      station.Stop = true;
      break;
    }
    const qint64 next = station.Steps + 3 + admin.Random().bounded(10);
    while (!station.Stop && station.Steps < next && clock.elapsed() <= limitMs) {
      answerWorkstations();
      QThread::msleep(5);  // the pace of the polls only: what happens is decided by steps
    }
    if (station.Stop)
      break;
    try {
      if (!station.Bench.AdminIdle)
        admin.Act(adminErrors_);
    } catch (const std::exception &e) {
      station.Violation(kNoneStops,
                        QStringLiteral("the administrator, %1: %2").arg(admin.Kind(), QString::fromUtf8(e.what())));
      station.Stop = true;
    }
  }
  {
    std::lock_guard lock(station.RestoreMutex);
    station.RestoreChanged.notify_all();
  }
  // A step under way may still ask the main thread (a waveform's presets) before it ends.
  while (station.Running > 0) {
    answerWorkstations();
    QThread::msleep(2);  // the pace of the polls only
  }
  for (std::thread &t : threads)
    t.join();
  if (bench)
    bench->Report(
        QStringLiteral("%1 workstations, the administrator %2, seed %3%4")
            .arg(count)
            .arg(station.Bench.AdminIdle ? QStringLiteral("at night (idle)") : QStringLiteral("as in the day"))
            .arg(Seed)
            .arg(station.Bench.PauseMs > 0 ? QStringLiteral(", a pause of %1 ms between a workstation's steps (mean)")
                                                 .arg(station.Bench.PauseMs)
                                           : QString()));
  workstations.front()->Check(QStringLiteral("at the end"));
  for (auto &w : workstations)
    w->Close();
  const QStringList held = admin.HeldLocks();
  if (!held.isEmpty())
    station.Violation(kNoLockHeld, held.join(QStringLiteral("; ")));
  if (!admin.LastRestoreKilled())
    if (const QStringList left = admin.scratchBases(); !left.isEmpty())
      station.Violation(kNoRestoreBaseLeft, QStringLiteral("at the end: ") + left.join(QStringLiteral(", ")));
  // Each user logs in with the password the users page set last.
  for (const QStringList &u : readRows(Session(), QStringLiteral("SELECT `User_Name`, `Password` FROM `User`"), 2)) {
    TBaseSession login;
    login.SetDBLogin(station.Login);
    login.Connect(name_);
    const auto plain = station.Passwords.constFind(u[1]);
    if (plain == station.Passwords.cend() || !TBaseUserStore(login).UserLogin(u[0], *plain))
      station.Violation(
          kPasswordLogsIn,
          QStringLiteral("at the end: \"%1\" holds a password no administrator set last (%2)").arg(u[0], u[1]));
  }
  // The day got work done: each kind of step tried, and succeeding a fair share of its tries.
  // A long run ends by its time, which says nothing of what it could try: it reports the kinds
  // (below); a day the guard stopped has said what it missed.
  if (Seconds <= 0 && !hung)
    for (const QString &kind : untried())
      station.Violation(kEveryKind, QStringLiteral("\"%1\" never tried").arg(kind));
  // A try that found nothing to do (every guest listed) is no try refused.
  if (!hung)
    for (const auto &[op, kind] : station.Counts)
      if (const int tried = kind.Tries - kind.Skipped; tried >= kFairTries && kind.Done * kFairShare < tried)
        station.Violation(kProgress, QStringLiteral("\"%1\": %2 of %3 tries done").arg(op).arg(kind.Done).arg(tried));

  std::cout << "station day: seed " << Seed << ", " << station.Steps.load() << " steps in " << clock.elapsed() / 1000.0
            << " s\n";
  for (const auto &[op, kind] : station.Counts)
    std::cout << "  " << op.toStdString() << ": " << kind.Tries << " tries, " << kind.Done << " done ("
              << (100 * kind.Done / std::max(1, kind.Tries - kind.Skipped)) << "% of those not skipped), "
              << kind.Skipped << " skipped\n";
  if (Seconds > 0)
    std::cout << "  never tried: " << listed(untried()).toStdString() << "\n";
  int violations = 0;
  for (const auto &[rule, n] : failed) {
    std::cout << "  violated " << n << "x: " << rule.toStdString() << " (first " << firstSeen[rule].toStdString() << ")"
              << "\n";
    violations += n;
  }
  std::cout << "  violations: " << violations << std::endl;
}

}  // namespace

TEST_F(StationDay, AFixedSeed) {
  const int seed = envInt("TALVENOR_STATION_DAY_SEED", 20261215);
  day(quint64(seed), envInt("TALVENOR_STATION_DAY_SECONDS", 0));
}

TEST_F(StationDay, ANewSeed) {
  if (qEnvironmentVariableIsSet("TALVENOR_STATION_DAY_SEED"))
    GTEST_SKIP() << "the fixed seed's run replays the seed given";
  day(QRandomGenerator::global()->bounded(1u, 1000000000u), envInt("TALVENOR_STATION_DAY_SECONDS", 0));
}

// The administrator's program that the day kills inside a replacement: this test program run
// again as a child with its own data folder, logged in to the day's base.
class StationDayKillChild : public DataTest {
protected:
  StationDayKillChild() { createBase_ = false; }
};

TEST_F(StationDayKillChild, KillChild) {
  const QStringList spec = qEnvironmentVariable(kKillChildVariable).split(u'\n');
  if (spec.size() != 6)
    GTEST_SKIP() << "runs only as the child of the station's day";
  const QString &kind = spec[0], &base = spec[1], &old = spec[2], &archive = spec[3], &stopAt = spec[4],
                &data = spec[5];
  useDataFolder(data, base);
  ASSERT_TRUE(logInAdministrator(Session()));
  TDBConnection waiter;
  waiter.SetDBLogin(Settings().DBLogin);
  waiter.Connect(base);
  const auto display = std::make_shared<TStopForTheDay>(stopAt, waiter);
  // Its swap waits for the tables the day holds for as long as the day takes to see it.
  TConfigDataBase::SwapLockWaitSeconds = 3600;
  TSettingsUiHooks hooks;
  hooks.YesNo = [](QObject *, const QString &) { return true; };
  TSettingsUi::SetHooks(hooks);
  TDataConfigUiHooks ui;
  ui.SetWait = [](bool) {};
  TDataConfigUi::SetHooks(ui);
  SetProcessDisplayFactory([display](const QString &, bool) { return display; });
  QString error;
  if (kind == QStringLiteral("import")) {
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
    upgrade->ImportFrom(old, error, display.get());
  } else {
    TDataConfig config;
    config.Recreate();
    if (kind == QStringLiteral("reset"))
      config.Reset(nullptr);
    else
      config.RestoreArchive(archive, true, dcaNo);
  }
  SetProcessDisplayFactory({});
  std::cout << "the child ended by itself: " << error.toStdString() << std::endl;
}

// An hour's day replaces the base thousands of times: a folder's read is still noted, and ended.
TEST(StationDayLedger, AReadIsNotedAfterThousandsOfReplacements) {
  TLedger ledger;
  for (int i = 0; i < 3000; ++i)
    ledger.Restored();
  const auto mayHaveWritten = [&] {
    return ledger.MayHaveWritten(QStringLiteral("1"), QStringLiteral("File_Title"), QStringLiteral("x"), 1,
                                 QStringLiteral("/m/y/"), 20, 30, false);
  };
  const qint64 read = ledger.BeginRead(QStringLiteral("/m/y"), false, 10);
  EXPECT_TRUE(mayHaveWritten());
  ledger.FinishRead(read, 15);
  EXPECT_FALSE(mayHaveWritten());
}

// A reference renamed on its page while a file window's save binds a file to it: the save shares
// the row before the rename writes, the rename waits, and the file shows the new name. The rename
// began before anything of that file was told; whatever ended before the save began came before it.
TEST(StationDayLedger, AFileSavedWhileItsReferenceIsRenamedMayShowTheNewName) {
  const struct {
    const char *What;
    const char *Table;
    bool UnderWay;  ///< the rename still under way when the save ended
    TTold Told;
    bool Held;
  } cases[] = {
      {"a rename under way", "Artist", true, TTold::Saved, true},
      {"a rename killed in flight", "Artist", true, TTold::InDoubt, true},
      {"a rename refused", "Artist", true, TTold::Refused, false},
      {"a rename ended before the save", "Artist", false, TTold::Saved, false},
      {"another table's rename", "Album", true, TTold::Saved, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TTicks ticks;
    TLedger ledger;
    const auto rename = ledger.BeginRename(
        QLatin1String(c.Table), {8, 7251, QStringLiteral("edit artist"), QStringLiteral("Öst 1"), ticks.Next()});
    if (!c.UnderWay)
      ledger.Finish(rename, c.Told, ticks.Next());
    const qint64 start = ticks.Next();
    ledger.Finish(ledger.Begin(5, QStringLiteral("Artist_Id"),
                               {7, 7254, QStringLiteral("save file"), QStringLiteral("The Band"), start}),
                  TTold::Saved, ticks.Next());
    if (c.UnderWay)
      ledger.Finish(rename, c.Told, ticks.Next());
    const qint64 snapshot = ticks.Next();
    const TFieldVerdict verdict = ledger.Check(5, QStringLiteral("Artist_Id"), QStringLiteral("/m/stable/S1/"),
                                               QStringLiteral("Öst 1"), snapshot, snapshot, true);
    EXPECT_EQ(verdict.Rule.isEmpty(), c.Held) << verdict.Rows.toStdString();
  }
}

// The checks themselves: rows no workstation should leave, put in by hand, each seen by its rule;
// what may legitimately be stored is not reported.
// A workstation's list read again inside a write that is then rolled back offers a row the base
// never stored; a name a row no longer holds breaks the rule only when no step changed it; a name
// others made since the list was read is merely not listed yet.
TEST_F(StationDay, TheListsSeeANameTheBaseNeverStored) {
  const auto exec = [this](const char *sql) { Session().ExecuteRaw(QByteArray(sql)); };
  exec("INSERT INTO `Artist` (`Artist_Name`) VALUES ('Kept'), ('Renamed by nobody'), ('Renamed by a step')");
  const auto idOf = [this](const char *Name) {
    return readRows(Session(), QStringLiteral("SELECT `Artist_Id` FROM `Artist` WHERE `Artist_Name` = '%1'").arg(Name),
                    1)
        .value(0)
        .value(0)
        .toInt();
  };
  const int renamedByAStep = idOf("Renamed by a step");
  std::atomic<int> edges{0};
  TTicks ticks;
  TLedger ledger;
  TDBConnection checker;
  checker.SetDBLogin(Session().DBLogin());
  checker.Connect(name_);
  TWorkstationLists lists(edges, ticks, ledger, checker);
  lists.Install(Session());
  const std::shared_ptr<void> uninstall(nullptr, [this](void *) { Session().SetUpdateIDNotifier({}); });
  QStringList seen;
  const auto report = [&](const QString &Rule, const QString &Rows) {
    EXPECT_EQ(Rule, kListsAsStored);
    seen << Rows;
  };
  lists.Check(1, report);
  EXPECT_EQ(seen, QStringList());

  // Told inside the write, as the data object was before the journal: the list reads the write's row.
  exec("START TRANSACTION");
  exec("INSERT INTO `Album` (`Album_Name`) VALUES ('Ghost')");
  Session().NotifyInserted(tblAlbum);
  exec("ROLLBACK");
  exec("UPDATE `Artist` SET `Artist_Name` = 'Other name' WHERE `Artist_Name` = 'Renamed by nobody'");
  const qint64 start = ticks.Next();
  ledger.Finish(ledger.Begin(rowEntity(QStringLiteral("Artist"), renamedByAStep), QStringLiteral("Artist_Name"),
                             {2, 1, QStringLiteral("edit artist"), QStringLiteral("New name"), start}),
                TTold::Saved, ticks.Next());
  exec("UPDATE `Artist` SET `Artist_Name` = 'New name' WHERE `Artist_Name` = 'Renamed by a step'");
  exec("INSERT INTO `Album` (`Album_Name`) VALUES ('Made elsewhere')");
  lists.Check(1, report);
  ASSERT_EQ(seen.size(), 2) << seen.join(u'\n').toStdString();
  seen.sort();
  EXPECT_TRUE(seen[0].contains(QStringLiteral("Album")) && seen[0].contains(QStringLiteral("\"Ghost\"")))
      << seen[0].toStdString();
  EXPECT_TRUE(seen[1].contains(QStringLiteral("\"Renamed by nobody\"")) &&
              seen[1].contains(QStringLiteral("\"Other name\"")))
      << seen[1].toStdString();

  // Read again across a replacement of the base: not judged.
  seen.clear();
  exec("INSERT INTO `Album` (`Album_Name`) VALUES ('Before the replacement')");
  Session().NotifyInserted(tblAlbum);
  edges += 2;
  exec("DELETE FROM `Album`");
  lists.Check(1, report);
  EXPECT_EQ(seen, QStringList());
}

TEST_F(StationDay, EachRuleSeesItsOwnBreak) {
  const auto exec = [this](const char *sql) { Session().ExecuteRaw(QByteArray(sql)); };
  exec("INSERT INTO `Partition` (`Partition_Name`, `Partition_FId`) VALUES ('orphan', 999999)");
  exec("INSERT INTO `File` (`File_Name`, `File_Path`, `File_Title`, `File_Year`) VALUES "
       "('a.mp3', '/m/x/', 'Title', NULL), ('a.mp3', '/m/./x', 'Taken', 2010), ('b.mp3', '/m/y/', 'T', NULL)");
  exec("INSERT INTO `Album` (`Album_Name`) VALUES ('Same'), ('SAME')");
  exec("INSERT INTO `Mood` (`Mood_Name`, `Mood_Value`) VALUES ('Calm', 0), ('calm', 1)");
  exec("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_FId`) VALUES (900, 'loop a', 901), "
       "(901, 'loop b', 900)");
  // A personal fade no file names, and one that two files name.
  exec("INSERT INTO `Fade` (`Fade_Id`, `Fade_Name`, `Fade_Personal`) VALUES (900, '*', 1), (901, '*', 1)");
  const auto ids = readRows(Session(), QStringLiteral("SELECT `File_Id` FROM `File` ORDER BY `File_Id`"), 1);
  ASSERT_EQ(ids.size(), 3);
  const int first = ids[0][0].toInt(), second = ids[1][0].toInt(), third = ids[2][0].toInt();
  exec("UPDATE `File` SET `Fade_Id` = 901 WHERE `File_Name` = 'a.mp3'");
  const int adminRow =
      readRows(Session(), QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Name` = 'Admin'"), 1)
          .value(0)
          .value(0)
          .toInt();

  TTicks ticks;
  TLedger ledger;
  const auto told = [&](int File, const char *Field, const QString &Value, TTold Told) {
    const qint64 start = ticks.Next();
    ledger.Finish(ledger.Begin(File, QLatin1String(Field), {1, 1, QStringLiteral("save file"), Value, start}), Told,
                  Told == TTold::InFlight ? 0 : ticks.Next());
  };
  told(first, "File_Title", QStringLiteral("TITLE"), TTold::Saved);  // stored "Title": a case-only change lost
  told(first, "File_Year", QStringLiteral("2001"), TTold::Saved);    // stored NULL: lost
  told(second, "File_Title", QStringLiteral("Mine"), TTold::Saved);
  told(second, "File_Title", QStringLiteral("Taken"), TTold::Refused);  // stored: a refused value
  told(second, "File_Year", QStringLiteral("1999"), TTold::Saved);      // then two later ones: either may be stored
  told(second, "File_Year", QStringLiteral("2005"), TTold::Saved);
  told(second, "File_Year", QStringLiteral("2010"), TTold::InFlight);
  told(third, "File_Title", QStringLiteral("Lost"), TTold::Saved);  // but a read of its folder may have written it
  told(first, "Wave_Form", QStringLiteral("0cc175b9c0f1b6a831c399e269772661"), TTold::Saved);  // stored NULL: lost
  // A password set on the users page that the row no longer holds; a right that it does.
  const auto toldRow = [&](const QString &Entity, const char *Column, const QString &Value) {
    const qint64 start = ticks.Next();
    ledger.Finish(ledger.Begin(Entity, QLatin1String(Column), {1, 1, QStringLiteral("users page"), Value, start}),
                  TTold::Saved, ticks.Next());
  };
  toldRow(rowEntity(QStringLiteral("User"), adminRow), "Password", MySQLPasswordHash(QStringLiteral("new")));
  toldRow(rowEntity(QStringLiteral("User"), adminRow), "Allow_Settings", QStringLiteral("1"));
  ledger.FinishRead(ledger.BeginRead(QStringLiteral("/m/y"), false, ticks.Next()), ticks.Next());

  TDBConnection checker;
  checker.SetDBLogin(Session().DBLogin());
  checker.Connect(name_);
  QStringList rules;
  checkSnapshot(
      checker, ticks, ledger, [] { return true; }, [&](const QString &Rule, const QString &) { rules << Rule; });
  rules.sort();
  QStringList expected{kRowPerFile,    kParentExists,    kNoCycle,
                       kNoCycle,       kRowPerReference, kRowPerReference,
                       kFadeOfOneFile, kFadeOfOneFile,   kSavedStored + QStringLiteral(": a case-only change"),
                       kSavedStored,   kSavedStored,     kRefusedNotStored,
                       kPasswordLogsIn};
  expected.sort();
  EXPECT_EQ(rules, expected);

  // A named lock of the base still held once the day has ended.
  TStation station;
  station.Login = Session().DBLogin();
  station.Base = name_;
  TAdministrator admin(station, *config_, picked_, 1, root(), TAdministrator::own(Session()));
  EXPECT_EQ(admin.HeldLocks(), QStringList());
  TDBConnection holder;
  holder.SetDBLogin(Session().DBLogin());
  holder.Connect(name_);
  {
    auto lock = holder.Lock();
    holder.ExecuteQuery(QStringLiteral("SELECT GET_LOCK(:Name, 0)"), QString(),
                        {QStringLiteral("Name"), talvenor::base::partition::treeLockName(name_, 1)});
  }
  EXPECT_EQ(admin.HeldLocks().size(), 1);
}

// The benchmark's measuring: a session waiting for a named lock and one waiting for a row lock
// are each put to the kind of step their workstation runs; the program's busy refusals are told
// from other refusals in both languages.
TEST_F(StationDay, TheBenchmarkSeesLockWaitsByKindAndBusyRefusals) {
  const int kinds = 5, named = 1, row = 3;
  TDBConnection holder, namedWaiter, rowWaiter;
  for (TDBConnection *c : {&holder, &namedWaiter, &rowWaiter}) {
    c->SetDBLogin(Session().DBLogin());
    c->Connect(name_);
  }
  const qint64 namedSession = TAdministrator::own(namedWaiter), rowSession = TAdministrator::own(rowWaiter);
  TLockSampler sampler(Session().DBLogin(), name_, kinds, [&](qint64 Session) {
    return Session == namedSession ? std::vector<int>{named}
           : Session == rowSession ? std::vector<int>{row}
                                   : std::vector<int>{};
  });
  sampler.Start();
  const QString lock = TDBQuery::SQLLiteral(QStringLiteral("talvenor.bench.") + name_);
  ASSERT_EQ(readRows(holder, QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(lock), 1).value(0).value(0), "1");
  const QString rowLock =
      QStringLiteral("SELECT * FROM `Partition` WHERE `Partition_Id` = %1 FOR UPDATE")
          .arg(readRows(holder, QStringLiteral("SELECT MIN(`Partition_Id`) FROM `Partition`"), 1).value(0).value(0));
  holder.ExecuteRaw("START TRANSACTION");
  readRows(holder, rowLock, 1);
  // A waiter's error would end the program from its thread: it is kept for the test to see.
  QString errors;
  std::mutex errorsMutex;
  const auto waiter = [&](const std::function<void()> &Wait) {
    return std::thread([&, Wait] {
      try {
        Wait();
      } catch (const std::exception &e) {
        std::lock_guard guard(errorsMutex);
        errors += QString::fromUtf8(e.what());
      }
    });
  };
  std::thread waitingNamed = waiter([&] {
    readRows(namedWaiter, QStringLiteral("SELECT GET_LOCK(%1, 120)").arg(lock), 1);
    readRows(namedWaiter, QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(lock), 1);
  });
  std::thread waitingRow = waiter([&] {
    rowWaiter.ExecuteRaw("START TRANSACTION");
    readRows(rowWaiter, rowLock, 1);
    rowWaiter.ExecuteRaw("COMMIT");
  });
  // The sampler sees both wait, each more than once; the server's lock wait (50 s) is far off.
  EXPECT_TRUE(waitFor([&] { return sampler.Seen(wNamed) >= 2 && sampler.Seen(wRow) >= 2; }, 30000));
  readRows(holder, QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(lock), 1);
  holder.ExecuteRaw("COMMIT");
  waitingNamed.join();
  waitingRow.join();
  sampler.Stop();
  EXPECT_EQ(errors, QString());
  for (int kind = 0; kind <= kinds; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(sampler.Ms(wNamed)[size_t(kind)] > 0, kind == named);
    EXPECT_EQ(sampler.Ms(wRow)[size_t(kind)] > 0, kind == row);
    EXPECT_EQ(sampler.Ms(wTable)[size_t(kind)], 0.0);
  }
  EXPECT_GT(sampler.MeanWaiting(wNamed), 0);
  EXPECT_GT(sampler.MeanWaiting(wRow), 0);

  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    useLanguage(locale);
    const TBusyTexts busy;
    EXPECT_TRUE(busy.Matches(LangText(QStringLiteral("DBBusy"))));
    EXPECT_TRUE(busy.Matches(LangFormat(QStringLiteral("Error.Partition.Busy"), QStringLiteral("Эфир 1"),
                                        QStringLiteral("talvenor@127.0.0.1 (7)"))));
    EXPECT_FALSE(busy.Matches(LangText(QStringLiteral("BaseRestored"))));
    EXPECT_FALSE(busy.Matches(QStringLiteral("Deadlock found when trying to get lock")));
  }
}
