#pragma once

// The modal editor of one search condition: the field, the operator, the value (a text with the
// values of the base to choose from, or a group of texts one a line; a number; a duration; a
// folder; a channel mode) or no value at all, the letter-case flag, or the And/Or of a divider.
// The condition changes only when the user confirms. Main thread only.

#include "base/BaseSearch.h"

#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <utility>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TKZFullTimePicker;
class TKZPathEdit;
class TKZSpinEdit;

/// A combo box that tells its owner before its list drops down (the values are read then).
class TSearchValueCombo : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override;
};

class TFormBaseSearchParam : public QDialog {
  Q_OBJECT
public:
  /// Edits AParam in place; true when the user confirmed with OK, AInPartition then holding the
  /// partition box. On cancel AParam and AInPartition stay as they were.
  static bool Execute(QWidget *AOwner, TBaseSearchParam &AParam, bool &AInPartition, bool AShowPartition,
                      bool AllowDivider, bool AFocuseValue);

  explicit TFormBaseSearchParam(QWidget *AOwner);
  ~TFormBaseSearchParam() override;

  /// Sets what the editor offers (the divider in the field list; the focus on the value at
  /// showing) and fills the field list; Execute does it first.
  void Setup(bool AllowDivider, bool AFocuseValue);

  /// The smallest and largest value a number field's column holds (bounds of the number box).
  static std::pair<qint64, qint64> NumberRange(TBaseSearchFieldType AField);
  /// The field's value is edited in the number box.
  static bool IsNumberField(TBaseSearchFieldType AField);

  /// The field list offers the divider.
  bool AllowDivider() const { return FAllowDivider; }
  /// The field chosen in Combo_Field.
  TBaseSearchFieldType CurrentField() const;
  /// The operators offered for the current field, in Combo_Operator's order.
  const QList<TBaseSearchOperator> &SearchOperators() const { return FSearchOperators; }
  /// How often the value drop-down read the base (for the "once per field choice" rule).
  int ValueReads() const { return FValueReads; }

  void ParamToControls(const TBaseSearchParam &AParam);
  void ControlsToParam(TBaseSearchParam &AParam) const;
  /// The memo's text while the group button is down, else the combo's.
  QString GetValueText() const;
  void SetValueText(const QString &AText);
  /// Fills the value drop-down for the current field once per field choice.
  void Combo_ValueDropDown();
  /// The group button toggled (Ctrl+M, a click).
  void Button_String_Value_ModifyClick();

  QWidget *Panel_Param = nullptr;
  QLabel *Label_Param = nullptr;
  QComboBox *Combo_Field = nullptr;
  QWidget *Panel_Operator = nullptr;
  QLabel *Label_Operator = nullptr;
  QComboBox *Combo_Operator = nullptr;
  QWidget *Panel_Value = nullptr;
  QWidget *Panel_Value_Edit = nullptr;
  QLabel *Label_Value = nullptr;
  QWidget *Panel_String_Value = nullptr;
  QWidget *Panel_String_Value_Left = nullptr;
  TSearchValueCombo *Combo_Value = nullptr;
  QPlainTextEdit *Memo_Value = nullptr;
  QWidget *Panel_String_Value_Modify = nullptr;
  QToolButton *Button_String_Value_Modify = nullptr;
  TKZSpinEdit *Edit_Value_Int = nullptr;
  TKZPathEdit *Edit_Value_Folder = nullptr;
  TKZFullTimePicker *Edit_Time_Value = nullptr;
  QCheckBox *Check_CaseSensitive = nullptr;
  QCheckBox *Check_NotAssign = nullptr;
  QGroupBox *Group_Logic = nullptr;
  QRadioButton *Radio_And = nullptr;
  QRadioButton *Radio_Or = nullptr;
  QCheckBox *Check_Partition = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FillFieldList();
  void ShowFieldControls(TBaseSearchFieldType AField);
  void UpdateValueLayout();
  void Combo_FieldChange();
  /// A value control changed by the user: the value is no longer "not set".
  void Combo_ValueChange();
  /// Answers the form's keys (pressed in target); true when the key was used.
  bool FormKeyDown(QKeyEvent *event, QObject *target);
  void SettingsLoad(QWidget *AOwner);
  void SettingsSave();

  bool FAllowDivider = false;
  bool FFocuseValue = false;
  QList<TBaseSearchOperator> FSearchOperators;
  bool FValuesLoaded = false;
  /// The program fills the controls: their change signals are not the user's edits.
  int FFilling = 0;
  int FValueReads = 0;
};
