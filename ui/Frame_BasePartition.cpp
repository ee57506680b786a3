#include "ui/Frame_BasePartition.h"

#include "data/gui/Data_Gui.h"
#include "base/BaseSession.h"
#include "base/BaseFileStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseFile.h"
#include "base/gui/BaseFileInfoDialog.h"
#include "baseui/DragDrop_Functions.h"
#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/KZPopupMenu.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/gui/InputState.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/Class_Media.h"
#include "ui/Form_Base_Partition.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QIcon>
#include <QScopeGuard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

const QString TFrameBasePartition::PartitionMimeType = QStringLiteral("application/x-talvenor-partition");
std::function<bool()> TFrameBasePartition::ShiftState = [] { return IsShiftDown(); };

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
  TMediaList &medias = drag.Medias();
  for (int i = 0; i < medias.Count(); ++i)
    result.Items << TDroppedFile{medias.Items(i)->BaseID, medias.Items(i)->FileName()};
  return result;
}

/// The pause after an arrow key before the file list follows the selection: holding a key runs
/// through many partitions, and only the one where the selection rests is loaded.
constexpr int kKeySelectionDelayMs = 250;
/// Below this pause after an arrow key, a selection change counts as made by that key.
constexpr qint64 kKeyChangeWindowMs = 100;

enum TTreeImage { tiPlain = 0, tiFolder = 1, tiSynchFolder = 2, tiArchive = 3 };

QIcon themeIcon(const char *AName, QStyle::StandardPixmap AFallback) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(AName));
  return icon.isNull() ? QApplication::style()->standardIcon(AFallback) : icon;
}

