// The file list frame on a fresh base of the private server, with MP3 files made by sox and
// lame: rights, deleting, the passes, the clipboard, drops of real data and hostile drops.

#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/support/server_relay.h"
#include "base/BaseFileRemoval.h"
#include "base/BaseRecords.h"

#include "base/BaseFileColumns.h"
#include "base/BaseFileGroup.h"
#include "components/gui/KZListView.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/Thread_Functions.h"
#include "tests/media/audiofixtures.h"
#include <thread>
#include <atomic>
#include <QScopeGuard>
#include <QDeadlineTimer>
#include "ui/Frame_BaseFileView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <sys/stat.h>
#include <unistd.h>

using talvenor::test::driven;
using talvenor::test::HookDisplay;
using talvenor::test::RefTablesTest;
using talvenor::test::writeFile;

namespace {

/// One second of tagged MP3, made once per test program.
QString taggedMp3() {
  static const QString path = talvenor::test::taggedMp3(QStringLiteral("filelist.mp3"));
  return path;
}

/// The title in the file's tag, as the write pass leaves it.
QString tagTitle(const QString &path) {
  TagLib::FileRef f(QFile::encodeName(path).constData());
  return f.isNull() ? QStringLiteral("<unreadable>") : QString::fromStdWString(f.tag()->title().toWString());
}

void shot(QWidget *w, const QString &name) {
  const QString folder = qEnvironmentVariable("TALVENOR_SHOTS");
  if (!folder.isEmpty())
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

/// Answers every message box with its first button's result (OK, Yes, or "AllInList" for a
/// chooser that asks the scope) and keeps their texts.
class AutoAnswer {
public:
  explicit AutoAnswer(int Result = mrYes) : result_(Result) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget *w = QApplication::activeModalWidget();
      if (!w || w == last_ || !w->inherits("TDialogMessage"))
        return;
      last_ = w;
      QTimer::singleShot(0, w, [this, w] {
        texts << messageText(w);
        static_cast<QDialog *>(w)->done(result_);
      });
    });
    timer_.start(10);
  }
  QStringList texts;

private:
  int result_;
  QTimer timer_;
  QPointer<QWidget> last_;
};

/// An answer for a ModalDriver step, keeping the box's text and optionally ticking its boxes.
ModalDriver::Step answer(int result, QString *text = nullptr, bool tick = false, const QString &shotName = {}) {
  return {"TDialogMessage", [=](QWidget *w) {
            if (text)
              *text = messageText(w);
            if (tick)
              for (QCheckBox *box : w->findChildren<QCheckBox *>())
                box->click();
            if (!shotName.isEmpty())
              shot(w, shotName);
            static_cast<QDialog *>(w)->done(result);
          }};
}

/// A ModalDriver step that clicks the button with that caption, keeping the box's text and a
/// picture of it (in screenshots/ of the build folder).
ModalDriver::Step click(const QString &caption, QString *text, const QString &shotName) {
  return {"TDialogMessage", [=](QWidget *w) {
            *text = messageText(w);
            w->grab().save(talvenor::test::screenshotPath(shotName));
            for (QPushButton *button : w->findChildren<QPushButton *>())
              if (button->text().remove(QLatin1Char('&')) == caption)
                return button->click();
            ADD_FAILURE() << "no button " << caption.toStdString();
            static_cast<QDialog *>(w)->done(mrCancel);
          }};
}

/// The file properties window as a test stands it in: records each call and changes the title.
class TestEditor : public IBaseFileEditor {
public:
  struct Call {
    bool file, group, play;
  };
  static inline QList<Call> calls;
  bool Execute_File(QWidget *, TBaseFile *ABaseFile, TBaseFileGroup *ABaseFileGroup, bool StartPlay) override {
    calls.append({ABaseFile != nullptr, ABaseFileGroup != nullptr, StartPlay});
    if (ABaseFile)
      ABaseFile->Title = QStringLiteral("Edited");
    if (ABaseFileGroup) {
      ABaseFileGroup->CommonFile.Title = QStringLiteral("Edited");
      ABaseFileGroup->CommonFile.Title.IsMarked = true;
    }
    return true;
  }
};

