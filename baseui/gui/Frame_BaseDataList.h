#pragma once

// The list of the records of one table of the music base, with a tool bar to add, edit, delete,
// reload and (in the value tables) move them, and a quick search by name. The rows point into the
// table's list in the data object; every stored change is reported through OnDataChanged.
// Main thread only.

#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "base/BaseTableType.h"

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class QTreeWidgetItem;
struct TKZCellParams;
class TKZListView;

/// Told the table whose records were stored or deleted.
using TTableNotifyEvent = std::function<void(TBaseTableType Table)>;

// Adding and editing one record of a reference list, shared by the list frame and the reference
// rows of the file properties window. A name that another record of the list holds (letter case
// folded in every script, trailing blanks ignored, as the server compares) is refused with a
// warning and the editor opens again. Errors of the save are raised; nothing changes then.

/// Asks urAddObject, opens the editor on a new record, saves it and adds it to the list (unsorted).
/// The record entered (owned by the list); none when refused or cancelled.
TBaseData *BaseDataAdd(QWidget *AOwner, TBaseDataListCommon &AList);
/// Asks urEditObject and edits the list's record on a copy; the record takes the values once the
/// base stored them (a value record moves to the typed place). True when stored.
bool BaseDataEdit(QWidget *AOwner, TBaseDataListCommon &AList, TBaseData *AData);

class TFrameBaseDataList : public QWidget {
  Q_OBJECT
public:
  /// Column tags of the list.
  enum : int { ColID = 0, ColTitle = 1, ColValue = 2, ColSex = 3, ColCountry = 4, ColComment = 5, ColNumber = 6 };
  /// The background of a quick search that found nothing.
  static const QColor NotFoundColor;

  /// Embedded into AOwner, filling it, over the table's list of the data object.
  TFrameBaseDataList(QWidget *AOwner, TBaseTableType ATable);
  ~TFrameBaseDataList() override;

  const TBaseTableType Table;
  /// The node of the tables tree that stands for this frame; set by the tables frame. Not owned.
  QTreeWidgetItem *TreeNode = nullptr;

  QToolBar *ToolBar = nullptr;
  QAction *ToolButton_Add = nullptr;
  QAction *ToolButton_Delete = nullptr;
  QAction *ToolButton_Edit = nullptr;
  QAction *ToolButton_Refresh = nullptr;
  QAction *ToolButton_SortDown = nullptr;
  QAction *ToolButton_SortUp = nullptr;
  QAction *ToolButton_Separator_Sort = nullptr;
  QWidget *Panel_Table_Search = nullptr;
  QLabel *Label_Table_Search = nullptr;
  QLineEdit *Edit_QuickSearch = nullptr;
  TKZListView *ListView = nullptr;

  /// Registers the columns in today's language, keeping the user's order and widths, and renames
  /// the tree node.
  void CreateColumns();
  /// The record of the first selected row; none without a selection.
  TBaseData *SelectedData();
  void SettingsLoad(const QString &Section);
  void SettingsSave(const QString &Section);
  /// The rows become the records of the table's list, in its order, unsorted.
  void UpdateFrame();

  bool EnableSorting() const { return FEnableSorting; }
  void SetEnableSorting(bool Value);
  int SortColumn() const;
  bool SortUp() const;
  TTableNotifyEvent OnDataChanged;

  /// The records shown, row by row (not owned). Only the tests call it: they find the row of a
  /// record to click, and read what the page shows.
  const TBaseDataListCommon &ViewList() const { return *FViewList; }
  /// The comparison of the rows for the current sort column and direction.
  int CompareItems(const TBaseData *Left, const TBaseData *Right) const;

  // The commands of the tool bar, also run by the keys.
  void ToolButton_AddClick();
  void ToolButton_DeleteClick();
  void ToolButton_EditClick();
  void ToolButton_RefreshClick();
  void ToolButton_SortUpClick();
  void ToolButton_SortDownClick();
  /// The quick search from a row (see Edit_QuickSearch's keys).
  void QuickSearch(int StartIndex);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void DoDataChanged();
  /// The line of a refused delete in the program's language; the error itself goes to the log.
  static QString DeleteRefusal(const TBaseData &Data, const std::exception &Error);
  /// The record as the page's messages name it: the table's caption and the record's.
  static QString recordName(const TBaseData &Data);
  QString GetCellText(int Tag, int Row, const TBaseData &Data) const;
  void SelectData(const TBaseData *Data);
  void UpdateSortButtons();
  void ListViewCellData(int Row, int Tag, TKZCellParams &Params);
  void ListViewColumnSort();
  void ListViewSwap(int FromIndex, int ToIndex);
  /// Moves the selected rows by one place; a failed swap is shown once the move has ended.
  void runMove(int Delta);
  bool ListViewKeyDown(QKeyEvent *Event);
  void Edit_QuickSearchChange();
  bool Edit_QuickSearchKeyDown(QKeyEvent *Event);
  /// The rows are rebuilt when the table's list was reloaded since they were made: a reload
  /// frees the records they point to.
  void CheckReload();
  void UpdateButtons();
  /// Whether records of the table can be added and edited here (fade presets need their window).
  bool HasEditor() const;
  /// The row after the selected one, 0 without a selection.
  int NextSearchRow() const;
  /// Runs a command through the window commands' one guard (GuardCommand); after a refusal the
  /// list is read again first.
  void Guard(const std::function<void()> &Command);
  /// The list as the base holds it now; a failure to read it is only logged (the refusal is said).
  void ReadAgain();
  /// After a delete: the rows that were refused or kept (KeptIds) when there are such, else the row
  /// after the last deleted one (by identifiers: a read again frees the records), or no selection;
  /// never another record under an old row number.
  void SelectAfterDelete(int NextId, const QList<int> &KeptIds = {});

  TBaseDataListCommon *FDataList = nullptr;  // the data object's, not owned
  std::unique_ptr<TBaseDataListCommon> FViewList;
  /// The records of FDataList when the rows were made.
  QList<TAbstractData *> FLoadedItems;
  bool FEnableSorting = false;
  /// A failed swap of a move stops the rest of that move; the move's guard raises its error.
  bool FMoveFailed = false;
  bool FMoved = false;
  std::exception_ptr FMoveError;
};