/// A theme icon with a small emblem in its lower right corner.
QIcon withEmblem(const QIcon &ABase, const QIcon &AEmblem, int ASize) {
  QPixmap pixmap(ASize, ASize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  ABase.paint(&painter, 0, 0, ASize, ASize);
  const int emblem = ASize * 11 / 20;
  AEmblem.paint(&painter, ASize - emblem, ASize - emblem, emblem, emblem);
  painter.end();
  return QIcon(pixmap);
}

const QIcon &treeIcon(TTreeImage AImage) {
  static const QIcon icons[] = {
      themeIcon("text-x-generic", QStyle::SP_FileIcon),
      themeIcon("folder", QStyle::SP_DirIcon),
      withEmblem(themeIcon("folder", QStyle::SP_DirIcon), themeIcon("emblem-synchronizing", QStyle::SP_BrowserReload),
                 20),
      themeIcon("package-x-generic", QStyle::SP_DriveHDIcon),
  };
  return icons[AImage];
}

QAction *toolAction(QToolBar *ABar, const char *AName, const QIcon &AIcon, const QString &AHint) {
  QAction *action = ABar->addAction(AIcon, AHint.section(QLatin1Char('\n'), 0, 0));
  action->setObjectName(QString::fromLatin1(AName));
  action->setToolTip(AHint);
  return action;
}

void addSeparator(QToolBar *ABar, const char *AName) {
  ABar->addSeparator()->setObjectName(QString::fromLatin1(AName));
}

/// A NULL DBID (the archive) counts as 0 in every comparison of partition ids.
int idOf(const TBasePartition *APartition) { return APartition ? APartition->DBID.AsInteger() : -1; }

/// A copy of a partition without the links into its tree.
std::unique_ptr<TBasePartition> detachedCopy(const TBasePartition &APartition) {
  auto copy = std::make_unique<TBasePartition>();
  copy->Assign(APartition);
  copy->ClearTree();
  return copy;
}

QString dragText(const QMimeData &AData) {
  QString text;
  return TUDragDrop::FillTextData(&AData, text) ? text : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TFrameBasePartition::TFrameBasePartition(QWidget *AOwner)
    : QWidget(nullptr), FPartitions(std::make_unique<TBasePartitions>()) {
  setObjectName(QStringLiteral("FrameBasePartition"));
  EmbedForm(this, AOwner, alClient);
  WatchPartitionsMade();

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setIconSize(QSize(20, 20));
  const QIcon folderNew = themeIcon("folder-new", QStyle::SP_FileDialogNewFolder);
  ToolButton_Add = toolAction(ToolBar, "ToolButton_Add", folderNew, QStringLiteral("Добавить раздел\n[ Ins ]"));
  ToolButton_AddChild =
      toolAction(ToolBar, "ToolButton_AddChild",
                 withEmblem(themeIcon("folder", QStyle::SP_DirIcon), themeIcon("list-add", QStyle::SP_ArrowDown), 20),
                 QStringLiteral("Добавить подраздел\n[ Ctrl + Ins ]"));
  addSeparator(ToolBar, "ToolButton_1");
  ToolButton_Delete = toolAction(ToolBar, "ToolButton_Delete", themeIcon("list-remove", QStyle::SP_TrashIcon),
                                 QStringLiteral("Удалить раздел\n[ Del ]"));
  addSeparator(ToolBar, "ToolButton_7");
  ToolButton_Edit =
      toolAction(ToolBar, "ToolButton_Edit", themeIcon("document-properties", QStyle::SP_FileDialogDetailedView),
                 QStringLiteral("Изменить раздел\n[ Enter ]"));
  addSeparator(ToolBar, "ToolButton_2");
  ToolButton_Synch = toolAction(ToolBar, "ToolButton_Synch", treeIcon(tiSynchFolder),
                                QStringLiteral("Синхронизировать раздел с диском"));
  for (QAction *action : ToolBar->actions())
    if (QWidget *button = ToolBar->widgetForAction(action); button && !action->isSeparator())
      button->setFixedSize(27, 26);
  connect(ToolButton_Add, &QAction::triggered, this, &TFrameBasePartition::ToolButton_AddClick);
  connect(ToolButton_AddChild, &QAction::triggered, this, &TFrameBasePartition::ToolButton_AddChildClick);
  connect(ToolButton_Delete, &QAction::triggered, this, &TFrameBasePartition::ToolButton_DeleteClick);
  connect(ToolButton_Edit, &QAction::triggered, this, &TFrameBasePartition::ToolButton_EditClick);
  connect(ToolButton_Synch, &QAction::triggered, this, &TFrameBasePartition::ToolButton_SynchClick);

  TreeView = new QTreeWidget(this);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setHeaderHidden(true);
  TreeView->setColumnCount(1);
  TreeView->setIndentation(23);
  TreeView->setIconSize(QSize(20, 20));
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView->setDragDropMode(QAbstractItemView::NoDragDrop);
  TreeView->setAcceptDrops(true);
  TreeView->viewport()->setAcceptDrops(true);
  TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  TreeView->installEventFilter(this);
  TreeView->viewport()->installEventFilter(this);
  connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!FReadOnly)
      ToolButton_EditClick();
  });
  connect(TreeView, &QWidget::customContextMenuRequested, this, &TFrameBasePartition::PopupMenuPopup);
  SetTreeItemHeight(TreeView);

  FKeySelectionTimer = new QTimer(this);
  FKeySelectionTimer->setSingleShot(true);
  FKeySelectionTimer->setInterval(kKeySelectionDelayMs);
  connect(FKeySelectionTimer, &QTimer::timeout, this, &TFrameBasePartition::SelectionChanged);

  Check_AllowMove = new QCheckBox(QStringLiteral("Запретить перемещение"), this);
  Check_AllowMove->setObjectName(QStringLiteral("Check_AllowMove"));
  Check_AllowMove->setToolTip(QStringLiteral("Запрет перемещения разделов мышкой"));
  Check_Recurse = new QCheckBox(QStringLiteral("Подразделы"), this);
  Check_Recurse->setObjectName(QStringLiteral("Check_Recurse"));
  Check_Recurse->setToolTip(QStringLiteral("Отображать файлы из вложенных разделов текущего раздела"));
  // Set by program or by the user, a check box runs its handler alike.
  connect(Check_Recurse, &QCheckBox::toggled, this, &TFrameBasePartition::SelectionChanged);

  PopupMenu = new TKZPopupMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(ToolBar);
  layout->addWidget(TreeView, 1);
  layout->addWidget(Check_AllowMove);
  layout->addWidget(Check_Recurse);

  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Base.Frame.Partition");
  language->MessagesSection = QStringLiteral("Messages");
  language->OnAfterLoadLanguage = [this](TLanguage *) { NameArchiveNode(); };
  TranslateForm(this);
  UpdateButtons();
}

TFrameBasePartition::~TFrameBasePartition() {
  // The nodes point into FPartitions: they go first.
  FNodes.clear();
  TreeView->clear();
}

// ---------------------------------------------------------------------------------------------
// Selection and properties

