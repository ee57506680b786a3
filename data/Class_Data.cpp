#include "data/Class_Data.h"
#include "base/BaseRecords.h"
#include "base/BaseSchema.h"

#include "config/Class_DataConfig.h"
#include "config/database/Class_DB_Restore.h"
#include "data/Class_DB_Dump.h"
#include "data/Class_DB_DumpLoad.h"
#include "base/BaseSchemaTables.h"
#include "foundation/Thread_Functions.h"

#include "base/BaseFile.h"

#include "config/Class_Debug.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "data/Class_DataUpgrade.h"
#include "foundation/Exceptions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"

#include <QFile>

// Q_INIT_RESOURCE must stand outside any namespace: a static library's resources are registered
// by hand.
static void initDataResources() { Q_INIT_RESOURCE(data_sql); }

namespace {

/// The right check of the settings: the logged-in user of the global data object's base. What a
/// window shows (ShowMessage false) goes by the login's record; a command the user starts
/// (ShowMessage true) by the user's row as the base holds it now: a right taken away, a demotion
/// or a deleted account counts at once, not at the next login. A deleted user is sent to the login.
bool allowAction(TBaseUserRight Right, bool ShowMessage) {
  TData *data = DataOrNull();
  if (!data || !data->BaseSession)
    return false;
  TBaseSession &Session = *data->BaseSession;
  if (!Session.UserLoggedIn())
    return false;
  if (!ShowMessage)
    return Session.BaseUser().HasRight(Right);
  try {
    Session.CheckUserRights({Right});
    return true;
  } catch (const Exception &e) {
    if (!LogInAgainIfTold(nullptr, e.message()))
      TSettingsUi::Warning(nullptr, e.message());
  }
  return false;
}

// Backup and restore of the music base: the backup manager (config/) reaches the base and the
// dump through these.
void installBackupHooks() {
  TConfigDataBaseHooks hooks;
  hooks.MusicBase = []() -> TDBConnection * {
    TData *data = DataOrNull();
    return data ? data->BaseSession.get() : nullptr;
  };
  hooks.Dump = [](const TDBConnection &connection, const QString &fileName) {
    TDBDump dump(connection);
    dump.SetOwnTables(BaseSchemaTables());
    if (!dump.BackupToFile(fileName))
      throw Exception(dump.LastError());
    if (!dump.LeftOut().isEmpty())
      TSettingsUi::Report(
          QStringLiteral("Backup: left out of the dump, as a restore takes the program's own tables only: ") +
          dump.LeftOut().join(QStringLiteral(", ")));
  };
  hooks.Load = [](const TDBConnection &connection, const QString &fileName, const std::function<bool()> &cancelled) {
    std::exception_ptr error;
    ThreadUtil.RunWait([&] {
      try {
        LoadDumpIntoNewBase(connection, fileName, cancelled);
      } catch (...) {
        error = std::current_exception();
      }
    });
    if (error)
      std::rethrow_exception(error);
  };
  hooks.CheckDump = [](const TDBConnection &connection, const QString &fileName) {
    CheckDumpRestorable(connection, fileName);
  };
  hooks.IsBaseAdministrator = [] {
    TData *data = DataOrNull();
    if (!data || !data->BaseSession || !data->BaseSession->UserLoggedIn())
      return false;
    // As the base holds the user now: a demotion counts at once, and is said by name (as is a
    // base replaced since the login).
    data->BaseSession->CheckUserRights({}, true);
    return true;
  };
  hooks.CheckAdministratorIn = [](TDBConnection &server, const QString &base) {
    TData *data = DataOrNull();
    if (!data || !data->BaseSession)
      throw Exception(LangText(QStringLiteral("Config_Base_AdminOnly")));
    CheckAdministratorIn(*data->BaseSession, server, base);
  };
  hooks.FirstRows = [](const TDBConnection &server, const QString &base) {
    // A session of its own on the work base: the data object's stays on the live one, and
    // nobody is logged in to the work base, as nobody is to a base being made.
    TBaseSession work;
    work.AssignConnection(server, base);
    work.Connect(base);
    TBaseSchema(work).CreateAdministrator();
  };
  hooks.LogInAgainIfTold = [](QObject *owner, const QString &text) { return LogInAgainIfTold(owner, text); };
  SetConfigDataBaseHooks(std::move(hooks));
}

}  // namespace

