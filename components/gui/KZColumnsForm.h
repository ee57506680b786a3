#pragma once

#include "components/gui/KZColumns.h"

#include <QDialog>

#include <vector>

class QAction;
class QPushButton;
class QToolBar;
class QWidget;
class TKZListView;

/// The column chooser: available columns on the left, shown columns on the right. It works on the
/// list view's own column objects and writes back only when confirmed. Main thread only.
class TColumnsForm : public QDialog {
  Q_OBJECT

public:
  /// True when the user confirmed; the caller then rebuilds the list's columns.
  static bool Execute(TKZListView &listView);

  explicit TColumnsForm(TKZListView &listView);
  ~TColumnsForm() override;

  void Add();
  void AddAll();
  void Remove();
  void RemoveAll();
  void MoveUp();
  void MoveDown();
  void Reset();
  /// Rows dragged from `source` (one of the two lists) dropped on the shown list at `row` (-1: the last).
  void DropOnDest(TKZListView *source, int row);
  /// Rows dragged from the shown list dropped on the available list.
  void DropOnSource(TKZListView *source);
  /// Writes `Visible` and `VisualIndex` (and the defaults after a reset) into the list view's columns.
  void ApplyToListView();
  void UpdateHeight();

  const TKZColumnList &SourceColumns() const { return sourceColumns_; }
  const TKZColumnList &DestColumns() const { return destColumns_; }

  TKZListView *SourceListView = nullptr;
  TKZListView *DestListView = nullptr;
  QToolBar *ToolBar = nullptr;
  QAction *Button_Add = nullptr;
  QAction *Button_AddAll = nullptr;
  QAction *Button_Remove = nullptr;
  QAction *Button_RemoveAll = nullptr;
  QAction *Button_MoveUp = nullptr;
  QAction *Button_MoveDown = nullptr;
  QAction *Separator_Reset = nullptr;
  QAction *Button_Reset = nullptr;
  QWidget *Panel_Bottom = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void Refresh();
  TKZListView *MakeList(TKZColumnList &columns);

  TKZListView &listView_;
  TKZColumnList sourceColumns_{false};
  TKZColumnList destColumns_{false};
  std::vector<int> resetTags_;  // columns that take their registered values when confirmed
};
