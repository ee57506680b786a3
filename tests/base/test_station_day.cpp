// A station's day: several workstations on one base, each a session of the program's connection
// logged in as its own user on a thread of its own, doing what the windows do at random while an
// administrator backs up, restores and kills sessions; after every step the base is checked
// against what the workstations were told. Seeded: a failure prints the seed and the last steps
// of every workstation.
//
// Length from the environment (tools/station-day.sh sets them): TALVENOR_STATION_DAY_WORKSTATIONS
// (4), TALVENOR_STATION_DAY_SECONDS (per seed, 30), TALVENOR_STATION_DAY_STEPS (per seed, 600),
// TALVENOR_STATION_DAY_SEED (the fixed seed's run takes it).
#include "base/BaseConnectionPartition.h"
#include "config/database/Class_DB_Restore.h"
#include "foundation/Language_Functions.h"
#include "tests/base/station_day_workstation.h"
#include "tests/data/datafixture.h"
#include "tests/media/audiofixtures.h"

#include "config/Class_DataConfig.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <iostream>
#include <set>
#include <thread>

using namespace talvenor::test;
using namespace talvenor::test::station;

namespace {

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
    ASSERT_TRUE(db().UserLogin(QStringLiteral("Admin"), QString()));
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

  /// One day of the station with this seed, as long as the budget allows.
  void day(quint64 Seed, int Seconds);

  QString picked_;
  QStringList adminErrors_;
  std::unique_ptr<TDataConfig> config_;
};

/// The administrator's side of the day: backups, restores and kills, on the main thread (where
/// the backup page runs them), at random between the workstations' steps.
class TAdministrator {
public:
  TAdministrator(TStation &AStation, TDataConfig &AConfig, QString &APicked, quint64 Seed, const QString &AFolder,
                 qint64 AOwnSession)
      : FStation(AStation), FConfig(AConfig), FPicked(APicked), FRandom(Seed), FFolder(AFolder),
        FOwnSession(AOwnSession) {
    FChecker.SetDBLogin(FStation.Login);
    FChecker.Connect(FStation.Base);
    FKiller.SetDBLogin(FStation.Login);
    FKiller.Connect(FStation.Base);
  }

  /// A backup of the quiet base; the archive kept with the base's checksums at the time.
  void Backup() {
    FStation.Gate.Lock();
    const QString archive = FConfig.Backup(nullptr, false, false);
    if (!archive.isEmpty()) {
      const QString kept = FFolder + QStringLiteral("%1.zip").arg(FArchives.size());
      QFile::copy(archive, kept);
      QFile::remove(archive);
      FArchives.append({kept, checksums(FChecker)});
    }
    FStation.Gate.Unlock();
    FStation.Count(QStringLiteral("back up"));
  }

