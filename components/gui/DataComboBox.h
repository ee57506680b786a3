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
  /// The shown items as they are now in the bound list: pseudo items first, then the records (not
  /// owned). A record the list no longer holds is null.
  QList<TBasicProp *> VisibleDataList() const;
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
  /// The record or pseudo item shown at Index, looked up in the bound list now; null when the list
  /// no longer holds it.
  TBasicProp *VisibleItem(int Index) const;

private:
  friend class TDataComboDelegate;
  /// A shown item. Records are held by identifier (identified data) or by position, never by
  /// address: the bound list may reload and free its records before the owner calls UpdateData.
  struct TShownItem {
    enum TKind { skAll, skNone, skRecord } Kind = skRecord;
    int Index = -1;  // position in the bound list when it was shown
    TDataID ID;      // identified data only
  };
  void AddItem(const TShownItem &Item);
  int IndexOfItem(const TBasicProp *Item) const;
  QString CaptionOf(const TBasicProp *Item) const;

  TPropList *FDataList = nullptr;
  QList<TShownItem> FVisible;
  QHash<QString, int> FHash;  // identifier -> shown position
  TDataComboBoxOptions FOptions;
  std::unique_ptr<TAbstractData> FDataAll;
  std::unique_ptr<TAbstractData> FDataNone;
  bool FOwnerDraw = true;
};
