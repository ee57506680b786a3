#pragma once

#include "config/database/Class_DB_Types.h"

#include <QObject>

#include <memory>

class TLoginHost;

/// Exit codes of the unattended synchronisation run ("/Synch").
enum : int { SynchExitOk = 0, SynchExitFailed = 1 };

/// The program's login logic: the login, creating and deleting a database, the database list and
/// the unattended synchronisation run. Main thread.
class TAppLogin : public QObject {
  Q_OBJECT
public:
  /// Sets up DBLoginUtil with the host (not owned; it outlives the login).
  explicit TAppLogin(TLoginHost &AHost);
  ~TAppLogin() override;

  /// Wires the page controller's events; with "/Synch" runs RunSynch and ends the process with its
  /// code; else DBLoginUtil().InitializeLogin().
  void InitializeLogin();
  /// The unattended run: never waits on a question; 0 only when the automatic login and every
  /// synchronisation succeeded, else 1. Does not end the process.
  int RunSynch();

  void LoginPerform(QObject *Sender, bool &ASuccess);
  void LoginCreateDB(QObject *Sender);
  void LoginDeleteDB(QObject *Sender);
  /// The server's bases of this program in the supported versions; raises when they cannot be read.
  void LoginUpdateDatabases(QObject *Sender, TDBSchemas &ASchemas);

  /// Creates a database of that name (checks as the create button does); true on success.
  bool CreateDataBase(const QString &AName);
  /// Drops the database of that name when it is one of this program's (Setting names its kind)
  /// and, when it has users, an administrator of it gives his name and password
  /// (DropBaseAsAdministrator); refuses any other, and says so for a name the server lacks. True
  /// when dropped.
  bool DeleteDataBase(const QString &AName);

  TLoginHost &Host() const { return *FHost; }

private:
  TLoginHost *FHost;
};

/// The global login, made by the main window (SetAppLogin) and freed with it; none before.
TAppLogin &AppLogin();
TAppLogin *AppLoginOrNull();
void SetAppLogin(std::unique_ptr<TAppLogin> ALogin);