TBasePartition *TFrameBasePartition::NodePartition(const QTreeWidgetItem *ANode) {
  return ANode ? reinterpret_cast<TBasePartition *>(ANode->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

bool TFrameBasePartition::HasSelection() const { return TreeView->currentItem() != nullptr; }

TBasePartition *TFrameBasePartition::SelectedPartition() const { return NodePartition(TreeView->currentItem()); }

bool TFrameBasePartition::IsArchiveSelected() const {
  const TBasePartition *partition = SelectedPartition();
  return partition && partition->IsArchive();
}

int TFrameBasePartition::CurrentPartitionID() const {
  const TBasePartition *partition = SelectedPartition();
  return partition ? partition->DBID.AsInteger() : -2;
}

TInteger TFrameBasePartition::SelectedPartitionID() const {
  const TBasePartition *partition = SelectedPartition();
  return partition ? partition->DBID : TInteger(-1);
}

void TFrameBasePartition::SetSelectedPartitionID(const TInteger &AValue) {
  ++FDetachChange;
  try {
    RebuildTree(AValue);
  } catch (...) {
    --FDetachChange;
    throw;
  }
  --FDetachChange;
  SelectionChanged();
}

bool TFrameBasePartition::AllowMove() const { return Check_AllowMove->isChecked(); }
void TFrameBasePartition::SetAllowMove(bool AValue) { Check_AllowMove->setChecked(AValue); }
bool TFrameBasePartition::Recurse() const { return Check_Recurse->isChecked(); }
void TFrameBasePartition::SetRecurse(bool AValue) { Check_Recurse->setChecked(AValue); }

void TFrameBasePartition::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  ToolBar->setVisible(!AValue);
  Check_AllowMove->setVisible(!AValue);
  Check_Recurse->setVisible(!AValue);
  TreeView->setContextMenuPolicy(AValue ? Qt::NoContextMenu : Qt::CustomContextMenu);
}

TBasePartition *TFrameBasePartition::FindPartition(const TInteger &ADBID) const {
  if (ADBID.IsNull())
    return FArchive;
  return FByID.value(ADBID.AsInteger(), nullptr);
}

TBasePartition *TFrameBasePartition::PartitionAt(const QPoint &APoint) const {
  return NodePartition(TreeView->itemAt(APoint));
}

std::unique_ptr<TBasePartitions> TFrameBasePartition::GetSelectedPartitions() const {
  auto result = std::make_unique<TBasePartitions>();
  const TBasePartition *selected = SelectedPartition();
  if (!selected)
    return result;
  result->Add(detachedCopy(*selected));
  if (Recurse()) {
    TBasePartitionRefList descendants;
    descendants.AddChildren(selected, true);
    for (int i = 0; i < descendants.Count(); ++i)
      result->Add(detachedCopy(*descendants.Items(i)));
  }
  result->UpdateTree();
  return result;
}

void TFrameBasePartition::TreeViewChange() {
  if (FDetachChange > 0 || FLockUpdates > 0)
    return;
  // Arrow keys run through the tree; only the partition where the selection rests is loaded.
  if (FKeyClock.isValid() && FKeyClock.elapsed() < kKeyChangeWindowMs) {
    FKeySelectionTimer->start();
    UpdateButtons();
    return;
  }
  FKeySelectionTimer->stop();
  SelectionChanged();
}

void TFrameBasePartition::SelectionChanged() {
  if (FLockUpdates > 0)
    return;
  FKeySelectionTimer->stop();
  UpdateButtons();
  if (!OnLoadFiles && !OnClearFiles)
    return;
  SysUtil.SetWait();
  QString gone;  // the partition clicked that another workstation deleted meanwhile
  const auto load = [this, &gone] {
    if (HasSelection()) {
      if (OnLoadFiles) {
        // A click on a partition another workstation deleted says so, not an empty list; the
        // tree is read again below. (A refresh reads the tree itself: nothing to ask then.)
        if (const TBasePartition *clicked = SelectedPartition();
            clicked && FRebuilding == 0 && !IsArchiveSelected() &&
            !TBasePartitionTree(*Data().BaseSession).IsStored(clicked->DBID.AsInteger())) {
          gone = clicked->Name.AsString();
          return;
        }
        const std::unique_ptr<TBasePartitions> partitions = GetSelectedPartitions();
        ++FLoadCount;
        OnLoadFiles(*partitions);
      }
    } else if (OnClearFiles) {
      OnClearFiles();
    }
  };
  if (FRebuilding > 0) {
    // Part of a refresh: what fails is its caller's to say (F5 runs in the guard; the settings
    // dialog names the views it could not read).
    const auto release = qScopeGuard([] { SysUtil.ReleaseWait(); });
    load();
    return;
  }
  // A read of the base as a command is: a base replaced since the login says so before its files
  // are listed under this tree.
  GuardCommand(this, load, [] { SysUtil.ReleaseWait(); });
  if (gone.isEmpty())
    return;
  TMessageBox::Warning(this, LangFormat(QStringLiteral("Partition.GoneMeanwhile"), gone));
  Guard([this] { ReloadPartitions(TInteger(0)); });
}

void TFrameBasePartition::UpdateButtons() {
  const TBasePartition *partition = SelectedPartition();
  const bool stored = partition && !partition->IsArchive();
  ToolButton_Delete->setEnabled(stored);
  ToolButton_Edit->setEnabled(stored);
  ToolButton_Synch->setEnabled(partition && partition->IsFolder());
}

// ---------------------------------------------------------------------------------------------
// Rebuilding

void TFrameBasePartition::WatchPartitionsMade() {
  TBaseSessionNotifier *notifier = DataPtr() && Data().BaseSession ? &Data().BaseSession->Notifier() : nullptr;
  if (notifier == FWatchedNotifier)
    return;
  if (FWatchedNotifier)
    disconnect(FWatchedNotifier, nullptr, this, nullptr);
  FWatchedNotifier = notifier;
  if (notifier)
    connect(notifier, &TBaseSessionNotifier::PartitionsMade, this, [this] { FPartitionsMadeUnseen = true; });
}

void TFrameBasePartition::ReloadPartitions(const TInteger &AShowPartitionID) {
  WatchPartitionsMade();
  FPartitionsMadeUnseen = false;
  Data().LoadBaseData(tblPartition);
  RebuildTree(AShowPartitionID);
}

void TFrameBasePartition::UpdateFrame() {
  WatchPartitionsMade();
  // An add of a folder with sub-folders made partitions the list does not hold yet.
  if (FPartitionsMadeUnseen)
    ReloadPartitions(TInteger(0));
  else
    RebuildTree(TInteger(0));
}

void TFrameBasePartition::RebuildTree(const TInteger &AShowPartitionID) {
  ++FRebuilding;
  const auto rebuilt = qScopeGuard([this] { --FRebuilding; });
  // 1. The partition at the top of the view stays on top.
  const TBasePartition *top = NodePartition(TreeView->itemAt(QPoint(1, 1)));
  const int topID = top ? top->DBID.AsInteger() : -1;
  const bool hadTop = top != nullptr;
  // 2. The partition to select; 0 keeps the selection.
  int showID = AShowPartitionID.AsInteger();
  // No partition has the id 0: a saved 0 (the archive) finds none and selects the first node.
  // A selected archive stays selected, as every selection does.
  bool keepArchive = false;
  if (showID == 0) {
    if (const TBasePartition *selected = SelectedPartition()) {
      showID = selected->DBID.AsInteger();
      keepArchive = selected->IsArchive();
    } else {
      showID = FSavedPartitionID;
      FSavedPartitionID = -1;
    }
  }
  // 3. The expanded nodes.
  QSet<int> expanded;
  for (int i = 0; i < FPartitions->Count(); ++i) {
    const TBasePartition *partition = FPartitions->Items(i);
    if (const QTreeWidgetItem *node = PartitionNode(partition); node && node->isExpanded())
      expanded.insert(partition->DBID.AsInteger());
  }
  FExpandedIDs = expanded.values();
  // 4. A new rebuild of copies; the old one lives until its nodes are gone.
  auto partitions = std::make_unique<TBasePartitions>();
  TBasePartitions *loaded = DataPtr() ? Data().BasePartitions.get() : nullptr;
  if (!loaded || loaded->Count() == 0) {
    if (DataPtr() && Data().BaseSession && Data().BaseSession->Connected())
      TBaseRecords(*Data().BaseSession).LoadBaseDataList(*partitions);
  } else {
    for (int i = 0; i < loaded->Count(); ++i)
      partitions->Add(detachedCopy(*loaded->Items(i)));
  }
  partitions->UpdateTree();
  // 5. The archive closes the list.
  auto archive = std::make_unique<TBasePartition>();
  TBasePartition *archivePtr = archive.get();
  partitions->Add(std::move(archive));
  QHash<int, TBasePartition *> byID;
  byID.reserve(partitions->Count());
  for (int i = 0; i < partitions->Count(); ++i) {
    TBasePartition *partition = partitions->Items(i);
    if (!partition->IsArchive())
      byID.insert(partition->DBID.AsInteger(), partition);
  }
  // 6. The nodes.
  TreeView->setUpdatesEnabled(false);
  ++FLockUpdates;
  FLastDropTarget = nullptr;
  try {
    FNodes.clear();
    TreeView->clear();
    FPartitions = std::move(partitions);
    FArchive = archivePtr;
    NameArchiveNode();
    FByID = std::move(byID);
    for (int i = 0; i < FPartitions->Count(); ++i)
      if (TBasePartition *partition = FPartitions->Items(i); !partition->Parent)
        AddPartitionNode(nullptr, partition);
    for (int id : std::as_const(FExpandedIDs))
      if (QTreeWidgetItem *node = PartitionNode(FByID.value(id, nullptr)))
        node->setExpanded(true);
    if (hadTop)
      ScrollToPartition(FindPartition(topID == 0 ? TInteger() : TInteger(topID)));
  } catch (...) {
    --FLockUpdates;
    TreeView->setUpdatesEnabled(true);
    throw;
  }
  --FLockUpdates;
  TreeView->setUpdatesEnabled(true);
  SetTreeItemHeight(TreeView);
  // 7, 8. The selection.
  const TBasePartition *show = keepArchive ? FArchive : FByID.value(showID, nullptr);
  if (QTreeWidgetItem *node = PartitionNode(show))
    TreeView->setCurrentItem(node);
  if (!TreeView->currentItem() && TreeView->topLevelItemCount() > 0)
    TreeView->setCurrentItem(TreeView->topLevelItem(0));
  UpdateButtons();
}

void TFrameBasePartition::NameArchiveNode() {
  if (!FArchive)
    return;
  FArchive->Name = LangText(QStringLiteral("Archive"));
  if (QTreeWidgetItem *node = PartitionNode(FArchive))
    node->setText(0, FArchive->Name.AsString());
}

void TFrameBasePartition::AddPartitionNode(QTreeWidgetItem *AParentNode, TBasePartition *APartition) {
  auto *node = AParentNode ? new QTreeWidgetItem(AParentNode) : new QTreeWidgetItem(TreeView);
  FNodes.insert(APartition, node);
  node->setText(0, APartition->Name.AsString());
  node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(APartition)));
  TTreeImage image = tiPlain;
  if (APartition->IsSyncFolder())
    image = tiSynchFolder;
  else if (APartition->IsFolder())
    image = tiFolder;
  else if (APartition->IsArchive())
    image = tiArchive;
  node->setIcon(0, treeIcon(image));
  node->setData(0, Qt::UserRole + 1, int(image));
  for (TBasePartition *child : std::as_const(APartition->Children))
    AddPartitionNode(node, child);
}