class FileListFrame : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_FALSE(taggedMp3().isEmpty());
    QDir().mkpath(files());
    Settings().DialogModel.Main_UseArchive = true;
    Settings().DialogModel.Main_UseRecycleBin = true;
    direct_ = Session().DBLogin();
    main_ = partitionRow(QStringLiteral("Main"));
    other_ = partitionRow(QStringLiteral("Other"));
    host_ = std::make_unique<QWidget>();
    host_->resize(1000, 420);
    frame_ = new TFrameBaseFileView(host_.get());
    host_->show();
    TestEditor::calls.clear();
  }
  void TearDown() override {
    host_.reset();
    TFrameBaseFileView::SetFileEditorFactory({});
    SetProcessDisplayFactory({});
    QApplication::clipboard()->clear();
    RefTablesTest::TearDown();
  }

  QString files() const { return QString(root()) + QStringLiteral("files/"); }
  int partitionRow(const QString &name) {
    TBasePartition p;
    p.Name = name;
    TBaseRecords(Session()).SaveBaseData(p);
    return p.DBID.AsInteger();
  }
  /// A copy of the tagged MP3 under the files folder.
  QString mp3(const QString &rel) {
    const QString path = files() + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(taggedMp3(), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
  /// A file row in a partition (0: the archive).
  int fileRow(const QString &path, int partition, const QString &title = QStringLiteral("Row"),
              const QString &song = {}) {
    TBaseFile f;
    f.SetFullFileName(path);
    f.Title = title;
    if (!song.isEmpty())
      f.Song = song;
    if (partition)
      f.Partition.DBID = partition;
    TBaseRecords(Session()).SaveBaseData(f);
    return f.DBID.AsInteger();
  }
  /// The partition of a row: 0 for the archive, -1 without the row.
  int partitionOf(int id) {
    const QVariant v =
        scalar(QStringLiteral("SELECT IFNULL(`Partition_Id`, 0) FROM `File` WHERE `File_Id` = %1").arg(id));
    return v.isValid() ? v.toInt() : -1;
  }
  /// The rows of the base as another workstation sees them (the test's own connection).
  int rowsStored() {
    TDBConnection look;
    look.SetDBLogin(direct_);
    look.Connect(name_);
    look.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM `File`"), QString());
    return look.Query().Value(0).toInt();
  }
  int rowsIn(int partition) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` = %1").arg(partition)).toInt();
  }
  QString titleOf(int id) {
    return scalar(QStringLiteral("SELECT `File_Title` FROM `File` WHERE `File_Id` = %1").arg(id)).toString();
  }
  /// The song, which the tag's title reads into and is written from.
  QString songOf(int id) {
    return scalar(QStringLiteral("SELECT `File_Song` FROM `File` WHERE `File_Id` = %1").arg(id)).toString();
  }
  /// Shows one partition (0: the archive).
  void show(int partition) {
    TBasePartitions list;
    auto p = std::make_unique<TBasePartition>();
    if (partition)
      p->DBID = partition;
    list.Add(std::move(p));
    frame_->LoadPartitions(list);
  }
  /// The program's language files, the partition shown, files added with their technical data.
  void showForAddsInEachLanguage(int partition) {
    LanguageCache().Clear();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        QString(root()) + QStringLiteral("appdata/"));
    show(partition);
    frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo};
  }
  void selectAll() { frame_->FileView->SelectAll(); }
  void selectRowOf(int id) {
    frame_->FileView->ClearSelection();
    for (int i = 0; i < frame_->BaseFiles().Count(); ++i)
      if (frame_->BaseFiles().Items(i)->DBID.AsInteger() == id)
        frame_->FileView->SelectItem(i);
  }
  qint64 questions() {
    auto lock = Session().Lock();
    Session().ExecuteQuery(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"), QString());
    return Session().Query().Value(1).toLongLong();
  }
  std::unique_ptr<QWidget> host_;
  TFrameBaseFileView *frame_ = nullptr;
  int main_ = 0, other_ = 0;
  /// The login straight to the server, whatever a test points the workstation at.
  TDBLogin direct_;
};

}  // namespace

// The toolbar shows a user only the adds and deletes his rights allow (the commands still ask
// the base when they run).
TEST_F(FileListFrame, TheToolbarEnablesAddAndDeleteByTheUsersRights) {
  struct Case {
    const char *user;
    TBaseUserRights rights;
    bool add, del;
  };
  const Case cases[] = {{"settingsonly", {urSettings}, false, false},
                        {"adder", {urAddFile}, true, false},
                        {"deleter", {urDelFile}, false, true},
                        {"both", {urAddFile, urDelFile, urEditFile}, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.user);
    loginAs(QString::fromLatin1(c.user), c.rights);
    show(main_);
    EXPECT_EQ(frame_->ToolButton_Add->isEnabled(), c.add);
    EXPECT_EQ(frame_->ToolButton_AddFolder->isEnabled(), c.add);
    EXPECT_EQ(frame_->ToolButton_Delete->isEnabled(), c.del);
    EXPECT_EQ(frame_->ToolButton_DeleteUnexistent->isEnabled(), c.del);
  }
}

TEST_F(FileListFrame, EachCommandAsksItsRightAndEditingSavesOnlyWithTheEditRight) {
  TFrameBaseFileView::SetFileEditorFactory([] { return std::make_unique<TestEditor>(); });
  struct Case {
    const char *command;
    TBaseUserRight right;
  };
  const Case cases[] = {{"paste", urAddFile}, {"delete", urDelFile}, {"read", urEditFile}, {"edit", urEditFile}};
  int user = 0;
  for (const Case &c : cases)
    for (bool granted : {false, true}) {
      SCOPED_TRACE(std::string(c.command) + (granted ? " granted" : " refused"));
      loginAs(QStringLiteral("u%1").arg(++user), granted ? TBaseUserRights{c.right} : TBaseUserRights{});
      const QString path = mp3(QStringLiteral("r%1.mp3").arg(user));
      const int id = fileRow(path, main_);
      show(main_);
      selectRowOf(id);
      TestEditor::calls.clear();
      AutoAnswer answers;
      const QString command = QLatin1String(c.command);
      if (command == QLatin1String("paste")) {
        QApplication::clipboard()->setText(QStringLiteral("[Files]\r\nPath=") +
                                           mp3(QStringLiteral("p%1.mp3").arg(user)) + QStringLiteral("\r\n"));
        const int before = rowsIn(main_);
        frame_->ToolButton_PasteClick();
        EXPECT_EQ(rowsIn(main_), before + (granted ? 1 : 0));
      } else if (command == QLatin1String("delete")) {
        frame_->DeleteClick(false);
        EXPECT_EQ(partitionOf(id), granted ? 0 : main_);
      } else if (command == QLatin1String("read")) {
        frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo, bfiTag};
        frame_->ToolButton_ReadTagClick();
        EXPECT_EQ(songOf(id), granted ? QStringLiteral("Tag Title") : QString());
      } else {
        frame_->ToolButton_EditClick();
        ASSERT_EQ(TestEditor::calls.size(), 1);  // the window opens without a right
        EXPECT_EQ(titleOf(id), granted ? QStringLiteral("Edited") : QStringLiteral("Row"));
      }
      const bool warned = answers.texts.join(QLatin1Char('\n')).contains(QStringLiteral("UserHasNoRights")) ||
                          answers.texts.join(QLatin1Char('\n')).contains(QStringLiteral("u%1").arg(user));
      EXPECT_EQ(warned, !granted) << answers.texts.join(QLatin1Char('|')).toStdString();
    }

  // Copying asks nothing; a drop needs both adding and editing, and never warns.
  loginAs(QStringLiteral("nobody"), {});
  const int id = fileRow(mp3(QStringLiteral("c.mp3")), main_);
  show(main_);
  selectRowOf(id);
  frame_->ToolButton_CopyClick();
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("c.mp3")));
  QMimeData text;
  text.setText(QStringLiteral("[Files]\r\nPath=/x.mp3\r\n"));
  EXPECT_FALSE(frame_->CanDrop(&text));
  loginAs(QStringLiteral("adder"), TBaseUserRights{urAddFile});
  EXPECT_FALSE(frame_->CanDrop(&text));
  loginAs(QStringLiteral("both"), TBaseUserRights{urAddFile, urEditFile});
  EXPECT_TRUE(frame_->CanDrop(&text));
}

TEST_F(FileListFrame, DeleteArchivesOrDeletesByShiftTheSettingAndThePartitionShown) {
  struct Case {
    const char *what;
    bool missingCommand, shift, setting, archive, fileExists;
    int expected;  // -2 archived, -1 deleted, 1 untouched
  };
  const Case cases[] = {
      {"Del", false, false, true, false, true, -2},
      {"Del, setting off", false, false, false, false, true, -2},
      {"Shift+Del", false, true, true, false, true, -1},
      {"Shift+Del, setting off", false, true, false, false, true, -1},
      {"Del in the archive", false, false, true, true, true, -1},
      {"Ctrl+Del, missing", true, false, true, false, false, -2},
      {"Ctrl+Del, present file stays", true, false, true, false, true, 1},
      {"Ctrl+Shift+Del, setting on", true, true, true, false, false, -2},
      {"Ctrl+Shift+Del, setting off", true, true, false, false, false, -1},
      {"Ctrl+Del in the archive", true, false, true, true, false, -1},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Settings().DialogModel.Main_UseArchive = c.setting;
    const QString path =
        c.fileExists ? mp3(QStringLiteral("d%1.mp3").arg(++n)) : files() + QStringLiteral("gone%1.mp3").arg(++n);
    const int id = fileRow(path, c.archive ? 0 : main_);
    show(c.archive ? 0 : main_);
    selectRowOf(id);
    QString info;
    ModalDriver driver(c.missingCommand ? QList<ModalDriver::Step>{answer(mrYes), answer(mrOk, &info)}
                                        : QList<ModalDriver::Step>{answer(mrYes)});
    frame_->DeleteSelected(c.missingCommand, c.missingCommand || !c.shift, c.shift);
    if (c.missingCommand)
      EXPECT_TRUE(driven(driver));
    const int expected = c.expected == -2 ? 0 : (c.expected == -1 ? -1 : (c.archive ? 0 : main_));
    EXPECT_EQ(partitionOf(id), expected);
    EXPECT_EQ(QFileInfo::exists(path), c.fileExists);
    const bool rowGone = c.expected != 1;
    bool listed = false;
    for (int i = 0; i < frame_->BaseFiles().Count(); ++i)
      listed |= frame_->BaseFiles().Items(i)->DBID.AsInteger() == id;
    EXPECT_EQ(listed, !rowGone);
    if (c.missingCommand)
      EXPECT_TRUE(info.endsWith(LangFormat(QStringLiteral("DelFilesCount"), c.expected == 1 ? 0 : 1)))
          << info.toStdString();
  }
}

TEST_F(FileListFrame, DelFromDiskDeletesTheRowThenTrashesTheFileAndARefusedRowKeepsIt) {
  const QString trashed = mp3(QStringLiteral("trash me.mp3"));
  const int id = fileRow(trashed, main_);
  show(main_);
  selectRowOf(id);
  QString question;
  ModalDriver yes({answer(mrYes, &question, true, QStringLiteral("filelist-delete-question"))});
  frame_->DeleteClick(false);  // Del would archive: the box deletes the row instead
  EXPECT_TRUE(question.contains(LangText(QStringLiteral("ConfirmDelFiles")))) << question.toStdString();
  EXPECT_TRUE(question.contains(LangText(QStringLiteral("BaseMoveToArchive")))) << question.toStdString();
  EXPECT_EQ(partitionOf(id), -1);
  EXPECT_FALSE(QFileInfo::exists(trashed));
  EXPECT_TRUE(QFileInfo::exists(QString(root()) + QStringLiteral("data/Trash/files/trash me.mp3")));

  const QString kept = mp3(QStringLiteral("keep me.mp3"));
  const int refused = fileRow(kept, main_);
  exec(QStringLiteral("CREATE TRIGGER `refuse_delete` BEFORE DELETE ON `File` FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
  show(main_);
  selectRowOf(refused);
  QString warning;
  ModalDriver refusedRun({answer(mrYes, nullptr, true), answer(mrOk, &warning)});
  frame_->DeleteClick(true);
  EXPECT_TRUE(driven(refusedRun));
  EXPECT_EQ(partitionOf(refused), 0);  // archived: the delete's fallback
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_TRUE(warning.contains(QStringLiteral("keep me.mp3"))) << warning.toStdString();
  // One box says both: the file stays on disk, and its row went to the archive, not deleted.
  EXPECT_TRUE(warning.contains(LangFormat(QStringLiteral("DelFilesArchivedInstead"), 1))) << warning.toStdString();
}

TEST_F(FileListFrame, PassesWriteAndReadTagsAndOneReportNamesTheFailures) {
  const QString path = mp3(QStringLiteral("pass.mp3"));
  const int id = fileRow(path, main_, QStringLiteral("Row"), QStringLiteral("Новое имя"));
  const int missing = fileRow(files() + QStringLiteral("absent.mp3"), main_);
  // A file with a second hard link is refused by the writer: the pass goes on past it.
  const QString linked = mp3(QStringLiteral("linked.mp3"));
  ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(files() + "second name.mp3").constData()),
            0);
  fileRow(linked, main_, QStringLiteral("A linked file"));
  show(main_);
  frame_->SaveInfos = TBaseFileInfoTypes{bfiTag};
  {
    AutoAnswer all(mrYes);  // "AllInList", then the report
    frame_->ToolButton_SaveTagClick();
    ASSERT_EQ(all.texts.size(), 2) << all.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(all.texts[1].contains(QStringLiteral("linked.mp3"))) << all.texts[1].toStdString();
  }
  TagLib::FileRef written(QFile::encodeName(path).constData());
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(QString::fromStdWString(written.tag()->title().toWString()), QStringLiteral("Новое имя"));

  // Reading takes what changed in the file; a missing file is passed over.
  {
    TagLib::FileRef f(QFile::encodeName(path).constData());
    f.tag()->setTitle(TagLib::String("Read Back", TagLib::String::UTF8));
    f.save();
  }
  frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo, bfiTag, bfiReload};
  AutoAnswer all(mrYes);
  frame_->ToolButton_ReadTagClick();
  EXPECT_EQ(songOf(id), QStringLiteral("Read Back"));
  EXPECT_EQ(titleOf(missing), QStringLiteral("Row"));
}

TEST_F(FileListFrame, CtrlSAndCtrlXRunTheirPassesAndARefusalIsInTheProgramsLanguage) {
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      QString(root()) + QStringLiteral("appdata/"));
  const QString linked = mp3(QStringLiteral("keys linked.mp3"));
  ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(files() + "keys second.mp3").constData()),
            0);
  fileRow(linked, main_, QStringLiteral("Linked"));
  show(main_);
  frame_->SaveInfos = TBaseFileInfoTypes{bfiTag};
  frame_->ClearInfos = TBaseFileInfoTypes{bfiWaveForm};
  for (const char *locale : {"ENG", "RUS"}) {
    SCOPED_TRACE(locale);
    LanguageManager().ChangeLocale(QString::fromLatin1(locale));
    frame_->FileView->setFocus();
    {
      // Ctrl+S: the question of the write pass, then its report naming the refusal.
      AutoAnswer all(mrYes);
      QTest::keyClick(frame_->FileView, Qt::Key_S, Qt::ControlModifier);
      ASSERT_EQ(all.texts.size(), 2) << all.texts.join(QLatin1Char('|')).toStdString();
      EXPECT_TRUE(all.texts[0].contains(LangText(QStringLiteral("BaseWriteFilesInfo")))) << all.texts[0].toStdString();
      EXPECT_TRUE(all.texts[1].contains(LangFormat(QStringLiteral("Rewrite.HardLinks"), 2)))
          << all.texts[1].toStdString();
      if (QLatin1String(locale) == QLatin1String("RUS"))
        EXPECT_FALSE(all.texts[1].contains(QStringLiteral("Cannot rewrite"))) << all.texts[1].toStdString();
    }
    {
      // Ctrl+X: the question of the clearing pass (cancelled).
      AutoAnswer cancel(mrCancel);
      QTest::keyClick(frame_->FileView, Qt::Key_X, Qt::ControlModifier);
      ASSERT_EQ(cancel.texts.size(), 1);
      EXPECT_TRUE(cancel.texts[0].contains(LangText(QStringLiteral("BaseReadCleanInfo"))))
          << cancel.texts[0].toStdString();
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(FileListFrame, AReloadAskedDuringAPassIsRefusedAndThePassEditsCopies) {
  const int id = fileRow(mp3(QStringLiteral("busy.mp3")), main_);
  fileRow(mp3(QStringLiteral("other.mp3")), other_);
  show(main_);
  auto display = std::make_shared<HookDisplay>();
  bool busyDuring = false;
  int shownDuring = -1;
  const TBaseFile *rowBefore = frame_->BaseFiles().Items(0);
  display->Hook = [&] {
    ThreadUtil.Synchronize([&] {
      busyDuring = frame_->IsBusy();
      show(other_);  // a tree click while the worker holds the rows
      shownDuring = frame_->Partitions().Items(0)->DBID.AsInteger();
      EXPECT_EQ(frame_->BaseFiles().Items(0), rowBefore);
    });
  };
  SetProcessDisplayFactory([display](const QString &, bool) { return display; });
  frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo, bfiTag};
  AutoAnswer all(mrYes);
  frame_->ToolButton_ReadTagClick();
  EXPECT_TRUE(busyDuring);
  EXPECT_EQ(shownDuring, main_);
  EXPECT_FALSE(frame_->IsBusy());
  EXPECT_EQ(songOf(id), QStringLiteral("Tag Title"));  // the copy's change reached the base
  show(other_);
  EXPECT_EQ(frame_->Partitions().Items(0)->DBID.AsInteger(), other_);
}

TEST_F(FileListFrame, CopiedRowsPasteIntoAnotherPartition) {
  const int a = fileRow(mp3(QStringLiteral("Кино/a.mp3")), main_);
  const int b = fileRow(mp3(QStringLiteral("b.mp3")), main_);
  show(main_);
  selectAll();
  frame_->ToolButton_CopyClick();
  const QString text = QApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Files]\r\n"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("[Base]")));
  EXPECT_TRUE(text.contains(QStringLiteral("Path=") + files() + QStringLiteral("Кино/a.mp3")));

  show(other_);
  frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo, bfiDuplicates};
  AutoAnswer ok;
  frame_->ToolButton_PasteClick();
  EXPECT_EQ(partitionOf(a), other_);
  EXPECT_EQ(partitionOf(b), other_);
  EXPECT_EQ(frame_->BaseFiles().Count(), 2);

  // In the archive, paste does nothing.
  show(0);
  const int archived = frame_->BaseFiles().Count();
  frame_->ToolButton_PasteClick();
  EXPECT_EQ(frame_->BaseFiles().Count(), archived);
}

// Plain text on the clipboard names no file: pasting it, by Ctrl+V or by the toolbar button, says
// so in the user's language and asks nothing about reading files that are not there. Files copied
// in a file manager are added, as a drop of them is.
TEST_F(FileListFrame, PastedTextThatNamesNoFileIsSaidSoAndFilesOfAFileManagerAreAdded) {
  showForAddsInEachLanguage(other_);
  frame_->FileView->setFocus();
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")})
    for (const bool mouse : {false, true}) {
      SCOPED_TRACE((locale + (mouse ? QStringLiteral(" button") : QStringLiteral(" Ctrl+V"))).toStdString());
      LanguageManager().ChangeLocale(locale);
      for (const QString &text : {QStringLiteral("Artist - Title, just words"), QStringLiteral("[Files]\r\n")}) {
        QApplication::clipboard()->setText(text);
        QString windowClass, said;
        ModalDriver driver(
            {{"QDialog", [&](QWidget *w) {
                windowClass = QString::fromLatin1(w->metaObject()->className());
                said = messageText(w);
                if (!mouse)
                  w->grab().save(talvenor::test::screenshotPath(QStringLiteral("filelist-paste-no-files-") + locale));
                static_cast<QDialog *>(w)->done(mrCancel);
              }}});
        if (mouse)
          QTest::mouseClick(frame_->ToolBar->widgetForAction(frame_->ToolButton_Paste), Qt::LeftButton);
        else
          QTest::keyClick(frame_->FileView, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(driven(driver));
        EXPECT_EQ(windowClass, QStringLiteral("TDialogMessage"));
        EXPECT_TRUE(said.contains(LangText(QStringLiteral("TextNamesNoFiles")))) << said.toStdString();
      }
    }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  EXPECT_EQ(rowsIn(other_), 0);

  // Files copied in a file manager: their addresses, and their paths as text.
  const QString copied = mp3(QStringLiteral("copied in a file manager.mp3"));
  auto *data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(copied)});
  data->setText(copied);
  QApplication::clipboard()->setMimeData(data);
  ModalDriver add({answer(mrYes)});
  QTest::keyClick(frame_->FileView, Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(driven(add));
  EXPECT_EQ(rowsIn(other_), 1);
}

TEST_F(FileListFrame, DropsOfOurTextAFileManagersUrisAndAFolder) {
  const int unrelated = fileRow(mp3(QStringLiteral("unrelated.mp3")), main_, QStringLiteral("Unrelated"));
  show(other_);
  frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo};

  // Our own text, from another base: its BaseID names an unrelated row here.
  const QString dropped = mp3(QStringLiteral("dropped.mp3"));
  QMimeData ours;
  ours.setText(QStringLiteral("[Base]\r\nPartitionID=%1\r\n\r\n[Files]\r\nPath=%2\r\nBaseID=%3\r\n")
                   .arg(main_)
                   .arg(dropped)
                   .arg(unrelated));
  {
    AutoAnswer ok;
    frame_->DropData(&ours);
  }
  EXPECT_EQ(rowsIn(other_), 1);
  EXPECT_EQ(partitionOf(unrelated), main_);
  EXPECT_EQ(titleOf(unrelated), QStringLiteral("Unrelated"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Name` FROM `File` WHERE `File_Id` = %1").arg(unrelated)).toString(),
            QStringLiteral("unrelated.mp3"));

  // A file manager: file names plus the same names as bare text; the names are taken.
  QMimeData manager;
  const QString one = mp3(QStringLiteral("fm/one.mp3")), two = mp3(QStringLiteral("fm/two.mp3"));
  manager.setUrls({QUrl::fromLocalFile(two), QUrl::fromLocalFile(one)});
  manager.setText(one + QLatin1Char('\n') + two + QLatin1Char('\n'));
  {
    AutoAnswer ok;
    frame_->DropData(&manager);
    EXPECT_EQ(ok.texts.size(), 1);  // the chooser, once for both
  }
  EXPECT_EQ(rowsIn(other_), 3);

  // A folder: its media files.
  mp3(QStringLiteral("folder/x.mp3"));
  mp3(QStringLiteral("folder/y.mp3"));
  QMimeData folder;
  folder.setUrls({QUrl::fromLocalFile(files() + QStringLiteral("folder"))});
  {
    AutoAnswer ok;
    frame_->DropData(&folder);
  }
  EXPECT_EQ(rowsIn(other_), 5);

  // Where files cannot be added (the archive, several partitions), the drag is not accepted.
  for (bool archive : {true, false}) {
    if (archive)
      show(0);
    else {
      TBasePartitions two;
      for (int id : {main_, other_}) {
        auto p = std::make_unique<TBasePartition>();
        p->DBID = id;
        two.Add(std::move(p));
      }
      frame_->LoadPartitions(two);
    }
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &ours, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_->FileView->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(frame_->ToolButton_Add->isEnabled());
  }
  show(other_);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &ours, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame_->FileView->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
}

