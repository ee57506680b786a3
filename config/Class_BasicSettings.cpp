/*
 * Builds the program's settings root in two stages. The constructor keeps the arguments and acts
 * on the start-up switches; Initialize then derives names, folders, ini files, the temporary
 * folder and the language, each step reading fields that earlier ones filled. Later language
 * changes arrive through a callback into UpdateLocale, which rebuilds the paths that depend on the
 * locale.
 */
#include "config/Class_BasicSettings.h"

#include "audio/AudioSampleCache.h"
#include "config/Class_Debug.h"
#include "config/Settings_Ui.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Xdg_Folders.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

const QString kOstrevan = QStringLiteral("Ostrevan/");

}  // namespace

QStringList TBasicSettings::DefaultArguments() { return TFileUtil::ProcessArguments(); }

// Calls none of the virtual Init_ methods: during construction they would not reach the overrides
// of derived classes, so that work waits for Initialize.
TBasicSettings::TBasicSettings(const QStringList &AArguments)
    : FArguments(AArguments), FSelf(std::make_shared<TBasicSettings *>(this)) {
  DropRelativeXdgFolders();
  Info_CompileTime = TFileUtil::GetCompileTime();
  if (HasParam(QStringLiteral("RemoveAutoStart"))) {
    RemoveAutoStart();
    // Start-up goes on; the queued quit ends the run as soon as the event loop runs.
    if (auto *app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
  }
  // A missing or non-numeric value leaves ok false, and zero or less is skipped too; "/Delay=2000"
  // holds up start-up here, before any folder is worked out.
  bool ok = false;
  const int delay = GetParamValue(QStringLiteral("Delay")).toInt(&ok);
  if (ok && delay > 0)
    SysUtil.Wait(delay);
}

bool TBasicSettings::HasParam(const QString &AName) const { return TFileUtil::HasParam(FArguments, AName); }

QString TBasicSettings::GetParamValue(const QString &AName) const {
  return TFileUtil::GetParamValue(FArguments, AName);
}

QString TBasicSettings::ExeFileName() const {
  return TFileUtil::ExeFolder() + TFileUtil::GetFileName(TFileUtil::ExeInfo(infoOriginalFilename));
}

// The order matters. Init_Info supplies the program name that the data folders are built from,
// Folder_Exe must be set before a relative "/Data=" value is resolved, and Init_Folder_Data sets
// Folder_Ini ahead of Init_Ini_Files. Init_Language comes late because it passes on
// Folder_Language, ExeFileNameNoExt and Folder_AppData.
void TBasicSettings::Initialize(const QString &ApplicationTitle) {
  FApplicationTitle = ApplicationTitle;
  Init_Info();
  Folder_Exe = TFileUtil::ExeFolder();
  Init_Folder_Language(Folder_Exe);
  Folder_Data = DefaultOstrevanAppDataFolder(Info_FullProgramName);
  Folder_AppData = GetFolderProgramData(Info_FullProgramName);
  Init_Folder_Data(Folder_Data);
  Init_Ini_Files();
  TDebug::InitByFolder(Folder_Data + QStringLiteral("Debug/"), FArguments);
  // Nothing is made in a data folder that does not exist: the profile check decides about it.
  Folder_Temp = Folder_Data + QStringLiteral("Temp/");
  if (TFileUtil::FolderExists(Folder_Data)) {
    // When Open returns an empty string, Folder_Temp keeps the common "Temp/" path and the
    // waveform cache is not initialised here.
    const QString run = FRunFolder.Open(Folder_Temp);
    if (!run.isEmpty()) {
      Folder_Temp = run;
      AudioSampleCache().Initialize(Folder_Temp + QStringLiteral("WaveFormCache/"));
    }
  }
  Init_Language();
  Init_Finish();
}

void TBasicSettings::Init_Info() {
  ExeFileNameNoExt = TFileUtil::GetFileNameNoExt(ExeFileName());
  // This name also becomes a folder name through specialFolder, so a different application title
  // leads to different data folders.
  Info_FullProgramName = FApplicationTitle.isEmpty() ? ExeFileNameNoExt : FApplicationTitle;
  Info_Domain = QStringLiteral("ostrevan.example");
  Info_WebSite = QStringLiteral("https://") + Info_Domain;
  Info_SupportSite = QStringLiteral("https://support.") + Info_Domain;
  Info_Email = QStringLiteral("info@") + Info_Domain;
  Info_LogEmail = QStringLiteral("debug@") + Info_Domain;
  Info_Copyright = QStringLiteral("\u00A9 %1 Ostrevan").arg(Info_CompileTime.date().year());
  Info_Version = TFileUtil::ExeVersion(true);
  Info_Version_Build = TFileUtil::ExeVersion(true, LangText(QStringLiteral("Build")));
  Info_Version_NoBuild = TFileUtil::ExeVersion(false);
  Info_StartTime = QDateTime::currentDateTime();
}

void TBasicSettings::Init_Folder_Language(const QString &Folder) {
  Folder_Language = Folder + QStringLiteral("Language/");
}

void TBasicSettings::Init_Folder_Data(const QString &Folder) { Folder_Ini = Folder + QStringLiteral("Ini/"); }

void TBasicSettings::Init_Folder_DefaultIni(const QString &Folder) {
  Folder_Default_Data = Folder;
  Folder_Default_Ini = Folder_Default_Data + QStringLiteral("Ini/");
}

// Only names made entirely of dots get the prefix: ".." becomes "_..", while "a.b" has one dot in
// three characters and stays. An empty name stays empty.
QString TBasicSettings::SafeFolderName(const QString &AName) {
  const QString name = TFileUtil::ValidateFileName(AName);
  if (!name.isEmpty() && name.count(QLatin1Char('.')) == name.size())
    return QLatin1Char('_') + name;
  return name;
}

QString TBasicSettings::DataFolderFromParam(const QString &AValue) const {
  return TFileUtil::AddSlash(TFileUtil::GetFullPath(Folder_Exe, AValue));
}

// The switch moves Folder_Data alone; Folder_AppData still comes from GetFolderProgramData.
QString TBasicSettings::DefaultOstrevanAppDataFolder(const QString &AppName) {
  // An empty "/Data=" would make the program folder the data folder: it counts as no switch.
  const QString value = GetParamValue(QStringLiteral("Data"));
  if (!value.isEmpty())
    return DataFolderFromParam(value);
  return GetFolderProgramData(AppName) + QStringLiteral("Data/");
}

// A set variable replaces the system folder together with its "Ostrevan/" part: with
// QUARVELIX_DOCUMENTS as "/srv/docs", the name "Player" gives "/srv/docs/Player/". An empty
// AppName falls back to Info_FullProgramName, so such calls need Init_Info to have run.
QString TBasicSettings::specialFolder(const char *AVariable, int ALocation, const QString &AppName) const {
  QString base = SysUtil.EnvironmentVariable(erCurrentUser, QString::fromLatin1(AVariable));
  if (base.isEmpty())
    base = TFileUtil::GetSystemFolder(QStandardPaths::StandardLocation(ALocation)) + kOstrevan;
  const QString name = AppName.isEmpty() ? Info_FullProgramName : AppName;
  return TFileUtil::AddSlash(TFileUtil::AddSlash(base) + SafeFolderName(name));
}

QString TBasicSettings::GetFolderAppData(const QString &AppName) const {
  return specialFolder("QUARVELIX_APP_DATA", QStandardPaths::GenericConfigLocation, AppName);
}

QString TBasicSettings::GetFolderDocuments(const QString &AppName) const {
  return specialFolder("QUARVELIX_DOCUMENTS", QStandardPaths::DocumentsLocation, AppName);
}

QString TBasicSettings::GetFolderProgramData(const QString &AppName) const {
  return specialFolder("QUARVELIX_PROGRAM_DATA", QStandardPaths::GenericDataLocation, AppName);
}

void TBasicSettings::Init_Language() {
  // The callback may outlive this object, so it captures a weak reference instead of this; once
  // FSelf is gone, lock() yields null and the call does nothing.
  std::weak_ptr<TBasicSettings *> self = FSelf;
  InitLanguageManager(Folder_Language, ExeFileNameNoExt, Folder_AppData,
                      [self](const QString &newLocale, bool changeByUser) {
                        if (auto alive = self.lock())
                          (*alive)->UpdateLocale(newLocale, changeByUser);
                      });
  // Sets the locale paths at start-up without relying on the callback; if that has already
  // delivered the same locale, UpdateLocale returns at once.
  UpdateLocale(LanguageLocale(3), false);
}

void TBasicSettings::UpdateLocale(const QString &ALocale, bool ChangeByUser) {
  if (ALocale == Locale)
    return;
  // Stored before the call because Init_Folder_Locale builds its paths from Locale.
  Locale = ALocale;
  Init_Folder_Locale(ChangeByUser);
}

// For the locale "en" the folder is Folder_Exe + "en/", with the default ini files under
// "en/Default/Ini/". The flag is unused here but is passed on for overrides.
void TBasicSettings::Init_Folder_Locale(bool) {
  Folder_Locale = Folder_Exe + Locale + QLatin1Char('/');
  Init_Folder_DefaultIni(Folder_Locale + QStringLiteral("Default/"));
  // The guide's contents page: the language's guide is a folder of pages (config/gui/Help_Functions.h).
  SetHelpFile(Folder_Locale + QStringLiteral("Help/index.html"));
  Ini_WhatsNew = Folder_Locale + QStringLiteral("WhatsNew.txt");
}

void TBasicSettings::SetHelpFile(const QString &AHelpFileName) {
  HelpFileName = AHelpFileName;
  // Without a messages object only HelpFileName is updated.
  if (TLanguage *messages = LanguageManager().Messages())
    messages->HelpFile = AHelpFileName;
}

bool TBasicSettings::SelectFont(QObject *AOwner) { return TSettingsUi::SelectFont(AOwner); }
