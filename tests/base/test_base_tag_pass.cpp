// The pass that writes the base's information into files, reads it from them or clears it, run on
// the base alone with no window: rows as stored now, failures that end it or not, cancel, and
// which rows take over what their file gave.
#include "base/BaseFile.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "base/BaseTagPass.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basefilestorefixture.h"
#include "tests/media/audiofixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <initializer_list>
#include <memory>
#include <optional>

#include <mysqld_error.h>

#include <unistd.h>

using talvenor::test::BaseFileStoreTest;

namespace {

QString taggedMp3() {
  static const QString path = talvenor::test::taggedMp3(QStringLiteral("tag_pass.mp3"));
  return path;
}

QString tagTitle(const QString &path) {
  TagLib::FileRef f(QFile::encodeName(path).constData());
  return f.isNull() ? QStringLiteral("<unreadable>") : QString::fromStdWString(f.tag()->title().toWString());
}

/// Cancels the pass as it reaches the file at position CancelAt (1 is the first).
class TCancelAt : public THeadlessProcessDisplay {
public:
  explicit TCancelAt(int At) : FAt(At) {}
  void ProcessInc(int AProcessIncPos) override {
    THeadlessProcessDisplay::ProcessInc(AProcessIncPos);
    if (FPos >= FAt)
      ProcessCancel();
  }

private:
  const int FAt;
};

class TagPass : public BaseFileStoreTest {
protected:
  void SetUp() override {
    BaseFileStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_FALSE(taggedMp3().isEmpty());
    ASSERT_TRUE(dir_.isValid());
    main_ = partition(QStringLiteral("Main"));
  }
  /// A copy of the tagged MP3.
  QString mp3(const QString &rel) {
    const QString path = dir_.path() + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(taggedMp3(), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
  /// A file row in the main partition.
  int row(const QString &path, const QString &song) {
    TBaseFile f;
    f.SetFullFileName(path);
    f.Title = QStringLiteral("Row");
    f.Song = song;
    f.Partition.DBID = main_;
    TBaseRecords(session_).SaveBaseData(f);
    return f.DBID.AsInteger();
  }
  /// The rows as a list reads them now.
  void load(const QList<int> &ids) {
    rows_.clear();
    for (int id : ids) {
      auto f = std::make_unique<TBaseFile>();
      EXPECT_TRUE(TBaseFileStore(session_).FillFile(id, *f));
      rows_.push_back(std::move(f));
    }
  }
  /// A row of song Song for a copy of the tagged MP3 under each name, read as a list reads them;
  /// the files' paths in Paths.
  QList<int> rowsFor(std::initializer_list<const char *> Names, const QString &Song, QStringList &Paths) {
    QList<int> ids;
    for (const char *name : Names) {
      Paths << mp3(QString::fromLatin1(name));
      ids << row(Paths.back(), Song);
    }
    load(ids);
    return ids;
  }
  QList<TBaseFile *> rows() const {
    QList<TBaseFile *> list;
    for (const auto &f : rows_)
      list << f.get();
    return list;
  }
  QString songOf(int id) {
    return scalar(QStringLiteral("SELECT `File_Song` FROM `File` WHERE `File_Id` = %1").arg(id)).toString();
  }

  QTemporaryDir dir_;
  int main_ = 0;
  std::vector<std::unique_ptr<TBaseFile>> rows_;
};

}  // namespace

// The rows were read in the morning; by noon the base corrected one song, deleted another file's
// row, and a third file got a second hard link, which the writer refuses. Each file gets its row
// as stored at noon; the gone row and the refused file are named in the user's language, and the
// pass goes on past both.
TEST_F(TagPass, TheWritePassWritesEachRowAsStoredNowAndGoesOnPastFailuresInEachLanguage) {
  QTemporaryDir languageData;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      languageData.path() + QLatin1Char('/'));
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    const QString gone = mp3(locale + QStringLiteral("/gone.mp3"));
    const QString linked = mp3(locale + QStringLiteral("/linked.mp3"));
    const QString corrected = mp3(locale + QStringLiteral("/corrected.mp3"));
    const int goneId = row(gone, QStringLiteral("Утром"));
    const int linkedId = row(linked, QStringLiteral("Утром"));
    const int correctedId = row(corrected, QStringLiteral("Утром"));
    load({goneId, linkedId, correctedId});
    exec(QStringLiteral("UPDATE `File` SET `File_Song` = 'В полдень' WHERE `File_Id` = %1").arg(correctedId));
    exec(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(goneId));
    ASSERT_EQ(
        ::link(QFile::encodeName(linked).constData(), QFile::encodeName(linked + QStringLiteral(".2")).constData()), 0);