TEST_F(FileListFrame, HostileDropsAddOnlyRealLocalFiles) {
  const int unrelated = fileRow(mp3(QStringLiteral("unrelated.mp3")), main_, QStringLiteral("Unrelated"));
  const QString real = mp3(QStringLiteral("real.mp3"));
  const QString fifo = files() + QStringLiteral("pipe.mp3");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QString many = QStringLiteral("[Files]\n");
  for (int i = 0; i < 10000; ++i)
    many += QStringLiteral("Path=/nowhere/%1.mp3\n\n").arg(i);
  struct Case {
    const char *what;
    QByteArray text;
    int added;
    QString message;  // a text every shown box together holds; empty: no box at all
  };
  const Case cases[] = {
      {"no [Files]", (real + QLatin1Char('\n')).toUtf8(), 0, LangText(QStringLiteral("TextNamesNoFiles"))},
      {"relative path", QByteArray("[Files]\nPath=music/a.mp3\n"), 0, QStringLiteral("music/a.mp3")},
      {"URLs", QByteArray("[Files]\nPath=http://example.org/a.mp3\n\nPath=mixer://1\n"), 0,
       QStringLiteral("mixer://1")},
      {"NUL ends the text",
       (QStringLiteral("[Files]\nPath=") + real).toUtf8() + QByteArray("\0\nPath=/etc/passwd\n", 19), 1, QString()},
      {"bad UTF-8", QByteArray("[Files]\nPath=/tmp/\xff\xfe.mp3\n"), 0, QStringLiteral(".mp3")},
      {"a FIFO", (QStringLiteral("[Files]\nPath=") + fifo + QLatin1Char('\n')).toUtf8(), 0, QStringLiteral("pipe.mp3")},
      {"10,000 items", many.toUtf8(), 0, QStringLiteral("10000")},
      {"100 MB", QByteArray(100 * 1024 * 1024, 'a'), 0, QStringLiteral("64")},
  };
  show(other_);
  frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File` WHERE `Partition_Id` = %1").arg(other_));
    show(other_);
    QMimeData data;
    data.setData(QStringLiteral("text/plain"), c.text);
    // Decided by what was added and said, not by the clock: a drop that hung on the FIFO or
    // walked its items without end is stopped by the test program's time-out.
    AutoAnswer ok;
    frame_->DropData(&data);
    EXPECT_EQ(rowsIn(other_), c.added);
    const QString shown = ok.texts.join(QLatin1Char('\n'));
    if (c.message.isEmpty() && c.added == 0)
      EXPECT_TRUE(ok.texts.isEmpty()) << shown.toStdString();
    else if (!c.message.isEmpty())
      EXPECT_TRUE(shown.contains(c.message)) << shown.toStdString();
  }
  EXPECT_EQ(partitionOf(unrelated), main_);
  EXPECT_EQ(titleOf(unrelated), QStringLiteral("Unrelated"));
}

TEST_F(FileListFrame, JunkSettingsLoadAsDefaultsAndTheStateRoundTrips) {
  TIniFile32 &ini = *Settings().IniFile_User;
  const QString section = QStringLiteral("MainForm.FrameBaseFileView");
  ini.StringWrite(section, QStringLiteral("LastFilterIndex"), QStringLiteral("-7x"));
  ini.StringWrite(section, QStringLiteral("LoadInfo"), QStringLiteral("Tag,,\x01zz,WaveForm"));
  ini.StringWrite(section, QStringLiteral("SaveInfo"), QString(5000, QLatin1Char(',')));
  ini.StringWrite(section, QStringLiteral("LastFolder"), QStringLiteral("/no/such/folder/"));
  frame_->SettingsLoad(QStringLiteral("MainForm"));
  EXPECT_EQ(frame_->LastFilterIndex, 0);
  EXPECT_TRUE(frame_->LoadInfos.contains(bfiTag));
  EXPECT_TRUE(frame_->LoadInfos.contains(bfiWaveForm));
  EXPECT_TRUE(frame_->SaveInfos.isEmpty());

  frame_->LastFilterIndex = 1;
  frame_->ClearInfos = TBaseFileInfoTypes{bfiTagFade, bfiTrimFade};
  frame_->SettingsSave(QStringLiteral("MainForm"));
  EXPECT_EQ(ini.StringRead(section, QStringLiteral("ClearInfos")), QStringLiteral("TagFade,TrimFade"));
  TFrameBaseFileView second(host_.get());
  second.SettingsLoad(QStringLiteral("MainForm"));
  EXPECT_EQ(second.LastFilterIndex, 1);
  EXPECT_EQ(second.ClearInfos, (TBaseFileInfoTypes{bfiTagFade, bfiTrimFade}));
}

TEST_F(FileListFrame, PartitionsAreCopiesSortingKeepsTheSelectionAndKeysRunCommands) {
  TFrameBaseFileView::SetFileEditorFactory([] { return std::make_unique<TestEditor>(); });
  const int b = fileRow(mp3(QStringLiteral("b.mp3")), main_, QStringLiteral("Bravo"));
  const int a = fileRow(mp3(QStringLiteral("a.mp3")), main_, QStringLiteral("Alpha"));
  const int c = fileRow(mp3(QStringLiteral("c.mp3")), main_, QStringLiteral("Charlie"));
  {
    auto caller = std::make_unique<TBasePartitions>();
    auto p = std::make_unique<TBasePartition>();
    p->DBID = main_;
    p->Name = QStringLiteral("Main");
    caller->Add(std::move(p));
    frame_->LoadPartitions(*caller);
  }  // the caller's list is gone: the frame holds its own copy
  EXPECT_EQ(frame_->Partitions().Items(0)->Name.AsString(), QStringLiteral("Main"));
  ASSERT_EQ(frame_->BaseFiles().Count(), 3);
  EXPECT_EQ(frame_->BaseFiles().Items(0)->DBID.AsInteger(), a);  // sorted by title

  // The drag text names the one partition shown.
  selectRowOf(b);
  EXPECT_TRUE(frame_->DragText().startsWith(QStringLiteral("[Base]\r\nPartitionID=%1\r\n").arg(main_)));

  // A header click keeps the same records selected.
  selectRowOf(a);
  frame_->FileView->SelectItem(2);  // Charlie
  frame_->SetSortUp(false);
  frame_->FileView->Sort();
  EXPECT_EQ(frame_->BaseFiles().Items(0)->DBID.AsInteger(), c);
  const std::vector<int> rows = frame_->FileView->SelectedRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(frame_->BaseFiles().Items(rows[0])->DBID.AsInteger(), c);
  EXPECT_EQ(frame_->BaseFiles().Items(rows[1])->DBID.AsInteger(), a);

  // Keys: Enter edits; the key left of 1 plays, as "`" and as the Russian layout's "Ё".
  selectRowOf(b);
  QTest::keyClick(frame_->FileView, Qt::Key_Return);
  QKeyEvent io(QEvent::KeyPress, 0x401, Qt::NoModifier, 49, 0, 0, QStringLiteral("ё"));
  QApplication::sendEvent(frame_->FileView, &io);
  QTest::keyClick(frame_->FileView, Qt::Key_QuoteLeft);
  ASSERT_EQ(TestEditor::calls.size(), 3);
  EXPECT_FALSE(TestEditor::calls[0].play);
  EXPECT_TRUE(TestEditor::calls[1].play);
  EXPECT_TRUE(TestEditor::calls[2].play);
  // Two rows edit as a group; playing always edits one file.
  selectAll();
  TestEditor::calls.clear();
  frame_->ToolButton_EditClick();
  ASSERT_EQ(TestEditor::calls.size(), 1);
  EXPECT_TRUE(TestEditor::calls[0].group);
  EXPECT_EQ(titleOf(a), QStringLiteral("Edited"));
  EXPECT_EQ(titleOf(c), QStringLiteral("Edited"));

  // Without a file properties window Edit warns and changes nothing.
  TFrameBaseFileView::SetFileEditorFactory({});
  TFrameBaseFileView bare(host_.get());
  bare.LoadPartitions(frame_->Partitions());
  bare.FileView->SelectFirst();
  QString warning;
  ModalDriver driver({answer(mrOk, &warning)});
  bare.ToolButton_EditClick();
  EXPECT_TRUE(driven(driver));
  EXPECT_FALSE(warning.isEmpty());
}

