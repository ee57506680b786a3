// The synchronisation of every marked partition run on the base alone, as the "/Synch" start runs
// it: no window and no question. What each partition came to, in each language, and where the
// run stops.
#include "base/BaseRecords.h"
#include "base/BaseUnattendedSync.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basefilestorefixture.h"
#include "tests/media/audiofixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using talvenor::test::BaseFileStoreTest;
using talvenor::test::fixture;
using talvenor::test::soxSignal;

namespace {

QString song() {
  return fixture(QStringLiteral("unattended_sync_song.mp3"),
                 {soxSignal(22050, 1, 0.5),
                  {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"),
                   QStringLiteral("%t"), QStringLiteral("%o")}});
}

/// Cancels the synchronisation as it reaches its first file.
class TCancelAtOnce : public THeadlessProcessDisplay {
public:
  void ProcessPosition(int APos) override {
    THeadlessProcessDisplay::ProcessPosition(APos);
    ProcessCancel();
  }
  void ProcessInc(int AProcessIncPos) override {
    THeadlessProcessDisplay::ProcessInc(AProcessIncPos);
    ProcessCancel();
  }
};

class UnattendedSync : public BaseFileStoreTest {
protected:
  void SetUp() override {
    BaseFileStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_FALSE(song().isEmpty());
    ASSERT_TRUE(dir_.isValid());
    SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
    TSettings::SetAllowActionHook([this](TBaseUserRight Right, bool) { return !denied_.contains(Right); });
  }
  void TearDown() override {
    TSettings::SetAllowActionHook({});
    SetProcessDisplayFactory({});
    SetSettings(nullptr);
    BaseFileStoreTest::TearDown();
  }
  QString folder(const QString &name) const { return dir_.path() + QLatin1Char('/') + name + QLatin1Char('/'); }
  void put(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(QFile::copy(song(), path)) << path.toStdString();
  }
  int marked(const QString &name, const QString &folder, bool sync = true) {
    TBasePartition p;
    p.Name = name;
    if (!folder.isEmpty())
      p.Folder = folder;
    p.Sync = sync;
    TBaseRecords(session_).SaveBaseData(p);
    return p.DBID.AsInteger();
  }
  /// The loop over the partitions as the workstation loaded them.
  TSyncReport run(bool showProgress = false) {
    TBasePartitions loaded;
    TBaseRecords(session_).LoadBaseDataList(loaded);
    return TBaseUnattendedSync(session_).Run(loaded, TBaseFileInfoTypes{bfiInfo, bfiTag}, showProgress);
  }
  int filesIn(int partition) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` = %1").arg(partition)).toInt();
  }

  QTemporaryDir dir_;
  TBaseUserRights denied_;
};

}  // namespace

// Each partition marked for it, in list order, with what became of it; partitions not marked or
// without a folder are not in the report. An emptied folder (an unmounted share looks so) keeps its
// files: nobody is there to confirm.
TEST_F(UnattendedSync, EachMarkedPartitionIsReportedWithWhatBecameOfItInEachLanguage) {
  const int done = marked(QStringLiteral("Done"), folder(QStringLiteral("done")));
  const int missing = marked(QStringLiteral("Missing"), folder(QStringLiteral("missing")));
  const int unmarked = marked(QStringLiteral("Unmarked"), folder(QStringLiteral("done")), false);
  marked(QStringLiteral("No folder"), QString());
  const int share = marked(QStringLiteral("Share"), folder(QStringLiteral("share")));
  put(folder(QStringLiteral("done")) + QStringLiteral("a.mp3"));
  put(folder(QStringLiteral("share")) + QStringLiteral("b.mp3"));
  ASSERT_FALSE(run().AllDone());  // the missing folder
  ASSERT_EQ(filesIn(share), 1);
  QFile::remove(folder(QStringLiteral("share")) + QStringLiteral("b.mp3"));

  QTemporaryDir languageData;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      languageData.path() + QLatin1Char('/'));
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    const TSyncReport report = run();
    struct Line {
      int id;
      TSyncOutcome outcome;
      QString message;
    };
    const QList<Line> expected{
        {done, TSyncOutcome::Done, QString()},
        {missing, TSyncOutcome::MissingFolder, LangText(QStringLiteral("FolderNotFound"))},
        {share, TSyncOutcome::EmptyFolder,
         LangFormat(QStringLiteral("SynchEmptyFolderSkipped"), folder(QStringLiteral("share")))},
    };
    ASSERT_EQ(report.Lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(report.Lines[i].Name.toStdString());
      EXPECT_EQ(report.Lines[i].PartitionID, expected[i].id);
      EXPECT_EQ(report.Lines[i].Outcome, expected[i].outcome);
      EXPECT_EQ(report.Lines[i].Message, expected[i].message);
    }
    EXPECT_FALSE(report.AllDone());
    EXPECT_EQ(filesIn(done), 1);
    EXPECT_EQ(filesIn(unmarked), 0);
    EXPECT_EQ(filesIn(share), 1);
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Without either right the settings' user needs, every marked partition is refused and nothing is
// written; nobody is shown the rights message.
TEST_F(UnattendedSync, AUserWithoutTheRightsGetsEveryPartitionRefusedAndNothingWritten) {
  const int music = marked(QStringLiteral("Music"), folder(QStringLiteral("music")));
  put(folder(QStringLiteral("music")) + QStringLiteral("a.mp3"));
  for (const TBaseUserRight right : {urEditPartition, urAddFile}) {
    denied_ = TBaseUserRights{right};
    const TSyncReport report = run();
    ASSERT_EQ(report.Lines.size(), 1);
    EXPECT_EQ(report.Lines[0].Outcome, TSyncOutcome::Refused);
    EXPECT_EQ(report.Lines[0].Message, LangText(QStringLiteral("SynchNoRights")));
    EXPECT_EQ(filesIn(music), 0);
  }
  denied_ = {};
  EXPECT_TRUE(run().AllDone());
  EXPECT_EQ(filesIn(music), 1);
}

// A cancelled synchronisation ends the run: the partitions after it are not touched.
TEST_F(UnattendedSync, ACancelledPartitionEndsTheRun) {
  const int first = marked(QStringLiteral("First"), folder(QStringLiteral("first")));
  const int second = marked(QStringLiteral("Second"), folder(QStringLiteral("second")));
  put(folder(QStringLiteral("first")) + QStringLiteral("a.mp3"));
  put(folder(QStringLiteral("second")) + QStringLiteral("b.mp3"));
  SetProcessDisplayFactory([](const QString &, bool) { return std::make_shared<TCancelAtOnce>(); });
  const TSyncReport report = run(true);
  ASSERT_EQ(report.Lines.size(), 1);
  EXPECT_EQ(report.Lines[0].PartitionID, first);
  EXPECT_EQ(report.Lines[0].Outcome, TSyncOutcome::Cancelled);
  EXPECT_EQ(filesIn(second), 0);
}
