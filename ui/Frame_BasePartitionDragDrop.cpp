// Dragging and dropping on the partition tree: a partition moved under another by mouse, and the
// file list's rows dropped on a partition moved into it, each through the one guard (Guard).
#include "ui/Frame_BasePartition.h"
#include "ui/Frame_BasePartitionPrivate.h"

#include "base/BaseSession.h"
#include "base/BasePartitionTree.h"
#include "baseui/DragDrop_Functions.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "foundation/Language_Functions.h"
#include "media/Class_Media.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHash>
#include <QMimeData>
#include <QScrollBar>
#include <QStringList>
#include <QTreeWidget>

using namespace talvenor::ui::partition;

// Tells a dragged partition from dragged files: DragEnter, DragMove and Drop test for this format
// first. The data under it is the partition's id as decimal text.
const QString TFrameBasePartition::PartitionMimeType = QStringLiteral("application/x-talvenor-partition");

/// A file named by dropped file-list text.
struct TDroppedFile {
  /// The row the text names; 0 when it names none.
  int BaseID = 0;
  QString Path;
};

namespace {

struct TDroppedFiles {
  bool FilesFound = false;
  /// The partition the rows came from; -1 when the text does not say.
  int SourceID = -1;
  QList<TDroppedFile> Items;
};

/// Reads the text once.
TDroppedFiles readDroppedFiles(const QString &AText) {
  TDroppedFiles result;
  if (!TBaseDragText::HasFiles(AText))
    return result;
  TBaseDragText drag(AText);
  result.FilesFound = drag.FilesFound();
  result.SourceID = drag.PartitionID();
  // The list is only borrowed from the reader, so ids and paths are copied out while the reader
  // still exists.
  TMediaList &medias = drag.Medias();
  for (int i = 0; i < medias.Count(); ++i)
    result.Items << TDroppedFile{medias.Items(i)->BaseID, medias.Items(i)->FileName()};
  return result;
}

/// A NULL DBID (the archive) counts as 0 in every comparison of partition ids.
int idOf(const TBasePartition *APartition) { return APartition ? APartition->DBID.AsInteger() : -1; }

QString dragText(const QMimeData &AData) {
  QString text;
  return TUDragDrop::FillTextData(&AData, text) ? text : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Moving a partition by mouse

void TFrameBasePartition::StartPartitionDrag() {
  FDragPressed = false;
  // Checked, the box forbids moving partitions by mouse.
  if (FReadOnly || AllowMove())
    return;
  const TBasePartition *dragged = SelectedPartition();
  if (!dragged || dragged->IsArchive())
    return;
  auto *mime = new QMimeData;
  // Only the id travels, no pointer: DragMove and Drop read it back with toInt, and the partition
  // is looked up again in FByID.
  mime->setData(PartitionMimeType, QByteArray::number(dragged->DBID.AsInteger()));
  auto *drag = new QDrag(TreeView);
  drag->setMimeData(mime);
  drag->setPixmap(treeIcon(tiFolder).pixmap(20, 20));
  // Blocks until the drag ends. A drop on this tree runs DropPartition and its reload meanwhile,
  // so dragged must not be used after this call. The QDrag owns mime, and Qt deletes the QDrag.
  drag->exec(Qt::MoveAction);
}

bool TFrameBasePartition::CanDropPartition(int ADraggedID, const QTreeWidgetItem *ATarget) const {
  if (FReadOnly || !ATarget)
    return false;
  const TBasePartition *target = NodePartition(ATarget);
  const TBasePartition *dragged = FByID.value(ADraggedID, nullptr);
  const QTreeWidgetItem *draggedNode = PartitionNode(dragged);
  if (!target || target->IsArchive() || !draggedNode)
    return false;
  // The loop below starts at the target's parent, so a drop of a partition on itself needs its own
  // test.
  if (ATarget == draggedNode)
    return false;
  if (dragged->Parent && ATarget == PartitionNode(dragged->Parent))
    return false;
  // A partition under its own descendant would close a ring. With B under A and C under B,
  // dragging A onto C climbs from B to A and is refused, while C onto A passes.
  for (const QTreeWidgetItem *node = ATarget->parent(); node; node = node->parent())
    if (node == draggedNode)
      return false;
  return true;
}

bool TFrameBasePartition::DropPartition(int ADraggedID, QTreeWidgetItem *ATarget) {
  if (!CanDropPartition(ADraggedID, ATarget))
    return false;
  if (!Allowed({urEditPartition}))
    return false;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urEditPartition});
  // CanDropPartition has shown that both lookups find a partition. The copies keep ids and names
  // usable through the question and the reload, whatever becomes of the tree's own objects.
  std::unique_ptr<TBasePartition> dragged = detachedCopy(*FByID.value(ADraggedID));
  std::unique_ptr<TBasePartition> parent = detachedCopy(*NodePartition(ATarget));
  if (!TMessageBox::YesNo(
          this, LangFormat(QStringLiteral("ChageParentPartition"), dragged->Name.AsString(), parent->Name.AsString()),
          mbiQuestion))
    return false;
  bool moved = false;
  Guard([&] {
    TBasePartitionTree(*Data().BaseSession).ChangeParentPartition(*dragged, *parent);
    moved = true;
  });
  // Reloads after a failed change too: moved is then still false, because the exception skipped
  // its assignment, and 0 is passed instead of an id.
  Guard([&] { ReloadPartitions(moved ? dragged->DBID : TInteger(0)); });
  return moved;
}

