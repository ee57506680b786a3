#pragma once

#include "config/database/Class_DB_Types.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

/// The server settings dialog with a connection test. Main thread.
class TFormMySQLSettings : public QDialog {
  Q_OBJECT
public:
  explicit TFormMySQLSettings(QWidget *AOwner);

  /// Modal, with ALogin's values; on OK the four fields back into ALogin (a port that is not a
  /// number in 1..65535 becomes 3306) and true.
  static bool Execute(QWidget *AOwner, TDBLogin &ALogin);

  void SetLogin(const TDBLogin &ALogin);
  TDBLogin GetLogin() const;
  /// The port text as a port: 3306 unless it is a number in 1..65535.
  static qint32 PortFromText(const QString &AText);
  /// Connects with the dialog's values, shows the server version or the error.
  void TestConnection();

  QLineEdit *Edit_MySQL_Server = nullptr;
  QLineEdit *Edit_MySQL_Port = nullptr;
  QLineEdit *Edit_MySQL_User = nullptr;
  QLineEdit *Edit_MySQL_Password = nullptr;
  QPushButton *Button_Test = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;
};
