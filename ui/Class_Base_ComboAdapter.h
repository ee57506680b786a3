#pragma once

// The rows of an editing window that edits one record or several at once. Each row has a group
// check box (shown only while several records are edited: the row's value is written only while
// it is ticked) and editors that are usable only while the box is ticked. A reference row adds a
// combo over one reference table of the data object with buttons to add, edit and clear.
// Main thread only. The adapters own none of the controls (the window does) nor the lists (the
// data object does).

#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "base/BaseTableType.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QAbstractButton;
class QCheckBox;
class QObject;
class QWidget;
class TDataComboBox;

class TBaseComboAdapter {
public:
  /// A reference row: the combo is bound to the list, the buttons and the check box to the row.
  TBaseComboAdapter(TBaseDataListCommon *ADataList, QCheckBox *ACheckBox, TDataComboBox *ACombo,
                    QAbstractButton *AButtonAdd, QAbstractButton *AButtonEdit, QAbstractButton *AButtonClear);
  /// A plain row of one or two editors (AEditor2 may be none).
  TBaseComboAdapter(QCheckBox *ACheckBox, QWidget *AEditor, QWidget *AEditor2 = nullptr);
  ~TBaseComboAdapter();
  TBaseComboAdapter(const TBaseComboAdapter &) = delete;
  TBaseComboAdapter &operator=(const TBaseComboAdapter &) = delete;

  // The row's controls (not owned); the buttons, the combo and the list are none in a plain row.
  QWidget *FEditor = nullptr;
  QWidget *FEditor2 = nullptr;
  QAbstractButton *FButtonAdd = nullptr;
  QAbstractButton *FButtonClear = nullptr;
  QAbstractButton *FButtonEdit = nullptr;
  QCheckBox *FCheckBox = nullptr;
  TDataComboBox *FCombo = nullptr;
  TBaseDataListCommon *FDataList = nullptr;

  /// Several records are edited: the check box shows and gates the editors.
  bool GroupMode() const { return FGroupMode; }
  void SetGroupMode(bool AGroupMode);
  /// The editors and buttons are enabled outside group mode, in group mode while the box is ticked;
  /// the add and edit buttons besides only for a user who may add or edit references.
  void UpdateEnabled();
  /// The user's rights over the reference records (both held until told).
  void SetRights(bool AMayAdd, bool AMayEdit);

  /// Shows a reference record: its item when the list holds its id; otherwise (another
  /// workstation added it after the list was loaded) its name, and the id is kept for
  /// ReadReference while that text stands. No id or an id that is not common: nothing chosen.
  void ShowReference(const TBaseData &ARef);
  /// The chosen reference into ARef: the name is the combo's text; the id that of the chosen item
  /// while the text still is that item's name, the kept id while the text is the kept name, else null.
  void ReadReference(TBaseData &ARef) const;
  /// The record the combo stands on, none while the typed text differs from its name.
  TBaseData *SelectedRecord() const;

private:
  void CheckBoxClick();
  void ButtonAddClick();
  void ButtonEditClick();
  void ButtonClearClick();
  void bindCheckBox();

  bool FGroupMode = false;
  bool FMayAdd = true, FMayEdit = true;
  TInteger FKeptID;
  QString FKeptName;
  /// Context of the adapter's connections: they end with the adapter.
  std::unique_ptr<QObject> FContext;
};

class TBaseComboAdapters : public QList<TBaseComboAdapter *> {
public:
  TBaseComboAdapters();
  /// Frees the adapters (never their controls).
  ~TBaseComboAdapters();
  TBaseComboAdapters(const TBaseComboAdapters &) = delete;
  TBaseComboAdapters &operator=(const TBaseComboAdapters &) = delete;

  /// The reference adapters by table (not owned here: the set owns every adapter).
  QHash<TBaseTableType::Value, TBaseComboAdapter *> Hash;

  TBaseComboAdapter *AddAdapter(QCheckBox *ACheckBox, QWidget *AEditor, QWidget *AEditor2 = nullptr);
  /// Builds a reference row for the table as the next row of the panel's grid layout (26 px):
  /// label, group check box, editable combo, add, edit and clear buttons.
  TBaseComboAdapter *AddAdapter(QWidget *APanel, TBaseTableType ADataType);
  void ClearComboSelections();
  void SetGroupMode(bool IsGroupMode);
  /// Refills the reference combos (a combo only when its list changed) and unticks the reference
  /// rows' check boxes. Plain rows keep their state.
  void UpdateData();
  /// Unticks every group check box.
  void UncheckAll();
  /// Names the reference rows in the language of the moment.
  void UpdateCaptions();

private:
  /// A digest of the records (address, id, name) each combo was filled from: a combo is refilled
  /// only after its list changed.
  QHash<TBaseComboAdapter *, size_t> FFilledFrom;
};
