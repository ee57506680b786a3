// The music base connection: a new base with its first rows.
#include "base/Class_Base_Connection.h"

#include "config/database/Class_DB_Restore.h"
#include "foundation/Language_Functions.h"

void TBaseConnection::CreateDefaultFade() {
  TBaseFade fade;
  fade.SetDefault();
  SaveBaseData(fade);
}

void TBaseConnection::createSchemaRows(const QString &AdminPassword) {
  ExecuteBaseScript(*this, SchemaScript);
  // A generation of its own before its first row: a workstation logged in to a base of this name
  // that was deleted writes nothing into this one.
  NewBaseGeneration(*this, Database());
  TBasePartition primary;
  primary.Name = LangText(QStringLiteral("Primary"));
  SaveBaseData(primary);
  CreateDefaultFade();
  FDefaultAdmin->DBID = TInteger();  // an earlier base of this connection gave it that one's identifier
  FDefaultAdmin->NewPassword = AdminPassword;
  SaveBaseData(*FDefaultAdmin);
  SetDBVersion(BaseVersionMax);
  ReadSetting();  // the kind and tables of the base now made
}

void TBaseConnection::CreateSchema(QObject *AOwner, const QString &ABaseName, const QString &AdminPassword) {
  Q_UNUSED(AOwner);
  QuoteIdentifier(ABaseName);  // a name the server cannot take is refused before anything is made
  auto lock = Lock();
  const bool existed = SchemaExists(ABaseName);
  CreateSchemaUTF(ABaseName, true);  // refuses a database that holds tables
  // Connected to the new base now: a login to another one says nothing about it.
  FGenerationKnown = false;
  FBaseGeneration.clear();
  // Table definitions commit on their own: a failure leaves no half-made base behind.
  try {
    createSchemaRows(AdminPassword);
    FDefaultAdmin->NewPassword = TString();
  } catch (...) {
    FDefaultAdmin->DBID = TInteger();
    FDefaultAdmin->NewPassword = TString();
    try {
      if (existed) {
        DropTables();
        ReadSetting();
      } else {
        DropSchema(ABaseName);
        Connect(QString());
      }
    } catch (...) {  // the first error is the one to report
    }
    throw;
  }
}