void TFrameBasePartition::ScrollToPartition(const TBasePartition *APartition) {
  if (QTreeWidgetItem *node = PartitionNode(APartition))
    TreeView->scrollToItem(node, QAbstractItemView::PositionAtTop);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TFrameBasePartition::Guard(const std::function<void()> &ACommand) { GuardCommand(this, ACommand); }

bool TFrameBasePartition::Allowed(std::initializer_list<TBaseUserRight> ARights) const {
  for (TBaseUserRight right : ARights)
    if (!SettingsPtr() || !Settings().AllowAction(right, true))
      return false;
  return true;
}

void TFrameBasePartition::ToolButton_AddClick() {
  const TBasePartition *selected = SelectedPartition();
  AddNewPartition(selected ? selected->Parent : nullptr);
}

void TFrameBasePartition::ToolButton_AddChildClick() { AddNewPartition(SelectedPartition()); }

void TFrameBasePartition::AddNewPartition(const TBasePartition *AParent) {
  if (FReadOnly)
    return;
  const bool shift = ShiftState();
  if (!Allowed({urAddPartition}))
    return;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urAddPartition});
  // The parent as it is now: the dialogs below may outlive this rebuild. A child of the archive
  // is a top-level partition.
  const TInteger parentID = AParent && !AParent->IsArchive() ? AParent->DBID : TInteger();
  const std::unique_ptr<TBasePartition> parent = AParent ? detachedCopy(*AParent) : nullptr;
  bool failed = false;
  Guard([&] {
    TBasePartition partition;
    if (shift) {
      TDialogSelectFolder picker(this);
      picker.SetFolder(FLastFolder);
      if (picker.Execute()) {
        QString error;
        const QString folder = TFormBasePartition::NormalizeFolder(picker.Folder(), error);
        if (!folder.isEmpty()) {
          FLastFolder = folder;
          partition.Folder = folder;
          partition.Name = TFileUtil::GetLastFolder(folder);
          partition.Sync = true;
        }
      }
    }
    if (!TFormBasePartition::Execute(this, partition))
      return;
    partition.ParentID = parentID;
    partition.Parent = parent.get();  // named when it is gone
    failed = true;
    TBasePartitionTree(*Data().BaseSession).AddPartition(partition, false);
    partition.Parent = nullptr;
    failed = false;
    ReloadPartitions(partition.DBID);
    if (partition.IsFolder())
      ToolButton_SynchClick();
  });
  // A parent deleted elsewhere is no longer shown.
  if (failed)
    Guard([&] { ReloadPartitions(TInteger(0)); });
}