TData::TData()
    : BaseSession(std::make_unique<TBaseSession>()),
      BaseFadeList(std::make_unique<TBaseFadeList>()),
      BaseAlbumList(std::make_unique<TBaseAlbumList>()),
      BaseArtistList(std::make_unique<TBaseArtistList>()),
      BaseComposerList(std::make_unique<TBaseComposerList>()),
      BaseCountryList(std::make_unique<TBaseCountryList>()),
      BaseInfoList(std::make_unique<TBaseInfoList>()),
      BaseMoodList(std::make_unique<TBaseMoodList>()),
      BaseProducerList(std::make_unique<TBaseProducerList>()),
      BaseRateList(std::make_unique<TBaseRateList>()),
      BaseStyleList(std::make_unique<TBaseStyleList>()),
      BaseSexList(std::make_unique<TBaseSexList>()),
      BaseTypeList(std::make_unique<TBaseTypeList>()),
      BaseTempoList(std::make_unique<TBaseTempoList>()),
      BaseTextAuthorList(std::make_unique<TBaseTextAuthorList>()),
      BasePartitions(std::make_unique<TBasePartitions>()) {
  initDataResources();
  BaseSession->SetUpdateIDNotifier([this](TBaseTableType Table) { LoadBaseData(Table); });
  TSettings::SetAllowActionHook(allowAction);
  if (TSettings *settings = dynamic_cast<TSettings *>(SettingsPtr()))
    settings->InfoConnection = BaseSession.get();
  BaseSession->SetFadePresets(BaseFadeList.get());
  installBackupHooks();
}

TData::~TData() {
  SetConfigDataBaseHooks({});
  if (TSettings *settings = dynamic_cast<TSettings *>(SettingsPtr()))
    if (settings->InfoConnection == BaseSession.get())
      settings->InfoConnection = nullptr;
  BaseSession.reset();
}

TBaseDataListCommon *TData::BaseDataFromTable(TBaseTableType Table) const {
  switch (static_cast<TBaseTableType::Value>(Table)) {
  case tblArtist: return BaseArtistList.get();
  case tblAlbum: return BaseAlbumList.get();
  case tblMood: return BaseMoodList.get();
  case tblTempo: return BaseTempoList.get();
  case tblRate: return BaseRateList.get();
  case tblStyle: return BaseStyleList.get();
  case tblType: return BaseTypeList.get();
  case tblCountry: return BaseCountryList.get();
  case tblSex: return BaseSexList.get();
  case tblFade: return BaseFadeList.get();
  case tblComposer: return BaseComposerList.get();
  case tblTextAuthor: return BaseTextAuthorList.get();
  case tblInfo: return BaseInfoList.get();
  case tblPartition: return BasePartitions.get();
  case tblProducer: return BaseProducerList.get();
  case tblNone:
  case tblFile:
  case tblUser: return nullptr;
  }
  return nullptr;
}

void TData::LoadBaseData(TBaseTableType Table) {
  if (TBaseDataListCommon *list = BaseDataFromTable(Table))
    TBaseRecords(*BaseSession).LoadBaseDataList(*list);
}

void TData::LoadAllTables() {
  for (int t = tblFile; t <= tblProducer; ++t)
    LoadBaseData(static_cast<TBaseTableType::Value>(t));
}

bool TData::GetBaseMedia(const QString &, QObject *) { return false; }

