#pragma once

// The partition tree of the file manager: the partitions of the music base as a tree ending with
// the "Archive" pseudo partition, a tool bar to add, edit, delete and synchronise them, moving a
// partition under another by mouse, and moving files into a partition by dropping the file list's
// drag text on it. Every change of the selected node hands the chosen partitions to the file list.
// Main thread only.
//
// Ownership: each rebuild of the tree owns its partition copies (FPartitions); a rebuild frees the
// previous one, so nothing may keep a pointer into it: GetSelectedPartitions hands out copies, and
// a partition drag carries the DBID, not the record.

#include "base/BasePartition.h"
#include "base/BaseSession.h"
#include "base/BasePartitionTree.h"
#include "base/BaseFileInfo.h"
#include "base/BaseUnattendedSync.h"
#include "base/BaseUser.h"
#include "ui/Frame_BaseFileView.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMouseEvent;
class QMimeData;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TKZPopupMenu;
struct TDroppedFile;

class TFrameBasePartition : public QWidget, public IBasePartitionFrame {
  Q_OBJECT
public:
  /// The MIME type of a partition moved by mouse inside the tree: the DBID as decimal text.
  static const QString PartitionMimeType;
  /// Whether Shift is held; read once at the start of a command. Tests replace it.
  static std::function<bool()> ShiftState;

  /// Embedded into AOwner, filling it. The tree stays empty until SettingsLoad.
  explicit TFrameBasePartition(QWidget *AOwner);
  ~TFrameBasePartition() override;

  QToolBar *ToolBar = nullptr;
  QAction *ToolButton_Add = nullptr;
  QAction *ToolButton_AddChild = nullptr;
  QAction *ToolButton_Delete = nullptr;
  QAction *ToolButton_Edit = nullptr;
  QAction *ToolButton_Synch = nullptr;
  QTreeWidget *TreeView = nullptr;
  QCheckBox *Check_AllowMove = nullptr;
  QCheckBox *Check_Recurse = nullptr;
  TKZPopupMenu *PopupMenu = nullptr;

  /// The file list to drive, set by the file manager; both unset leave the file list alone.
  /// LoadFiles gets copies that stay valid only during the call.
  std::function<void(const TBasePartitions &APartitions)> OnLoadFiles;
  std::function<void()> OnClearFiles;

  bool HasSelection() const;
  /// DBID of the selected partition (0 for the archive), -2 without a selection.
  int CurrentPartitionID() const;
  /// Copies (owned by the caller) of the selected partition and, with Recurse, of all its
  /// descendants; empty without a selection. The archive's copy has no DBID.
  std::unique_ptr<TBasePartitions> GetSelectedPartitions() const;
  /// Reloads the partition table into the data object, then rebuilds with that partition selected
  /// (0 keeps the selection).
  void ReloadPartitions(const TInteger &AShowPartitionID);
  /// Rebuilds from the loaded partitions, keeping the selection.
  void UpdateFrame() override;
  /// State under ASection + ".FramePartition" of the user's ini file.
  void SettingsLoad(const QString &ASection);
  void SettingsSave(const QString &ASection);
  /// The unattended synchronisation (TBaseUnattendedSync) of the loaded partitions, with the
  /// kinds of file information the settings choose. The tree is not rebuilt.
  TSyncReport SynchronizeAuto(bool AShowProgress);

  /// DBID of the selected partition (null for the archive), -1 without a selection.
  TInteger SelectedPartitionID() const;
  /// Rebuilds the tree with that partition selected, then passes the selection on once.
  void SetSelectedPartitionID(const TInteger &AValue);
  /// True: moving partitions by mouse is forbidden.
  bool AllowMove() const;
  void SetAllowMove(bool AValue);
  bool Recurse() const;
  void SetRecurse(bool AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue);

  /// The partition of the selected node; none without a selection. Valid until the next rebuild.
  TBasePartition *SelectedPartition() const;
  /// The partition of a node; none for no node. Valid until the next rebuild.
  static TBasePartition *NodePartition(const QTreeWidgetItem *ANode);
  /// The partition with that DBID in the current rebuild (null: the archive); none when absent.
  TBasePartition *FindPartition(const TInteger &ADBID) const;
  /// The node that shows a partition of the current rebuild; none for any other record.
  QTreeWidgetItem *PartitionNode(const TBasePartition *APartition) const { return FNodes.value(APartition, nullptr); }
  /// The current rebuild: the copies of all partitions, then the archive.
  const TBasePartitions &Partitions() const { return *FPartitions; }
  /// The node painted as drop target of a file drag; none outside one.
  QTreeWidgetItem *DropTarget() const { return FLastDropTarget; }
  /// How many times the file list was given a selection.
  int LoadCount() const { return FLoadCount; }