void TFrameBasePartition::ToolButton_EditClick() {
  if (FReadOnly || !HasSelection() || IsArchiveSelected())
    return;
  if (!Allowed({urEditPartition}))
    return;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urEditPartition});
  // The dialog edits a copy: the record of the tree changes only through the reload.
  std::unique_ptr<TBasePartition> partition = detachedCopy(*SelectedPartition());
  const std::unique_ptr<TBasePartition> read = detachedCopy(*partition);
  if (!TFormBasePartition::Execute(this, *partition))
    return;
  Guard([&] { TBasePartitionTree(*Data().BaseSession).UpdatePartitionAndFolder(*partition, *read); });
  Guard([&] { ReloadPartitions(partition->DBID); });
}

TBasePartition *TFrameBasePartition::NeighbourPartition(TBasePartition *P, const QList<TBasePartition *> &AList,
                                                        TBasePartition *ADefault) {
  const qsizetype index = AList.indexOf(P);
  if (AList.size() > 1 && index >= 0)
    return index == 0 ? AList.at(1) : AList.at(index - 1);
  return ADefault;
}

void TFrameBasePartition::ToolButton_DeleteClick() {
  if (FReadOnly || !HasSelection() || IsArchiveSelected())
    return;
  const bool shift = ShiftState();
  if (!Allowed({urDelPartition}))
    return;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urDelPartition});
  TBasePartition *partition = SelectedPartition();
  TBasePartition *next = nullptr;
  if (partition->Parent) {
    next = NeighbourPartition(partition, partition->Parent->Children, partition->Parent);
  } else {
    QList<TBasePartition *> topLevel;
    for (int i = 0; i < FPartitions->Count(); ++i)
      if (TBasePartition *p = FPartitions->Items(i); !p->Parent)
        topLevel << p;
    next = NeighbourPartition(partition, topLevel, FArchive);
  }
  // The rebuilds below free these records: keep what is needed by value.
  const TInteger nextID = next && !next->IsArchive() ? next->DBID : TInteger();
  std::unique_ptr<TBasePartition> target = detachedCopy(*partition);
  SysUtil.SetWait();
  bool deleted = false;
  Guard([&] { deleted = AskDeletePartition(*target, shift); });
  SysUtil.ReleaseWait();
  // After a failure too: the tree shows the base as stored.
  Guard([&] { ReloadPartitions(deleted && nextID.IsNotNull() ? nextID : TInteger(0)); });
  if (QTreeWidgetItem *archiveNode = PartitionNode(FArchive); deleted && nextID.IsNull() && archiveNode)
    TreeView->setCurrentItem(archiveNode);
}

