#pragma once

#include "config/database/Class_DB_Types.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

/// Picks one database of given kinds and version range on a server. Main thread.
class TFormDBSelectDataBase : public QDialog {
  Q_OBJECT
public:
  explicit TFormDBSelectDataBase(QWidget *AOwner);
  ~TFormDBSelectDataBase() override;

  /// Lists the server's databases (own connection), selects ADataBase's name, shows the dialog;
  /// on OK ADataBase takes the selected entry and the answer is true.
  static bool Execute(QWidget *AOwner, TDBSchema &ADataBase, const TDBLogin &ALogin, TDBTypes ADBTypes,
                      const QString &AMinVersion, const QString &AMaxVersion);

  /// Fills the list (raises when the server cannot be listed).
  void ReadSchemas();

  QLabel *Label_BaseName = nullptr;
  QComboBox *Combo_Bases = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

  std::unique_ptr<TDBConnection> FDBConnection;
  TDBTypes FDBTypes;
  TDBLogin FLogin;
  QString FMinVersion, FMaxVersion;
  std::unique_ptr<TDBSchemas> FSchemas;

protected:
  void accept() override;
};