// ---------------------------------------------------------------------------------------------
// Receiving files

void TFrameBasePartition::UpdateDragSelection() {
  // Stays null unless files are dragged over a partition, and null removes the highlight. An id of
  // 0 is searched as a NULL id, the reverse of idOf, so the archive is found; 7 is searched as 7.
  QTreeWidgetItem *target = nullptr;
  if (FDragFiles && FDragDestValid)
    if (const TBasePartition *partition =
            FDragDestPartitionID < 0
                ? nullptr
                : FindPartition(FDragDestPartitionID == 0 ? TInteger() : TInteger(FDragDestPartitionID)))
      target = PartitionNode(partition);
  if (target == FLastDropTarget)
    return;
  // The old row gets its default background back before the new one is coloured, so at most one
  // row is highlighted.
  if (FLastDropTarget)
    FLastDropTarget->setBackground(0, QBrush());
  FLastDropTarget = target;
  if (target)
    target->setBackground(0, TreeView->palette().brush(QPalette::Highlight).color().lighter(160));
}

void TFrameBasePartition::DragEnter(QDragEnterEvent *AEvent) {
  const QMimeData *mime = AEvent->mimeData();
  if (mime->hasFormat(PartitionMimeType)) {
    // Partitions move only inside this tree.
    if (AEvent->source() == TreeView && !FReadOnly)
      AEvent->acceptProposedAction();
    else
      AEvent->ignore();
    return;
  }
  FDragFiles = false;
  FDragSourcePartitionID = -1;
  const TDroppedFiles drag = readDroppedFiles(dragText(*mime));
  FDragFiles = drag.FilesFound;
  FDragSourcePartitionID = drag.SourceID;
  if (FDragFiles && !FReadOnly)
    AEvent->accept();
  else
    AEvent->ignore();
  UpdateDragSelection();
}

void TFrameBasePartition::DragMove(QDragMoveEvent *AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  // Scrolling near the edges.
  QScrollBar *bar = TreeView->verticalScrollBar();
  // With a viewport 300 high, y below 10 scrolls one step up and y above 290 one step down, once
  // per move event. This comes first so that the lookups below see the row now under the mouse.
  if (pos.y() < 10)
    bar->setValue(bar->value() - bar->singleStep());
  else if (pos.y() > TreeView->viewport()->height() - 10)
    bar->setValue(bar->value() + bar->singleStep());
  if (AEvent->mimeData()->hasFormat(PartitionMimeType)) {
    const int dragged = AEvent->mimeData()->data(PartitionMimeType).toInt();
    if (AEvent->source() == TreeView && CanDropPartition(dragged, TreeView->itemAt(pos)))
      AEvent->acceptProposedAction();
    else
      AEvent->ignore();
    return;
  }
  if (!FDragFiles) {
    AEvent->ignore();
    return;
  }
  const TBasePartition *target = PartitionAt(pos);
  FDragDestValid = target != nullptr;
  FDragDestPartitionID = target ? idOf(target) : -1;
  // Rows dropped where they came from would not move. A source of -1 rules out no target, so text
  // that does not name its partition is accepted over each of them.
  if (target && idOf(target) != FDragSourcePartitionID) {
    AEvent->setDropAction(Qt::MoveAction);
    AEvent->accept();
  } else {
    AEvent->ignore();
  }
  UpdateDragSelection();
}