TEST_F(FileListFrame, NothingIsSentWithoutPartitionsAndTheArchiveHasNoBaseSection) {
  fileRow(mp3(QStringLiteral("arch.mp3")), 0);
  frame_->Clear();
  const qint64 before = questions();
  frame_->UpdateFrame();
  EXPECT_EQ(questions() - before, 1);  // the status query itself
  EXPECT_EQ(frame_->BaseFiles().Count(), 0);
  show(0);
  ASSERT_EQ(frame_->BaseFiles().Count(), 1);
  frame_->FileView->SelectFirst();
  EXPECT_TRUE(frame_->DragText().startsWith(QStringLiteral("[Files]\r\n")));
  EXPECT_FALSE(frame_->ToolButton_Add->isEnabled());

  // Search mode hides the add buttons and paste for good; rows still drag out.
  TBaseSearchParamList params;
  TBasePartitions within;
  auto archive = std::make_unique<TBasePartition>();
  within.Add(std::move(archive));
  EXPECT_TRUE(frame_->InitSearch(params, &within));
  EXPECT_TRUE(frame_->DragText().startsWith(QStringLiteral("[Files]\r\n")));
  EXPECT_EQ(frame_->Mode(), fbSearch);
  for (QAction *action :
       {frame_->ToolButton_Add, frame_->ToolButton_AddFolder, frame_->Separator_1, frame_->ToolButton_Paste})
    EXPECT_FALSE(action->isVisible());
}

TEST_F(FileListFrame, TheInformationLineCountsRowsAndSelection) {
  for (int i = 0; i < 3; ++i)
    fileRow(mp3(QStringLiteral("s%1.mp3").arg(i)), main_, QStringLiteral("Песня %1").arg(i));
  show(main_);
  selectAll();
  // Requests from a worker thread reach the list through the timer alone.
  ThreadUtil.RunWait([&] {
    for (int i = 0; i < 200; ++i)
      frame_->RepaintFrame();
  });
  EXPECT_TRUE(talvenor::test::waitFor(
      [&] { return frame_->Label_Info->text() == LangFormat(QStringLiteral("FileListInfo"), 3, 3); }, 2000))
      << frame_->Label_Info->text().toStdString();
  frame_->FileView->SelectFirst();
  EXPECT_EQ(frame_->Label_Info->text(), LangFormat(QStringLiteral("FileListInfo"), 3, 1));
  shot(host_.get(), QStringLiteral("filelist-frame"));
  // A live switch of the language says the same in the new one, with the same partition shown.
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    EXPECT_EQ(frame_->Label_Info->text(), LangFormat(QStringLiteral("FileListInfo"), 3, 1)) << locale.toStdString();
    shot(host_.get(), QStringLiteral("filelist-frame-switched-") + locale);
  }
}

/// The file properties window of a group edit, run by a script per opening.
class ScriptedGroupEditor : public IBaseFileEditor {
public:
  static inline std::function<bool(TBaseFileGroup &, int)> script;
  static inline int openings = 0;
  bool Execute_File(QWidget *, TBaseFile *, TBaseFileGroup *ABaseFileGroup, bool) override {
    return ABaseFileGroup && script(*ABaseFileGroup, ++openings);
  }
};

