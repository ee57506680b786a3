/*
 * Adds the database login, the user's rights check and the dialog's answers to the inherited
 * settings. The folder initialisers run the base class first and then derive the ini paths, so
 * they must come before login data is loaded or saved. Loading fills the login members from the
 * file, then the environment, then built-in defaults; saving writes those members back. The rights
 * check is delegated to one hook shared by all instances, and refuses as long as none is
 * installed.
 */
#include "config/Class_Settings.h"

#include "audio/Audio_MixerDevice.h"
#include "config/Class_CommonData_Media.h"
#include "config/Class_Globals.h"
#include "config/Settings_Ui.h"
#include "foundation/File_Functions.h"
#include "foundation/KZCrypt.h"
#include "foundation/Language_Functions.h"

#include <QFile>

namespace {

const QString kServer = QStringLiteral("DBServer");
const QString kBase = QStringLiteral("Base");
constexpr int kDefaultPort = 3306;

// A variable that is set but empty counts as not set, so the fallback applies to it too.
QString environmentOr(const char *name, const QString &fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

/// A TCP port, or the fallback for anything that is not one.
int portOr(const QString &text, int fallback) {
  // " 3307 " gives 3307, while "0", "70000" and "abc" give the fallback: toInt reports text that
  // is no number through ok, and the range test rejects the rest.
  bool ok = false;
  const int port = text.trimmed().toInt(&ok);
  return ok && port > 0 && port <= 65535 ? port : fallback;
}

}  // namespace

void TSettings::Init_Folder_Data(const QString &Folder) {
  TCommonSettingsMedia::Init_Folder_Data(Folder);
  // The path is built from the member Folder_Data after the base class has run, not from the
  // argument.
  Ini_DBSettings = Folder_Data + QStringLiteral("DBSettings.ini");
}

void TSettings::Init_Folder_UserIni(const QString &Folder, const QString &UserName) {
  TCommonSettingsMedia::Init_Folder_UserIni(Folder, UserName);
  Ini_Search_Template = Folder_User_Ini + QStringLiteral("SearchTemplate.ini");
}

void TSettings::Init_Finish() {
  TCommonSettingsMedia::Init_Finish();
  // The data object may be absent, in which case its administrator check is skipped and the user
  // name is still set.
  if (TCommonData *data = DataPtr())
    data->CheckAdmin();
  SetUserName(QStringLiteral("Admin"));
}

void TSettings::Info_Fill(QStringList &Info) const {
  TCommonSettingsMedia::Info_Fill(Info);
  if (!InfoConnection)
    return;
  Info << LangText(QStringLiteral("Info_BaseDB")) + QLatin1Char('=') + InfoConnection->Info_DB_Version();
  const TDBLogin login = InfoConnection->DBLogin();
  Info << LangText(QStringLiteral("Info_MySQLServer")) + QLatin1Char('=') + login.Host + QLatin1Char(':') +
              QString::number(login.Port) + QStringLiteral(" (v.") + InfoConnection->Info_SQL_Version() +
              QLatin1Char(')');
}

void TSettings::SetStatus(const QString &Status) { TSettingsUi::SetStatus(Status); }

namespace {
// A static inside a function is built on first use, so the hook can be installed even while other
// globals are being initialised.
TSettings::TAllowActionHook &allowActionHook() {
  static TSettings::TAllowActionHook hook;
  return hook;
}
}  // namespace

void TSettings::SetAllowActionHook(TAllowActionHook AHook) { allowActionHook() = std::move(AHook); }

// An empty hook and an exception from the hook both end as a refusal, so callers need no try block
// of their own.
bool TSettings::AllowAction(TBaseUserRight Right, bool ShowMessage) const {
  try {
    const auto &hook = allowActionHook();
    return hook && hook(Right, ShowMessage);
  } catch (...) {
    return false;
  }
}

TMixerDevice *TSettings::Device_Play(int ADeviceRole) const {
  const QString chosen = DialogModel.Play_Headphones_ID;
  if (chosen.isEmpty())
    return TCommonSettingsMedia::Device_Play(ADeviceRole);
  // Once a device is chosen in the dialog it serves every role; ADeviceRole matters only in the
  // inherited choice above.
  return Devices_Play().FindDevice(chosen, false, true);
}

QString TSettings::Folder_Backup() const {
  // A folder of blanks only counts as empty and falls back to "Backup/" under the data folder.
  QString folder = DialogModel.BackupFolder.trimmed();
  if (folder.isEmpty())
    folder = QStringLiteral("Backup/");
  return TFileUtil::AddSlash(TFileUtil::GetFullPath(Folder_Data, folder));
}

void TSettings::LoginSettingsLoad() {
  const TIniFile32Common ini(Ini_DBSettings, TTextEncoding::UTF8, false);
  const int defaultPort = portOr(qEnvironmentVariable("TALVENOR_DB_PORT"), kDefaultPort);
  DBLogin.Host = ini.StringRead(kServer, QStringLiteral("MySqlHost"),
                                environmentOr("TALVENOR_DB_HOST", QStringLiteral("localhost")));
  // The key's presence decides, not its value: a stored "70000" gives 3306, and the port from the
  // environment is used only when the key is missing.
  DBLogin.Port = ini.HasKey(kServer, QStringLiteral("MySqlPort"))
                     ? portOr(ini.StringRead(kServer, QStringLiteral("MySqlPort")), kDefaultPort)
                     : defaultPort;
  DBLogin.User =
      ini.StringRead(kServer, QStringLiteral("MySqlUser"), environmentOr("TALVENOR_DB_USER", QStringLiteral("root")));
  // The stored password is scrambled and the one from the environment is plain, so only the first
  // goes through UnscrambleText.
  DBLogin.Password = ini.HasKey(kServer, QStringLiteral("MySqlPassword"))
                         ? UnscrambleText(ini.StringRead(kServer, QStringLiteral("MySqlPassword")))
                         : qEnvironmentVariable("TALVENOR_DB_PASSWORD");
  Login_Base = ini.StringRead(kBase, QStringLiteral("LastOpenBase"), QStringLiteral("talvenor"));
  Login_Auto = ini.BoolRead(kBase, QStringLiteral("AutoLogin"), false);
  Login_User = ini.StringRead(kBase, QStringLiteral("UserName"));
  Login_Password = UnscrambleText(ini.StringRead(kBase, QStringLiteral("Password")));
}

void TSettings::LoginUserRenamed(const QString &Base, const QString &Old, const QString &New) {
  TIniFile32Common ini(Ini_DBSettings, TTextEncoding::UTF8, false);
  // The file is left alone unless it names this very base, compared exactly, and the old user,
  // compared without regard to case.
  if (Old == New || ini.StringRead(kBase, QStringLiteral("LastOpenBase")) != Base ||
      ini.StringRead(kBase, QStringLiteral("UserName")).compare(Old, Qt::CaseInsensitive) != 0)
    return;
  ini.SetPrivate(true);
  ini.StringWrite(kBase, QStringLiteral("UserName"), New);
  ini.SaveToFile();
  // The login name in memory may differ from the stored one, so it is tested separately before it
  // follows the rename.
  if (Login_User.compare(Old, Qt::CaseInsensitive) == 0)
    Login_User = New;
}

void TSettings::LoginSettingsSave() {
  TIniFile32Common ini(Ini_DBSettings, TTextEncoding::UTF8, false);
  ini.SetPrivate(true);
  ini.StringWrite(kServer, QStringLiteral("MySqlHost"), DBLogin.Host);
  ini.IntegerWrite(kServer, QStringLiteral("MySqlPort"), DBLogin.Port);
  ini.StringWrite(kServer, QStringLiteral("MySqlUser"), DBLogin.User);
  ini.StringWrite(kServer, QStringLiteral("MySqlPassword"), ScrambleText(DBLogin.Password));
  ini.StringWrite(kBase, QStringLiteral("LastOpenBase"), Login_Base);
  ini.BoolWrite(kBase, QStringLiteral("AutoLogin"), Login_Auto);
  ini.StringWrite(kBase, QStringLiteral("UserName"), Login_User);
  // The user's password is kept only for automatic login; saving with Login_Auto off replaces a
  // password stored earlier with empty text.
  ini.StringWrite(kBase, QStringLiteral("Password"), Login_Auto ? ScrambleText(Login_Password) : QString());
  ini.SaveToFile();
  // A file left readable by an older version becomes owner-only even when its text is unchanged.
  QFile::setPermissions(Ini_DBSettings, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
