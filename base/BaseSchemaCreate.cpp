// A new base with its first rows, and the version check (TBaseSchema).
#include "base/BaseSchema.h"
#include "base/BaseRecords.h"

#include "config/database/Class_DB_Restore.h"
#include "foundation/Language_Functions.h"

void TBaseSchema::CreateDefaultFade() {
  TBaseFade fade;
  fade.SetDefault();
  TBaseRecords(FSession).SaveBaseData(fade);
}

void TBaseSchema::CreateAdministrator(const QString &AdminPassword) {
  FSession.FDefaultAdmin->DBID = TInteger();  // an earlier base of this session gave it that one's identifier
  FSession.FDefaultAdmin->NewPassword = AdminPassword;
  TBaseRecords(FSession).SaveBaseData(*FSession.FDefaultAdmin);
}

void TBaseSchema::createSchemaRows(const QString &AdminPassword) {
  ExecuteBaseScript(FSession, FScript);
  // A generation of its own before its first row: a workstation logged in to a base of this name
  // that was deleted writes nothing into this one.
  NewBaseGeneration(FSession, FSession.Database());
  TBasePartition primary;
  primary.Name = LangText(QStringLiteral("Primary"));
  TBaseRecords(FSession).SaveBaseData(primary);
  CreateDefaultFade();
  CreateAdministrator(AdminPassword);
  FSession.SetDBVersion(BaseVersionMax);
  FSession.ReadSetting();  // the kind and tables of the base now made
}

void TBaseSchema::CreateSchema(QObject *AOwner, const QString &ABaseName, const QString &AdminPassword) {
  Q_UNUSED(AOwner);
  QuoteIdentifier(ABaseName);  // a name the server cannot take is refused before anything is made
  auto lock = FSession.Lock();
  const bool existed = FSession.SchemaExists(ABaseName);
  FSession.CreateSchemaUTF(ABaseName, true);  // refuses a database that holds tables
  // Connected to the new base now: a login to another one says nothing about it.
  FSession.FGenerationKnown = false;
  FSession.FBaseGeneration.clear();
  // Table definitions commit on their own: a failure leaves no half-made base behind.
  try {
    createSchemaRows(AdminPassword);
    FSession.FDefaultAdmin->NewPassword = TString();
  } catch (...) {
    FSession.FDefaultAdmin->DBID = TInteger();
    FSession.FDefaultAdmin->NewPassword = TString();
    try {
      if (existed) {
        FSession.DropTables();
        FSession.ReadSetting();
      } else {
        FSession.DropSchema(ABaseName);
        FSession.Connect(QString());
      }
    } catch (...) {  // the first error is the one to report
    }
    throw;
  }
}

void TBaseSchema::CheckVersion() {
  // A base of another kind may carry a version in range too: it is no music base of ours.
  const QString version = FSession.DBVersion();
  if (FSession.DBType() == dbTalvenor && !version.trimmed().isEmpty() &&
      CompareVersions(version, BaseVersionMin) >= 0 && CompareVersions(version, BaseVersionMax) <= 0)
    return;
  throw Exception(LangFormat(QStringLiteral("Error.BaseIsNotSupported"), FSession.Database(), version, BaseVersionMax));
}