  /// An earlier backup restored while an add or a sync waits at its first file when one comes
  /// within a few steps; then, once every step under way has ended, the base must be the archive's.
  void Restore(QStringList &Errors) {
    if (FArchives.isEmpty())
      return;
    const auto &archive = FArchives[FRandom.bounded(int(FArchives.size()))];
    {
      std::unique_lock lock(FStation.RestoreMutex);
      FStation.RestoreWanted = true;
      const qint64 until = FStation.Steps + 40;
      FStation.RestoreChanged.wait(lock, [&] {
        return !FStation.PausedOp.isEmpty() || FStation.Steps >= until || FStation.Stop;
      });
    }
    ++FStation.RestoreEdges;
    FStation.Gate.Close();
    FPicked = archive.first;
    const qint64 started = FStation.Ticks.Next();
    const QString generation = ReadBaseGeneration(FChecker);
    const int errors = int(Errors.size());
    const bool restored = FConfig.Restore(nullptr, true);
    QString paused;
    {
      std::lock_guard lock(FStation.RestoreMutex);
      FStation.RestoreDone = true;
      paused = FStation.PausedOp;
      FStation.RestoreChanged.notify_all();
    }
    FStation.Gate.LockClosed();
    if (restored) {
      // Who logged in while the restore ran may have seen the base before or after its swap: only
      // those who logged in before it began are sure to hold the old generation.
      for (TWorkstation *w : FStation.Workstations)
        w->Stale = w->LoginTick < started;
      // Workstations logged in before learn of the restore by the generation alone.
      if (ReadBaseGeneration(FChecker) == generation)
        FStation.Violation(kArchiveAfterRestore + QStringLiteral(": the restore kept the generation"),
                           QStringLiteral("the restore of %1: generation \"%2\" before and after")
                               .arg(QFileInfo(archive.first).fileName(), generation));
      const QString changed = checksumDifference(archive.second, checksums(FChecker));
      if (!changed.isEmpty())
        FStation.Violation(paused.isEmpty() ? kArchiveAfterRestore
                                            : kArchiveAfterRestore + QStringLiteral(": an add or a sync under way at the swap"),
                           QStringLiteral("the restore of %1 (%2 waited at its first file): %3 differ from the archive")
                               .arg(QFileInfo(archive.first).fileName(), paused.isEmpty() ? QStringLiteral("nothing") : paused,
                                    changed));
    } else {
      std::cout << "restore refused: " << Errors.mid(errors).join(u' ').toStdString() << std::endl;
    }
    FStation.Ledger.Restored();
    {
      std::lock_guard lock(FStation.RestoreMutex);
      FStation.RestoreWanted = false;
      FStation.RestoreDone = false;
      FStation.PausedOp.clear();
    }
    ++FStation.RestoreEdges;
    FStation.Gate.Unlock();
    FStation.Count(restored ? QStringLiteral("restore") : QStringLiteral("restore refused"));
    if (!paused.isEmpty())
      FStation.Count(QStringLiteral("restore during an add or a sync"));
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
    for (qint64 id : sessions) {
      try {
        FKiller.ExecuteRaw(QByteArray("KILL ") + QByteArray::number(id));
      } catch (const std::exception &) {
        // Ended meanwhile.
      }
    }
    FStation.Count(QStringLiteral("kill a session"));
  }

  /// The named locks that the program takes on this base and that are still held.
  QStringList HeldLocks() {
    using talvenor::base::partition::serverLockName;
    using talvenor::base::partition::treeLockName;
    QStringList names{serverLockName(QStringLiteral("add"), FStation.Base, 0), RestoreScratchPrefix(FStation.Base)};
    const auto max = readRows(FChecker, QStringLiteral("SELECT IFNULL(MAX(`Partition_Id`), 0) FROM `Partition`"), 1);
    for (int id = 0; id <= max.value(0).value(0).toInt() + 50; ++id)
      names << treeLockName(FStation.Base, id);
    QStringList held;
    for (const QString &name : names) {
      auto lock = FChecker.Lock();
      FChecker.ExecuteQuery(QStringLiteral("SELECT IS_USED_LOCK(:Name)"), QString(), {QStringLiteral("Name"), name});
      if (!FChecker.Query().Eof() && !FChecker.Query().Value(0).isNull())
        held << name + QStringLiteral(" by session ") + FChecker.Query().Value(0).toString();
    }
    return held;
  }

