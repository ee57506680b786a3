// Synchronising partitions from the tree with files sox and lame make in a temporary folder: the
// manual command and the automatic run, the empty-folder guard, and the "/Synch" run of the real
// program in a child process with its exit codes.
#include "foundation/Language_Functions.h"
#include "tests/media/audiofixtures.h"
#include "tests/ui/gui/tree_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <atomic>
#include <optional>

#include <utility>

using namespace talvenor::test;

namespace {

// Gives the path of a short encoded song, which put() copies wherever a test needs a media file.
// SetUp asserts that the path is not empty, so a failed encoding shows there and not as a missing
// file later.
QString song() {
  return fixture(QStringLiteral("tree_synch_song.mp3"),
                 {soxSignal(22050, 1, 0.5),
                  {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"),
                   QStringLiteral("%t"), QStringLiteral("%o")}});
}

// Joins two worlds: the folders under `dir`, changed with put() and plain file calls, and the
// partition rows made with addPartition(), which point at those folders. A test changes the disk,
// synchronises, and reads the base back with filesUnder(), archived() and partitionNamed().
class PartitionSynch : public TreeTest {
protected:
  void SetUp() override {
    TreeTest::SetUp();
    // A skip or a fatal failure in the base class returns only from the base class's SetUp, so it
    // has to be looked for here before the rest is built.
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_FALSE(song().isEmpty());
    ASSERT_TRUE(dir.isValid());
  }
  // Ends with a slash, as partition folders are stored, so the same text serves as a partition's
  // folder and as the start of a file's path.
  QString folder(const QString &name) const { return dir.path() + QLatin1Char('/') + name + QLatin1Char('/'); }
  void put(const QString &path) {
    // Makes the missing parent folders first, because QFile::copy does not. It does not overwrite
    // either, so putting a file at the same path twice fails the assertion.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(QFile::copy(song(), path)) << path.toStdString();
  }
  /// Files of the partition's subtree that are not archived, by name.
  QStringList filesUnder(int partition) {
    // The recursive part adds the children of the partitions found so far until none is new; UNION
    // drops repeated ids, so a partition that is its own parent cannot keep it running. With no
    // files GROUP_CONCAT gives NULL, which becomes an empty string and, with SkipEmptyParts, an
    // empty list.
    return scalar(QStringLiteral("WITH RECURSIVE t (id) AS (SELECT %1 UNION SELECT p.Partition_Id FROM `Partition` p "
                                 "JOIN t ON p.Partition_FId = t.id) SELECT GROUP_CONCAT(File_Name ORDER BY File_Name) "
                                 "FROM `File` WHERE Partition_Id IN (SELECT id FROM t)")
                      .arg(partition))
        .toString()
        .split(QLatin1Char(','), Qt::SkipEmptyParts);
  }
  // A file is in the archive when its partition is NULL, so the count covers the whole base and
  // not one partition's files.
  int archived() { return count(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` IS NULL")); }
  int partitionNamed(const QString &name) {
    const QVariant id = scalar(QStringLiteral("SELECT `Partition_Id` FROM `Partition` WHERE `Partition_Name` = :N"),
                               {QStringLiteral("N"), name});
    // -1 stands for "no such partition", which is why callers test for an id greater than 0.
    return id.isValid() ? id.toInt() : -1;
  }
  /// The manual command on the partition: the kinds chooser confirmed, then, when the folder
  /// holds no media, the question answered.
  QString synchByHand(int partition, int emptyAnswer = 0) {
    // Reads the tree again first, so that the partition has a node to select even when its row was
    // added after the last load.
    load();
    select(partition);
    QString asked;
    QList<ModalDriver::Step> steps{answer(mrOk)};
    // With 0 no second step is made and the returned text stays empty. Otherwise the text of the
    // question comes back, for the test to look for the partition's name.
    if (emptyAnswer)
      steps << answer(emptyAnswer, &asked);
    ModalDriver driver(steps);
    tree->ToolButton_SynchClick();
    EXPECT_TRUE(driven(driver));
    return asked;
  }

  // The folder and what is in it are removed with the fixture, so each test starts with an empty
  // disk.
  QTemporaryDir dir;
};

}  // namespace

TEST_F(PartitionSynch, TheFolderDecidesWhatThePartitionHolds) {
  const int music = addPartition(QStringLiteral("Music"), -1, folder(QStringLiteral("music")), true);
  put(folder(QStringLiteral("music")) + QStringLiteral("a.mp3"));
  put(folder(QStringLiteral("music")) + QStringLiteral("Sub/b.mp3"));
  // The first synchronisation makes the partition "Sub" from the sub-folder; filesUnder() finds
  // b.mp3 because it looks through the whole subtree.
  synchByHand(music);
  EXPECT_EQ(filesUnder(music), (QStringList{"a.mp3", "b.mp3"}));
  const int sub = partitionNamed(QStringLiteral("Sub"));
  ASSERT_GT(sub, 0);
  EXPECT_EQ(selectedName(), "Music");  // the tree was rebuilt with the partition selected

  // The steps build on one another: each changes the folder that the step before left, and `files`
  // and `archived` are the state after all changes so far. So `archived` goes 0, 1, 2, first with
  // a.mp3 and then with b.mp3 from the removed sub-folder.
  struct Step {
    const char *what;
    std::function<void()> change;
    QStringList files;
    int archived;
    bool subStays;
  };
  // clang-format off
  const QList<Step> steps{
      {"a new file is added", [&] { put(folder(QStringLiteral("music")) + QStringLiteral("c.mp3")); },
       {"a.mp3", "b.mp3", "c.mp3"}, 0, true},
      {"a removed file is archived", [&] { QFile::remove(folder(QStringLiteral("music")) + QStringLiteral("a.mp3")); },
       {"b.mp3", "c.mp3"}, 1, true},
      {"a vanished sub-folder's partition goes", [&] { QDir(folder(QStringLiteral("music/Sub"))).removeRecursively(); },
       {"c.mp3"}, 2, false},
  };
  // clang-format on
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    const TSyncReport report = tree->SynchronizeAuto(false);
    // One line although the tree holds two partitions: Sub is handled within the run of Music and
    // gets no line of its own. Asserted because Lines[0] is read next.
    ASSERT_EQ(report.Lines.size(), 1);
    EXPECT_EQ(report.Lines[0].Outcome, TSyncOutcome::Done) << report.Lines[0].Message.toStdString();
    EXPECT_EQ(filesUnder(music), s.files);
    EXPECT_EQ(archived(), s.archived);
    // A partition that is gone gives -1, so the comparison is false exactly where subStays is.
    EXPECT_EQ(partitionNamed(QStringLiteral("Sub")) > 0, s.subStays);
  }
}

TEST_F(PartitionSynch, TheAutomaticRunReadsOnlyWhatTheSettingsChooseAndLeavesUnchangedFilesAlone) {
  const int music = addPartition(QStringLiteral("Music"), -1, folder(QStringLiteral("music")), true);
  put(folder(QStringLiteral("music")) + QStringLiteral("a.mp3"));
  load();
  // An ASSERT inside the lambda leaves only the lambda, so the checks after each call still run.
  const auto run = [&] {
    const TSyncReport report = tree->SynchronizeAuto(false);
    ASSERT_EQ(report.Lines.size(), 1);
    EXPECT_EQ(report.Lines[0].Outcome, TSyncOutcome::Done) << report.Lines[0].Message.toStdString();
  };
  run();
  ASSERT_EQ(filesUnder(music), QStringList{"a.mp3"});
  // The settings leave the waveform unread.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Wave_Form` IS NOT NULL")), 0);
  // Both columns get values that a synchronisation would not produce from the file. If the second
  // run wrote the row, from the tags or with a new time, the comparison below would show it.
  const QString edit = QStringLiteral("UPDATE `File` SET `File_Title` = 'Edited in the base', "
                                      "`Time_Change` = '2001-02-03 04:05:06'");
  scalar(edit);
  run();  // the file did not change: its row is neither read again nor written
  EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(`File_Title`, '|', `Time_Change`) FROM `File`")).toString(),
            "Edited in the base|2001-02-03 04:05:06");
  // An unchanged file must not come in as a second row either, nor send the first one to the
  // archive.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `File`")), 1);
  EXPECT_EQ(archived(), 0);
}

TEST_F(PartitionSynch, AnEmptyMountPointIsEmptiedOnlyWhenTheUserSaysSo) {
  const int share = addPartition(QStringLiteral("Share"), -1, folder(QStringLiteral("share")), true);
  put(folder(QStringLiteral("share")) + QStringLiteral("a.mp3"));
  put(folder(QStringLiteral("share")) + QStringLiteral("b.mp3"));
  synchByHand(share);
  ASSERT_EQ(filesUnder(share).size(), 2);
  // The share is unmounted: its mount point is an empty folder.
  QDir(folder(QStringLiteral("share"))).removeRecursively();
  // The folder exists again but holds nothing, which is what tells this case from a missing
  // folder: the outcome expected below is EmptyFolder and not MissingFolder.
  QDir().mkpath(folder(QStringLiteral("share")));

  const TSyncReport report = tree->SynchronizeAuto(false);
  ASSERT_EQ(report.Lines.size(), 1);
  EXPECT_EQ(report.Lines[0].Outcome, TSyncOutcome::EmptyFolder);
  EXPECT_FALSE(report.AllDone());
  // The automatic run has nobody to ask, so it leaves both files where they are and reports the
  // partition as not done.
  EXPECT_EQ(filesUnder(share).size(), 2);

  // Asked by hand and answered No: the question names the partition, and the files stay as after
  // the automatic run.
  const QString asked = synchByHand(share, mrNo);
  EXPECT_TRUE(asked.contains(QStringLiteral("Share"))) << asked.toStdString();
  EXPECT_EQ(filesUnder(share).size(), 2);
  synchByHand(share, mrYes);
  EXPECT_TRUE(filesUnder(share).isEmpty());
  // Yes empties the partition but keeps the rows: both files are now in the archive.
  EXPECT_EQ(archived(), 2);
}

TEST_F(PartitionSynch, TheAutomaticRunReportsEachMarkedPartition) {
  // Four partitions but two lines expected. "Unmarked" points at a folder that exists, so only its
  // missing mark keeps it out; "No folder" is marked but has no folder to read.
  const int done = addPartition(QStringLiteral("Done"), -1, folder(QStringLiteral("done")), true);
  addPartition(QStringLiteral("Missing"), -1, folder(QStringLiteral("missing")), true);
  addPartition(QStringLiteral("Unmarked"), -1, folder(QStringLiteral("done")), false);
  addPartition(QStringLiteral("No folder"), -1, QString(), true);
  put(folder(QStringLiteral("done")) + QStringLiteral("a.mp3"));
  load();
  TSyncReport report = tree->SynchronizeAuto(false);
  ASSERT_EQ(report.Lines.size(), 2);
  EXPECT_EQ(report.Lines[0].Name, "Done");
  EXPECT_EQ(report.Lines[0].Outcome, TSyncOutcome::Done);
  // The missing folder does not stop the run: Done, before it, has its file, and AllDone() is
  // false because of this one line.
  EXPECT_EQ(report.Lines[1].Outcome, TSyncOutcome::MissingFolder);
  EXPECT_FALSE(report.AllDone());
  EXPECT_EQ(filesUnder(done), QStringList{"a.mp3"});

  // The account keeps every right but the one to add files, so the refusal can only come from that
  // right.
  loginAs(QStringLiteral("reader"), AllBaseUserRights() - TBaseUserRights{urAddFile});
  // A new file on the disk gives the refused run something it would have added; the list below
  // still holds only a.mp3.
  put(folder(QStringLiteral("done")) + QStringLiteral("b.mp3"));
  report = tree->SynchronizeAuto(false);
  ASSERT_EQ(report.Lines.size(), 2);
  EXPECT_EQ(report.Lines[0].Outcome, TSyncOutcome::Refused);
  EXPECT_EQ(filesUnder(done), QStringList{"a.mp3"});
}

TEST_F(PartitionSynch, AManualSynchNamesEachFileItCouldNotTakeInEachLanguage) {
  // Not marked for synchronising: the manual command works on the selected partition without the
  // mark.
  const int music = addPartition(QStringLiteral("Music"), -1, folder(QStringLiteral("failing")), false);
  put(folder(QStringLiteral("failing")) + QStringLiteral("a.mp3"));
  // The add refuses an empty file whatever the account may read.
  const QString empty = folder(QStringLiteral("failing")) + QStringLiteral("пусто 🎵.mp3");
  ASSERT_TRUE(writeFile(empty, QByteArray()));
  // The empty file fails again in the second round while a.mp3 is already in the base, so the
  // summary names one file in both languages. English comes last and stays set for the tests after
  // this one.
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    load();
    select(music);
    QString said;
    // The first answer confirms the kinds, the second closes the list of failed files and keeps
    // its text.
    ModalDriver driver({answer(mrOk), answer(mrOk, &said, QStringLiteral("partition-synch-failed-") + locale)});
    tree->ToolButton_SynchClick();
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(said.trimmed(), LangFormat(QStringLiteral("FailedFiles.Summary"), QStringLiteral("1")) + u'\n' +
                                  LangFormat(QStringLiteral("FailedFiles.Item"), empty,
                                             LangText(QStringLiteral("Error.AddFile.Empty"))));
  }
  EXPECT_EQ(filesUnder(music), QStringList{"a.mp3"});
}

// Another administrator deletes this user as his synchronisation starts (by its display): the
// synchronisation stops and says so, and the workstation, not only the synchronisation's own
// session, is told to log in again: it goes to the login page and its close writes no settings
// mirror over the base's.
TEST_F(PartitionSynch, AUserDeletedWhileHisSynchRunsSendsTheWorkstationToTheLoginAndItsCloseWritesNothing) {
  makeMirrorTable();
  const int music = addPartition(QStringLiteral("Music"), -1, folder(QStringLiteral("music")), false);
  put(folder(QStringLiteral("music")) + QStringLiteral("a.mp3"));
  // The user of each round is deleted by the round itself, so the next one needs a new name:
  // synch1, then synch2.
  int round = 0;
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    const QString user = QStringLiteral("synch%1").arg(++round);
    // The two rights that the synchronise command asks for, so that nothing but the deletion can
    // stop it.
    loginAs(user, TBaseUserRights{urEditPartition, urAddFile});
    // Reset before the run, so that rmApplication found afterwards was set by this round.
    Settings().RestartMode = rmNone;
    const QString mark = QStringLiteral("closed%1").arg(round);
    // Leaves a section with this round's own mark in the user's file. If the close wrote the
    // settings to the base, the mark would be found there.
    ASSERT_TRUE(writeFile(Settings().Folder_Ini + QStringLiteral("Users.ini"), "[" + mark.toUtf8() + "]\nx=1\n"));
    auto display = std::make_shared<HookDisplay>();
    // The hook may be called many times during one synchronisation; `done` lives in the lambda,
    // and std::exchange lets the DELETE through on the first call alone. That makes the deletion
    // fall inside the run and not before it.
    display->Hook = [&, done = false]() mutable {
      if (!std::exchange(done, true))
        otherRuns(QStringLiteral("DELETE FROM `User` WHERE `User_Name` = '%1'").arg(user));
    };
    SetProcessDisplayFactory([display](const QString &, bool) { return display; });
    load();
    select(music);
    QString said;
    ModalDriver driver({answer(mrOk), answer(mrOk, &said, QStringLiteral("partition-synch-user-deleted-") + locale)});
    QTest::mouseClick(tree->ToolBar->widgetForAction(tree->ToolButton_Synch), Qt::LeftButton);
    EXPECT_TRUE(driven(driver));
    // The hook refers to variables of this round, so the factory that hands out its display is
    // taken away before they go.
    SetProcessDisplayFactory({});
    EXPECT_EQ(said.trimmed(), LangFormat(QStringLiteral("UserDeleted"), user));
    EXPECT_EQ(Settings().RestartMode, rmApplication);
    EXPECT_TRUE(Settings().RestartArguments().contains(QStringLiteral("/Login")));
    // The run stopped before it took a.mp3.
    EXPECT_TRUE(filesUnder(music).isEmpty());
    // The close of the workstation.
    Data().SaveAllBaseData();
    EXPECT_EQ(mirrored(mark), 0);
    // The settings outlive the test, so the request to restart is withdrawn.
    Settings().RestartMode = rmNone;
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Another workstation replaces the base while the user chooses what to read: the synchronisation
// says so before it reads a file or shows its progress, and the workstation goes to the login
// page, in either language.
TEST_F(PartitionSynch, ABaseReplacedWhileTheKindsAreChosenIsSaidBeforeTheSynchReadsAFile) {
  const int music = addPartition(QStringLiteral("Music"), -1, folder(QStringLiteral("music")), false);
  put(folder(QStringLiteral("music")) + QStringLiteral("a.mp3"));
  // Atomic, so the count holds whichever thread does the reading. It is not reset between rounds,
  // so 0 at the end of the second covers both.
  std::atomic<int> reads{0};
  Session().SetFileReadHookForTests([&](const QString &) { ++reads; });
  // The hook refers to the local counter and the session lives on after the test, so the hook is
  // removed on every way out.
  const auto unhook = qScopeGuard([this] { Session().SetFileReadHookForTests({}); });
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    // The round before left this session told to log in again.
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    const QString user = QStringLiteral("synch%1").arg(++round);
    loginAs(user, TBaseUserRights{urEditPartition, urAddFile});
    Settings().RestartMode = rmNone;
    auto display = std::make_shared<HookDisplay>();
    int shown = 0;
    // Counts calls of the progress display; the 0 expected below means that the synchronisation
    // stopped before it showed anything.
    display->Hook = [&] { ++shown; };
    SetProcessDisplayFactory([display](const QString &, bool) { return display; });
    load();
    select(music);
    // Declared outside the step so that what the step puts into it lives to the end of the round,
    // past the checks, and not just until the step returns.
    std::optional<TScratchRestore> restore;
    QString said;
    // The first step stands where answer(mrOk) stands in the other tests: it replaces the base
    // while the chooser of kinds is open and confirms only then, so the command goes on with a
    // session that is out of date.
    ModalDriver driver({{"TDialogMessage",
                         [&](QWidget *w) {
                           replaceBaseOrDeleteUser(true, user, restore);
                           static_cast<QDialog *>(w)->done(mrOk);
                         }},
                        answer(mrOk, &said, QStringLiteral("partition-synch-replaced-") + locale)});
    QTest::mouseClick(tree->ToolBar->widgetForAction(tree->ToolButton_Synch), Qt::LeftButton);
    EXPECT_TRUE(driven(driver));
    SetProcessDisplayFactory({});
    EXPECT_EQ(said.trimmed(), toldToLogInAgain(true, user));
    EXPECT_EQ(reads.load(), 0);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(wentToLoginPage());
    EXPECT_TRUE(filesUnder(music).isEmpty());
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// ---------------------------------------------------------------------------------------------
// The "/Synch" run of the program

namespace {

// Runs the real program on the same base and folders. The parent prepares partitions, files and
// the stored login, the child synchronises, and the parent then reads the result from the base.
class SynchChild : public PartitionSynch {
protected:
  /// The program with the stored automatic login of `user`; its exit code and standard error.
  std::pair<int, QString> run(const QString &user) {
    // The child shares no memory with the test: the server, the base and the user reach it through
    // the settings saved below, and the /Data argument tells it where they are. They must
    // therefore be saved before it starts.
    TSettings &settings = Settings();
    const std::optional<TestDatabase> server = TestDatabase::fromEnvironment();
    settings.DBLogin.Host = server->host;
    settings.DBLogin.Port = server->port;
    settings.DBLogin.User = server->user;
    settings.DBLogin.Password = server->password;
    settings.Login_Base = name_;
    settings.Login_User = user;
    settings.Login_Password = user == QStringLiteral("Admin") ? QString() : QStringLiteral("pw");
    settings.Login_Auto = true;
    settings.LoginSettingsSave();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child draws without a screen, so the test needs no display server for it.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(TALVENOR_PROGRAM),
                {QStringLiteral("/Data=") + Settings().Folder_Data, QStringLiteral("/Synch")});
    // After a minute the child is killed and waited for, so that no running process is left
    // behind. The code -1 matches none of the expected ones, so a hang fails the test and its text
    // says why.
    if (!child.waitForFinished(60000)) {
      child.kill();
      child.waitForFinished();
      return {-1, QStringLiteral("timed out")};
    }
    // The exit code means something only after a normal exit; a crash is reported as -1 as well.
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromUtf8(child.readAllStandardError())};
  }
};

}  // namespace

TEST_F(SynchChild, ExitsZeroOnlyWhenEveryMarkedPartitionWasDone) {
  const int music = addPartition(QStringLiteral("Music"), -1, folder(QStringLiteral("music")), true);
  put(folder(QStringLiteral("music")) + QStringLiteral("a.mp3"));
  // Makes the account with which the second case logs in.
  loginAs(QStringLiteral("noadd"), AllBaseUserRights() - TBaseUserRights{urAddFile});
  struct Case {
    const char *what;
    QString user;
    std::function<void()> before;
    int code;
    QString said;
  };
  // The order counts. The first case adds a.mp3 to the base; the third empties the folder and the
  // fourth removes it altogether, and after both the file has to be in its partition still.
  const QList<Case> cases{
      {"everything works", QStringLiteral("Admin"), [] {}, 0, {}},
      {"a right refused", QStringLiteral("noadd"), [] {}, 1, LangText(QStringLiteral("Synch.Refused"))},
      {"an empty mount point", QStringLiteral("Admin"),
       [&] {
         QDir(folder(QStringLiteral("music"))).removeRecursively();
         QDir().mkpath(folder(QStringLiteral("music")));
       },
       1, LangText(QStringLiteral("Synch.EmptyFolder"))},
      {"a missing folder", QStringLiteral("Admin"), [&] { QDir(folder(QStringLiteral("music"))).removeRecursively(); },
       1, LangText(QStringLiteral("Synch.MissingFolder"))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    const auto [code, said] = run(c.user);
    EXPECT_EQ(code, c.code) << said.toStdString();
    // The successful case expects no text, so its output is not looked at.
    if (!c.said.isEmpty())
      EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
    EXPECT_EQ(filesUnder(music), QStringList{"a.mp3"});  // added by the first run, never archived after
  }
}

// One good file and one empty file lie in the folder, so the run fails in part: exit code 1 and a
// line that names the empty file with its reason.
TEST_F(SynchChild, StandardErrorHoldsOnlyTheReportInTheProfilesLanguage) {
  addPartition(QStringLiteral("Музыка"), -1, folder(QStringLiteral("music")), true);
  put(folder(QStringLiteral("music")) + QStringLiteral("a.mp3"));
  const QString empty = folder(QStringLiteral("music")) + QStringLiteral("пусто.mp3");
  ASSERT_TRUE(writeFile(empty, QByteArray()));
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    // The child takes its language from this file in the data folder. The test switches its own
    // language to the same one below, because the expected texts are looked up in this process.
    ASSERT_TRUE(writeFile(Settings().Folder_Data + QStringLiteral("Language.ini"),
                          QStringLiteral("[Language]\nLanguage=%1\n").arg(locale).toUtf8()));
    LanguageManager().ChangeLocale(locale);
    const auto [code, said] = run(QStringLiteral("Admin"));
    EXPECT_EQ(code, 1);
    // The same two lines as in the message of the manual command: the summary with the count, then
    // the path with the reason.
    const QString failed =
        LangFormat(QStringLiteral("FailedFiles.Summary"), QStringLiteral("1")) + u'\n' +
        LangFormat(QStringLiteral("FailedFiles.Item"), empty, LangText(QStringLiteral("Error.AddFile.Empty")));
    // Nothing but the partition's line: no platform warnings, no progress lines.
    EXPECT_EQ(said, LangFormat(QStringLiteral("Synch.Line"), QStringLiteral("Музыка"), folder(QStringLiteral("music")),
                               LangText(QStringLiteral("Synch.Failed")), failed) +
                        u'\n');
  }
}
