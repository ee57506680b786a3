#pragma once

// The small modal dialog in which the editor sets a partition's title, its disk folder and whether
// it is synchronised with that folder. It fills the record it is given only when the user confirms
// with valid values, and never touches the database. Main thread only.

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TBasePartition;
class TKZPathEdit;

class TFormBasePartition : public QDialog {
  Q_OBJECT
public:
  explicit TFormBasePartition(QWidget *AOwner);

  /// Shows the dialog for APartition; true when the user confirmed, APartition then holding the
  /// entered values. On false the record is untouched.
  static bool Execute(QWidget *AOwner, TBasePartition &APartition);

  /// The folder as stored: empty for blank text; otherwise absolute, cleaned and ending in "/".
  /// A relative or over-long folder gives an empty result and the language key of the reason in
  /// AErrorKey.
  static QString NormalizeFolder(const QString &AText, QString &AErrorKey);

  QWidget *GridPanel = nullptr;
  QLabel *Label_Title = nullptr;
  QLineEdit *Edit_Title = nullptr;
  QLabel *Label_Folder = nullptr;
  TKZPathEdit *Edit_Folder = nullptr;
  QCheckBox *Check_Synch = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

  void PartitionToControls(const TBasePartition &APartition);
  void ControlsToPartition(TBasePartition &APartition) const;
  /// Confirms when the values are valid; otherwise warns and keeps the dialog open.
  void Button_OkClick();
  void Button_CancelClick();

protected:
  void keyPressEvent(QKeyEvent *Event) override;
  void showEvent(QShowEvent *Event) override;

private:
  void Edit_FolderAfterDialog(QString &AText, bool &AAction);
};
