/*
 * Adds local users, access checks, the remembered login and the audio devices to the profiler
 * settings. The data registry takes its file paths from the settings, so Init_Folder_Data has to
 * run before Init_Finish, which fills the registry and loads the users. From then on GetUser can
 * find the user of UserID, and the access checks ask that one answer. The login fields go to and
 * from "Login.ini" in a section named after Folder_Data.
 */
#include "config/Class_CommonSettings.h"

#include "audio/Audio_MixerDevice.h"
#include "config/Class_CommonData_Media.h"
#include "config/Class_Globals.h"
#include "config/Settings_Ui.h"
#include "foundation/KZCrypt.h"
#include "foundation/Language_Functions.h"

TCommonSettings::TCommonSettings(const QStringList &AArguments)
    : TProfilerSettings(AArguments), UserAdmin(std::make_unique<TUserProp>()) {
  UserAdmin->SetID(QStringLiteral("Admin"));
  UserAdmin->AddAccess(uaAdmin);
}

TCommonSettings::~TCommonSettings() { UserAdmin.reset(); }

TMixerDevices &TCommonSettings::Devices_Play() const { return BassPlayDevices(); }

TMixerDevices &TCommonSettings::Devices_Record() const { return DSCaptureDevices(); }

TMixerDevice *TCommonSettings::Device_Play(int) const {
  const TMixerDevices &devices = Devices_Play();
  return devices.Count() > 0 ? devices.First() : nullptr;
}

// Paths are joined without a separator, so Folder must end in a slash: "D:/x/" gives "D:/x/Logo/".
void TCommonSettings::Init_Folder_Data(const QString &Folder) {
  TProfilerSettings::Init_Folder_Data(Folder);
  Folder_Logo = Folder + QStringLiteral("Logo/");
  Ini_Users = Folder_Ini + QStringLiteral("Users.ini");
}

void TCommonSettings::Init_Finish() {
  TProfilerSettings::Init_Finish();
  if (TCommonData *data = DataPtr()) {
    // InitData sets up the lists with their files, so it has to come before Load.
    data->InitData();
    data->Load(dtUser);
  }
}

// The reference points into Users or to UserAdmin, so it is valid only as long as that object
// lives.
TUserProp &TCommonSettings::GetUser() const {
  if (const TCommonData *data = DataPtr(); data && data->Users)
    if (TUserProp *user = data->Users->FindByID(UserID))
      return *user;
  return *UserAdmin;
}

bool TCommonSettings::HasAccess(TUserAccess UserAccess) const {
  const TUserProp &user = GetUser();
  return user.IsAdmin() || user.Allow(UserAccess);
}

bool TCommonSettings::HasAccess(QObject *AOwner, TUserAccess UserAccess) const {
  const bool allowed = HasAccess(UserAccess);
  if (!allowed && AOwner)
    TSettingsUi::Error(AOwner, LangText(QStringLiteral("WarningAccess")));
  return allowed;
}

bool TCommonSettings::HasAdminAccess(QObject *AOwner) const {
  const bool allowed = GetUser().IsAdmin();
  if (!allowed)
    TSettingsUi::Error(AOwner, LangText(QStringLiteral("WarningAccess")));
  return allowed;
}

void TCommonSettings::SetUserID(const QString &AUserID) {
  UserID = AUserID;
  Info_UserName = UserID;
  Init_Folder_UserIni(Folder_Data, Info_UserName);
}

void TCommonSettings::LoginSettingsLoad() {
  const TIniFile32Common ini(GetFolderAppData() + QStringLiteral("Login.ini"), TTextEncoding::UTF8, false);
  Login_User = ini.StringRead(Folder_Data, QStringLiteral("User"), UserID);
  Login_Password = UnscrambleText(ini.StringRead(Folder_Data, QStringLiteral("Password")));
  Login_Auto = ini.BooleanRead(Folder_Data, QStringLiteral("Auto"), false);
}

void TCommonSettings::LoginSettingsSave() {
  TIniFile32Common ini(GetFolderAppData() + QStringLiteral("Login.ini"));
  ini.SetPrivate(true);
  ini.StringWrite(Folder_Data, QStringLiteral("User"), Login_User);
  // Without automatic login an empty value is written, which replaces a password stored earlier.
  ini.StringWrite(Folder_Data, QStringLiteral("Password"), Login_Auto ? ScrambleText(Login_Password) : QString());
  ini.BooleanWrite(Folder_Data, QStringLiteral("Auto"), Login_Auto);
  ini.SaveToFile();
}