void TFrameBasePartition::DragLeave() {
  // With FDragFiles off, UpdateDragSelection finds no target and takes the highlight away.
  FDragFiles = false;
  UpdateDragSelection();
}

void TFrameBasePartition::Drop(QDropEvent *AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  QTreeWidgetItem *node = TreeView->itemAt(pos);
  bool done = false;
  if (AEvent->mimeData()->hasFormat(PartitionMimeType)) {
    if (AEvent->source() == TreeView)
      done = DropPartition(AEvent->mimeData()->data(PartitionMimeType).toInt(), node);
  } else if (FDragFiles) {
    done = DropFiles(*AEvent->mimeData(), node);
  }
  FDragFiles = false;
  UpdateDragSelection();
  if (done) {
    AEvent->setDropAction(Qt::MoveAction);
    AEvent->accept();
  } else {
    // The drag's source learns from this that nothing was moved, since its exec returns the action
    // set here.
    AEvent->setDropAction(Qt::IgnoreAction);
    AEvent->ignore();
  }
}

// Checks again at the drop, in order: read-only tree, target and text, files from another
// partition, the right to edit, and last the user's consent. Nothing is written before all have
// passed.
bool TFrameBasePartition::DropFiles(const QMimeData &AData, QTreeWidgetItem *ATarget) {
  if (FReadOnly)
    return false;
  const TBasePartition *targetPartition = NodePartition(ATarget);
  const QString text = dragText(AData);
  if (!targetPartition || text.isEmpty())
    return false;
  const TDroppedFiles drag = readDroppedFiles(text);
  if (!drag.FilesFound || idOf(targetPartition) == drag.SourceID)
    return false;
  if (!Allowed({urEditFile}))
    return false;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urEditFile});
  std::unique_ptr<TBasePartition> target = detachedCopy(*targetPartition);
  if (Settings().Mode_Base_ConfirmMove() &&
      !TMessageBox::OkCancel(this, LangFormat(QStringLiteral("ConfirmMoveFilesSection"), target->Name.AsString()),
                             mbiQuestion))
    return false;
  bool moved = false;
  Guard([&] { moved = MoveDroppedFiles(drag.Items, *target); });
  Guard([&] { SelectionChanged(); });
  return moved;
}

// Sorts out the rows that name no row of the base, then lets MoveFilesAt add its own refusals and
// set moved. A true result can therefore come together with a warning.
bool TFrameBasePartition::MoveDroppedFiles(const QList<TDroppedFile> &AItems, const TBasePartition &ATarget) {
  // A row moves only when its stored path is the item's, byte for byte: the BaseID of text from
  // another base names an unrelated row.
  QHash<int, QString> wanted;
  QStringList refused;
  for (const TDroppedFile &item : AItems) {
    // The first path for an id wins. Items (5, a), (5, b) and (0, c) put 5 with a into wanted and
    // c into refused; the second 5 lands in neither.
    if (item.BaseID > 0 && !wanted.contains(item.BaseID))
      wanted.insert(item.BaseID, item.Path);
    else if (item.BaseID <= 0)
      refused << item.Path;
  }
  bool moved = false;
  refused << TBasePartitionTree(*Data().BaseSession).MoveFilesAt(wanted, ATarget, moved);
  if (!refused.isEmpty()) {
    refused.sort();
    // The message counts all refused rows but lists at most ten: 12 refused give the number 12,
    // the first ten sorted paths and "...", while exactly ten give no dots.
    QStringList shown = refused.mid(0, 10);
    if (refused.size() > shown.size())
      shown << QStringLiteral("...");
    TMessageBox::Warning(this, LangFormat(QStringLiteral("DropFilesNotInBase"), refused.size()) +
                                   QStringLiteral("\n\n") + shown.join(QLatin1Char('\n')));
  }
  return moved;
}
