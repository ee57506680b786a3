// A station's day: several workstations on one base, each a session of the program's connection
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
#include "base/BaseUsers.h"
#include "config/database/Class_DB_Restore.h"
#include "data/Class_DataUpgrade.h"
#include "foundation/Language_Functions.h"
#include "tests/base/baseconnfixture.h"
#include "tests/base/station_day_workstation.h"
#include "tests/data/datafixture.h"
#include "tests/media/audiofixtures.h"

#include "config/Class_DataConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    db().Connect(name_);
    ASSERT_TRUE(TBaseUsers(db()).UserLogin(QStringLiteral("Admin"), QString()));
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
            QStringLiteral("log in while a restore runs")};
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
      static const int weights[] = {4, 3, 2, 2, 2, 16, 1, 1, 2};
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
        if (TBaseUsers(Login).UserLogin(FLoginUser, QString()))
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
    TBaseAlbum album;
    album.Name = QStringLiteral("Logged in during restore %1").arg(++FLoginWrites);
    QString said;
    try {
      const TBaseCommandRights rights(Login, {urAddObject});
      TBaseRecords(Login).SaveBaseData(album);
    } catch (const std::exception &e) {
      said = QString::fromUtf8(e.what());
    }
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
      try {
        FSetUp();
      } catch (const std::exception &e) {
        // The gate must open again, or every workstation waits for ever.
        FStation.Violation(kNoneStops, QStringLiteral("the administrator, setting the station up after %1: %2")
                                           .arg(Kind, QString::fromUtf8(e.what())));
        FStation.Stop = true;
      }
      for (TWorkstation *w : FStation.Workstations)
        w->Stale = w->LoginTick < started;
      FStation.LastReplacement = Kind;
      if (ReadBaseGeneration(FChecker) == generation)
        FStation.Violation(kNewGeneration + QStringLiteral(": ") + Kind,
                           QStringLiteral("%1: generation \"%2\" before and after").arg(Kind, generation));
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
  station.Login = db().DBLogin();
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
    const bool asAdmin = TBaseUsers(db()).UserLogin(QStringLiteral("Admin"), QString());
    if (!asAdmin && !TBaseUsers(db()).UserLogin(QStringLiteral("Boss"), QString()))
      throw Exception(QStringLiteral("the administrator cannot log in"));
    talvenor::test::userIdOrNew(db(), QStringLiteral("Admin"), QString());
    if (!asAdmin) {
      // An imported base: its own administrator makes "Admin" one, who then sets the station up.
      TBaseUserList users;
      TBaseRecords(db()).LoadBaseDataList(users);
      for (int i = 0; i < users.Count(); ++i)
        if (auto *user = static_cast<TBaseUser *>(users.Items(i)); user->Name.AsString() == QStringLiteral("Admin")) {
          user->IsAdmin = true;
          TBaseUsers(db()).SaveBaseUser(*user);
        }
      if (!TBaseUsers(db()).UserLogin(QStringLiteral("Admin"), QString()))
        throw Exception(QStringLiteral("\"Admin\" cannot log in to the imported base"));
    }
    for (int i = 1; i <= count; ++i)
      talvenor::test::userIdOrNew(db(), TWorkstation::userName(i), QString());
    for (const QString &guest : TWorkstation::guests())
      talvenor::test::userIdOrNew(db(), guest, QStringLiteral("guest"));
    TBaseUserList users;
    TBaseRecords(db()).LoadBaseDataList(users);
    for (int i = 0; i < users.Count(); ++i) {
      auto *user = static_cast<TBaseUser *>(users.Items(i));
      const QString name = user->Name.AsString();
      user->Rights = AllBaseUserRights();
      user->IsAdmin = name == QStringLiteral("Admin");
      for (int w = 1; w <= administrators; ++w)
        user->IsAdmin = user->IsAdmin || name == TWorkstation::userName(w);
      TBaseUsers(db()).SaveBaseUser(*user);
    }
    if (readRows(db(), QStringLiteral("SELECT 1 FROM `Fade` WHERE `Fade_Name` = 'Default'"), 1).isEmpty())
      TBaseSchema(db()).CreateDefaultFade();
    const auto folderPartition = [&](const QString &Name, const QString &Folder, bool WithFiles) {
      TBasePartition p;
      p.Name = Name;
      p.Folder = station.Disk + Folder;
      p.Sync = true;
      TBasePartitionTree(db()).AddPartition(p, false);
      if (WithFiles)
        TBaseAdding(db()).AddFolder({bfiInfo, bfiTag}, p.Folder.AsString(), p, false);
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
    const QString temp = root() + QStringLiteral("import/");
    QDir().mkpath(temp);
    QString error;
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&db());
    return upgrade->ImportFrom(oldBase, temp, error) ? QString() : error;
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
    if (!TBaseUsers(db()).UserLogin(QStringLiteral("Admin"), QString()))
      throw Exception(QStringLiteral("the administrator cannot log in to the restored base"));
  };
  TAdministrator admin(station, *config_, picked_, Seed, kept, TAdministrator::own(db()), setUp, import, makeAgain,
                       restarted);
  admin.Backup();
  ASSERT_EQ(admin.Archives(), 1) << adminErrors_.join(u'\n').toStdString();

  for (int i = 1; i <= count; ++i) {
    workstations.push_back(std::make_unique<TWorkstation>(station, i, i <= administrators, Seed * 1000 + quint64(i)));
    station.Workstations.push_back(workstations.back().get());
    workstations.back()->Open();
  }
  const std::unique_ptr<TBench> bench = station.Bench.On ? std::make_unique<TBench>(station, db()) : nullptr;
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
        QStringLiteral("%1 workstations, the administrator %2, seed %3")
            .arg(count)
            .arg(station.Bench.AdminIdle ? QStringLiteral("at night (idle)") : QStringLiteral("as in the day"))
            .arg(Seed));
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
  for (const QStringList &u : readRows(db(), QStringLiteral("SELECT `User_Name`, `Password` FROM `User`"), 2)) {
    TBaseSession login;
    login.SetDBLogin(station.Login);
    login.Connect(name_);
    const auto plain = station.Passwords.constFind(u[1]);
    if (plain == station.Passwords.cend() || !TBaseUsers(login).UserLogin(u[0], *plain))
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

// The checks themselves: rows no workstation should leave, put in by hand, each seen by its rule;
// what may legitimately be stored is not reported.
TEST_F(StationDay, EachRuleSeesItsOwnBreak) {
  const auto exec = [this](const char *sql) { db().ExecuteRaw(QByteArray(sql)); };
  exec("INSERT INTO `Partition` (`Partition_Name`, `Partition_FId`) VALUES ('orphan', 999999)");
  exec("INSERT INTO `File` (`File_Name`, `File_Path`, `File_Title`, `File_Year`) VALUES "
       "('a.mp3', '/m/x/', 'Title', NULL), ('a.mp3', '/m/./x', 'Taken', 2010), ('b.mp3', '/m/y/', 'T', NULL)");
  exec("INSERT INTO `Album` (`Album_Name`) VALUES ('Same'), ('SAME')");
  exec("INSERT INTO `Mood` (`Mood_Name`, `Mood_Value`) VALUES ('Calm', 0), ('calm', 1)");
  exec("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_FId`) VALUES (900, 'loop a', 901), "
       "(901, 'loop b', 900)");
  // A personal fade no file names, and one that two files name.
  exec("INSERT INTO `Fade` (`Fade_Id`, `Fade_Name`, `Fade_Personal`) VALUES (900, '*', 1), (901, '*', 1)");
  const auto ids = readRows(db(), QStringLiteral("SELECT `File_Id` FROM `File` ORDER BY `File_Id`"), 1);
  ASSERT_EQ(ids.size(), 3);
  const int first = ids[0][0].toInt(), second = ids[1][0].toInt(), third = ids[2][0].toInt();
  exec("UPDATE `File` SET `Fade_Id` = 901 WHERE `File_Name` = 'a.mp3'");
  const int adminRow = readRows(db(), QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Name` = 'Admin'"), 1)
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
  checker.SetDBLogin(db().DBLogin());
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
  station.Login = db().DBLogin();
  station.Base = name_;
  TAdministrator admin(station, *config_, picked_, 1, root(), TAdministrator::own(db()));
  EXPECT_EQ(admin.HeldLocks(), QStringList());
  TDBConnection holder;
  holder.SetDBLogin(db().DBLogin());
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
    c->SetDBLogin(db().DBLogin());
    c->Connect(name_);
  }
  const qint64 namedSession = TAdministrator::own(namedWaiter), rowSession = TAdministrator::own(rowWaiter);
  TLockSampler sampler(db().DBLogin(), name_, kinds, [&](qint64 Session) {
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
