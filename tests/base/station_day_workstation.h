#pragma once

// One workstation of a station's day: its own session of the program's connection, logged in as
// its own user, on a thread of its own, doing what the windows do at random (seeded), telling the
// ledger what it was told.

#include "base/Class_Base_Connection.h"
#include "base/Class_Base_File_Group.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "media/WaveMarkType.h"
#include "tests/base/station_day_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <deque>
#include <map>

namespace talvenor::test::station {

class TWorkstation;

/// What every workstation shares: the base, the ledger, the counts and the restore's timing.
struct TStation {
  TDBLogin Login;
  QString Base;
  QString Disk;  ///< the station's music folders, ending with "/"
  QString Song, Retagged;  ///< two tagged MP3 files to copy
  TTicks Ticks;
  TGate Gate;
  TLedger Ledger;
  std::atomic<bool> Stop{false};
  std::atomic<qint64> Steps{0};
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

  std::mutex CountMutex;
  std::map<QString, int> Counts;
  void Count(const QString &Op) {
    std::lock_guard lock(CountMutex);
    ++Counts[Op];
  }
  TReport Violation;  ///< set by the run: (rule, rows) with the step and workstation in the rows
  std::vector<TWorkstation *> Workstations;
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
  TWorkstation(TStation &AStation, int AIndex, quint64 Seed)
      : Index(AIndex), User(QStringLiteral("Station %1").arg(AIndex)), FStation(AStation), FRandom(Seed) {}

  const int Index;
  const QString User;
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
    FConnection.SetDBLogin(FStation.Login);
    FConnection.Connect(FStation.Base);
    if (!FConnection.UserLogin(User, QString()))
      throw Exception(QStringLiteral("%1 cannot log in").arg(User));
    LoginTick = FStation.Ticks.Next();
    FChecker.SetDBLogin(FStation.Login);
    FChecker.Connect(FStation.Base);
    CheckerSession = sessionOf(FChecker);
  }
  void Close() {
    FConnection.Disconnect();
    FChecker.Disconnect();
  }

  /// Steps until the station stops; each followed by the checks.
  void Run() {
    while (!FStation.Stop) {
      const qint64 step = ++FStation.Steps;
      if (step > FStation.MaxSteps) {
        FStation.Stop = true;
        break;
      }
      runStep(step);
    }
  }