TEST_F(FileListFrame, AGroupEditTheServerRefusesOpensAgainWithItsEditsAndChangesNothing) {
  TFrameBaseFileView::SetFileEditorFactory([] { return std::make_unique<ScriptedGroupEditor>(); });
  for (bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "saved again" : "cancelled");
    const int partition = retry ? main_ : other_;
    const int a = fileRow(mp3(QStringLiteral("g1.mp3")), partition),
              b = fileRow(mp3(QStringLiteral("g2.mp3")), partition);
    exec(QStringLiteral("CREATE TRIGGER `refuse_update` BEFORE UPDATE ON `File` FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    const QString artist = retry ? QStringLiteral("Fresh Artist") : QStringLiteral("Never Kept");
    QString seenTitle, seenArtist;
    bool titleMarked = false, artistMarked = false, artistIdNull = false;
    ScriptedGroupEditor::openings = 0;
    ScriptedGroupEditor::script = [&](TBaseFileGroup &group, int opening) {
      TBaseFile &common = group.CommonFile;
      if (opening == 1) {
        common.Title = QStringLiteral("Edited");
        common.Title.IsMarked = true;
        common.Artist.Name = artist;  // a new name: saving inserts its row first
        common.Artist.DBID = TInteger();
        common.Artist.DBID.IsMarked = true;
        return true;
      }
      seenTitle = common.Title.AsString();
      titleMarked = common.Title.IsMarked;
      seenArtist = common.Artist.Name.AsString();
      artistMarked = common.Artist.DBID.IsMarked;
      artistIdNull = common.Artist.DBID.IsNull();
      if (retry)
        exec(QStringLiteral("DROP TRIGGER `refuse_update`"));
      return retry;
    };
    show(partition);
    selectAll();
    QString error;
    ModalDriver refused({answer(mrOk, &error)});
    EXPECT_EQ(frame_->EditSelected(false), retry);
    EXPECT_TRUE(driven(refused));
    EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
    ASSERT_EQ(ScriptedGroupEditor::openings, 2);
    // Opened again as confirmed, the new artist not yet a row.
    EXPECT_EQ(seenTitle, QStringLiteral("Edited"));
    EXPECT_TRUE(titleMarked);
    EXPECT_EQ(seenArtist, artist);
    EXPECT_TRUE(artistMarked && artistIdNull);
    const QString title = retry ? QStringLiteral("Edited") : QStringLiteral("Row");
    for (int id : {a, b}) {
      EXPECT_EQ(titleOf(id), title);
      const QVariant name = scalar(QStringLiteral("SELECT `Artist_Name` FROM `File` JOIN `Artist` USING (`Artist_Id`) "
                                                  "WHERE `File_Id` = %1")
                                       .arg(id));
      EXPECT_EQ(name.toString(), retry ? artist : QString());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` = '%1'").arg(artist)).toInt(),
              retry ? 1 : 0);
    // The rows show what the base holds.
    for (int i = 0; i < frame_->BaseFiles().Count(); ++i)
      EXPECT_EQ(frame_->BaseFiles().Items(i)->Title.AsString(), title);
    EXPECT_EQ(frame_->FileView->SelectedCount(), 2);
    if (!retry)
      exec(QStringLiteral("DROP TRIGGER `refuse_update`"));
  }
}

TEST_F(FileListFrame, ALoadLeavesTheRowsInTheSortColumnsOrderTiesByNameThenIdentifier) {
  // Inserted so that neither the order read nor the identifiers give the name order.
  for (const char *name : {"m.mp3", "Z.mp3", "b.mp3", "a.mp3", "Y.mp3"})
    fileRow(mp3(QLatin1String(name)), main_, QStringLiteral("Same"));
  fileRow(mp3(QStringLiteral("c.mp3")), main_, QStringLiteral("Alpha"));
  fileRow(mp3(QStringLiteral("d.mp3")), main_, QStringLiteral("Zulu"));
  struct Case {
    int tag;
    bool up;
  };
  for (const Case c : {Case{3, true}, Case{3, false}, Case{8, true}, Case{6, false}}) {
    SCOPED_TRACE(std::to_string(c.tag) + (c.up ? " up" : " down"));
    frame_->SetSortColumn(c.tag);
    frame_->SetSortUp(c.up);
    show(main_);
    const TBaseFileList &rows = frame_->BaseFiles();
    ASSERT_EQ(rows.Count(), 7);
    for (int i = 1; i < rows.Count(); ++i)
      EXPECT_LT(TBaseFileColumns::CompareFiles(c.tag, c.up, *rows.Items(i - 1), *rows.Items(i)), 0) << i;
  }
}

TEST_F(FileListFrame, ADroppedFolderSaysWhatItLeftOutInEachLanguage) {
  showForAddsInEachLanguage(other_);
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    const QString folder = QStringLiteral("leftout_") + locale + u'/';
    mp3(folder + QStringLiteral("a.mp3"));
    for (const char *name : {"song.m4a", "notes.txt"})
      writeFile(files() + folder + QLatin1String(name), QByteArray("x"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(files() + folder)});
    QString said;
    ModalDriver driver({answer(mrYes), answer(mrOk, &said, false, QStringLiteral("filelist-left-out-") + locale)});
    frame_->DropData(&data);
    EXPECT_TRUE(driven(driver));
    const QString kinds = QStringLiteral(".m4a: 1, .txt: 1");
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("LeftOut.Summary"), QStringLiteral("2"),
                                         LangFormat(QStringLiteral("LeftOut.NotMedia"), kinds))))
        << said.toStdString();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  EXPECT_EQ(rowsIn(other_), 2);
}

TEST_F(FileListFrame, TheAddFilesDialogOpensInThePartitionsFolderOverTheList) {
  const QString bound = files() + QStringLiteral("папка раздела");
  const QString last = files() + QStringLiteral("last");
  QDir().mkpath(bound);
  QDir().mkpath(last);
  frame_->LastFolder = last + u'/';
  struct Case {
    int partition;
    QString expected;
  };
  for (const Case &c : {Case{main_, bound}, Case{other_, last}}) {
    SCOPED_TRACE(c.expected.toStdString());
    TBasePartitions list;
    auto p = std::make_unique<TBasePartition>();
    p->DBID = c.partition;
    if (c.partition == main_)
      p->Folder = bound;
    list.Add(std::move(p));
    frame_->LoadPartitions(list);
    QString opened, title;
    QWidget *over = nullptr;
    ModalDriver driver({{"QFileDialog", [&](QWidget *w) {
                           opened = static_cast<QFileDialog *>(w)->directory().absolutePath();
                           title = w->windowTitle();
                           over = w->parentWidget() ? w->parentWidget()->window() : nullptr;
                           static_cast<QDialog *>(w)->reject();
                         }}});
    frame_->ToolButton_Add->trigger();
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(opened, c.expected);
    EXPECT_EQ(title, LangText(QStringLiteral("AddFilesTitle")));  // its own caption, not Qt's "Open"
    EXPECT_EQ(over, host_.get());  // placed over the program's window, not anywhere on the screen
  }
}

TEST_F(FileListFrame, SavesKeepWhatAnotherWorkstationChangedAndAskAboutFieldsBothChanged) {
  TFrameBaseFileView::SetFileEditorFactory([] { return std::make_unique<TestEditor>(); });
  LanguageCache().Clear();
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      QString(root()) + QStringLiteral("appdata/"));
  const auto otherWrites = [&](int id, const QString &assignments) {
    otherRuns(QStringLiteral("UPDATE `File` SET %1 WHERE `File_Id` = %2").arg(assignments).arg(id));
  };
  const auto shownRow = [&](int id) -> const TBaseFile * {
    for (int i = 0; i < frame_->BaseFiles().Count(); ++i)
      if (frame_->BaseFiles().Items(i)->DBID.AsInteger() == id)
        return frame_->BaseFiles().Items(i);
    return nullptr;
  };
  struct Case {
    QString locale;
    bool keepMine;
  };
  for (const Case &c : {Case{QStringLiteral("ENG"), true}, Case{QStringLiteral("RUS"), false}}) {
    SCOPED_TRACE(c.locale.toStdString());
    LanguageManager().ChangeLocale(c.locale);
    const QString path = mp3(QStringLiteral("conflict_%1.mp3").arg(c.locale));
    const int id = fileRow(path, main_, QStringLiteral("Row"), QStringLiteral("Song"));
    show(main_);
    selectRowOf(id);
    // The list holds the row as it was read; then the other workstation edits it.
    otherWrites(id, QStringLiteral("`File_Title` = 'Theirs', `File_Song` = 'Their song'"));

    // The file window changes the title.
    QString asked;
    const QString answer =
        LangText(c.keepMine ? QStringLiteral("SaveConflict.KeepMine") : QStringLiteral("SaveConflict.TakeTheirs"));
    ModalDriver driver({click(answer, &asked, QStringLiteral("file-save-conflict-") + c.locale)});
    frame_->ToolButton_EditClick();
    EXPECT_TRUE(driven(driver));
    for (const QString &part : {LangText(QStringLiteral("SaveConflict.Field.File_Title")), path,
                                QStringLiteral("Theirs"), QStringLiteral("Edited")})
      EXPECT_TRUE(asked.contains(part)) << part.toStdString() << " in " << asked.toStdString();
    const QString title = c.keepMine ? QStringLiteral("Edited") : QStringLiteral("Theirs");
    EXPECT_EQ(titleOf(id), title);
    EXPECT_EQ(songOf(id), QStringLiteral("Their song"));
    const TBaseFile *row = shownRow(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Title.AsString(), title);
    EXPECT_EQ(row->Song.AsString(), QStringLiteral("Their song"));

    // Reading the file again: its size comes from the file, the other workstation's title stays.
    otherWrites(id, QStringLiteral("`File_Title` = 'Theirs again'"));
    selectRowOf(id);
    frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo, bfiTag};
    {
      AutoAnswer all(mrYes);
      frame_->ToolButton_ReadTagClick();
      EXPECT_EQ(all.texts.size(), 1) << all.texts.join(QLatin1Char('|')).toStdString();  // the choice of rows only
    }
    EXPECT_EQ(titleOf(id), QStringLiteral("Theirs again"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Size` FROM `File` WHERE `File_Id` = %1").arg(id)).toLongLong(),
              QFileInfo(path).size());
    row = shownRow(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Title.AsString(), QStringLiteral("Theirs again"));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(FileListFrame, ARefusedSaveLeavesTheRowShowingWhatTheBaseHolds) {
  TFrameBaseFileView::SetFileEditorFactory([] { return std::make_unique<TestEditor>(); });
  const QString refuse = QStringLiteral("CREATE TRIGGER `refuse_update` BEFORE UPDATE ON `File` FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
  struct Case {
    const char *what;
    QStringList otherRuns;  // {id} the file; run after the list read the row
    QString song;           // the row's song after the refused save (its title stays "Row")
  } cases[] = {
      {"the server refuses the update", {refuse}, QStringLiteral("Song")},
      {"the file was deleted meanwhile",
       {QStringLiteral("DELETE FROM `File` WHERE `File_Id` = {id}")},
       QStringLiteral("Song")},
      {"the other workstation's song, then a refusal",
       {QStringLiteral("UPDATE `File` SET `File_Song` = 'Theirs' WHERE `File_Id` = {id}"), refuse},
       QStringLiteral("Theirs")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int id = fileRow(mp3(QStringLiteral("refused.mp3")), main_, QStringLiteral("Row"), QStringLiteral("Song"));
    show(main_);
    selectRowOf(id);
    for (QString sql : c.otherRuns)
      otherRuns(sql.replace(QStringLiteral("{id}"), QString::number(id)));
    QString error;
    ModalDriver refused({answer(mrOk, &error)});
    frame_->ToolButton_EditClick();
    EXPECT_TRUE(driven(refused));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(frame_->BaseFiles().Count(), 1);
    const TBaseFile *row = frame_->BaseFiles().Items(0);
    EXPECT_EQ(row->DBID.AsInteger(), id);
    EXPECT_EQ(row->Title.AsString(), QStringLiteral("Row"));
    EXPECT_EQ(row->Song.AsString(), c.song);
    otherRuns(QStringLiteral("DROP TRIGGER IF EXISTS `refuse_update`"));
    exec(QStringLiteral("DELETE FROM `File`"));
  }

  // The passes: a file whose save is refused keeps its row as it was.
  const int id = fileRow(mp3(QStringLiteral("pass.mp3")), main_, QStringLiteral("Row"), QStringLiteral("Song"));
  show(main_);
  otherRuns(refuse);
  frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo, bfiTag};
  {
    AutoAnswer all(mrYes);  // all rows, then the report of the failure
    frame_->ToolButton_ReadTagClick();
    ASSERT_EQ(all.texts.size(), 2) << all.texts.join(QLatin1Char('|')).toStdString();
  }
  otherRuns(QStringLiteral("DROP TRIGGER `refuse_update`"));
  ASSERT_EQ(frame_->BaseFiles().Count(), 1);
  EXPECT_EQ(frame_->BaseFiles().Items(0)->Song.AsString(), QStringLiteral("Song"));
  EXPECT_EQ(songOf(id), QStringLiteral("Song"));
}

TEST_F(FileListFrame, AddedFilesTheBaseCannotTakeAreNamedWithTheirReasonInEachLanguage) {
  showForAddsInEachLanguage(other_);
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    const QString folder = QStringLiteral("failed_") + locale + u'/';
    const QString good = mp3(folder + QStringLiteral("a.mp3"));
    // An empty file is refused by the add itself, past the frame's check for regular files.
    const QString empty = files() + folder + QStringLiteral("пусто 🎵.mp3");
    ASSERT_TRUE(writeFile(empty, QByteArray()));
    QString said;
    ModalDriver driver({answer(mrYes), answer(mrOk, &said, false, QStringLiteral("filelist-add-failed-") + locale)});
    frame_->AddFileNames({good, empty});
    EXPECT_TRUE(driven(driver));
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("FailedFiles.Summary"), QStringLiteral("1"))))
        << said.toStdString();
    EXPECT_TRUE(said.contains(empty + QStringLiteral(": ") + LangText(QStringLiteral("Error.AddFile.Empty"))))
        << said.toStdString();
    EXPECT_FALSE(said.contains(good)) << said.toStdString();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  EXPECT_EQ(rowsIn(other_), 2);
}

namespace {

/// A ModalDriver step that keeps the box's text and a picture of it (screenshots/ of the build folder).
ModalDriver::Step keep(int result, QString *text, const QString &shotName) {
  return {"TDialogMessage", [=](QWidget *w) {
            *text = messageText(w);
            w->grab().save(talvenor::test::screenshotPath(shotName));
            static_cast<QDialog *>(w)->done(result);
          }};
}

}  // namespace

// Add files with "All files": a list is left out as it is from its folder, and noise under an audio
// name is named with the reason, never registered.
TEST_F(FileListFrame, AddFilesLeavesOutListsAndNamesFilesWithoutAudioInEachLanguage) {
  showForAddsInEachLanguage(other_);
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    const QString folder = QStringLiteral("kinds_") + locale + u'/';
    const QString good = mp3(folder + QStringLiteral("a.mp3"));
    const QString list = files() + folder + QStringLiteral("list.m3u");
    const QString broken = files() + folder + QStringLiteral("broken.mp3");
    ASSERT_TRUE(writeFile(list, "#EXTM3U\n" + QFile::encodeName(good) + "\n"));
    ASSERT_TRUE(writeFile(broken, talvenor::test::noiseBytes(50000)));
    QString said;
    ModalDriver driver({answer(mrYes), keep(mrOk, &said, QStringLiteral("filelist-add-kinds-") + locale)});
    frame_->AddFileNames({good, list, broken});
    EXPECT_TRUE(driven(driver));
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("LeftOut.Summary"), QStringLiteral("1"),
                                         LangFormat(QStringLiteral("LeftOut.NotMedia"), QStringLiteral(".m3u: 1")))))
        << said.toStdString();
    EXPECT_TRUE(said.contains(broken + QStringLiteral(": ") + LangText(QStringLiteral("Error.AddFile.NoAudio"))))
        << said.toStdString();
    EXPECT_FALSE(said.contains(good)) << said.toStdString();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  EXPECT_EQ(rowsIn(other_), 2);  // a.mp3 of each language
}

