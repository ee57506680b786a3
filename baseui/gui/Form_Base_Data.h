#pragma once

// The modal editor of one reference record: its name (`TFormBaseData`), and the descendants that
// add the order value (`TFormBaseValue`) and the artist's sex, country and comment
// (`TFormBaseArtist`). The windows change the record only when the user confirms, and never save
// it: the caller stores it. Main thread only.

#include <QDialog>
#include <QPointer>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TBaseData;
struct TOkCancelPanel;

class TFormBaseData : public QDialog {
  Q_OBJECT
public:
  explicit TFormBaseData(QWidget *AOwner);

  /// Edits the record in a window of class TForm (TFormBaseData or a descendant); true when the
  /// user confirmed, the record then holding the edited values. A record of a class the window
  /// does not edit raises EInvalidCast before anything is shown.
  template <class TForm>
  static bool Execute(QWidget *AOwner, TBaseData &AData) {
    TForm form(AOwner);
    return form.run(AOwner, AData);
  }

  QWidget *Panel_Object = nullptr;
  QLabel *Label_Data = nullptr;
  QLineEdit *Edit_Data = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

  /// Record to controls.
  virtual void DataToControls(TBaseData &AData);
  /// Controls to record; the name trimmed of blanks.
  virtual void ControlsToData(TBaseData &AData);

protected:
  /// The grid of labels and editors on Panel_Object; descendants add their rows to it.
  QGridLayout *ObjectGrid = nullptr;
  /// The language section and help keyword of the window.
  void SetSection(const QString &ASection);
  void showEvent(QShowEvent *event) override;

private:
  bool run(QWidget *AOwner, TBaseData &AData);
  void Button_OkClick();
  void SettingsLoad(QWidget *AOwner);
  void SettingsSave();

  TBaseData *FData = nullptr;  // not owned
  QString FStateSection;
};

/// The foot row of the base's editors: "OK" (the default) and "Отмена", each at least 100 wide
/// and AButtonHeight high, in a row 32 high; Cancel rejects ADialog.
TOkCancelPanel MakeBaseEditorButtons(QDialog *ADialog, int AButtonHeight);
