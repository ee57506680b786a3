#pragma once

#include "baseui/gui/Form_Base_Data.h"

class TKZSpinEdit;

/// The editor of a tempo, rating or mood record: name and order value. Main thread only.
class TFormBaseValue : public TFormBaseData {
  Q_OBJECT
public:
  explicit TFormBaseValue(QWidget *AOwner);

  QLabel *Label_Value = nullptr;
  TKZSpinEdit *Edit_Value = nullptr;

  /// The record must be a TBaseValue (EInvalidCast). A null value shows as 0.
  void DataToControls(TBaseData &AData) override;
  void ControlsToData(TBaseData &AData) override;
};