bool TFrameBasePartition::AskDeletePartition(TBasePartition &APartition, bool AShift) {
  TBaseSession &Session = *Data().BaseSession;
  TBasePartitionTree tree(Session);
  // Asked about the subtree as the base holds it now; the delete finds it so again under the
  // tree's lock, or the user is asked again about what changed.
  TPartitionSubtree asked = tree.StoredSubtree(APartition.DBID.AsInteger());
  if (!asked.Exists)
    throw Exception(LangFormat(QStringLiteral("Error.Partition.NoLonger"), APartition.Name.AsString()));
  // What is asked is what is done.
  const TFileRemoval removal = RemovalOnDelete(AShift);
  const bool useArchive = removal == TFileRemoval::Archive;
  // Asked again only about a change in what the delete takes, and told which.
  for (QString changed;;) {
    const bool withFiles = asked.Files != 0;
    QString text;
    if (!withFiles) {
      text = LangFormat(QStringLiteral("DeletePartitionQuestion"), asked.Name);
    } else {
      if (!useArchive && !Allowed({urDelFile}))
        return false;
      text = LangFormat(QStringLiteral("DeletePartitionAndFilesQuestion"), asked.Name) + QStringLiteral("\n\n") +
             RemovalText(removal);
    }
    if (!TMessageBox::YesNo(this, changed + text, withFiles ? mbiWarning : mbiQuestion))
      return false;
    try {
      const TBaseCommandRights commandRights(Session,
                                             withFiles && !useArchive ? TBaseUserRights{urDelFile} : TBaseUserRights{});
      tree.DeletePartition(APartition, asked, removal);
      return true;
    } catch (const EPartitionChanged &e) {
      changed = LangText(QStringLiteral("PartitionChangedMeanwhile")) + u'\n' + e.Now.ChangesSince(asked).join(u'\n') +
                QStringLiteral("\n\n");
      asked = e.Now;
    }
  }
}

