// The partition tree of the file manager as a view: its construction, the selection handed to the
// file list, the rebuilds from the base, the settings, keys, mouse and menu. Its commands are in
// Frame_BasePartitionCommands.cpp; moving partitions and receiving files by mouse in
// Frame_BasePartitionDragDrop.cpp.
#include "ui/Frame_BasePartition.h"
#include "ui/Frame_BasePartitionPrivate.h"

#include "data/gui/Data_Gui.h"
#include "base/BaseSession.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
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

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QIcon>
#include <QScopeGuard>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QSet>

#include <utility>

// Keeps a tree widget in step with the partition list and passes the selection on to the file
// list. RebuildTree copies the loaded partitions, closes the list with an archive entry and
// replaces copies, id index and nodes together, so a partition pointer taken from a node lasts
// only until the next rebuild. A selection change runs from TreeViewChange, after a pause for
// arrow keys, to SelectionChanged, which hands copies to OnLoadFiles or calls OnClearFiles. Three
// counters steer this path: FDetachChange silences the tree's signal, FLockUpdates blocks loading
// altogether, and FRebuilding leaves errors to the caller of the rebuild.
std::function<bool()> TFrameBasePartition::ShiftState = [] { return IsShiftDown(); };

namespace {

/// The pause after an arrow key before the file list follows the selection: holding a key runs
/// through many partitions, and only the one where the selection rests is loaded.
constexpr int kKeySelectionDelayMs = 250;
/// Below this pause after an arrow key, a selection change counts as made by that key.
constexpr qint64 kKeyChangeWindowMs = 100;

QIcon themeIcon(const char *AName, QStyle::StandardPixmap AFallback) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(AName));
  // A desktop theme may lack the name, and the icon is then null; the style's standard icon takes
  // its place, so a button never depends on the theme.
  return icon.isNull() ? QApplication::style()->standardIcon(AFallback) : icon;
}

/// A theme icon with a small emblem in its lower right corner.
QIcon withEmblem(const QIcon &ABase, const QIcon &AEmblem, int ASize) {
  QPixmap pixmap(ASize, ASize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  ABase.paint(&painter, 0, 0, ASize, ASize);
  // Multiplied before dividing, as 11 / 20 alone would be 0 in integers. A size of 20 gives an
  // emblem of 11 pixels, drawn from (9, 9) to the corner.
  const int emblem = ASize * 11 / 20;
  AEmblem.paint(&painter, ASize - emblem, ASize - emblem, emblem, emblem);
  // The painter must let go of the pixmap before the icon takes it.
  painter.end();
  return QIcon(pixmap);
}

QAction *toolAction(QToolBar *ABar, const char *AName, const QIcon &AIcon, const QString &AHint) {
  // The action's text is only the first line of the hint; the line with the key stays in the
  // tooltip. "Добавить раздел\n[ Ins ]" gives the text "Добавить раздел".
  QAction *action = ABar->addAction(AIcon, AHint.section(QLatin1Char('\n'), 0, 0));
  action->setObjectName(QString::fromLatin1(AName));
  action->setToolTip(AHint);
  return action;
}

void addSeparator(QToolBar *ABar, const char *AName) {
  ABar->addSeparator()->setObjectName(QString::fromLatin1(AName));
}

}  // namespace

namespace talvenor::ui::partition {

const QIcon &treeIcon(TTreeImage AImage) {
  // Built at the first call, not at program start, because the fallback icons need a running
  // QApplication. The table is indexed by the enum value without a check, so its order must follow
  // TTreeImage, and a new image needs an entry here.
  static const QIcon icons[] = {
      themeIcon("text-x-generic", QStyle::SP_FileIcon),
      themeIcon("folder", QStyle::SP_DirIcon),
      withEmblem(themeIcon("folder", QStyle::SP_DirIcon), themeIcon("emblem-synchronizing", QStyle::SP_BrowserReload),
                 20),
      themeIcon("package-x-generic", QStyle::SP_DriveHDIcon),
  };
  return icons[AImage];
}

std::unique_ptr<TBasePartition> detachedCopy(const TBasePartition &APartition) {
  // The copy gets the source's fields but not its place in the source's tree. Whoever collects
  // such copies in a list calls UpdateTree on that list afterwards to link them among themselves.
  auto copy = std::make_unique<TBasePartition>();
  copy->Assign(APartition);
  copy->ClearTree();
  return copy;
}

}  // namespace talvenor::ui::partition