// "Write information into the files" never writes into a file whose content is not audio, and ends
// with what it did: written, already holding it, and each file refused by name with the reason.
TEST_F(FileListFrame, TheWritePassRefusesFilesWithoutAudioAndSaysWhatItDidInEachLanguage) {
  showForAddsInEachLanguage(main_);
  const QString good = mp3(QStringLiteral("write/good.mp3"));
  const QString broken = files() + QStringLiteral("write/broken.mp3");
  const QByteArray bytes = talvenor::test::noiseBytes(50000);
  ASSERT_TRUE(writeFile(broken, bytes));
  fileRow(good, main_, QStringLiteral("Good"), QStringLiteral("Новое имя"));
  fileRow(broken, main_, QStringLiteral("Broken"), QStringLiteral("Шум"));
  const QDateTime brokenTime = QFileInfo(broken).lastModified();
  frame_->SaveInfos = TBaseFileInfoTypes{bfiTag};
  struct Case {
    const char *locale;
    int written, unchanged;  // the second pass finds the tag it wrote in the first
  };
  for (const Case &c : {Case{"ENG", 1, 0}, Case{"RUS", 0, 1}}) {
    SCOPED_TRACE(c.locale);
    LanguageManager().ChangeLocale(QString::fromLatin1(c.locale));
    show(main_);
    QString said;
    ModalDriver driver(
        {answer(mrYes), keep(mrOk, &said, QStringLiteral("filelist-write-summary-") + QLatin1String(c.locale))});
    frame_->ToolButton_SaveTagClick();
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(said.trimmed(), LangFormat(QStringLiteral("PassWrite.Summary"), QString::number(c.written),
                                         QString::number(c.unchanged), QStringLiteral("1")) +
                                  u'\n' +
                                  LangFormat(QStringLiteral("PassWrite.Item"), broken,
                                             LangText(QStringLiteral("Error.TagWrite.NotAudio"))));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == bytes);  // not a byte changed
    EXPECT_EQ(QFileInfo(broken).lastModified(), brokenTime);
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  TagLib::FileRef written(QFile::encodeName(good).constData());
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(QString::fromStdWString(written.tag()->title().toWString()), QStringLiteral("Новое имя"));
}