void TFrameBasePartition::ToolButton_SynchClick() {
  if (FReadOnly)
    return;
  const TBasePartition *selected = SelectedPartition();
  if (!selected)
    return;
  if (!Allowed({urEditPartition, urAddFile}))
    return;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urEditPartition, urAddFile});
  std::unique_ptr<TBasePartition> partition = detachedCopy(*selected);
  const QString folder = partition->Folder.AsString();
  if (!partition->IsFolder() || !TFileUtil::FolderExists(folder)) {
    TMessageBox::Error(this, LangText(QStringLiteral("FolderNotFound")) + QLatin1Char('\n') + folder);
    return;
  }
  if (SelectFileInfoTypes(this, FSynchInfo, false, bfkRead, false, false) != 1)
    return;
  Guard([&] {
    QString message;
    const TSyncConfirm confirm = [&](const QString &AFolder, int AStoredFiles) {
      // Default No: an unmounted share looks like an empty folder.
      const int answer = TMessageBox::Custom(
          this,
          LangFormat(QStringLiteral("SynchEmptyFolderQuestion"), partition->Name.AsString(),
                     AFolder + QStringLiteral(" (%1)").arg(AStoredFiles)),
          TButtonPairs{{LangText(QStringLiteral("Yes")), mrYes}, {LangText(QStringLiteral("No")), mrNo}}, mbiWarning,
          {}, {}, mrNo);
      return answer == mrYes;
    };
    const TSyncOutcome outcome =
        TBaseUnattendedSync(*Data().BaseSession).SyncOne(*partition, FSynchInfo, true, confirm, message);
    // Failures that did not raise: the user hears of them, and of files left out.
    if (outcome == TSyncOutcome::Failed)
      TMessageBox::Error(this, message);
    else if (outcome == TSyncOutcome::Done && !message.isEmpty())
      TMessageBox::Warning(this, message);
  });
  Guard([&] {
    Data().LoadAllTables();
    ReloadPartitions(partition->IsArchive() ? TInteger(-1) : partition->DBID);
  });
}

TSyncReport TFrameBasePartition::SynchronizeAuto(bool AShowProgress) {
  return TBaseUnattendedSync(*Data().BaseSession).Run(*Data().BasePartitions, DefaultFileInfoTypes(), AShowProgress);
}

// ---------------------------------------------------------------------------------------------
// Settings

void TFrameBasePartition::SettingsLoad(const QString &ASection) {
  const QString section = TIniFile32Common::Merge({ASection, QStringLiteral("FramePartition")}, QStringLiteral("."));
  TIniFile32 *ini = SettingsPtr() ? Settings().IniFile_User : nullptr;
  if (ini) {
    // An id is never negative but for "none" (-1); junk reads as none.
    const int id = ini->IntegerRead(section, QStringLiteral("PartitionID"), -1);
    FSavedPartitionID = id < 0 ? -1 : id;
    SetAllowMove(ini->BoolRead(section, QStringLiteral("AllowMove"), false));
    SetRecurse(ini->BoolRead(section, QStringLiteral("Recurse"), false));
    FLastFolder = ini->StringRead(section, QStringLiteral("LastFolder"));
    FSynchInfo = TBaseFileInfoTypes::FromString(ini->StringRead(section, QStringLiteral("SynchInfo")));
  }
  SetSelectedPartitionID(TInteger(FSavedPartitionID));
}

void TFrameBasePartition::SettingsSave(const QString &ASection) {
  TIniFile32 *ini = SettingsPtr() ? Settings().IniFile_User : nullptr;
  if (!ini)
    return;
  const QString section = TIniFile32Common::Merge({ASection, QStringLiteral("FramePartition")}, QStringLiteral("."));
  if (HasSelection())
    ini->IntegerWrite(section, QStringLiteral("PartitionID"), CurrentPartitionID());
  ini->BoolWrite(section, QStringLiteral("AllowMove"), AllowMove());
  ini->BoolWrite(section, QStringLiteral("Recurse"), Recurse());
  ini->StringWrite(section, QStringLiteral("LastFolder"), FLastFolder);
  ini->StringWrite(section, QStringLiteral("SynchInfo"), FSynchInfo.GetString());
}

// ---------------------------------------------------------------------------------------------
// Keys, mouse, menu

void TFrameBasePartition::TreeViewKeyDown(QKeyEvent *AEvent, bool &AHandled) {
  AHandled = false;
  switch (AEvent->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_Left:
  case Qt::Key_Right: FKeyClock.start(); return;
  default: break;
  }
  if (FReadOnly)
    return;
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  AHandled = true;
  switch (AEvent->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_F2: ToolButton_EditClick(); break;
  case Qt::Key_Insert:
    if (mods == Qt::ControlModifier)
      ToolButton_AddChildClick();
    else
      ToolButton_AddClick();
    break;
  case Qt::Key_Delete: ToolButton_DeleteClick(); break;
  case Qt::Key_F5: Guard([this] { ReloadPartitions(TInteger(0)); }); break;
  default: AHandled = false;
  }
}

void TFrameBasePartition::TreeViewMouseDown(QMouseEvent *AEvent) {
  if (AEvent->button() == Qt::RightButton) {
    QTreeWidgetItem *node = TreeView->itemAt(AEvent->position().toPoint());
    if (node)
      TreeView->setCurrentItem(node);
    else
      TreeView->setCurrentItem(nullptr);
  } else if (AEvent->button() == Qt::LeftButton) {
    FDragStartPos = AEvent->position().toPoint();
    FDragPressed = TreeView->itemAt(FDragStartPos) != nullptr;
  }
}