  // The commands of the tool bar, also run by the keys; each checks its own conditions and rights.
  void ToolButton_AddClick();
  void ToolButton_AddChildClick();
  void ToolButton_DeleteClick();
  void ToolButton_EditClick();
  void ToolButton_SynchClick();

  /// The partition a delete selects afterwards: the one before P in AList (the second when P is
  /// first) when AList has more than one item and holds P; else ADefault.
  static TBasePartition *NeighbourPartition(TBasePartition *P, const QList<TBasePartition *> &AList,
                                            TBasePartition *ADefault);

  // Drops on the tree. Public so that tests can send real drag events.
  /// Whether a partition drag (by DBID) may end on the node: see the rules in the source.
  bool CanDropPartition(int ADraggedID, const QTreeWidgetItem *ATarget) const;
  /// Moves the dragged partition under the target after asking; true when it moved.
  bool DropPartition(int ADraggedID, QTreeWidgetItem *ATarget);
  /// Moves the files of the drag text into the target's partition; true when any moved.
  bool DropFiles(const QMimeData &AData, QTreeWidgetItem *ATarget);

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  /// Connects to the notifier of the data object's session (once per session).
  void WatchPartitionsMade();
  void RebuildTree(const TInteger &AShowPartitionID);
  void AddPartitionNode(QTreeWidgetItem *AParentNode, TBasePartition *APartition);
  /// The archive's node is named in the language of the moment, its node too once it has one.
  void NameArchiveNode();
  void ScrollToPartition(const TBasePartition *APartition);
  bool IsArchiveSelected() const;
  TBasePartition *PartitionAt(const QPoint &APoint) const;
  void TreeViewChange();
  void SelectionChanged();
  void UpdateButtons();
  /// Each right asked with its message; false at the first refused.
  bool Allowed(std::initializer_list<TBaseUserRight> ARights) const;
  void AddNewPartition(const TBasePartition *AParent);
  /// Asks, then deletes the partition with its subtree; true when it was deleted. AShift is the
  /// state of Shift when the command started.
  bool AskDeletePartition(TBasePartition &APartition, bool AShift);
  bool MoveDroppedFiles(const QList<TDroppedFile> &AItems, const TBasePartition &ATarget);
  void UpdateDragSelection();
  void TreeViewKeyDown(QKeyEvent *AEvent, bool &AHandled);
  void TreeViewMouseDown(QMouseEvent *AEvent);
  void StartPartitionDrag();
  void DragEnter(QDragEnterEvent *AEvent);
  void DragMove(QDragMoveEvent *AEvent);
  void DragLeave();
  void Drop(QDropEvent *AEvent);
  void PopupMenuPopup(const QPoint &APos);
  /// Runs a command through the window commands' one guard (GuardCommand).
  void Guard(const std::function<void()> &ACommand);

  std::unique_ptr<TBasePartitions> FPartitions;
  TBasePartition *FArchive = nullptr;  // the last item of FPartitions
  QHash<int, TBasePartition *> FByID;  // the stored partitions of FPartitions
  /// The node of each partition of FPartitions (the node holds its partition in its data).
  QHash<const TBasePartition *, QTreeWidgetItem *> FNodes;
  int FDetachChange = 0;
  int FLoadCount = 0;
  QTimer *FKeySelectionTimer = nullptr;
  QElapsedTimer FKeyClock;  // since the last arrow key
  QList<int> FExpandedIDs;
  QString FLastFolder;
  int FLockUpdates = 0;
  /// A rebuild of the tree under way: a selection it moves reads the files as part of its caller's
  /// work, whose caller says what failed.
  int FRebuilding = 0;
  bool FReadOnly = false;
  /// The session's adds or syncs made partitions since the list was last loaded
  /// (TBaseSessionNotifier::PartitionsMade).
  bool FPartitionsMadeUnseen = false;
  QPointer<TBaseSessionNotifier> FWatchedNotifier;
  int FSavedPartitionID = -1;
  TBaseFileInfoTypes FSynchInfo;
  // A file drag over the tree.
  bool FDragFiles = false;
  int FDragSourcePartitionID = -1;
  int FDragDestPartitionID = -1;
  bool FDragDestValid = false;
  QTreeWidgetItem *FLastDropTarget = nullptr;
  // A partition drag: pressed here, by DBID.
  QPoint FDragStartPos;
  bool FDragPressed = false;
};
