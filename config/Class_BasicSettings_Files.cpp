// The ini files of the settings root: names, objects, the user's binding and "Version.ini".
#include "config/Class_BasicSettings.h"

#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"

namespace {

// Serves twice: as the section name in "Version.ini", and as the key under "Settings" in the main
// ini file that LoadVersions() falls back to.
const QString kVersion = QStringLiteral("Version");

/// Binds one main/user pair of ini objects to their file names.
void bindPair(std::unique_ptr<TIniFile32> &main, std::unique_ptr<TIniFile32> &userTmp, TIniFile32 *&user,
              const QString &mainName, const QString &userName) {
  // An existing object is kept and only renamed, so pointers to it stay valid when the names
  // change.
  if (!main)
    main = std::make_unique<TIniFile32>();
  main->SetFileName(mainName);
  // With equal names both roles share one object. Two objects on one file would each write their
  // own state over the other's.
  if (userName != mainName) {
    if (!userTmp)
      userTmp = std::make_unique<TIniFile32>();
    userTmp->SetFileName(userName);
    user = userTmp.get();
  } else {
    user = main.get();
  }
}

}  // namespace

// The order matters: the file names must stand before Init_Ini_Objects() binds them, and the main
// ini object must exist before LoadVersions() may need it.
void TBasicSettings::Init_Ini_Files() {
  IniColumns_Main_FileName = Folder_Ini + ExeFileNameNoExt + QStringLiteral("_Columns.ini");
  Ini_Version = Folder_Data + QStringLiteral("Version.ini");
  ExceptionUtil.SetLogFolder(Folder_Data);
  Folder_User_Ini = Folder_Ini;
  IniColumns_User_FileName = IniColumns_Main_FileName;
  IniFile_Main_FileName = Folder_Ini + ExeFileNameNoExt + QStringLiteral(".ini");
  // A user file name that is already set is kept; an empty one falls back to the main file.
  if (IniFile_User_FileName.isEmpty())
    IniFile_User_FileName = IniFile_Main_FileName;
  Init_Ini_Objects();
  LoadVersions();
}

void TBasicSettings::Init_Ini_Objects() {
  bindPair(IniFile_Main, IniFile_User_Tmp, IniFile_User, IniFile_Main_FileName, IniFile_User_FileName);
  bindPair(IniColumns_Main, IniColumns_User_Tmp, IniColumns_User, IniColumns_Main_FileName, IniColumns_User_FileName);
}

void TBasicSettings::SetUserName(const QString &AUserName) {
  Info_UserName = AUserName;
  Init_Folder_UserIni(Folder_Data, Info_UserName);
}

// Moves only the user files into a subfolder of Folder_Ini and rebinds; the main names stay. The
// first parameter is ignored.
void TBasicSettings::Init_Folder_UserIni(const QString &, const QString &UserName) {
  Folder_User_Ini = TFileUtil::AddSlash(Folder_Ini + SafeFolderName(UserName));
  IniFile_User_FileName = Folder_User_Ini + ExeFileNameNoExt + QStringLiteral(".ini");
  IniColumns_User_FileName = Folder_User_Ini + ExeFileNameNoExt + QStringLiteral("_Columns.ini");
  Init_Ini_Objects();
}

void TBasicSettings::LoadVersions() {
  const TIniFile32Common ini(Ini_Version, TTextEncoding::UTF8, false);
  if (ini.HasKey(kVersion, QStringLiteral("Application"))) {
    // This is the version an earlier run saved. Info_Version, the running one, is not touched.
    Info_Version_Saved_Application = ini.StringRead(kVersion, QStringLiteral("Application"));
  } else if (IniFile_Main) {
    // Older versions kept the program version in the main ini file.
    IniFile_Main->LoadFromFile();
    Info_Version_Saved_Application = IniFile_Main->StringRead(QStringLiteral("Settings"), kVersion);
  }
  Info_Version_Saved_Data = ini.StringRead(kVersion, QStringLiteral("Data"));
}

void TBasicSettings::SaveVersions() {
  TIniFile32Common ini(Ini_Version);
  // Writes the running version, while Info_Version_Saved_Application keeps the loaded one until
  // the run ends.
  ini.StringWrite(kVersion, QStringLiteral("Application"), Info_Version);
  // An empty data version is not written, so it cannot blank a stored one.
  if (!Info_Version_Saved_Data.isEmpty())
    ini.StringWrite(kVersion, QStringLiteral("Data"), Info_Version_Saved_Data);
  ini.SaveIfChanged();
}

void TBasicSettings::SaveSettingsToFile() {
  // Walks the owning pointers, because IniFile_User and IniColumns_User may point to the main
  // objects, which would then be saved twice.
  for (auto *ini : {IniFile_Main.get(), IniFile_User_Tmp.get(), IniColumns_Main.get(), IniColumns_User_Tmp.get()})
    if (ini)
      ini->SaveToFile();
}

void TBasicSettings::Info_Fill(QStringList &Info) const {
  // Each line has the form "label=value", with the label translated from the key.
  const auto add = [&Info](const char *key, const QString &value) {
    Info << LangText(QString::fromLatin1(key)) + QLatin1Char('=') + value;
  };
  add("Info_Application", Info_FullProgramName);
  add("Info_ExeVersion", QStringLiteral(" v.") + Info_Version + QStringLiteral(" (") +
                             Info_CompileTime.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')'));
  add("Info_Exe", ExeFileName());
  add("Info_DataFolder", Folder_Data);
  add("Info_OS", SysUtil.GetOSVersion());
}
