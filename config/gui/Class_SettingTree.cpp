/*
 * Ties each tree item to a heap node that knows its page, and keeps tree selection, visible page
 * and heading label in step. An item stores a raw pointer to its node and the node points back at
 * the item, while FSettingNodes owns the nodes. A selection change runs ActivateNode, which hides
 * the pages, finds the node through NodeOf and shows the page GetValidNode picks. FActivating is
 * raised around changes made to the tree from here, so that their selection signals do not start
 * another activation.
 */
#include "config/gui/Class_SettingTree.h"

#include "components/gui/JXHeadLabel.h"
#include "foundation/gui/VCL_Functions.h"

#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int NodeRole = Qt::UserRole + 1;

QString helpKeywordOf(const QWidget *page) { return page ? page->property("helpKeyword").toString() : QString(); }

}  // namespace

// The search goes one level down, in tree order: a page held only by a grandchild is not found.
TSettingNode *TSettingNode::GetValidNode() {
  if (HasTab())
    return this;
  if (!TreeNode)
    return nullptr;
  for (int i = 0; i < TreeNode->childCount(); ++i)
    if (TSettingNode *child = SettingTree->NodeOf(TreeNode->child(i)); child && child->HasTab())
      return child;
  return nullptr;
}

void TSettingNode::UpdateCaption() {
  if (Tab)
    Caption = Tab->windowTitle();
  if (TreeNode)
    TreeNode->setText(0, Caption);
}

TSettingTree::TSettingTree(TJXHeadLabel *ALabel, QTreeWidget *ATreeView, QStackedWidget *APageControl)
    : FLabel(ALabel), FPageControl(APageControl), FTreeView(ATreeView) {
  FTreeView->setHeaderHidden(true);
  FTreeView->setColumnCount(1);
  // The handler captures this but lives as long as the tree view, which is why the destructor has
  // to disconnect it.
  QObject::connect(FTreeView, &QTreeWidget::currentItemChanged, FTreeView, [this](QTreeWidgetItem *current) {
    if (!FActivating && FTreeView->topLevelItemCount() > 0)
      ActivateNode(current);
  });
  SetTreeItemHeight(FTreeView);
}

TSettingTree::~TSettingTree() {
  // The tree view may outlive us: its items must not point at freed nodes.
  QObject::disconnect(FTreeView, &QTreeWidget::currentItemChanged, nullptr, nullptr);
  for (auto &node : FSettingNodes)
    if (node->TreeNode)
      node->TreeNode->setData(0, NodeRole, QVariant());
}

QTreeWidgetItem *TSettingTree::NewSetting(QWidget *ATab, QTreeWidgetItem *AOwner, int ImageIndex,
                                          const QString &ACaption) {
  Q_UNUSED(ImageIndex);  // the tree shows no images
  auto node = std::make_unique<TSettingNode>(this, ATab, ACaption);
  auto *item = AOwner ? new QTreeWidgetItem(AOwner) : new QTreeWidgetItem(FTreeView);
  // The item keeps the node's heap address, which stays the same when the unique_ptr moves into
  // the vector and when the vector grows.
  item->setData(0, NodeRole, QVariant::fromValue(static_cast<void *>(node.get())));
  node->TreeNode = item;
  node->UpdateCaption();
  if (ATab)
    ATab->hide();
  FSettingNodes.push_back(std::move(node));
  return item;
}

