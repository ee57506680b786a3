#pragma once

// The modal editor of one user of the music base: name, password, administrator flag and the ten
// rights. It changes the record only when the user confirms and never saves it; a typed password
// goes to NewPassword only, whose hash the save stores. Main thread only.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TBaseUser;

class TFormBaseUser : public QDialog {
  Q_OBJECT
public:
  /// What the password field shows for a user who has a password.
  static const QString PasswordPlaceholder;

  explicit TFormBaseUser(QWidget *AOwner);

  /// Edits the user in a new window; true when confirmed.
  static bool Execute(QWidget *AOwner, TBaseUser &AUser);

  QWidget *GridPanel = nullptr;
  QLabel *Label_Name = nullptr;
  QLineEdit *Edit_Name = nullptr;
  QLabel *Label_Password = nullptr;
  QLineEdit *Edit_Password = nullptr;
  QCheckBox *Check_Admin = nullptr;
  QGroupBox *GroupBox_Rights = nullptr;
  /// One checkable item per right, item i for the right of ordinal i.
  QListWidget *CheckList_Rights = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

  void UserToControls(const TBaseUser &AUser);
  void ControlsToUser(TBaseUser &AUser);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Check_AdminClick();
  void SettingsLoad(QWidget *AOwner);
  void SettingsSave();

  /// The password field was edited since UserToControls (even back to the placeholder).
  bool FPasswordEdited = false;
};