using namespace talvenor::ui::partition;

// ---------------------------------------------------------------------------------------------
// Construction

TFrameBasePartition::TFrameBasePartition(QWidget *AOwner)
    : QWidget(nullptr), FPartitions(std::make_unique<TBasePartitions>()) {
  setObjectName(QStringLiteral("FrameBasePartition"));
  EmbedForm(this, AOwner, alClient);
  // Subscribed this early so that partitions made before the first reload are noticed. If there is
  // no data object or session yet, the later calls from ReloadPartitions and UpdateFrame make up
  // for it.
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
  // Separators have a widget on the bar too, so they are left out explicitly; otherwise they would
  // become as wide as a button.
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
  // Switches off the view's own dragging, since the frame handles drags in its event filter. This
  // call also turns off accepting drops, so the two setAcceptDrops calls must come after it.
  TreeView->setDragDropMode(QAbstractItemView::NoDragDrop);
  TreeView->setAcceptDrops(true);
  TreeView->viewport()->setAcceptDrops(true);
  TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Two filters are needed: key presses reach the tree widget itself, while mouse and drag events
  // go to its viewport.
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
  // The archive's name is a translated text, so it is set again after each language load. As long
  // as no tree has been built there is no archive, and the handler does nothing.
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
  // The node carries the address as a number, put there by AddPartitionNode. No node gives null,
  // so callers can pass currentItem() or itemAt() straight in.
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
  // Gives -2 when nothing is selected and 0 for the archive, whose id is null. SelectedPartitionID
  // differs on both counts: it returns -1 for no selection and keeps the archive's null.
  return partition ? partition->DBID.AsInteger() : -2;
}

TInteger TFrameBasePartition::SelectedPartitionID() const {
  const TBasePartition *partition = SelectedPartition();
  return partition ? partition->DBID : TInteger(-1);
}

void TFrameBasePartition::SetSelectedPartitionID(const TInteger &AValue) {
  // While the counter is up, the selection that RebuildTree makes does not load files through
  // TreeViewChange. The single SelectionChanged at the end does it instead, once, and outside the
  // rebuild, so its errors are shown by the guard there. An exception must lower the counter too,
  // or the tree would stay deaf to clicks.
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
  // Hiding the tool bar does not stop its commands: the keys, the double click and the menu call
  // them or show them directly, so each of those handlers tests FReadOnly itself.
  FReadOnly = AValue;
  ToolBar->setVisible(!AValue);
  Check_AllowMove->setVisible(!AValue);
  Check_Recurse->setVisible(!AValue);
  TreeView->setContextMenuPolicy(AValue ? Qt::NoContextMenu : Qt::CustomContextMenu);
}

TBasePartition *TFrameBasePartition::FindPartition(const TInteger &ADBID) const {
  // The archive has no id and is not in FByID, so a null id is answered separately. An id that is
  // not in the tree gives null.
  if (ADBID.IsNull())
    return FArchive;
  return FByID.value(ADBID.AsInteger(), nullptr);
}

TBasePartition *TFrameBasePartition::PartitionAt(const QPoint &APoint) const {
  return NodePartition(TreeView->itemAt(APoint));
}

std::unique_ptr<TBasePartitions> TFrameBasePartition::GetSelectedPartitions() const {
  // The caller owns the result, made of copies, so it stays valid when the tree is rebuilt. It is
  // empty without a selection, never null. With partition 5 selected, 6 below it and 7 below 6, it
  // holds 5, 6 and 7 if Recurse is on, and only 5 otherwise.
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
    // Each further key restarts the pause. With a key at 0 ms and another at 200 ms, loading
    // starts at about 450 ms, for the second selection only. The buttons are updated at once, so
    // they match the node shown as current.
    FKeySelectionTimer->start();
    UpdateButtons();
    return;
  }
  // A change made by mouse or program loads at once; a pause still running from an earlier key
  // would load a second time.
  FKeySelectionTimer->stop();
  SelectionChanged();
}

