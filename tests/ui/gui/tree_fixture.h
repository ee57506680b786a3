#pragma once

// The partition tree on a logged-in fresh base of the private test server: partitions and files
// are stored with plain statements, the tree is built as after a login, and what it hands to the
// file list is recorded.

#include "tests/baseui/gui/reftables_fixture.h"
#include "ui/Frame_BasePartition.h"

#include <QTreeWidget>

namespace talvenor::test {

class TreeTest : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    exec(QStringLiteral("DELETE FROM `Partition`"));  // each test makes the partitions it needs
    host = std::make_unique<QWidget>();
    host->resize(300, 400);
    tree = new TFrameBasePartition(host.get());
    tree->OnLoadFiles = [this](const TBasePartitions &partitions) {
      QList<int> ids;
      for (int i = 0; i < partitions.Count(); ++i)
        ids << partitions.Items(i)->DBID.AsInteger();
      loads << ids;
    };
    tree->OnClearFiles = [this] { loads << QList<int>{}; };
    host->show();
    TFrameBasePartition::ShiftState = [this] { return shift; };
  }
  void TearDown() override {
    TFrameBasePartition::ShiftState = [] { return false; };
    host.reset();
    RefTablesTest::TearDown();
  }

  int lastID() { return scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt(); }
  int addPartition(const QString &name, int parent = -1, const QString &folder = {}, bool synch = false) {
    exec(QStringLiteral("INSERT INTO `Partition` (`Partition_FId`, `Partition_Name`, `Partition_Folder`, "
                        "`Partition_Synch`) VALUES (%1, :Name, :Folder, %2)")
             .arg(parent < 0 ? QStringLiteral("NULL") : QString::number(parent))
             .arg(synch ? 1 : 0),
         {QStringLiteral("Name"), name, QStringLiteral("Folder"), folder});
    return lastID();
  }
  /// A file row of the partition (-1: the archive), with a personal fade row when asked.
  int addFile(int partition, const QString &folder, const QString &name, bool personalFade = false) {
    QString fade = QStringLiteral("NULL");
    if (personalFade) {
      exec(QStringLiteral("INSERT INTO `Fade` (`Fade_Name`, `Fade_Personal`) VALUES ('own', 1)"));
      fade = QString::number(lastID());
    }
    exec(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`, `Fade_Id`) VALUES (:Name, "
                        ":Path, %1, %2)")
             .arg(partition < 0 ? QStringLiteral("NULL") : QString::number(partition), fade),
         {QStringLiteral("Name"), name, QStringLiteral("Path"), folder});
    return lastID();
  }
  int count(const QString &sql) { return scalar(sql).toInt(); }
  /// The tree as after a login: the partitions loaded, the saved state read.
  void load() {
    Data().LoadBaseData(tblPartition);
    tree->SettingsLoad(QStringLiteral("MainForm"));
  }
  QTreeWidgetItem *node(int id) {
    const TBasePartition *p = tree->FindPartition(TInteger(id));
    return tree->PartitionNode(p);
  }
  QTreeWidgetItem *archiveNode() { return tree->PartitionNode(tree->FindPartition(TInteger())); }
  void select(int id) { tree->TreeView->setCurrentItem(node(id)); }
  QString selectedName() {
    const TBasePartition *p = tree->SelectedPartition();
    return p ? p->Name.AsString() : QString();
  }
  /// Answers the next message box, keeping its text and, with a name, its picture.
  static ModalDriver::Step answer(int result, QString *text = nullptr, const QString &shotName = {}) {
    return {"TDialogMessage", [result, text, shotName](QWidget *w) {
              if (text)
                *text = messageText(w);
              if (!shotName.isEmpty())
                w->grab().save(screenshotPath(shotName));
              static_cast<QDialog *>(w)->done(result);
            }};
  }

  std::unique_ptr<QWidget> host;
  TFrameBasePartition *tree = nullptr;
  QList<QList<int>> loads;
  bool shift = false;
};

}  // namespace talvenor::test