// The write pass writes each row as the base holds it when its file's turn comes, not as the list
// read it: a song corrected on another workstation after the list was shown reaches the file,
// and a file deleted meanwhile is named in the summary and not written.
TEST_F(FileListFrame, TheWritePassWritesTheRowAsStoredNowAndNamesAFileDeletedMeanwhile) {
  showForAddsInEachLanguage(main_);
  frame_->SaveInfos = TBaseFileInfoTypes{bfiTag};
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    const int partition = partitionRow(QStringLiteral("Write ") + locale);
    const QString corrected = mp3(QStringLiteral("now_%1/corrected.mp3").arg(locale));
    const QString gone = mp3(QStringLiteral("now_%1/gone.mp3").arg(locale));
    const int correctedId = fileRow(corrected, partition, QStringLiteral("Row"), QStringLiteral("Утром"));
    const int goneId = fileRow(gone, partition, QStringLiteral("Row"), QStringLiteral("Утром"));
    show(partition);
    // The list holds the morning's rows; at noon the other workstation corrects one song and
    // deletes the other file's row.
    otherRuns(QStringLiteral("UPDATE `File` SET `File_Song` = 'В полдень' WHERE `File_Id` = %1").arg(correctedId));
    otherRuns(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(goneId));
    QString said;
    ModalDriver driver({answer(mrYes), keep(mrOk, &said, QStringLiteral("filelist-write-now-") + locale)});
    frame_->ToolButton_SaveTagClick();
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(tagTitle(corrected), QStringLiteral("В полдень"));
    EXPECT_EQ(tagTitle(gone), QStringLiteral("Tag Title"));  // not written
    EXPECT_EQ(
        said.trimmed(),
        LangFormat(QStringLiteral("PassWrite.Summary"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")) +
            u'\n' + LangFormat(QStringLiteral("PassWrite.Item"), gone, LangText(QStringLiteral("PassWrite.Gone"))));
    // The list shows the row as written.
    for (int i = 0; i < frame_->BaseFiles().Count(); ++i)
      if (frame_->BaseFiles().Items(i)->DBID.AsInteger() == correctedId)
        EXPECT_EQ(frame_->BaseFiles().Items(i)->Song.AsString(), QStringLiteral("В полдень"));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Ctrl+Del on a list read earlier: meanwhile another workstation's add found one file in its new
// folder (path and partition changed) and deleted another row. The delete decides on the rows as
// stored now: the found file keeps its row, the deleted one is named, only the missing one goes.
TEST_F(FileListFrame, TheMissingFileDeleteDecidesOnTheRowsAsStoredNowInEachLanguage) {
  showForAddsInEachLanguage(main_);
  struct Case {
    const char *locale;
    bool archiveView;  // else the partition: the rows go to the archive
  };
  for (const Case &c : {Case{"ENG", false}, Case{"RUS", true}}) {
    const QString locale = QLatin1String(c.locale);
    SCOPED_TRACE(c.locale);
    LanguageManager().ChangeLocale(locale);
    exec(QStringLiteral("DELETE FROM `File`"));
    const int shown = c.archiveView ? 0 : partitionRow(QStringLiteral("Missing ") + locale);
    const QString old = files() + QStringLiteral("old_%1/").arg(locale);
    const int movedId = fileRow(old + QStringLiteral("moved.mp3"), shown, QStringLiteral("Moved title"));
    const int goneId = fileRow(old + QStringLiteral("gone.mp3"), shown);
    const int missingId = fileRow(old + QStringLiteral("missing.mp3"), shown);
    show(shown);
    frame_->FileView->SelectAll();
    const QString found = mp3(QStringLiteral("new_%1/moved.mp3").arg(locale));
    otherRuns(QStringLiteral("UPDATE `File` SET `File_Path` = '%1', `Partition_Id` = %2 WHERE `File_Id` = %3")
                  .arg(QFileInfo(found).path() + u'/')
                  .arg(other_)
                  .arg(movedId));
    otherRuns(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(goneId));
    QString said;
    ModalDriver driver({answer(mrYes), keep(mrOk, &said, QStringLiteral("filelist-missing-now-") + locale)});
    QTest::keyClick(frame_->FileView, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(partitionOf(movedId), other_);
    EXPECT_EQ(titleOf(movedId), QStringLiteral("Moved title"));
    EXPECT_EQ(partitionOf(missingId), c.archiveView ? -1 : 0);
    EXPECT_EQ(said.trimmed(),
              LangFormat(QStringLiteral("DelFilesCount"), 1) + QStringLiteral("\n\n") +
                  LangFormat(QStringLiteral("DelUnexistStayed"), 1, u'\n' + old + QStringLiteral("moved.mp3")) +
                  QStringLiteral("\n\n") +
                  LangFormat(QStringLiteral("DelUnexistGone"), 1, u'\n' + old + QStringLiteral("gone.mp3")))
        << said.toStdString();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Ctrl+Del in the archive deletes the rows of missing files; a row the base refuses to delete stays
// in the archive, and the summary counts it apart from the files deleted, in each language.
TEST_F(FileListFrame, TheMissingFileDeleteCountsARefusedRowApartFromTheDeletedInEachLanguage) {
  showForAddsInEachLanguage(0);
  for (const char *locale : {"ENG", "RUS"}) {
    SCOPED_TRACE(locale);
    LanguageManager().ChangeLocale(QLatin1String(locale));
    exec(QStringLiteral("DELETE FROM `File`"));
    const QString old = files() + QStringLiteral("refused_%1/").arg(QLatin1String(locale));
    const int deletedId = fileRow(old + QStringLiteral("goes.mp3"), 0);
    const int refusedId = fileRow(old + QStringLiteral("stays.mp3"), 0);
    exec(QStringLiteral("CREATE TRIGGER `refuse_delete` BEFORE DELETE ON `File` FOR EACH ROW BEGIN IF OLD.`File_Id` = "
                        "%1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END")
             .arg(refusedId));
    show(0);
    frame_->FileView->SelectAll();
    QString said;
    ModalDriver driver({answer(mrYes), keep(mrOk, &said, QStringLiteral("filelist-missing-refused-") + locale)});
    QTest::keyClick(frame_->FileView, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(driven(driver));
    exec(QStringLiteral("DROP TRIGGER `refuse_delete`"));
    EXPECT_EQ(partitionOf(deletedId), -1);
    EXPECT_EQ(partitionOf(refusedId), 0);
    EXPECT_EQ(said.trimmed(), LangFormat(QStringLiteral("DelFilesCount"), 1) + QStringLiteral("\n\n") +
                                  LangFormat(QStringLiteral("DelFilesArchivedInstead"), 1))
        << said.toStdString();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// The write pass asks the user's right per file, as the base holds the user then: another
// administrator takes "edit files" away while the pass runs, and the files after it stay unwritten.
TEST_F(FileListFrame, TheWritePassStopsWhenTheRightToEditIsTakenAwayMeanwhile) {
  loginAs(QStringLiteral("writer"), TBaseUserRights{urEditFile});
  const QString first = mp3(QStringLiteral("right/first.mp3"));
  const QString second = mp3(QStringLiteral("right/second.mp3"));
  fileRow(first, main_, QStringLiteral("Row"), QStringLiteral("Written"));
  fileRow(second, main_, QStringLiteral("Row"), QStringLiteral("Written"));
  show(main_);
  frame_->SaveInfos = TBaseFileInfoTypes{bfiTag};
  auto display = std::make_shared<HookDisplay>();
  int turn = 0;
  display->Hook = [&] {
    if (++turn == 2)
      otherRuns(QStringLiteral("UPDATE `User` SET `Allow_Edit_Files` = 0 WHERE `User_Name` = 'writer'"));
  };
  SetProcessDisplayFactory([display](const QString &, bool) { return display; });
  AutoAnswer all(mrYes);
  frame_->ToolButton_SaveTagClick();
  // The list is sorted by name: "first" comes first.
  EXPECT_EQ(tagTitle(first), QStringLiteral("Written"));
  EXPECT_EQ(tagTitle(second), QStringLiteral("Tag Title"));
  EXPECT_TRUE(all.texts.join(u'\n').contains(QStringLiteral("writer"))) << all.texts.join(u'|').toStdString();
}

// Another administrator deletes this user while his add runs (by the add's display, at its first
// file): the add stops and says so, and the workstation, not only the add's own session, is told to
// log in again: it goes to the login page and its close writes no settings mirror over the base's.
TEST_F(FileListFrame, AUserDeletedWhileHisAddRunsSendsTheWorkstationToTheLoginAndItsCloseWritesNothing) {
  makeMirrorTable();
  showForAddsInEachLanguage(other_);
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    const QString user = QStringLiteral("adder%1").arg(++round);
    loginAs(user, TBaseUserRights{urAddFile});
    Settings().RestartMode = rmNone;
    const QString mark = QStringLiteral("closed%1").arg(round);
    ASSERT_TRUE(writeFile(Settings().Folder_Ini + QStringLiteral("Users.ini"), "[" + mark.toUtf8() + "]\nx=1\n"));
    const QString added = mp3(QStringLiteral("deleted_%1/added.mp3").arg(locale));
    auto display = std::make_shared<HookDisplay>();
    display->Hook = [&, done = false]() mutable {
      if (!std::exchange(done, true))
        otherRuns(QStringLiteral("DELETE FROM `User` WHERE `User_Name` = '%1'").arg(user));
    };
    SetProcessDisplayFactory([display](const QString &, bool) { return display; });
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(added)});
    QApplication::clipboard()->setMimeData(data);
    AutoAnswer answers(mrYes);
    QTest::mouseClick(frame_->ToolBar->widgetForAction(frame_->ToolButton_Paste), Qt::LeftButton);
    EXPECT_EQ(Settings().RestartMode, rmApplication);
    const QString said = answers.texts.join(QStringLiteral("\n--\n"));
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("UserDeleted"), user))) << said.toStdString();
    EXPECT_TRUE(Settings().RestartArguments().contains(QStringLiteral("/Login")));
    EXPECT_TRUE(Session().MustLogInAgain());
    EXPECT_EQ(rowsIn(other_), 0);
    frame_->grab().save(talvenor::test::screenshotPath(QStringLiteral("filelist-add-user-deleted-") + locale));
    // The close of the workstation.
    Data().SaveAllBaseData();
    EXPECT_EQ(mirrored(mark), 0);
    Settings().RestartMode = rmNone;
    SetProcessDisplayFactory({});
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// An add the server stops after files were stored (the server goes once the first file's row is
// committed, and is back when the add has ended): the list shows the rows the base holds, and the
// user is told how many files were stored before the failure, in each language.
TEST_F(FileListFrame, AnAddTheServerStoppedSaysWhatWasStoredAndTheListShowsIt) {
  TALVENOR_REQUIRE_DB(env);
  talvenor::test::ServerRelay relay(env.host, env.port);
  TDBLogin viaRelay = Session().DBLogin();
  viaRelay.Host = QStringLiteral("127.0.0.1");
  viaRelay.Port = relay.Port();
  Session().Disconnect();
  Session().SetDBLogin(viaRelay);
  Session().Connect(name_);
  showForAddsInEachLanguage(other_);
  const auto batchTime = Session().SetBatchTimeForTests(std::chrono::milliseconds(0));
  struct BackDisplay : THeadlessProcessDisplay {
    std::function<void()> Stopped;
    void ProcessStop() override {
      THeadlessProcessDisplay::ProcessStop();
      if (Stopped)
        Stopped();
    }
  };
  const auto reset = qScopeGuard([&] {
    Session().SetFileReadHookForTests({});
    Session().SetBatchTimeForTests(batchTime);
    SetProcessDisplayFactory({});
    Session().Disconnect();
    Session().SetDBLogin(direct_);
  });
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    exec(QStringLiteral("DELETE FROM `File`"));
    show(other_);
    QList<QUrl> urls;
    for (int i = 0; i < 4; ++i)
      urls << QUrl::fromLocalFile(mp3(QStringLiteral("cut_%1/%2.mp3").arg(locale).arg(i)));
    // The last file's read waits for a row stored (the first files' batches need not wait for
    // it), then the server goes.
    Session().SetFileReadHookForTests([&](const QString &name) {
      if (!name.endsWith(QLatin1String("/3.mp3")))
        return;
      // The server goes once a row is stored: a workstation of its own looks, not this one.
      QDeadlineTimer limit(20000);
      while (rowsStored() == 0 && !limit.hasExpired())
        std::this_thread::yield();
      relay.Stop();
    });
    auto display = std::make_shared<BackDisplay>();
    display->Stopped = [&relay] { relay.Start(); };
    SetProcessDisplayFactory([display](const QString &, bool) { return display; });
    auto *data = new QMimeData;
    data->setUrls(urls);
    QApplication::clipboard()->setMimeData(data);
    AutoAnswer answers(mrYes);
    QTest::mouseClick(frame_->ToolBar->widgetForAction(frame_->ToolButton_Paste), Qt::LeftButton);
    const int stored = rowsStored();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 4);
    const QString said = answers.texts.join(QStringLiteral("\n--\n"));
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("AddStopped"), stored))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("Lost connection"))) << said.toStdString();
    EXPECT_EQ(frame_->BaseFiles().Count(), stored);
    EXPECT_EQ(frame_->FileView->RowCount(), stored);
    frame_->grab().save(talvenor::test::screenshotPath(QStringLiteral("filelist-add-cut-") + locale));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Ctrl+Del over five missing files runs in batches on a worker (two rows a batch here): the progress
// counts the rows, the window serves its events while a batch is done, and Cancel between batches
// stops it: the rows done leave the list, the others stay in it and in their partition, and the
// summary says both, in each language.
TEST_F(FileListFrame, TheMissingFileDeleteRunsInBatchesWithProgressAndStopsAtCancel) {
  showForAddsInEachLanguage(main_);
  TBaseFileRemoval::SetBatchRowsForTests(2);
  const auto reset = qScopeGuard([] {
    TBaseFileRemoval::SetBatchRowsForTests(0);
    TBaseFileRemoval::SetBatchDoneHookForTests({});
    SetProcessDisplayFactory({});
  });
  struct CountingDisplay : THeadlessProcessDisplay {
    std::atomic<int> max{0};
    void ProcessMax(int AMax) override {
      max = AMax;
      THeadlessProcessDisplay::ProcessMax(AMax);
    }
  };
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    exec(QStringLiteral("DELETE FROM `File`"));
    const int partition = partitionRow(QStringLiteral("Batches ") + locale);
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
      ids << fileRow(files() + QStringLiteral("batches_%1/%2.mp3").arg(locale).arg(i), partition);
    show(partition);
    selectAll();
    auto display = std::make_shared<CountingDisplay>();
    SetProcessDisplayFactory([display](const QString &, bool) { return display; });
    std::atomic<bool> served{false};
    std::atomic<int> batches{0};
    TBaseFileRemoval::SetBatchDoneHookForTests([&](int removed) {
      ++batches;
      // The worker's batch is done; the window's thread answers an event meanwhile.
      QMetaObject::invokeMethod(
          qApp, [&served] { served = true; }, Qt::QueuedConnection);
      QDeadlineTimer limit(10000);
      while (!served && !limit.hasExpired())
        std::this_thread::yield();
      if (removed >= 2)
        display->ProcessCancel();
    });
    QString said;
    ModalDriver driver({answer(mrYes), keep(mrOk, &said, QStringLiteral("filelist-delete-cancelled-") + locale)});
    QTest::keyClick(frame_->FileView, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(driven(driver));
    EXPECT_TRUE(served);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(display->max, 5);
    int archived = 0, kept = 0;
    for (const int id : ids)
      ++(partitionOf(id) == 0 ? archived : kept);
    EXPECT_EQ(archived, 2);
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(frame_->BaseFiles().Count(), 3);
    EXPECT_EQ(frame_->FileView->RowCount(), 3);
    EXPECT_EQ(said.trimmed(), LangFormat(QStringLiteral("DelFilesCount"), 2) + QStringLiteral("\n\n") +
                                  LangFormat(QStringLiteral("DelFiles.Cut.Archive"), 2, 5, 3))
        << said.toStdString();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Ctrl+Del over three missing files a batch each, refused at the second (the list deletes from its
// last row up):
// as busy (another workstation holds that row), or by telling the workstation to log in again (its
// user deleted by another administrator as the first file's row went, through a trigger). The
// first row is gone and counted, the list holds the rows left, the summary shows, and then the
// failure takes the road of every window command: an error box, or the login page.
TEST_F(FileListFrame, AMissingFileDeleteRefusedAfterItsFirstFileCountsItThenSaysTheRefusal) {
  showForAddsInEachLanguage(main_);
  struct Case {
    const char *what;
    bool userDeleted;
  };
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    for (const Case &c : {Case{"busy", false}, Case{"user deleted", true}}) {
      SCOPED_TRACE((locale + u' ' + QLatin1String(c.what)).toStdString());
      ++round;
      const QString user = QStringLiteral("remover%1").arg(round);
      ASSERT_NO_FATAL_FAILURE(logInForRound(user, TBaseUserRights{urDelFile}));
      Settings().RestartMode = rmNone;
      const int partition = partitionRow(QStringLiteral("Gone %1").arg(round));
      QList<int> ids;
      for (const char *name : {"a", "b", "c"})
        ids << fileRow(files() + QStringLiteral("gone%1/%2.mp3").arg(round).arg(QLatin1String(name)), partition);
      if (c.userDeleted) {
        exec(QStringLiteral("CREATE TRIGGER `user_goes` AFTER UPDATE ON `File` FOR EACH ROW BEGIN IF NEW.`File_Id` = "
                            "%1 THEN DELETE FROM `User` WHERE `User_Name` = '%2'; END IF; END")
                 .arg(ids[2])
                 .arg(user));
      } else {
        exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
        otherRuns(QStringLiteral("START TRANSACTION"));
        otherRuns(QStringLiteral("SELECT * FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(ids[1]));
      }
      show(partition);
      selectAll();
      TBaseFileRemoval::SetBatchRowsForTests(1);
      const auto batches = qScopeGuard([] { TBaseFileRemoval::SetBatchRowsForTests(0); });
      QString summary, told;
      const QString shot =
          QStringLiteral("filelist-delete-refused-%1-%2").arg(c.userDeleted ? "login" : "busy", locale);
      ModalDriver driver(
          {answer(mrYes), keep(mrOk, &summary, shot + QStringLiteral("-summary")), keep(mrOk, &told, shot)});
      QTest::mouseClick(frame_->ToolBar->widgetForAction(frame_->ToolButton_DeleteUnexistent), Qt::LeftButton);
      EXPECT_TRUE(driven(driver));
      if (c.userDeleted) {
        exec(QStringLiteral("DROP TRIGGER `user_goes`"));
      } else {
        otherRuns(QStringLiteral("ROLLBACK"));
        exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = DEFAULT"));
      }
      EXPECT_EQ(summary.trimmed(), LangFormat(QStringLiteral("DelFilesCount"), 1));
      if (c.userDeleted) {
        EXPECT_EQ(told.trimmed(), toldToLogInAgain(false, user));
        EXPECT_TRUE(wentToLoginPage());
      } else {
        EXPECT_TRUE(told.contains(LangText(QStringLiteral("DBBusy")))) << told.toStdString();
        EXPECT_EQ(Settings().RestartMode, rmNone);
      }
      EXPECT_EQ(partitionOf(ids[2]), 0);
      EXPECT_EQ(partitionOf(ids[1]), partition);
      EXPECT_EQ(frame_->BaseFiles().Count(), 2);
      EXPECT_EQ(frame_->FileView->RowCount(), 2);
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// The write pass is told to log in again at its second file (the base replaced or this user
// deleted on another workstation, by the pass's display): the pass stops there, its summary says
// what it wrote, and the workstation goes to the login page as every window command does.
TEST_F(FileListFrame, AWritePassToldToLogInAgainAtItsSecondFileSaysWhatItWroteThenGoesToTheLogin) {
  showForAddsInEachLanguage(main_);
  frame_->SaveInfos = TBaseFileInfoTypes{bfiTag};
  talvenor::test::ForEachLogInAgainCase([&](const talvenor::test::LogInAgainCase &c) {
    const QString user = c.User(QStringLiteral("tagger"));
    ASSERT_NO_FATAL_FAILURE(logInForRound(user, TBaseUserRights{urEditFile}));
    Settings().RestartMode = rmNone;
    const int partition = partitionRow(QStringLiteral("Tags %1").arg(c.Round));
    QStringList paths;
    for (const char *name : {"first", "second", "third"}) {
      paths << mp3(QStringLiteral("told%1/%2.mp3").arg(c.Round).arg(QLatin1String(name)));
      fileRow(paths.last(), partition, QStringLiteral("Row"), QStringLiteral("Written"));
    }
    show(partition);
    std::optional<talvenor::test::TScratchRestore> restore;
    auto display = std::make_shared<HookDisplay>();
    display->Hook = [&, turn = 0]() mutable {
      if (++turn == 2)
        ThreadUtil.Synchronize([&] { replaceBaseOrDeleteUser(c.Replaced, user, restore); });
    };
    SetProcessDisplayFactory([display](const QString &, bool) { return display; });
    QString summary, told;
    const QString shot = QStringLiteral("filelist-write-told-%1-%2").arg(c.Kind(), c.Locale);
    ModalDriver driver(
        {answer(mrYes), keep(mrOk, &summary, shot + QStringLiteral("-summary")), keep(mrOk, &told, shot)});
    QTest::mouseClick(frame_->ToolBar->widgetForAction(frame_->ToolButton_SaveTag), Qt::LeftButton);
    EXPECT_TRUE(driven(driver));
    SetProcessDisplayFactory({});
    const QString why = toldToLogInAgain(c.Replaced, user);
    EXPECT_TRUE(summary.trimmed().startsWith(
        LangFormat(QStringLiteral("PassWrite.Summary"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"))))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(LangFormat(QStringLiteral("PassWrite.Item"), paths[1], why))) << summary.toStdString();
    EXPECT_EQ(told.trimmed(), why);
    EXPECT_TRUE(wentToLoginPage());
    EXPECT_EQ(tagTitle(paths[0]), QStringLiteral("Written"));
    EXPECT_EQ(tagTitle(paths[2]), QStringLiteral("Tag Title"));  // the pass stopped before it
  });
}

// The server gives the read pass's save up (the server's own trigger answers the row's update as a
// deadlock with another workstation's write would, on the save's second run too): the pass stops
// at that file, and the command, started by a click on its button, says "busy" in either language,
// as every command does, where it listed the file among the failures in the server's number lost;
// the file after it is not read.
TEST_F(FileListFrame, AReadPassTheServerGaveUpStopsAndSaysBusy) {
  showForAddsInEachLanguage(main_);
  frame_->LoadInfos = TBaseFileInfoTypes{bfiInfo, bfiTag, bfiReload};
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    const int partition = partitionRow(QStringLiteral("Busy %1").arg(++round));
    QList<int> ids;
    for (const char *name : {"a first", "b second"})
      ids << fileRow(mp3(QStringLiteral("busy%1/%2.mp3").arg(round).arg(QLatin1String(name))), partition,
                     QStringLiteral("Row"), QStringLiteral("In the base"));
    show(partition);
    exec(QStringLiteral("CREATE TRIGGER `held` BEFORE UPDATE ON `File` FOR EACH ROW SIGNAL SQLSTATE '40001' SET "
                        "MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'"));
    QString said;
    ModalDriver driver({answer(mrYes), keep(mrOk, &said, QStringLiteral("filelist-read-busy-") + locale)});
    QTest::mouseClick(frame_->ToolBar->widgetForAction(frame_->ToolButton_ReadTag), Qt::LeftButton);
    EXPECT_TRUE(driven(driver));
    exec(QStringLiteral("DROP TRIGGER `held`"));
    EXPECT_EQ(said.trimmed(), LangText(QStringLiteral("DBBusy")));
    for (const int id : ids)
      EXPECT_EQ(songOf(id), QStringLiteral("In the base"));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// "Write information into the files" with one row of two selected: Enter on its question takes
// "Selected", its default then, and only that file is written; with no row selected "All in list"
// stays the default. In either language, the command started by a click on its button.
TEST_F(FileListFrame, EnterOnTheWritePassQuestionWritesOnlyTheSelectedRows) {
  showForAddsInEachLanguage(main_);
  frame_->SaveInfos = TBaseFileInfoTypes{bfiTag};
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    const int partition = partitionRow(QStringLiteral("Enter %1").arg(++round));
    const QString picked = mp3(QStringLiteral("enter%1/a picked.mp3").arg(round));
    const QString other = mp3(QStringLiteral("enter%1/b other.mp3").arg(round));
    const int pickedId = fileRow(picked, partition, QStringLiteral("Row"), QStringLiteral("Written"));
    fileRow(other, partition, QStringLiteral("Row"), QStringLiteral("Written"));
    show(partition);
    selectRowOf(pickedId);
    QString question, defaultButton, summary;
    ModalDriver driver({{"TDialogMessage",
                         [&](QWidget *w) {
                           question = messageText(w);
                           for (QPushButton *button : w->findChildren<QPushButton *>())
                             if (button->isDefault())
                               defaultButton = button->text().remove(u'&');
                           w->grab().save(
                               talvenor::test::screenshotPath(QStringLiteral("filelist-write-question-") + locale));
                           QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
                         }},
                        keep(mrOk, &summary, QStringLiteral("filelist-write-selected-summary-") + locale)});
    QTest::mouseClick(frame_->ToolBar->widgetForAction(frame_->ToolButton_SaveTag), Qt::LeftButton);
    EXPECT_TRUE(driven(driver));
    EXPECT_TRUE(question.contains(LangText(QStringLiteral("BaseWriteFilesInfo")))) << question.toStdString();
    EXPECT_EQ(defaultButton, LangText(QStringLiteral("Selected")));
    EXPECT_EQ(tagTitle(picked), QStringLiteral("Written"));
    EXPECT_EQ(tagTitle(other), QStringLiteral("Tag Title"));
    // Nothing selected: the question has the whole list as its default.
    frame_->FileView->ClearSelection();
    QString noneDefault;
    ModalDriver none({{"TDialogMessage", [&](QWidget *w) {
                         for (QPushButton *button : w->findChildren<QPushButton *>())
                           if (button->isDefault())
                             noneDefault = button->text().remove(u'&');
                         static_cast<QDialog *>(w)->done(mrCancel);
                       }}});
    QTest::mouseClick(frame_->ToolBar->widgetForAction(frame_->ToolButton_SaveTag), Qt::LeftButton);
    EXPECT_TRUE(driven(none));
    EXPECT_EQ(noneDefault, LangText(QStringLiteral("AllInList")));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Another workstation replaces the base (a restore; an import swaps its tables in the same way)
// while this one shows a list: opening a file's window, by Enter or a double click, reads nothing
// of the new base, says the base was replaced and goes to the login page, in either language.
TEST_F(FileListFrame, OpeningAFilesWindowAfterTheBaseWasReplacedGoesToTheLoginPage) {
  showForAddsInEachLanguage(main_);
  TFrameBaseFileView::SetFileEditorFactory([] { return std::make_unique<TestEditor>(); });
  const int id = fileRow(mp3(QStringLiteral("replaced/one.mp3")), main_);
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    for (const bool byEnter : {true, false}) {
      SCOPED_TRACE((locale + (byEnter ? QStringLiteral(" Enter") : QStringLiteral(" double click"))).toStdString());
      ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
      Settings().RestartMode = rmNone;
      show(main_);
      selectRowOf(id);
      TestEditor::calls.clear();
      std::optional<talvenor::test::TScratchRestore> restore;
      replaceBaseOrDeleteUser(true, {}, restore);
      QString told;
      ModalDriver driver({keep(mrOk, &told, QStringLiteral("filelist-open-replaced-%1-%2").arg(++round).arg(locale))});
      if (byEnter) {
        frame_->FileView->setFocus();
        QTest::keyClick(frame_->FileView, Qt::Key_Return);
      } else {
        const QPoint row(frame_->FileView->viewport()->width() / 4,
                         frame_->FileView->rowViewportPosition(0) + frame_->FileView->rowHeight(0) / 2);
        QTest::mouseClick(frame_->FileView->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(frame_->FileView->viewport(), Qt::LeftButton, {}, row);
      }
      EXPECT_TRUE(driven(driver));
      EXPECT_EQ(told.trimmed(), LangText(QStringLiteral("BaseRestored")));
      EXPECT_TRUE(wentToLoginPage());
      EXPECT_TRUE(TestEditor::calls.isEmpty());
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}