namespace {

const QString kAliasData = QStringLiteral("Data\\");
const QString kAliasIni = QStringLiteral("Data\\Ini");

/// What the mirror never carries, in either direction: the server login, a pending or failed
/// patch, logs. Rows of the base are read by every user of the base.
bool isPrivateName(const QString &Name) {
  const QString file = Name.section(u'/', -1).toLower();
  return file == QLatin1String("dbsettings.ini") || file.startsWith(QLatin1String("patch.sql")) ||
         file.endsWith(QLatin1String(".log"));
}

/// A file only its owner may read (the program writes secrets so) stays out of the base.
bool isOwnerOnly(const QString &Path) {
  const QFileDevice::Permissions p = QFile::permissions(Path);
  return !(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

/// The data folder's alias carries only the version file.
bool acceptDataFile(const QString &Name, const QString &Path) {
  return Name.compare(QLatin1String("Version.ini"), Qt::CaseInsensitive) == 0 && (Path.isEmpty() || !isOwnerOnly(Path));
}

bool acceptIniFile(const QString &Name, const QString &Path) {
  return !isPrivateName(Name) && (Path.isEmpty() || !isOwnerOnly(Path));
}

}  // namespace

void TData::LoadAllBaseData() {
  TSettings &settings = Settings();
  BaseSession->StorageToFolder(kAliasData, settings.Folder_Data, false, acceptDataFile);
  BaseSession->StorageToFolder(kAliasIni, settings.Folder_Ini, false, acceptIniFile);
  if (settings.IniFile_Main)
    settings.IniFile_Main->LoadFromFile();
  Upgrade();
  LoadAllTables();
  // Search templates: a new login reads them afresh.
  BaseSearchTemplateList->Clear();
  BaseSearchTemplateList->LoadFromFile(settings.Ini_Search_Template);
}

void TData::SaveAllBaseData() {
  TSettings &settings = Settings();
  // Search templates: a file that was there but could not be read is left as it is; no
  // templates and no file make no empty file.
  if (!BaseSearchTemplateList->LoadFailed() &&
      (BaseSearchTemplateList->Count() > 0 || QFile::exists(settings.Ini_Search_Template)))
    BaseSearchTemplateList->SaveToFile(settings.Ini_Search_Template);
  // Told that the base was replaced (or the user deleted), the files are those of the base before:
  // over the restored settings they would come back at every later login.
  if (BaseSession->MustLogInAgain())
    return;
  MirrorFoldersToStorage(*BaseSession, settings.Folder_Data, settings.Folder_Ini);
}

void MirrorFoldersToStorage(TBaseSession &Base, const QString &DataFolder, const QString &IniFolder) {
  // One write, checked as every other: a replacement meanwhile refuses it whole. `Storage` is no
  // table a restore replaces, so the write first holds `Setting`, through which every replacement
  // changes the generation: none comes between the check and the commit.
  RunBaseWrite(Base, [&] {
    ReadBaseGeneration(Base, true);
    Base.FolderToStorage(kAliasData, DataFolder, false, QStringLiteral("*.*"), true, acceptDataFile);
    Base.FolderToStorage(kAliasIni, IniFolder, true, QStringLiteral("*.*"), true, acceptIniFile);
  });
}

void TData::Upgrade() {
  // The backup page's manager offers the upgrade backup and the restore (none without the page).
  auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(BaseSession.get());
  upgrade->Upgrade(false, ActiveDataConfig());
}

bool LogInAgainIfTold(QObject *Owner, const QString &Text, QStringList NotSaved) {
  TData *data = DataOrNull();
  if (!data || !data->BaseSession || !data->BaseSession->MustLogInAgain())
    return false;
  // Going to the login page closes every window: what one still holds is said before it goes.
  for (const QString &held : TSettingsUi::EditsHeld())
    if (!NotSaved.contains(held))
      NotSaved << held;
  QString said = Text;
  if (!NotSaved.isEmpty())
    said += QStringLiteral("\n\n") +
            LangFormat(QStringLiteral("LogInAgain.NotSaved"), u'"' + NotSaved.join(QStringLiteral("\", \"")) + u'"');
  TSettingsUi::Warning(Owner, said);
  Settings().RestartToLoginPage();
  return true;
}

TData *DataOrNull() { return dynamic_cast<TData *>(DataPtr()); }

TData &Data() {
  TData *data = DataOrNull();
  if (!data)
    throw Exception(QStringLiteral("The data object does not exist"));
  return *data;
}
