#pragma once

#include "config/database/Class_DB_Types.h"

#include <QWidget>

#include <exception>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataComboBox;
class TDBSchema;
class TJXHeadLabel;

/// The login page's frame: database, user, password, automatic login, and the buttons to create,
/// delete and list databases and to set the server. Main thread.
class TFrameDBLogin : public QWidget {
  Q_OBJECT
public:
  explicit TFrameDBLogin(QWidget *AParent = nullptr);
  ~TFrameDBLogin() override;

  TJXHeadLabel *Label_Header = nullptr;
  QPushButton *Button_DB_Add = nullptr;
  QPushButton *Button_DB_Delete = nullptr;
  QPushButton *Button_DB_Settings = nullptr;
  QLabel *Label_BaseName = nullptr;
  TDataComboBox *Combo_Bases = nullptr;
  QPushButton *Button_DB_Update = nullptr;
  QLabel *Label_UserName = nullptr;
  QLineEdit *Edit_User = nullptr;
  QLabel *Label_Password = nullptr;
  QLineEdit *Edit_Password = nullptr;
  QCheckBox *Check_AutoLogin = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Close = nullptr;
  QPushButton *Button_Help = nullptr;

  /// The databases the combo shows (owned).
  TDBSchemas &Schemas() { return *FSchemas; }

  // Events (set by the page controller). OnUpdateDatabases raises when the list cannot be read.
  std::function<void(QObject *Sender, bool &ASuccess)> OnLogin;
  std::function<void(QObject *Sender)> OnCreateDB;
  std::function<void(QObject *Sender)> OnDeleteDB;
  std::function<void(QObject *Sender, TDBSchemas &ASchemas)> OnUpdateDatabases;
  /// Whether the base Base holds the user User (as a login would find him); raises when it cannot
  /// be read.
  std::function<bool(const QString &Base, const QString &User)> OnHoldsUser;
  /// Button_Close; none: the application quits.
  std::function<void()> OnClose;

  /// The login settings into the frame; the list refreshed without errors; Login_Base selected.
  void LoadSettings();
  /// The saved user, password and automatic login into the frame, without asking the server.
  void LoadSavedLogin();
  /// Login_Base, Login_User, Login_Password, Login_Auto from the frame, then saved.
  void SaveSettings();
  /// The list read again; false when it could not be: the failure is logged, shown with ShowErrors
  /// (see ReportListError) and kept until the next reading.
  bool UpdateDatabaseList(bool ShowErrors);
  /// Why the last reading of the list failed, in an error window over the page (unattended: on
  /// standard error); nothing after a good reading.
  void ReportListError();
  /// Selects the database of exactly that name; false (selection unchanged) when the list lacks it.
  bool SelectDatabase(const QString &AName);
  /// The user (and password) saved for the selected base emptied when the base holds no such user
  /// (renamed since, or not in the users' table a restore brought): the page offers only a user
  /// the base holds. Kept when the base cannot be asked: the login says why.
  void ForgetUserNotHeld();
  /// The selected database's name; empty without one.
  QString SelectedDatabase() const;
  /// With automatic login on and the saved Login_Base exactly in the list: that base selected,
  /// busy, OnLogin; ready again when it fails. Without a user (ForgetUserNotHeld emptied him)
  /// nothing is logged in ("IncorectUser" unattended). A saved base not listed is reported ("DBNotFound",
  /// or why the list could not be read; unattended on standard error) and nothing is logged in or
  /// saved.
  bool TryAutoLogin();
  void SetFocusToFirstEmpty();
  /// Busy: disabled with the wait cursor; ready: enabled, normal cursor, focus on the first empty field.
  void SetBusy(bool ABusy);
  /// Button_Ok: an error without a selected database; else busy and OnLogin.
  void Login();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  /// Busy, OnLogin, then ready again unless it succeeded; its success.
  bool runLogin();
  TDBSchema *findExactly(const QString &AName) const;
  /// "DBNotFound" with the name: a box over the login page, or standard error unattended.
  void reportMissingBase(const QString &AName);

  std::unique_ptr<TDBSchemas> FSchemas;
  std::exception_ptr FListError;
  bool FBusy = false;
};