  /// The checks of the snapshot rules, through this workstation's checker.
  void Check(const QString &Where) {
    try {
      checkSnapshot(
        FChecker, FStation.Ticks, FStation.Ledger, [this] { return !FStation.Restoring(); },
        [&](const QString &Rule, const QString &Rows) { FStation.Violation(Rule, Where + QStringLiteral(": ") + Rows); });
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
  struct TOp {
    const char *Name;
    int Weight;
    QString (TWorkstation::*Run)();
  };

  void runStep(qint64 Step) {
    FStep = Step;
    const bool sole = Stale;
    sole ? FStation.Gate.Lock() : FStation.Gate.LockShared();
    const std::shared_ptr<void> unlock(nullptr, [this, sole](void *) {
      sole ? FStation.Gate.Unlock() : FStation.Gate.UnlockShared();
    });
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
    Killed = false;
    QString result;
    try {
      ensureConnected();
      Session = sessionOf(FConnection);
      InStep = true;
      result = (this->*op.Run)();
    } catch (const std::exception &e) {
      result = QStringLiteral("refused: ") + QString::fromUtf8(e.what());
      FToldRestored = QString::fromUtf8(e.what()) == LangText(QStringLiteral("BaseRestored"));
    }
    InStep = false;
    FStation.Count(FOp);
    log(QStringLiteral("step %1 %2%3: %4").arg(Step).arg(FOp, Killed ? QStringLiteral(" (killed)") : QString(), result));
    const QString where = QStringLiteral("step %1, workstation %2, %3").arg(Step).arg(Index).arg(FOp);
    // A restore under way during the step changes the base itself; the administrator then checks
    // that the base is the archive's once this step has ended.
    const bool restoredMeanwhile = restoreEdges % 2 == 1 || FStation.RestoreEdges != restoreEdges;
    if (sole && !FLoggedInAgain && !restoredMeanwhile) {
      const QString changed = checksumDifference(before, checksums(FChecker));
      if (!changed.isEmpty())
        FStation.Violation((FToldRestored ? kNoWriteAfterTold : kArchiveAfterRestore) + QStringLiteral(": ") + FOp,
                           where + QStringLiteral(": a workstation that had not logged in again since the restore "
                                                  "changed %1 (%2)")
                                       .arg(changed, result));
    }
    afterStep();
    Check(where);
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
      if (FConnection.UserLogin(User, QString())) {
        LoginTick = FStation.Ticks.Next();
        Stale = false;
        FStaleSteps = 0;
        FNeedLogin = false;
      }
    } catch (const std::exception &e) {
      log(QStringLiteral("  login again failed: ") + QString::fromUtf8(e.what()));
    }
  }
  /// A step that is only the login window's.
  void logInAgain(qint64 Step) {
    FOp = QStringLiteral("log in again");
    tryLogin();
    FStation.Count(FOp);
    log(QStringLiteral("step %1 %2: %3").arg(Step).arg(FOp, FNeedLogin ? QStringLiteral("failed") : QStringLiteral("done")));
    Check(QStringLiteral("step %1, workstation %2, %3").arg(Step).arg(Index).arg(FOp));
  }

  void ensureConnected() {
    try {
      auto lock = FConnection.Lock();
      FConnection.ExecuteRaw("DO 1");
    } catch (const std::exception &) {
      FNeedLogin = true;
      FConnection.Disconnect();
      FConnection.Connect(FStation.Base);
      if (!FConnection.UserLogin(User, QString()))
        throw;
      LoginTick = FStation.Ticks.Next();
      Stale = false;
      FNeedLogin = false;
      FLoggedInAgain = true;
    }
  }

  static qint64 sessionOf(TDBConnection &Connection) {
    auto lock = Connection.Lock();
    return readRows(Connection, QStringLiteral("SELECT CONNECTION_ID()"), 1).value(0).value(0).toLongLong();
  }

  const TOp &pickOp() {
    static const TOp ops[] = {
        {"add folder", 14, &TWorkstation::addFolder},
        {"synchronise", 8, &TWorkstation::synchronise},
        {"save file", 22, &TWorkstation::saveFile},
        {"save group", 6, &TWorkstation::saveGroup},
        {"read tags again", 5, &TWorkstation::readTagsAgain},
        {"create partition", 5, &TWorkstation::createPartition},
        {"rename partition", 4, &TWorkstation::renamePartition},
        {"move partition", 4, &TWorkstation::movePartition},
        {"delete partition", 2, &TWorkstation::deletePartition},
        {"add reference", 4, &TWorkstation::addReference},
        {"rename reference", 3, &TWorkstation::renameReference},
        {"delete reference", 2, &TWorkstation::deleteReference},
        {"delete file", 2, &TWorkstation::deleteFile},
        {"archive file", 3, &TWorkstation::archiveFile},
    };
    int total = 0;
    for (const TOp &op : ops)
      total += op.Weight;
    int pick = int(FRandom.bounded(total));
    for (const TOp &op : ops) {
      if (pick < op.Weight)
        return op;
      pick -= op.Weight;
    }
    return ops[0];
  }

  void log(const QString &Text) {
    std::lock_guard lock(FLogMutex);
    FLog.push_back(Text);
    if (FLog.size() > 12)
      FLog.pop_front();
  }
  int chance(int Of) { return int(FRandom.bounded(Of)); }
  template <typename T> const T &oneOf(const QList<T> &List) { return List[chance(int(List.size()))]; }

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
    const QString name = what == 1 && !present.isEmpty() ? oneOf(present)
                                                         : QStringLiteral("w%1_%2.mp3").arg(Index).arg(chance(6));
    const QString scratch = where + QStringLiteral(".w%1.tmp").arg(Index);
    QFile::remove(scratch);
    QFile::copy(chance(2) ? FStation.Song : FStation.Retagged, scratch);
    ::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(where + name).constData());
  }

  // ---- What is in the base

  struct TPartitionRow {
    int Id = 0, Parent = 0;
    QString Name, Folder;
    bool Synch = false;
  };
  QList<TPartitionRow> partitions() {
    auto lock = FConnection.Lock();
    QList<TPartitionRow> list;
    for (const QStringList &r : readRows(FConnection,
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
    P.Synch = Row.Synch;
  }
  /// A file of the base: mostly of the folders nobody changes on disk, whose fields the ledger judges.
  int pickFile(bool PreferStable) {
    auto lock = FConnection.Lock();
    const auto rows = readRows(FConnection, QStringLiteral("SELECT `File_Id`, IFNULL(`File_Path`, '') FROM `File`"), 2);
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
  template <typename F> void readingFolder(const QString &Folder, bool Recurse, bool Changing, F &&Work) {
    CurrentHook = [this, Folder, Changing](int Position) {
      if (Position != 1)
        return;
      if (maybeWaitForRestore())
        return;
      if (Changing && chance(2) == 0)
        churn(Folder);
    };
    InAddOrSync = true;
    const int read = FStation.Ledger.BeginRead(Folder, Recurse, FStation.Ticks.Next());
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
      return QStringLiteral("no partition");
    for (const TPartitionRow &row : partitions())
      if (row.Id == targetId)
        toPartition(row, target);
    if (!stable)
      churn(folder);
    const QString path = spelled(folder);
    readingFolder(folder, recurse, !stable,
                  [&] { FConnection.AddFolder(infos, path, target, true); });
    return QStringLiteral("%1 into %2: added %3, ignored %4, failed %5")
        .arg(path)
        .arg(targetId)
        .arg(FConnection.LastAddedFiles.load())
        .arg(FConnection.LastIgnoredFiles.load())
        .arg(FConnection.LastFailedFiles.load());
  }

  QString synchronise() {
    QList<TPartitionRow> folders;
    for (const TPartitionRow &row : partitions())
      if (!row.Folder.isEmpty() && (chance(100) < 15 || !row.Folder.contains(QStringLiteral("/stable/"))))
        folders << row;
    if (folders.isEmpty())
      return QStringLiteral("no folder partition");
    const TPartitionRow row = oneOf(folders);
    TBasePartition partition;
    toPartition(row, partition);
    const bool confirm = chance(2) == 0;
    TSynchResult result;
    readingFolder(row.Folder, true, !row.Folder.contains(QStringLiteral("/stable/")), [&] {
      result = FConnection.SynchPartition({bfiInfo, bfiTag}, partition, true,
                                          [confirm](const QString &, int) { return confirm; });
    });
    return QStringLiteral("%1 (%2): added %3, moved %4, archived %5, partitions +%6 -%7")
        .arg(row.Id)
        .arg(row.Folder)
        .arg(result.Added)
        .arg(result.Moved)
        .arg(result.Archived)
        .arg(result.PartitionsMade)
        .arg(result.PartitionsDeleted);
  }

  /// The ledger's fields of a record.
  static QMap<QString, QString> fieldsOf(const TBaseFile &F) {
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("title"), F.Title.IsNull() ? kNull : F.Title.AsString());
    fields.insert(QStringLiteral("album"), F.Album.Name.IsNull() || F.Album.Name.AsString().isEmpty()
                                               ? kNull
                                               : F.Album.Name.AsString());
    fields.insert(QStringLiteral("year"), F.Year.IsNull() ? kNull : QString::number(F.Year.AsInteger()));
    fields.insert(QStringLiteral("fadein"), QString::number(F.BaseFade.Fade.Simple.GetValue(wmInLength)));
    fields.insert(QStringLiteral("fadeout"), QString::number(F.BaseFade.Fade.Simple.GetValue(wmOutLength)));
    return fields;
  }
  /// The ledger's field a question is about; "fade" for the file's fade as a whole (another
  /// workstation gave the file another fade row).
  static QString fieldOfColumn(const QString &Column) {
    static const QHash<QString, QString> fields{
        {QStringLiteral("File_Title"), QStringLiteral("title")},   {QStringLiteral("Album_Id"), QStringLiteral("album")},
        {QStringLiteral("File_Year"), QStringLiteral("year")},     {QStringLiteral("Fade_InLength"), QStringLiteral("fadein")},
        {QStringLiteral("Fade_OutLength"), QStringLiteral("fadeout")}, {QStringLiteral("Fade_Id"), QStringLiteral("fade")}};
    return fields.value(Column, Column);
  }

  /// Saves what this user changed from Original, as the file window does, answering questions at
  /// random, and tells the ledger each changed field's fate.
  QString saveChanges(const TBaseFile &Original, TBaseFile &Edited) {
    const int file = Original.DBID.AsInteger();
    const QString folder = QFileInfo(Original.FullFileName()).path();
    const auto was = fieldsOf(Original), mine = fieldsOf(Edited);
    QList<std::pair<QString, TLedger::THandle>> handles;
    const qint64 start = FStation.Ticks.Next();
    QStringList changed;
    for (auto it = mine.begin(); it != mine.end(); ++it)
      if (it.value() != was.value(it.key())) {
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
      FConnection.SaveBaseFileChanges(Original, Edited, [&](const TFileSaveConflict &Conflict) {
        const bool keep = chance(2) == 0;
        const QString field = fieldOfColumn(Conflict.Column);
        answers.insert(field, keep);
        if (field == QStringLiteral("fade") && keep && wholeFade.isEmpty()) {
          const qint64 now = FStation.Ticks.Next();
          for (const QString &value : {QStringLiteral("fadein"), QStringLiteral("fadeout")})
            if (mine.value(value) == was.value(value))
              wholeFade << FStation.Ledger.Begin(file, value, {Index, FStep, FOp, mine.value(value), now});
        }
        log(QStringLiteral("  asked about %1 (stored \"%2\", mine \"%3\"): %4")
                .arg(Conflict.Column, Conflict.Stored, Conflict.Mine, keep ? QStringLiteral("keep mine")
                                                                           : QStringLiteral("take theirs")));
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
      // A question about the fade as a whole decides both its values.
      auto answer = answers.constFind(field);
      if (field.startsWith(QStringLiteral("fade")) && fadeAnswer != answers.cend())
        answer = fadeAnswer;
      TTold told = TTold::Saved;
      if (answer != answers.cend() && !*answer) {
        // "Take theirs" holds for the value asked about: a row that another step set back to the
        // value this window read by the last try has no conflict left, and this edit is written.
        told = FStation.Ledger.MayHaveWritten(file, field, was.value(field), Index, folder, start, end,
                                              field == QStringLiteral("album"))
                   ? TTold::InDoubt
                   : TTold::Refused;
      }
      FStation.Ledger.Finish(handle, told, end);
    }
    // A later "take theirs" for the fade as a whole left the values this window did not change.
    finishWholeFade(fadeAnswer != answers.cend() && *fadeAnswer ? TTold::Saved : TTold::InDoubt);
    return QStringLiteral("file %1: %2 saved").arg(file).arg(changed.join(u' '));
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
    return oneOf(albums) + (chance(3) == 0 ? QStringLiteral(" %1").arg(chance(4)) : QString());
  }

  /// A file of the base as the file window opens it: as read, and the copy the user edits. 0: none.
  int openFile(TBaseFile &Original, TBaseFile &Edited) {
    const int id = pickFile(true);
    if (id) {
      FConnection.FillFile(id, Original);
      Edited.Assign(Original);
    }
    return id;
  }

  QString saveFile() {
    TBaseFile original, edited;
    if (!openFile(original, edited))
      return QStringLiteral("no file");
    const int what = 1 + chance(31);
    if (what & 1)
      edited.Title = newTitle(original.Title.AsString());
    if (what & 2) {
      edited.Album.Clear();
      edited.Album.Name = typedAlbum();
    }
    if (what & 4)
      edited.Year = 1990 + chance(40);
    if (what & 24) {
      edited.BaseFade.Fade.IsPersonal = true;
      edited.BaseFade.Name = QStringLiteral("*");
      if (what & 8)
        edited.BaseFade.Fade.Simple.SetValue(wmInLength, 100 * (1 + chance(30)));
      if (what & 16)
        edited.BaseFade.Fade.Simple.SetValue(wmOutLength, 100 * (1 + chance(30)));
    }
    return saveChanges(original, edited);
  }

  QString readTagsAgain() {
    TBaseFile original, edited;
    const int id = openFile(original, edited);
    if (!id)
      return QStringLiteral("no file");
    if (!edited.InfoFromFile({bfiTag}))
      return QStringLiteral("file %1 is gone from disk").arg(id);
    return saveChanges(original, edited);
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
      FConnection.FillFile(id, *file);
      ids << id;
      group.AddFile(*file);
      files.Add(std::move(file));
    }
    if (ids.isEmpty())
      return QStringLiteral("no file");
    QString field, value;
    if (chance(2) == 0) {
      field = QStringLiteral("year");
      const int year = 1990 + chance(40);
      group.CommonFile.Year = year;
      group.CommonFile.Year.IsMarked = true;
      value = QString::number(year);
    } else {
      field = QStringLiteral("album");
      value = typedAlbum();
      group.CommonFile.Album.Clear();
      group.CommonFile.Album.Name = value;
      group.CommonFile.Album.DBID.IsMarked = true;
    }
    const qint64 start = FStation.Ticks.Next();
    QList<TLedger::THandle> handles;
    for (int id : ids)
      handles << FStation.Ledger.Begin(id, field, {Index, FStep, FOp, value, start});
    TTold told = TTold::Saved;
    try {
      FConnection.SaveBaseGroup(group);
    } catch (...) {
      told = Killed ? TTold::InDoubt : TTold::Refused;
      for (const auto &h : handles)
        FStation.Ledger.Finish(h, told, FStation.Ticks.Next());
      throw;
    }
    const qint64 end = FStation.Ticks.Next();
    for (const auto &h : handles)
      FStation.Ledger.Finish(h, told, end);
    QStringList list;
    for (int id : ids)
      list << QString::number(id);
    return QStringLiteral("files %1: %2=\"%3\" saved").arg(list.join(u','), field, value);
  }

  QString createPartition() {
    TBasePartition p;
    static const QStringList names{QStringLiteral("Jingles"), QStringLiteral("Реклама"), QStringLiteral("Night 🌙")};
    p.Name = oneOf(names) + QStringLiteral(" %1.%2").arg(Index).arg(FStep);
    if (const int parent = pickPartition(true))
      p.ParentID = parent;
    if (chance(3) == 0) {
      p.Folder = spelled(churnFolder());
      p.Synch = true;
    }
    FConnection.AddPartition(p, false);
    return QStringLiteral("%1 \"%2\" under %3").arg(p.DBID.AsInteger()).arg(p.Name.AsString()).arg(p.ParentID.AsInteger());
  }
  QString renamePartition() {
    const auto list = partitions();
    if (list.isEmpty())
      return QStringLiteral("no partition");
    TBasePartition p;
    toPartition(oneOf(list), p);
    const QString name = p.Name.AsString();
    p.Name = chance(2) ? name.toUpper() : QStringLiteral("Эфир %1.%2").arg(Index).arg(FStep);
    FConnection.UpdatePartition(p);
    return QStringLiteral("%1 \"%2\" -> \"%3\"").arg(p.DBID.AsInteger()).arg(name, p.Name.AsString());
  }
  QString movePartition() {
    const auto list = partitions();
    if (list.size() < 2)
      return QStringLiteral("too few partitions");
    TBasePartition p, parent;
    toPartition(oneOf(list), p);
    toPartition(oneOf(list), parent);
    FConnection.ChangeParentPartition(p, parent);
    return QStringLiteral("%1 under %2").arg(p.DBID.AsInteger()).arg(parent.DBID.AsInteger());
  }
  QString deletePartition() {
    const auto list = partitions();
    if (list.size() < 4)
      return QStringLiteral("too few partitions");
    TBasePartition p;
    toPartition(oneOf(list), p);
    const bool recurse = chance(2) == 0;
    if (!recurse)
      FStation.Ledger.DeletedAlone(p.DBID.AsInteger());
    FConnection.DeletePartiton(p, recurse);
    return QStringLiteral("%1%2").arg(p.DBID.AsInteger()).arg(recurse ? QStringLiteral(" with its subtree") : QString());
  }

  QString addReference() {
    if (chance(2)) {
      TBaseAlbum album;
      album.Name = typedAlbum();
      const bool made = FConnection.UpdateID(album);
      return QStringLiteral("album \"%1\" %2 %3").arg(album.Name.AsString(), made ? QStringLiteral("made") : QStringLiteral("found")).arg(album.DBID.AsInteger());
    }
    static const QStringList styles{QStringLiteral("Jazz"), QStringLiteral("ДЖАЗ"), QStringLiteral("Поп"),
                                    QStringLiteral("Lo-fi ☕")};
    TBaseStyle style;
    style.Name = oneOf(styles);
    const bool made = FConnection.UpdateID(style);
    return QStringLiteral("style \"%1\" %2 %3").arg(style.Name.AsString(), made ? QStringLiteral("made") : QStringLiteral("found")).arg(style.DBID.AsInteger());
  }
  /// A stored style picked at random (its identifier and name), into Style; empty when none.
  QStringList pickStyle(TBaseStyle &Style) {
    QList<QStringList> rows;
    {
      auto lock = FConnection.Lock();
      rows = readRows(FConnection, QStringLiteral("SELECT `Style_Id`, `Style_Name` FROM `Style`"), 2);
    }
    if (rows.isEmpty())
      return {};
    const QStringList row = oneOf(rows);
    Style.DBID = row[0].toInt();
    return row;
  }
  QString renameReference() {
    TBaseStyle style;
    const QStringList row = pickStyle(style);
    if (row.isEmpty())
      return QStringLiteral("no style");
    style.Name = QStringLiteral("Стиль %1.%2").arg(Index).arg(FStep);
    FConnection.SaveBaseData(style);
    return QStringLiteral("style %1 \"%2\" -> \"%3\"").arg(row[0], row[1], style.Name.AsString());
  }
  QString deleteReference() {
    TBaseStyle style;
    const QStringList row = pickStyle(style);
    if (row.isEmpty())
      return QStringLiteral("no style");
    FConnection.DeleteBaseData(style);
    return QStringLiteral("style %1 \"%2\"").arg(row[0], row[1]);
  }

  QString deleteFile() { return removeFile(false); }
  QString archiveFile() { return removeFile(true); }
  QString removeFile(bool Archive) {
    const int id = pickFile(false);
    if (!id)
      return QStringLiteral("no file");
    TBaseFile file;
    FConnection.FillFile(id, file);
    const bool deleted = FConnection.DeleteFile(file, Archive);
    return QStringLiteral("file %1 %2").arg(id).arg(deleted ? QStringLiteral("deleted") : QStringLiteral("archived"));
  }

  TStation &FStation;
  QRandomGenerator FRandom;
  TBaseConnection FConnection;
  TDBConnection FChecker;
  qint64 FStep = 0;
  QString FOp;
  bool FToldRestored = false;
  bool FLoggedInAgain = false;
  bool FNeedLogin = false;  ///< the last login failed: nobody is logged in on this workstation  ///< the lost session was opened again, with a login, in this step
  int FStaleSteps = 0;
  mutable std::mutex FLogMutex;
  std::deque<QString> FLog;
};

}  // namespace talvenor::test::station
