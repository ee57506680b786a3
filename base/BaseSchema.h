#pragma once

// A new music base, and whether a base is one this program opens (BaseSchemaCreate.cpp); the
// stored scripts and how one is run (ExecuteBaseScript): BaseSchema.cpp.

#include "base/BaseSession.h"

#include <QString>

class QObject;

/// The resource name of the schema script of a new base (":/sql/SQL_CREATE_DB").
inline const QString SQL_CREATE_DB = QStringLiteral("SQL_CREATE_DB");

/// Runs a stored script of the base (TDBConnection::ExecuteScriptResource) and leaves the
/// session's foreign-key checks as they were before it, also when the script fails half-way.
void ExecuteBaseScript(TDBConnection &Connection, const QString &ResourceName);

/// The version a base must not exceed, and that a new base gets.
inline const QString BaseVersionMax = QStringLiteral("3.1.0");
/// The oldest version the program opens.
inline const QString BaseVersionMin = QStringLiteral("3.0.0");

/// The schema operations on a session. Light: made on the spot over the session
/// (`TBaseSchema(Session).CreateSchema(nullptr, Name)`).
class TBaseSchema {
public:
  explicit TBaseSchema(TBaseSession &Session) : FSession(Session) {}

  /// Tests only: CreateSchema runs this script (a resource under ":/sql/") in place of
  /// SQL_CREATE_DB, to see what a script failing half-way leaves behind.
  void SetCreateScriptForTests(const QString &Script) { FScript = Script; }

  /// Raises "Error.BaseIsNotSupported" unless the base is a talvenor base of a version from
  /// BaseVersionMin to BaseVersionMax.
  void CheckVersion();
  /// Creates the database, its tables and first rows: the partition "Primary", the fade
  /// "Default", the session's DefaultAdmin with AdminPassword, the version. On failure a database
  /// this call created is dropped again, and an empty one that existed loses the tables made here.
  /// AOwner is not used.
  void CreateSchema(QObject *AOwner, const QString &ABaseName, const QString &AdminPassword = QString());
  /// Inserts the preset "Default".
  void CreateDefaultFade();
  /// Inserts the user a new base is made with: "Admin", an administrator with every right, with
  /// the password AdminPassword. A reset stores him too.
  void CreateAdministrator(const QString &AdminPassword = QString());

private:
  TBaseSession &FSession;
  /// The script CreateSchema runs.
  QString FScript = SQL_CREATE_DB;

  void createSchemaRows(const QString &AdminPassword);
};
