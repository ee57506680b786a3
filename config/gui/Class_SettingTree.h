#pragma once

// The navigation tree of the settings dialog: one node per page; selecting a node shows its page
// under the heading label. A page's caption is its window title and its help keyword the
// property "helpKeyword". Main thread only.

#include <QString>

#include <memory>
#include <vector>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TJXHeadLabel;
class TSettingTree;

class TSettingNode {
public:
  TSettingNode(TSettingTree *ASettingTree, QWidget *ATab, const QString &ACaption)
      : SettingTree(ASettingTree), Caption(ACaption), Tab(ATab) {}

  TSettingTree *SettingTree;
  QString Caption;
  /// The page, or none (then the first child with a page stands in). Not owned.
  QWidget *Tab;
  /// The item in the tree view; its data points back here. Not owned (the tree view owns it).
  QTreeWidgetItem *TreeNode = nullptr;

  bool HasTab() const { return Tab != nullptr; }
  /// Itself with a page, else the first child node that has one; none without.
  TSettingNode *GetValidNode();
  /// Takes the page's caption (when there is a page) and shows it in the tree.
  void UpdateCaption();
};

class TSettingTree {
public:
  /// Takes over the tree's selection change and hides the pages' tabs (the page control shows
  /// one page at a time). None of the three is owned.
  TSettingTree(TJXHeadLabel *ALabel, QTreeWidget *ATreeView, QStackedWidget *APageControl);
  ~TSettingTree();
  TSettingTree(const TSettingTree &) = delete;
  TSettingTree &operator=(const TSettingTree &) = delete;

  /// Appends a node for the page under AOwner (top level for none); the caption is the page's
  /// when there is a page. Returns the tree item.
  QTreeWidgetItem *NewSetting(QWidget *ATab, QTreeWidgetItem *AOwner, int ImageIndex, const QString &ACaption);
  /// Removes the item, its children and their setting nodes; the pages stay (hidden).
  void RemoveSetting(QTreeWidgetItem *ANode);

  void ActivateNode(QTreeWidgetItem *Node);
  /// The node of that page; nothing when no node has it.
  void ActivateControl(QWidget *ATab);
  /// The node whose page's object name equals AName; an empty name or no match does nothing.
  void ActivateByControlName(const QString &AName);

  TSettingNode *GetActiveNode() const;
  QWidget *GetActiveControl() const;
  /// The active page's object name; empty when none.
  QString GetActiveNodeName() const;
  /// The valid node of the selection; none without.
  TSettingNode *SelectedSettingNode() const;
  /// The setting node of a tree item; none for an item that is not (or no longer) one of ours.
  TSettingNode *NodeOf(const QTreeWidgetItem *AItem) const;
  int Count() const { return static_cast<int>(FSettingNodes.size()); }

  void UpdateCaptions();
  void FullExpand();
  /// Empties the tree and frees the setting nodes.
  void Clear();

private:
  TJXHeadLabel *FLabel;
  QStackedWidget *FPageControl;
  std::vector<std::unique_ptr<TSettingNode>> FSettingNodes;
  QTreeWidget *FTreeView;
  bool FActivating = false;
};