void TFrameBasePartition::PopupMenuPopup(const QPoint &APos) {
  if (FReadOnly)
    return;
  PopupMenu->FillMenu(ToolBar, nullptr, true, true);
  PopupMenu->popup(TreeView->viewport()->mapToGlobal(APos));
}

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
  mime->setData(PartitionMimeType, QByteArray::number(dragged->DBID.AsInteger()));
  auto *drag = new QDrag(TreeView);
  drag->setMimeData(mime);
  drag->setPixmap(treeIcon(tiFolder).pixmap(20, 20));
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
  if (ATarget == draggedNode)
    return false;
  if (dragged->Parent && ATarget == PartitionNode(dragged->Parent))
    return false;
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
  Guard([&] { ReloadPartitions(moved ? dragged->DBID : TInteger(0)); });
  return moved;
}

// ---------------------------------------------------------------------------------------------
// Receiving files

void TFrameBasePartition::UpdateDragSelection() {
  QTreeWidgetItem *target = nullptr;
  if (FDragFiles && FDragDestValid)
    if (const TBasePartition *partition =
            FDragDestPartitionID < 0
                ? nullptr
                : FindPartition(FDragDestPartitionID == 0 ? TInteger() : TInteger(FDragDestPartitionID)))
      target = PartitionNode(partition);
  if (target == FLastDropTarget)
    return;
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
  if (target && idOf(target) != FDragSourcePartitionID) {
    AEvent->setDropAction(Qt::MoveAction);
    AEvent->accept();
  } else {
    AEvent->ignore();
  }
  UpdateDragSelection();
}

void TFrameBasePartition::DragLeave() {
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
    AEvent->setDropAction(Qt::IgnoreAction);
    AEvent->ignore();
  }
}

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

bool TFrameBasePartition::MoveDroppedFiles(const QList<TDroppedFile> &AItems, const TBasePartition &ATarget) {
  // A row moves only when its stored path is the item's, byte for byte: the BaseID of text from
  // another base names an unrelated row.
  QHash<int, QString> wanted;
  QStringList refused;
  for (const TDroppedFile &item : AItems) {
    if (item.BaseID > 0 && !wanted.contains(item.BaseID))
      wanted.insert(item.BaseID, item.Path);
    else if (item.BaseID <= 0)
      refused << item.Path;
  }
  bool moved = false;
  refused << TBasePartitionTree(*Data().BaseSession).MoveFilesAt(wanted, ATarget, moved);
  if (!refused.isEmpty()) {
    refused.sort();
    QStringList shown = refused.mid(0, 10);
    if (refused.size() > shown.size())
      shown << QStringLiteral("...");
    TMessageBox::Warning(this, LangFormat(QStringLiteral("DropFilesNotInBase"), refused.size()) +
                                   QStringLiteral("\n\n") + shown.join(QLatin1Char('\n')));
  }
  return moved;
}

// ---------------------------------------------------------------------------------------------
// Events

bool TFrameBasePartition::eventFilter(QObject *AWatched, QEvent *AEvent) {
  if (AWatched == TreeView && AEvent->type() == QEvent::KeyPress) {
    bool handled = false;
    TreeViewKeyDown(static_cast<QKeyEvent *>(AEvent), handled);
    return handled;
  }
  if (AWatched != TreeView->viewport())
    return QWidget::eventFilter(AWatched, AEvent);
  switch (AEvent->type()) {
  case QEvent::MouseButtonPress: TreeViewMouseDown(static_cast<QMouseEvent *>(AEvent)); break;
  case QEvent::MouseMove: {
    auto *mouse = static_cast<QMouseEvent *>(AEvent);
    if (FDragPressed && (mouse->buttons() & Qt::LeftButton) &&
        (mouse->position().toPoint() - FDragStartPos).manhattanLength() >= QApplication::startDragDistance()) {
      StartPartitionDrag();
      return true;
    }
    break;
  }
  case QEvent::MouseButtonRelease: FDragPressed = false; break;
  case QEvent::DragEnter: DragEnter(static_cast<QDragEnterEvent *>(AEvent)); return true;
  case QEvent::DragMove: DragMove(static_cast<QDragMoveEvent *>(AEvent)); return true;
  case QEvent::DragLeave: DragLeave(); return true;
  case QEvent::Drop: Drop(static_cast<QDropEvent *>(AEvent)); return true;
  default: break;
  }
  return QWidget::eventFilter(AWatched, AEvent);
}
