#pragma once

// The commands of the data registry that ask the user: add, copy, edit, delete and clear one list,
// and the record combo box with its add and edit buttons. AOwner is the control the command came
// from: a list view (TKZListView) or record combo box (TDataComboBox) showing the list is brought up
// to date after the change, and the messages belong to it. Main thread.

#include "components/gui/DataComboBox.h"
#include "config/Class_CommonData.h"

#include <memory>

class QAbstractButton;
class QWidget;

class TCommonDataGui {
public:
  /// A new item (NewValue, or one the list makes) through the editor, refused while its identifier
  /// is taken; the list owns it afterwards. None when the right is missing or the editor cancelled.
  static TBasicProp *Add(TCommonData &AData, QWidget *AOwner, TDataType DataType,
                         std::unique_ptr<TBasicProp> NewValue = {}, QWidget *DialogOwner = nullptr);
  /// As Add, from a copy of Value (or of the item selected in AOwner), without a rights check.
  static TBasicProp *Copy(TCommonData &AData, QWidget *AOwner, const TBasicProp *Value, TDataType DataType,
                          QWidget *DialogOwner = nullptr);
  /// Edits Value (or the item selected in AOwner); read-only without the right. True when confirmed.
  static bool Edit(TCommonData &AData, QWidget *AOwner, TBasicProp *Value, TDataType DataType,
                   QWidget *DialogOwner = nullptr);
  /// Deletes the selected rows of a list view AOwner, else Value, after asking. True when deleted.
  static bool Delete(TCommonData &AData, QWidget *AOwner, TBasicProp *Value, TDataType DataType);
  /// Empties the list after asking.
  static void Clear(TCommonData &AData, QWidget *AOwner, TDataType DataType);
  /// Binds Combo to the list; the buttons (not owned, may be null) add and edit through it.
  static void SetupDataCombo(TCommonData &AData, TDataType DataType, TDataComboBox *Combo, QAbstractButton *EditButton,
                             QAbstractButton *AddButton, TDataComboBoxOptions ComboOptions = {});
  /// The item selected in a list view or record combo box showing the list; none otherwise.
  static TBasicProp *SelectedItem(TCommonData &AData, QWidget *AOwner, TDataType DataType);
};
