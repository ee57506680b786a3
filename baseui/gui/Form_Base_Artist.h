#pragma once

#include "baseui/gui/Form_Base_Data.h"

class QPlainTextEdit;
class TDataComboBox;

/// The editor of an artist: name, sex, country and comment. The combos list the sexes and
/// countries of the data object with a pseudo item in front that stands for none. Main thread.
class TFormBaseArtist : public TFormBaseData {
  Q_OBJECT
public:
  explicit TFormBaseArtist(QWidget *AOwner);

  QLabel *Label_Sex = nullptr;
  TDataComboBox *Combo_Sex = nullptr;
  QLabel *Label_Country = nullptr;
  TDataComboBox *Combo_Country = nullptr;
  QLabel *Label_Comment = nullptr;
  QPlainTextEdit *Edit_Comment = nullptr;

  /// The record must be a TBaseArtist (EInvalidCast).
  void DataToControls(TBaseData &AData) override;
  /// The comment trimmed and cut to its column; the pseudo item removes the reference.
  void ControlsToData(TBaseData &AData) override;
};
