#pragma once

// The question the login page's Delete asks before it drops a base that has users: the name and
// password of one of its administrators.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

/// Asks for an administrator of the base to be deleted. Main thread.
class TFormBaseAdministrator : public QDialog {
  Q_OBJECT
public:
  /// ABase: the base the question names.
  TFormBaseAdministrator(QWidget *AOwner, const QString &ABase);

  /// Modal; on OK the name (trimmed) and the password typed, and true.
  static bool Execute(QWidget *AOwner, const QString &ABase, QString &AUser, QString &APassword);

  QLabel *Label_Text = nullptr;
  QLineEdit *Edit_User = nullptr;
  QLineEdit *Edit_Password = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;
};
