#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKZPathEdit;
class TProfile;

/// The properties of one profile: name, folder (only in create mode) and the default flag.
/// Main thread.
class TFormProfile : public QDialog {
  Q_OBJECT
public:
  QLabel *Label_ID = nullptr;
  QLineEdit *Edit_ID = nullptr;
  QLabel *Label_Folder = nullptr;
  TKZPathEdit *Edit_Folder = nullptr;
  QCheckBox *Check_Default = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

  explicit TFormProfile(QWidget *AOwner = nullptr);

  /// Shows the dialog on Profile; true when confirmed, the profile then holding the entered values
  /// (folder with a trailing "/", validity worked out again).
  static bool Execute(QWidget *AOwner, TProfile &Profile, bool CreateMode);

  /// The folder still follows the name.
  bool AutoFolderChange() const { return FAutoFolderChange; }

private:
  void nameChanged(const QString &AName);
  void okClicked();

  bool FAutoFolderChange = false;
  bool FSettingFolder = false;
};