void TFrameBasePartition::SelectionChanged() {
  if (FLockUpdates > 0)
    return;
  // This is also reached from the check box and from SetSelectedPartitionID, so a pending key
  // pause is dropped here as well: its selection is being loaded now.
  FKeySelectionTimer->stop();
  UpdateButtons();
  if (!OnLoadFiles && !OnClearFiles)
    return;
  SysUtil.SetWait();
  // Filled inside the load and acted on after it, so that the warning and the reload do not run
  // within the guarded command.
  QString gone;  // the partition clicked that another workstation deleted meanwhile
  const auto load = [this, &gone] {
    if (HasSelection()) {
      if (OnLoadFiles) {
        // A click on a partition another workstation deleted says so, not an empty list; the
        // tree is read again below. (A refresh reads the tree itself: nothing to ask then.)
        if (const TBasePartition *clicked = SelectedPartition();
            clicked && FRebuilding == 0 && !IsArchiveSelected() &&
            !TBasePartitionTree(*Data().BaseSession).IsStored(clicked->DBID.AsInteger())) {
          // The name is kept as a string because the reload below destroys the partition that
          // clicked points to.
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
  // The id 0 asks to keep the selection, but the vanished partition is no longer found, so
  // RebuildTree falls back to the first node. Files for it load with FRebuilding raised, which
  // skips the check above and keeps this from repeating itself.
  Guard([this] { ReloadPartitions(TInteger(0)); });
}

void TFrameBasePartition::UpdateButtons() {
  const TBasePartition *partition = SelectedPartition();
  // The archive is an entry of the view, not a stored partition, so it can be neither deleted nor
  // edited. The two add buttons are left untouched whatever is selected.
  const bool stored = partition && !partition->IsArchive();
  ToolButton_Delete->setEnabled(stored);
  ToolButton_Edit->setEnabled(stored);
  ToolButton_Synch->setEnabled(partition && partition->IsFolder());
}

// ---------------------------------------------------------------------------------------------
// Rebuilding

void TFrameBasePartition::WatchPartitionsMade() {
  TBaseSessionNotifier *notifier = DataPtr() && Data().BaseSession ? &Data().BaseSession->Notifier() : nullptr;
  // Called before each reload or update, since the session may appear or change after
  // construction. Leaving early for the same notifier keeps the signal from being connected twice.
  // The handler only sets a flag; the list is read when UpdateFrame or ReloadPartitions runs next.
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
  // Lowered before the read, not after, so that partitions announced while it runs still raise the
  // flag for the next UpdateFrame.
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
  // Raised until the method is left, by return or exception, so that the selection made at the end
  // counts as part of a refresh in SelectionChanged. Steps 1 to 5 only collect and read: if the
  // base cannot be read, the old nodes and their partitions are still in place.
  ++FRebuilding;
  const auto rebuilt = qScopeGuard([this] { --FRebuilding; });
  // 1. The partition at the top of the view stays on top.
  const TBasePartition *top = NodePartition(TreeView->itemAt(QPoint(1, 1)));
  // -1 stands for no node at the top and 0 for the archive, whose null id reads as 0.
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
      // The id from the settings serves only when nothing is selected, and it is used up here, so
      // that later rebuilds do not jump back to it.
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
  // The list already loaded is preferred; if it is missing or empty, the partitions are read
  // straight from the base, provided there is a connection. Without either, the tree shows just
  // the archive.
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
  // The address is taken before the move, which leaves archive empty. Adding it after UpdateTree
  // leaves it without a parent, so it becomes a top-level node.
  TBasePartition *archivePtr = archive.get();
  partitions->Add(std::move(archive));
  QHash<int, TBasePartition *> byID;
  byID.reserve(partitions->Count());
  for (int i = 0; i < partitions->Count(); ++i) {
    TBasePartition *partition = partitions->Items(i);
    // The archive stays out of the index, where its null id would be entered as 0. Callers reach
    // it through FArchive.
    if (!partition->IsArchive())
      byID.insert(partition->DBID.AsInteger(), partition);
  }
  // 6. The nodes.
  TreeView->setUpdatesEnabled(false);
  // Clearing the tree changes the current item. Without the lock this would count as an empty
  // selection and clear the file list in the middle of the rebuild.
  ++FLockUpdates;
  FLastDropTarget = nullptr;
  try {
    // The order matters: the nodes hold bare addresses into the old FPartitions, so both the map
    // and the nodes go before the assignment below frees it. The index is replaced before the
    // expanded ids are looked up in it.
    FNodes.clear();
    TreeView->clear();
    FPartitions = std::move(partitions);
    FArchive = archivePtr;
    // There is no node for the archive yet, so this sets only its name, which AddPartitionNode
    // then shows.
    NameArchiveNode();
    FByID = std::move(byID);
    // Only partitions without a parent start here; AddPartitionNode adds their children itself.
    // Starting from a child too would show it twice.
    for (int i = 0; i < FPartitions->Count(); ++i)
      if (TBasePartition *partition = FPartitions->Items(i); !partition->Parent)
        AddPartitionNode(nullptr, partition);
    // Ids that vanished from the base find no node and are passed over.
    for (int id : std::as_const(FExpandedIDs))
      if (QTreeWidgetItem *node = PartitionNode(FByID.value(id, nullptr)))
        node->setExpanded(true);
    // A top id of 0 is turned back into a null id, which FindPartition answers with the archive;
    // 12 is looked up as 12. If that partition is gone, nothing is scrolled.
    if (hadTop)
      ScrollToPartition(FindPartition(topID == 0 ? TInteger() : TInteger(topID)));
  } catch (...) {
    --FLockUpdates;
    TreeView->setUpdatesEnabled(true);
    throw;
  }
  // Unlocked before the selection is made, because setCurrentItem is what gets the files loaded,
  // unless SetSelectedPartitionID holds the signal back to load them itself.
  --FLockUpdates;
  TreeView->setUpdatesEnabled(true);
  SetTreeItemHeight(TreeView);
  // 7, 8. The selection.
  const TBasePartition *show = keepArchive ? FArchive : FByID.value(showID, nullptr);
  if (QTreeWidgetItem *node = PartitionNode(show))
    TreeView->setCurrentItem(node);
  // Reached when the wanted partition no longer exists or none was named. The archive is always in
  // the list, so there is a first node to take.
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
  // The constructor places the node at the end of its parent or of the tree, so nodes appear in
  // the order of the list. The parent must therefore exist first, which the recursion below
  // ensures.
  auto *node = AParentNode ? new QTreeWidgetItem(AParentNode) : new QTreeWidgetItem(TreeView);
  FNodes.insert(APartition, node);
  node->setText(0, APartition->Name.AsString());
  node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(APartition)));
  // The synchronized folder is tested before the plain one, so that a partition that answers yes
  // to both gets the synchronized image.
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
// Settings

void TFrameBasePartition::SettingsLoad(const QString &ASection) {
  const QString section = TIniFile32Common::Merge({ASection, QStringLiteral("FramePartition")}, QStringLiteral("."));
  TIniFile32 *ini = SettingsPtr() ? Settings().IniFile_User : nullptr;
  if (ini) {
    // An id is never negative but for "none" (-1); junk reads as none.
    const int id = ini->IntegerRead(section, QStringLiteral("PartitionID"), -1);
    FSavedPartitionID = id < 0 ? -1 : id;
    SetAllowMove(ini->BoolRead(section, QStringLiteral("AllowMove"), false));
    // Set before the selection below, so that its load already takes in the sub-partitions if they
    // are wanted.
    SetRecurse(ini->BoolRead(section, QStringLiteral("Recurse"), false));
    FLastFolder = ini->StringRead(section, QStringLiteral("LastFolder"));
    FSynchInfo = TBaseFileInfoTypes::FromString(ini->StringRead(section, QStringLiteral("SynchInfo")));
  }
  // Runs without an ini file too, so this call builds the tree in either case.
  SetSelectedPartitionID(TInteger(FSavedPartitionID));
}

void TFrameBasePartition::SettingsSave(const QString &ASection) {
  TIniFile32 *ini = SettingsPtr() ? Settings().IniFile_User : nullptr;
  if (!ini)
    return;
  const QString section = TIniFile32Common::Merge({ASection, QStringLiteral("FramePartition")}, QStringLiteral("."));
  // Without a selection the id saved earlier stays in the file, instead of the -2 that
  // CurrentPartitionID would give.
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
  // The clock starts before the tree sees the key. The key is left unhandled, so the tree moves
  // its selection right afterwards, and TreeViewChange finds the clock within its window. This
  // comes before the read-only test, so moving through a read-only tree has the same pause.
  case Qt::Key_Right: FKeyClock.start(); return;
  default: break;
  }
  if (FReadOnly)
    return;
  // The keypad flag is removed so that Ctrl + Ins works from the keypad as well. The comparison
  // below is exact: Ins with Ctrl and Shift together adds a partition, not a sub-partition.
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  // Taken as handled unless the default branch says otherwise; a new key needs only its own case.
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
    // The right button selects before the menu opens, so that its commands apply to the node under
    // the pointer. On empty space the selection is dropped, which disables deleting, editing and
    // synchronizing.
    QTreeWidgetItem *node = TreeView->itemAt(AEvent->position().toPoint());
    if (node)
      TreeView->setCurrentItem(node);
    else
      TreeView->setCurrentItem(nullptr);
  } else if (AEvent->button() == Qt::LeftButton) {
    // A press only notes where a drag might begin, and only a press on a node allows one;
    // eventFilter starts it once the pointer has moved far enough.
    FDragStartPos = AEvent->position().toPoint();
    FDragPressed = TreeView->itemAt(FDragStartPos) != nullptr;
  }
}

void TFrameBasePartition::PopupMenuPopup(const QPoint &APos) {
  if (FReadOnly)
    return;
  // Filled at each opening from the tool bar, so commands are defined in one place and a new
  // button needs no menu code.
  PopupMenu->FillMenu(ToolBar, nullptr, true, true);
  PopupMenu->popup(TreeView->viewport()->mapToGlobal(APos));
}

// ---------------------------------------------------------------------------------------------
// Events

bool TFrameBasePartition::eventFilter(QObject *AWatched, QEvent *AEvent) {
  if (AWatched == TreeView && AEvent->type() == QEvent::KeyPress) {
    bool handled = false;
    TreeViewKeyDown(static_cast<QKeyEvent *>(AEvent), handled);
    // True keeps the key from the tree, so a command key has no second effect there; false lets
    // the tree move its selection.
    return handled;
  }
  if (AWatched != TreeView->viewport())
    return QWidget::eventFilter(AWatched, AEvent);
  switch (AEvent->type()) {
  case QEvent::MouseButtonPress: TreeViewMouseDown(static_cast<QMouseEvent *>(AEvent)); break;
  case QEvent::MouseMove: {
    auto *mouse = static_cast<QMouseEvent *>(AEvent);
    // The distance is the sum of both directions: where the system asks for 10 pixels, 6 across
    // and 4 down are enough. Shorter moves go on to the tree, so a slightly shaky click remains a
    // click.
    if (FDragPressed && (mouse->buttons() & Qt::LeftButton) &&
        (mouse->position().toPoint() - FDragStartPos).manhattanLength() >= QApplication::startDragDistance()) {
      StartPartitionDrag();
      return true;
    }
    break;
  }
  case QEvent::MouseButtonRelease: FDragPressed = false; break;
  // The four drag events end here with true, because the view, set to NoDragDrop, must not answer
  // them itself. Presses and releases are only observed and still reach the tree.
  case QEvent::DragEnter: DragEnter(static_cast<QDragEnterEvent *>(AEvent)); return true;
  case QEvent::DragMove: DragMove(static_cast<QDragMoveEvent *>(AEvent)); return true;
  case QEvent::DragLeave: DragLeave(); return true;
  case QEvent::Drop: Drop(static_cast<QDropEvent *>(AEvent)); return true;
  default: break;
  }
  return QWidget::eventFilter(AWatched, AEvent);
}