  int Archives() const { return int(FArchives.size()); }
  /// The session identifier of a connection.
  static qint64 own(TDBConnection &C) {
    return readRows(C, QStringLiteral("SELECT CONNECTION_ID()"), 1).value(0).value(0).toLongLong();
  }
  QRandomGenerator &Random() { return FRandom; }

private:
  /// Sessions on this base that are neither a workstation's own nor a checker's: the workers of
  /// adds and syncs.
  QList<qint64> workerSessions() {
    QSet<qint64> known{own(FChecker), own(FKiller), FOwnSession};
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
  TDBConnection FChecker, FKiller;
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

void StationDay::day(quint64 Seed, int Seconds) {
  const int count = envInt("TALVENOR_STATION_DAY_WORKSTATIONS", 4);
  std::cout << "station day: seed " << Seed << ", " << count << " workstations, " << Seconds << " s" << std::endl;
  TStation station;
  station.Login = db().DBLogin();
  station.Base = name_;
  station.Disk = root() + QStringLiteral("disk/");
  station.Song = mp3("station_song.mp3", 1.0, "Song");
  station.Retagged = mp3("station_retagged.mp3", 1.5, "Retagged");
  ASSERT_FALSE(station.Song.isEmpty());
  ASSERT_FALSE(station.Retagged.isEmpty());
  station.MaxSteps = envInt("TALVENOR_STATION_DAY_STEPS", 600);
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
      text += QStringLiteral("  workstation %1:\n    %2\n").arg(w->Index).arg(w->LastSteps().join(QStringLiteral("\n    ")));
    return text;
  };
  station.Violation = [&](const QString &Rule, const QString &Rows) {
    std::lock_guard lock(found);
    // The same fault seen again by later checks counts once.
    if (!seenRows.insert(Rule + Rows.section(QStringLiteral(": "), 1).section(u'\n', 0, 0)).second)
      return;
    if (++failed[Rule] > 1)
      return;
    firstSeen[Rule] = QStringLiteral("after %1 steps, %2 s").arg(station.Steps.load()).arg(clock.elapsed() / 1000.0, 0, 'f', 1);
    ADD_FAILURE() << QStringLiteral("seed %1: VIOLATED rule: %2 (%3)\n  %4\nlast steps:\n%5")
                         .arg(Seed)
                         .arg(Rule, firstSeen[Rule], Rows, lastSteps())
                         .toStdString();
  };

  // The station before the day: users, a partition per folder with its files, a first backup.
  for (int i = 1; i <= count; ++i)
    db().GetUserID(QStringLiteral("Station %1").arg(i), QString(), QString(), true);
  for (int s = 0; s < 3; ++s) {
    TBasePartition p;
    p.Name = QStringLiteral("Stable %1").arg(s);
    p.Folder = station.Disk + QStringLiteral("stable/S%1/").arg(s);
    p.Synch = true;
    db().AddPartition(p, false);
    db().AddFolder({bfiInfo, bfiTag}, p.Folder.AsString(), p, false);
  }
  for (int c = 0; c < 4; ++c) {
    TBasePartition p;
    p.Name = QStringLiteral("Эфир %1").arg(c);
    p.Folder = station.Disk + QStringLiteral("churn/C%1/").arg(c);
    p.Synch = true;
    db().AddPartition(p, false);
  }
  const QString kept = root() + QStringLiteral("archives/");
  QDir().mkpath(kept);
  TAdministrator admin(station, *config_, picked_, Seed, kept, TAdministrator::own(db()));
  admin.Backup();
  ASSERT_EQ(admin.Archives(), 1) << adminErrors_.join(u'\n').toStdString();

  for (int i = 1; i <= count; ++i) {
    workstations.push_back(std::make_unique<TWorkstation>(station, i, Seed * 1000 + quint64(i)));
    station.Workstations.push_back(workstations.back().get());
    workstations.back()->Open();
  }
  std::vector<std::thread> threads;
  for (auto &w : workstations)
    threads.emplace_back([&station, w = w.get(), &found, &failed] {
      try {
        w->Run();
      } catch (const std::exception &e) {
        std::lock_guard lock(found);
        ++failed[QStringLiteral("a workstation stopped: ") + QString::fromUtf8(e.what())];
        station.Stop = true;
      }
    });

  // The administrator acts every few steps until the budget is spent.
  while (!station.Stop) {
    if (clock.elapsed() > qint64(Seconds) * 1000) {
      station.Stop = true;
      break;
    }
    const qint64 next = station.Steps + 3 + admin.Random().bounded(10);
    while (!station.Stop && station.Steps < next && clock.elapsed() <= qint64(Seconds) * 1000)
      QThread::msleep(5);  // the pace of the polls only: what happens is decided by steps
    if (station.Stop)
      break;
    const int what = admin.Random().bounded(12);
    if (what < 2)
      admin.Backup();
    else if (what < 4)
      admin.Restore(adminErrors_);
    else
      admin.Kill();
  }
  {
    std::lock_guard lock(station.RestoreMutex);
    station.RestoreChanged.notify_all();
  }
  for (std::thread &t : threads)
    t.join();
  workstations.front()->Check(QStringLiteral("at the end"));
  for (auto &w : workstations)
    w->Close();
  const QStringList held = admin.HeldLocks();
  if (!held.isEmpty())
    station.Violation(kNoLockHeld, held.join(QStringLiteral("; ")));

  std::cout << "station day: seed " << Seed << ", " << station.Steps.load() << " steps in "
            << clock.elapsed() / 1000.0 << " s\n";
  for (const auto &[op, n] : station.Counts)
    std::cout << "  " << op.toStdString() << ": " << n << "\n";
  int violations = 0;
  for (const auto &[rule, n] : failed) {
    std::cout << "  violated " << n << "x: " << rule.toStdString() << " (first " << firstSeen[rule].toStdString() << ")\n";
    violations += n;
  }
  std::cout << "  violations: " << violations << std::endl;
}

}  // namespace