    TBaseTagPass pass(session_, TTagPassKind::Save, TBaseFileInfoTypes{bfiTag});
    const TTagPassResult result = pass.Run(rows());
    EXPECT_EQ(tagTitle(corrected), QStringLiteral("В полдень"));
    EXPECT_EQ(tagTitle(gone), QStringLiteral("Tag Title"));
    EXPECT_EQ(tagTitle(linked), QStringLiteral("Tag Title"));
    EXPECT_EQ(result.Written, 1);
    EXPECT_EQ(result.Unchanged, 0);
    EXPECT_EQ(result.Failed, (QStringList{gone, linked}));
    ASSERT_EQ(result.Reasons.size(), 2);
    EXPECT_EQ(result.Reasons[0], LangText(QStringLiteral("PassWrite.Gone")));
    // The rows show what was written.
    EXPECT_EQ(rows_[2]->Song.AsString(), QStringLiteral("В полдень"));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// What a read finds in the files is stored and taken over by the rows handed in, and only by
// those whose file gave something: the list repaints once a row; a file that is gone is passed
// over, its row kept as it was.
TEST_F(TagPass, AReadStoresWhatTheFilesHoldAndOnlyTheRowsThatChangedTakeItOver) {
  const QString path = mp3(QStringLiteral("read.mp3"));
  const int id = row(path, QStringLiteral("In the base"));
  const int missing = row(dir_.path() + QStringLiteral("/absent.mp3"), QStringLiteral("Kept"));
  {
    TagLib::FileRef f(QFile::encodeName(path).constData());
    f.tag()->setTitle(TagLib::String("Read Back", TagLib::String::UTF8));
    ASSERT_TRUE(f.save());
  }
  load({id, missing});
  TBaseTagPass pass(session_, TTagPassKind::Read, TBaseFileInfoTypes{bfiInfo, bfiTag, bfiReload});
  int changed = 0;
  pass.Changed = [&] { ++changed; };
  const TTagPassResult result = pass.Run(rows());
  EXPECT_TRUE(result.Failed.isEmpty()) << result.Reasons.join(u'|').toStdString();
  EXPECT_EQ(songOf(id), QStringLiteral("Read Back"));
  EXPECT_EQ(rows_[0]->Song.AsString(), QStringLiteral("Read Back"));
  EXPECT_EQ(songOf(missing), QStringLiteral("Kept"));
  EXPECT_EQ(rows_[1]->Song.AsString(), QStringLiteral("Kept"));
  EXPECT_EQ(changed, 1);
}

// Cancelled in its display as it reaches the second file, the pass ends that file and leaves the
// rest alone.
TEST_F(TagPass, ACancelledPassLeavesTheFilesAfterItAlone) {
  QStringList paths;
  rowsFor({"a.mp3", "b.mp3", "c.mp3"}, QStringLiteral("Written"), paths);
  TBaseTagPass pass(session_, TTagPassKind::Save, TBaseFileInfoTypes{bfiTag});
  auto display = std::make_shared<TCancelAt>(2);
  pass.Display = display;
  const TTagPassResult result = pass.Run(rows());
  EXPECT_EQ(tagTitle(paths[0]), QStringLiteral("Written"));
  EXPECT_EQ(tagTitle(paths[1]), QStringLiteral("Written"));  // reached before the cancel was seen
  EXPECT_EQ(tagTitle(paths[2]), QStringLiteral("Tag Title"));
  EXPECT_EQ(result.Written, 2);
}

// Another workstation's write keeps the server from storing what a read found (the server's own
// trigger answers the row's update as a deadlock or a lock held too long would): the server gave
// the pass up, so the pass ends there, and its caller gets that error as the server raised it, its
// number with it and its text the user's "busy", in either language. Any other refusal of the
// server names the file among the failures, as a file's own failure does. Either way no row takes
// anything over and the file after it is not read.
TEST_F(TagPass, AReadTheServerGaveUpEndsWithTheServersErrorAsItCame) {
  QTemporaryDir languageData;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      languageData.path() + QLatin1Char('/'));
  struct Case {
    const char *what;
    const char *signal;       ///< what the trigger raises
    std::optional<int> code;  ///< the error the pass raises; none: the file is named as failed
  };
  const Case cases[] = {
      {"a deadlock", "SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'", ER_LOCK_DEADLOCK},
      {"a lock wait", "SQLSTATE 'HY000' SET MYSQL_ERRNO = 1205, MESSAGE_TEXT = 'Lock wait timeout'",
       ER_LOCK_WAIT_TIMEOUT},
      {"another refusal", "SQLSTATE '45000' SET MESSAGE_TEXT = 'Refused by the server'", std::nullopt},
  };
  int round = 0;
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")})
    for (const Case &c : cases) {
      SCOPED_TRACE(locale.toStdString() + ", " + c.what);
      LanguageManager().ChangeLocale(locale);
      ++round;
      QList<int> ids;
      for (const char *name : {"first", "second"}) {
        const QString path = mp3(QStringLiteral("%1/%2.mp3").arg(round).arg(QLatin1String(name)));
        ids << row(path, QStringLiteral("In the base"));
      }
      load(ids);
      exec(QStringLiteral("CREATE TRIGGER `held` BEFORE UPDATE ON `File` FOR EACH ROW SIGNAL ") +
           QLatin1String(c.signal));
      TBaseTagPass pass(session_, TTagPassKind::Read, TBaseFileInfoTypes{bfiInfo, bfiTag, bfiReload});
      std::optional<TTagPassResult> result;
      std::optional<int> code;
      QString said;
      try {
        result = pass.Run(rows());
      } catch (const EMyError &e) {
        code = e.ErrorCode();
        said = e.message();
      } catch (const std::exception &e) {
        said = QString::fromUtf8(e.what());
      }
      exec(QStringLiteral("DROP TRIGGER `held`"));
      EXPECT_EQ(code, c.code) << said.toStdString();
      if (c.code) {
        EXPECT_EQ(said, LangText(QStringLiteral("DBBusy")));
      } else if (result) {
        EXPECT_EQ(result->Failed, QStringList{rows_[0]->FullFileName()});
        EXPECT_EQ(result->Reasons, QStringList{QStringLiteral("Refused by the server")});
      } else {
        ADD_FAILURE() << said.toStdString();
      }
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(songOf(ids[i]), QStringLiteral("In the base"));
        EXPECT_EQ(rows_[size_t(i)]->Song.AsString(), QStringLiteral("In the base"));
      }
    }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// The server gives the pass up at its second file, after the first file's row was stored: the pass
// ends there and names the second file among the failures (a "busy, nothing was saved" would deny
// the first), and the row the list holds for the first shows what the base holds now.
TEST_F(TagPass, APassTheServerGaveUpAfterAStoredRowNamesTheFileAndKeepsTheRowStored) {
  QStringList paths;
  const QList<int> ids = rowsFor({"stored.mp3", "refused.mp3", "after.mp3"}, QStringLiteral("In the base"), paths);
  exec(QStringLiteral("CREATE TRIGGER `held` BEFORE UPDATE ON `File` FOR EACH ROW IF NEW.`File_Id` = %1 THEN "
                      "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'; END IF")
           .arg(ids[1]));
  TBaseTagPass pass(session_, TTagPassKind::Read, TBaseFileInfoTypes{bfiInfo, bfiTag, bfiReload});
  std::optional<TTagPassResult> result;
  QString raised;
  try {
    result = pass.Run(rows());
  } catch (const std::exception &e) {
    raised = QString::fromUtf8(e.what());
  }
  exec(QStringLiteral("DROP TRIGGER `held`"));
  ASSERT_TRUE(result) << raised.toStdString();
  EXPECT_EQ(result->Failed, QStringList{paths[1]});
  EXPECT_TRUE(result->StoppedBy.isEmpty());
  EXPECT_NE(songOf(ids[0]), QStringLiteral("In the base"));
  EXPECT_EQ(rows_[0]->Song.AsString(), songOf(ids[0]));
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(songOf(ids[i]), QStringLiteral("In the base"));
    EXPECT_EQ(rows_[size_t(i)]->Song.AsString(), QStringLiteral("In the base"));
  }
}

