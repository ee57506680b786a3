#pragma once

// Drop-down for picking one record of a data list, with optional "all" and "none" pseudo items in
// front of the records. Main thread only.

#include "foundation/DataObjects.h"

#include <QComboBox>
#include <QFlags>
#include <QHash>

#include <memory>

class TPropList;

enum TDataComboBoxOption : unsigned { dcoAll = 1, dcoNone = 2, dcoLineNumbers = 4 };
Q_DECLARE_FLAGS(TDataComboBoxOptions, TDataComboBoxOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDataComboBoxOptions)

class TDataComboBox : public QComboBox {
  Q_OBJECT
  // The ini file's control-state routines keep a record combo's choice through this property.
  Q_PROPERTY(QString SelectedID READ SelectedIDText WRITE SetSelectedIDText)
public:
  explicit TDataComboBox(QWidget *parent = nullptr);
  ~TDataComboBox() override;

  /// Binds the list (not owned); non-empty options replace the current ones.
  void SetData(TPropList *ADataList, TDataComboBoxOptions AOptions = {});
  /// Rebuilds the items from the bound list and selects SelectIndex (-1: keep the current index).
  void UpdateData(int SelectIndex = -1);
  /// Rebuilds, then selects SelectData (the first item when it is not shown).
  void UpdateData(TBasicProp *SelectData);

  TPropList *DataList() const { return FDataList; }
  /// The shown items: pseudo items first, then the records (not owned).
  const QList<TBasicProp *> &VisibleDataList() const { return FVisible; }
  TDataComboBoxOptions Options() const { return FOptions; }
  void SetOptions(TDataComboBoxOptions AOptions) { FOptions = AOptions; }
  bool AutoSelectDefault = true;
  /// Owner drawing (swatches, highlight mix); off shows the same texts plainly.
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool on);

  TBasicProp *SelectedData() const;
  void SetSelectedData(TBasicProp *Value);
  TDataID SelectedDataID() const;
  void SetSelectedDataID(const TDataID &Value);
  QString SelectedIDText() const { return SelectedDataID(); }
  void SetSelectedIDText(const QString &Value) { SetSelectedDataID(TDataID(Value)); }
  bool HasSelection() const { return SelectedData() != nullptr; }
  bool IsAllSelected() const { return FDataAll && SelectedData() == FDataAll.get(); }
  bool IsNoneSelected() const { return FDataNone && SelectedData() == FDataNone.get(); }
  bool IsDataSelected() const { return HasSelection() && !IsAllSelected() && !IsNoneSelected(); }
  /// The bound list's default item is an identified one.
  bool IsIDData() const;
  void SelectFirst();
  /// Takes effect after the current event: the edit text with the caret at its start.
  void SetText(const QString &AText);
  void ClearTextSelection();
  /// The text an item shows (with its number under dcoLineNumbers).
  QString ItemText(int Index) const;

private:
  friend class TDataComboDelegate;
  void AddItem(TBasicProp *Item);
  QString CaptionOf(const TBasicProp *Item) const;

  TPropList *FDataList = nullptr;
  QList<TBasicProp *> FVisible;
  QHash<QString, TBasicProp *> FHash;
  TDataComboBoxOptions FOptions;
  std::unique_ptr<TAbstractData> FDataAll;
  std::unique_ptr<TAbstractData> FDataNone;
  bool FOwnerDraw = true;
};