TEST_F(StationDay, AFixedSeed) {
  const int seed = envInt("TALVENOR_STATION_DAY_SEED", 20261215);
  day(quint64(seed), envInt("TALVENOR_STATION_DAY_SECONDS", 30));
}

TEST_F(StationDay, ANewSeed) {
  if (qEnvironmentVariableIsSet("TALVENOR_STATION_DAY_SEED"))
    GTEST_SKIP() << "the fixed seed's run replays the seed given";
  day(QRandomGenerator::global()->bounded(1u, 1000000000u), envInt("TALVENOR_STATION_DAY_SECONDS", 30));
}

// The checks themselves: rows no workstation should leave, put in by hand, each seen by its rule;
// what may legitimately be stored is not reported.
TEST_F(StationDay, EachRuleSeesItsOwnBreak) {
  const auto exec = [this](const char *sql) { db().ExecuteRaw(QByteArray(sql)); };
  exec("INSERT INTO `Partition` (`Partition_Name`, `Partition_FId`) VALUES ('orphan', 999999)");
  exec("INSERT INTO `File` (`File_Name`, `File_Path`, `File_Title`, `File_Year`) VALUES "
       "('a.mp3', '/m/x/', 'Title', NULL), ('a.mp3', '/m/./x', 'Taken', 2010), ('b.mp3', '/m/y/', 'T', NULL)");
  exec("INSERT INTO `Album` (`Album_Name`) VALUES ('Same'), ('SAME')");
  const auto ids = readRows(db(), QStringLiteral("SELECT `File_Id` FROM `File` ORDER BY `File_Id`"), 1);
  ASSERT_EQ(ids.size(), 3);
  const int first = ids[0][0].toInt(), second = ids[1][0].toInt(), third = ids[2][0].toInt();

  TTicks ticks;
  TLedger ledger;
  const auto told = [&](int File, const char *Field, const QString &Value, TTold Told) {
    const qint64 start = ticks.Next();
    ledger.Finish(ledger.Begin(File, QLatin1String(Field), {1, 1, QStringLiteral("save file"), Value, start}), Told,
                  Told == TTold::InFlight ? 0 : ticks.Next());
  };
  told(first, "title", QStringLiteral("TITLE"), TTold::Saved);  // stored "Title": a case-only change lost
  told(first, "year", QStringLiteral("2001"), TTold::Saved);    // stored NULL: lost
  told(second, "title", QStringLiteral("Mine"), TTold::Saved);
  told(second, "title", QStringLiteral("Taken"), TTold::Refused);  // stored: a refused value
  told(second, "year", QStringLiteral("1999"), TTold::Saved);  // then two later ones: either may be stored
  told(second, "year", QStringLiteral("2005"), TTold::Saved);
  told(second, "year", QStringLiteral("2010"), TTold::InFlight);
  told(third, "title", QStringLiteral("Lost"), TTold::Saved);  // but a read of its folder may have written it
  ledger.FinishRead(ledger.BeginRead(QStringLiteral("/m/y"), false, ticks.Next()), ticks.Next());

  TDBConnection checker;
  checker.SetDBLogin(db().DBLogin());
  checker.Connect(name_);
  QStringList rules;
  checkSnapshot(checker, ticks, ledger, [] { return true; },
                [&](const QString &Rule, const QString &) { rules << Rule; });
  rules.sort();
  QStringList expected{kRowPerFile, kParentExists, kRowPerReference, kSavedStored + QStringLiteral(": a case-only change"),
                       kSavedStored, kRefusedNotStored};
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
