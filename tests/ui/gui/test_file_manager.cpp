// The music base page: the tree pane's stored width, the page in the main window, and pictures
// of the page, the properties dialog and the delete question (saved when TALVENOR_SHOTS names a
// folder, for looking at).
#include "components/gui/Dialog_Message.h"
#include "foundation/IniFiles32.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "ui/Form_Base_Partition.h"
#include "ui/Frame_BaseFileManager.h"
#include "ui/Frame_BasePartition.h"

#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace talvenor::test;

namespace {

// Does nothing when the variable is unset or empty, so an ordinary run leaves no pictures behind.
void shot(QWidget *w, const QString &name) {
  const QString folder = qEnvironmentVariable("TALVENOR_SHOTS");
  if (!folder.isEmpty())
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class FileManager : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // again here before the queries below run.
    if (IsSkipped() || HasFatalFailure())
      return;
    // The tests count rows and tree items exactly, so they start from an empty table.
    exec(QStringLiteral("DELETE FROM `Partition`"));
    host = std::make_unique<QWidget>();
    host->resize(900, 500);
    manager = new TFrameBaseFileManager(host.get());
    host->show();
  }
  void TearDown() override {
    // The widgets go first, while what the base fixture set up is still there.
    host.reset();
    RefTablesTest::TearDown();
  }
  // A parent below 0 is stored as NULL, making a partition without a parent. The name and folder
  // are bound as parameters; only the two numbers are put into the SQL text.
  int addPartition(const QString &name, int parent = -1, const QString &folder = {}, bool synch = false) {
    exec(QStringLiteral("INSERT INTO `Partition` (`Partition_FId`, `Partition_Name`, `Partition_Folder`, "
                        "`Partition_Synch`) VALUES (%1, :Name, :Folder, %2)")
             .arg(parent < 0 ? QStringLiteral("NULL") : QString::number(parent))
             .arg(synch ? 1 : 0),
         {QStringLiteral("Name"), name, QStringLiteral("Folder"), folder});
    // MySQL keeps this value per connection, so it has to be read on the inserting connection
    // before another insert.
    return scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
  }
  // Rows added by plain SQL are loaded into the data first, then the settings. Handling the
  // pending events lets the layout settle before a test measures widths.
  void load() {
    Data().LoadBaseData(tblPartition);
    manager->SettingsLoad(QStringLiteral("MainForm"));
    QApplication::processEvents();
  }
  TIniFile32 &ini() { return *Settings().IniFile_User; }
  // The form name passed to SettingsLoad and SettingsSave, followed by the frame's own part; the
  // two must agree.
  const QString section = QStringLiteral("MainForm.FrameBaseFileManager");

  std::unique_ptr<QWidget> host;
  TFrameBaseFileManager *manager = nullptr;
};

}  // namespace

TEST_F(FileManager, TheTreePaneKeepsItsStoredWidthInsideTheWindow) {
  EXPECT_FALSE(manager->Splitter->childrenCollapsible());
  // -1: the narrowest the tree allows; -2: as wide as the file list leaves room for.
  struct Case {
    const char *what;
    QString stored;
    int width;
  };
  const QList<Case> cases{
      {"nothing stored", QString(), 200},
      {"stored", QStringLiteral("260"), 260},
      {"junk", QStringLiteral("wide"), 200},
      {"negative", QStringLiteral("-40"), -1},
      {"wider than the window", QStringLiteral("99999"), -2},
  };
  const int narrowest = manager->FrameBasePartition->minimumSizeHint().width();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only a null string removes the key, so the first case runs with no value at all rather than
    // an empty one.
    if (c.stored.isNull())
      ini().DeleteKey(section, QStringLiteral("Left_Width"));
    else
      ini().StringWrite(section, QStringLiteral("Left_Width"), c.stored);
    load();
    const int width = manager->LeftWidth();
    if (c.width == -1) {
      EXPECT_GT(width, 0);
      // The exact width depends on style and font, so a range is checked: with a hint of 70,
      // widths 1 to 70 pass.
      EXPECT_LE(width, std::max(narrowest, 40));
    } else if (c.width == -2) {
      EXPECT_LT(width, manager->width());
      EXPECT_GE(manager->Panel_Right->width(), manager->Panel_Right->minimumSizeHint().width());
    } else {
      EXPECT_EQ(width, c.width);
    }
    // Written at every save, changed or not.
    ini().DeleteKey(section, QStringLiteral("Left_Width"));
    manager->SettingsSave(QStringLiteral("MainForm"));
    // The key was deleted just before the save, so -1 here would mean nothing was written. For
    // 99999 the width in use must be stored, not the number read.
    EXPECT_EQ(ini().IntegerRead(section, QStringLiteral("Left_Width"), -1), width);
  }
}

TEST_F(FileManager, PicturesOfThePageTheDialogAndTheDeleteQuestion) {
  QTemporaryDir dir;
  const int music = addPartition(QStringLiteral("Музыка"), -1, dir.path() + QStringLiteral("/"));
  const int rock = addPartition(QStringLiteral("Рок"), music, dir.path() + QStringLiteral("/Rock/"), true);
  addPartition(QStringLiteral("Хиты 80-х"), rock);
  addPartition(QStringLiteral("Джинглы"), -1, dir.path() + QStringLiteral("/Jingles/"), true);
  addPartition(QStringLiteral("Новости"));
  for (const char *title : {"Звезда по имени Солнце", "Группа крови", "Кукушка"})
    exec(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `File_Title`, `Partition_Id`) VALUES "
                        "(CONCAT(:T, '.mp3'), '/srv/music/Rock/', :T, %1)")
             .arg(rock),
         {QStringLiteral("T"), QString::fromUtf8(title)});
  load();
  TFrameBasePartition *tree = manager->FrameBasePartition;
  tree->TreeView->expandAll();
  // The later delete click acts on this selection, which is why its question must name this
  // partition.
  tree->TreeView->setCurrentItem(tree->PartitionNode(tree->FindPartition(TInteger(rock))));
  // Three of the five rows have no parent, so the tree shows one more top-level item besides them.
  EXPECT_EQ(tree->TreeView->topLevelItemCount(), 4);
  shot(host.get(), QStringLiteral("file_manager_page"));

  TBasePartition partition;
  partition.Name = QStringLiteral("Рок");
  partition.Folder = dir.path() + QStringLiteral("/Rock/");
  partition.Sync = true;
  // Set up before Execute, which blocks in the modal dialog until this step rejects it.
  ModalDriver dialog({{"TFormBasePartition", [](QWidget *w) {
                         shot(w, QStringLiteral("partition_dialog"));
                         static_cast<QDialog *>(w)->reject();
                       }}});
  TFormBasePartition::Execute(host.get(), partition);
  EXPECT_TRUE(driven(dialog));

  QString asked;
  ModalDriver question({{"TDialogMessage", [&](QWidget *w) {
                           asked = messageText(w);
                           shot(w, QStringLiteral("delete_question"));
                           static_cast<QDialog *>(w)->done(mrNo);
                         }}});
  tree->ToolButton_DeleteClick();
  EXPECT_TRUE(driven(question));
  EXPECT_TRUE(asked.contains(QStringLiteral("Рок"))) << asked.toStdString();
  // Answering No keeps all five partitions added above.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition`")).toInt(), 5);
}
