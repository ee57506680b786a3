#pragma once

// The page of the reference tables: a tree of the fourteen tables on the left, the list frame of
// the chosen one on the right. Changes of any table are passed on through OnDataChange; the chosen
// table, the tree's width and the list layouts live in the user's ini files. Main thread only.

#include "baseui/gui/Frame_BaseDataList.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class TFrameBaseTables : public QWidget {
  Q_OBJECT
public:
  /// The tables of the tree, in its order.
  static const QList<TBaseTableType> TableOrder;

  /// Embedded into AOwner (the tables page), filling it.
  explicit TFrameBaseTables(QWidget *AOwner);
  ~TFrameBaseTables() override;

  QTreeWidget *Tree_Table = nullptr;
  QSplitter *Splitter_Table = nullptr;
  QWidget *Panel_Table_Right = nullptr;

  bool HasSelection() const;
  /// The list frame of the selected node; none without a selection.
  TFrameBaseDataList *SelectedFrame() const;
  /// The list frame of a table; none for a table not in the tree. Only the tests call it (and
  /// FrameList): they drive each table's page as the user reaches it through the tree.
  TFrameBaseDataList *FrameOf(TBaseTableType Table) const { return FrameHash.value(Table); }
  /// The list frames in the tree's order.
  const QList<TFrameBaseDataList *> &FrameList() const { return Frames; }

  void SettingsLoad(const QString &Section);
  void SettingsSave(const QString &Section);
  /// Refreshes the shown table's list; nothing without a selection.
  void UpdateFrame();
  /// Chooses a table by its database name (case ignored); Artist for a name of no table here.
  void SelectTable(const QString &TableName);
  /// Shows the frame alone and refreshes it, selecting its node.
  void ShowFrame(TFrameBaseDataList *Frame);

  TTableNotifyEvent OnDataChange;

private:
  void AddFrame(TBaseTableType Table);
  void DoDataChange(TBaseTableType Table);
  /// Shows the frame of the node that became current, selected yet or not.
  void Tree_TableChange(QTreeWidgetItem *Current);
  void DisplayFrame(TFrameBaseDataList *Frame);
  static TFrameBaseDataList *FrameOfNode(const QTreeWidgetItem *Node);
  void LanguageAfterLoadLanguage();

  QList<TFrameBaseDataList *> Frames;  // children of Panel_Table_Right
  QHash<TBaseTableType::Value, TFrameBaseDataList *> FrameHash;
  /// Width of the tree in the splitter, as the user left it (pixels).
  int FLeftWidth = 158;
};