void TSettingTree::RemoveSetting(QTreeWidgetItem *ANode) {
  if (!ANode)
    return;
  // Every setting node under the item goes with it, so none keeps a freed item.
  std::vector<QTreeWidgetItem *> items{ANode};
  // The list grows while it is walked, so the loop goes by index: push_back may move the storage
  // and would break iterators.
  for (std::size_t i = 0; i < items.size(); ++i)
    for (int c = 0; c < items[i]->childCount(); ++c)
      items.push_back(items[i]->child(c));
  // Must be asked before the delete, while the current item can still be compared with the doomed
  // ones.
  const bool wasSelected = std::find(items.begin(), items.end(), FTreeView->currentItem()) != items.end();
  std::erase_if(FSettingNodes, [&](const std::unique_ptr<TSettingNode> &n) {
    if (std::find(items.begin(), items.end(), n->TreeNode) == items.end())
      return false;
    if (n->Tab)
      n->Tab->hide();
    return true;
  });
  // Deleting the current item makes the view choose another; the flag mutes that signal, and the
  // first top-level item is activated once below.
  FActivating = true;
  delete ANode;
  FActivating = false;
  if (wasSelected)
    ActivateNode(FTreeView->topLevelItemCount() > 0 ? FTreeView->topLevelItem(0) : nullptr);
}

TSettingNode *TSettingTree::NodeOf(const QTreeWidgetItem *AItem) const {
  if (!AItem)
    return nullptr;
  auto *node = static_cast<TSettingNode *>(AItem->data(0, NodeRole).value<void *>());
  // The stored pointer is only compared with the owned nodes, not followed, so a stale one gives
  // none. An item without data yields null, which matches no node.
  const bool ours = std::any_of(FSettingNodes.begin(), FSettingNodes.end(),
                                [node](const std::unique_ptr<TSettingNode> &n) { return n.get() == node; });
  return ours ? node : nullptr;
}

void TSettingTree::ActivateNode(QTreeWidgetItem *Node) {
  for (auto &n : FSettingNodes)
    if (n->Tab)
      n->Tab->hide();
  FLabel->SetCaption(QString());
  TSettingNode *node = NodeOf(Node);
  if (!node)
    return;
  TSettingNode *valid = node->GetValidNode();
  if (!valid)
    return;
  FLabel->SetCaption(valid->Caption);
  FPageControl->setCurrentWidget(valid->Tab);
  valid->Tab->show();
  // A parent without a page passes the selection on: if its first child has no page and its second
  // has one, the second becomes the current item.
  if (FTreeView->currentItem() != valid->TreeNode) {
    FActivating = true;
    FTreeView->setCurrentItem(valid->TreeNode);
    FActivating = false;
  }
  FTreeView->setProperty("helpKeyword", helpKeywordOf(valid->Tab));
}

void TSettingTree::ActivateControl(QWidget *ATab) {
  // The null test keeps a null ATab from matching the nodes that have no page.
  for (auto &n : FSettingNodes)
    if (n->Tab == ATab && ATab) {
      ActivateNode(n->TreeNode);
      return;
    }
}

void TSettingTree::ActivateByControlName(const QString &AName) {
  if (AName.isEmpty())
    return;
  for (auto &n : FSettingNodes)
    if (n->Tab && n->Tab->objectName() == AName) {
      ActivateNode(n->TreeNode);
      return;
    }
}

TSettingNode *TSettingTree::GetActiveNode() const { return NodeOf(FTreeView->currentItem()); }

QWidget *TSettingTree::GetActiveControl() const {
  const TSettingNode *node = GetActiveNode();
  return node ? node->Tab : nullptr;
}

QString TSettingTree::GetActiveNodeName() const {
  const QWidget *page = GetActiveControl();
  return page ? page->objectName() : QString();
}

TSettingNode *TSettingTree::SelectedSettingNode() const {
  TSettingNode *node = GetActiveNode();
  return node ? node->GetValidNode() : nullptr;
}

void TSettingTree::UpdateCaptions() {
  for (auto &n : FSettingNodes)
    n->UpdateCaption();
  // Read after the loop, since the heading takes the caption just refreshed in the node.
  const TSettingNode *selected = SelectedSettingNode();
  FLabel->SetCaption(selected ? selected->Caption : QString());
}

void TSettingTree::FullExpand() { FTreeView->expandAll(); }

void TSettingTree::Clear() {
  // Emptying the view can change the current item; the handler must not run while the items go.
  FActivating = true;
  FTreeView->clear();
  FActivating = false;
  FSettingNodes.clear();
}