// The window thread writes a row of the list while the pass runs (a waveform cell painted for the
// first time writes its row; here, while the main thread answers the pass's question about the
// first file). The pass's worker reads no row of the list: the second file is saved against the
// row as the list read it when the pass began, with no question, and the row takes the base's
// values after the pass.
TEST_F(TagPass, TheWorkerReadsNoRowTheWindowThreadWritesDuringThePass) {
  QStringList paths;
  const QList<int> ids = rowsFor({"asked.mp3", "painted.mp3"}, QStringLiteral("In the base"), paths);
  // Another workstation corrected the first song since the list was read: the pass asks.
  exec(QStringLiteral("UPDATE `File` SET `File_Song` = 'Corrected' WHERE `File_Id` = %1").arg(ids[0]));
  TBaseTagPass pass(session_, TTagPassKind::Read, TBaseFileInfoTypes{bfiInfo, bfiTag, bfiReload});
  QStringList asked;
  pass.Ask = [&](const TFileSaveConflict &) {
    asked << QStringLiteral("asked");
    // As the window thread paints meanwhile: the second row written.
    rows_[1]->Song = QStringLiteral("Painted");
    return true;
  };
  const TTagPassResult result = pass.Run(rows());
  EXPECT_TRUE(result.Failed.isEmpty()) << result.Reasons.join(u'|').toStdString();
  EXPECT_EQ(asked.size(), 1);
  EXPECT_NE(songOf(ids[1]), QStringLiteral("In the base"));
  EXPECT_EQ(rows_[1]->Song.AsString(), songOf(ids[1]));
}
