#pragma once

#include "config/Class_CommonSettings_Media.h"
#include "config/Class_SettingsModel.h"
#include "config/database/Class_DB_Types.h"

#include <cstdint>
#include <functional>

/// A right of the music base's user (base/BaseSession.h).
enum class TBaseUserRight : std::uint8_t;

/// This program's settings: the MySQL login of "DBSettings.ini", the information lines of the
/// database and the answers of the settings dialog (through its model). The one instance is the
/// global Settings (config/Class_Globals.h).
class TSettings : public TCommonSettingsMedia {
public:
  TDBLogin DBLogin;
  /// Folder_Data + "DBSettings.ini".
  QString Ini_DBSettings;
  /// Folder_User_Ini + "SearchTemplate.ini".
  QString Ini_Search_Template;
  /// The database last opened.
  QString Login_Base;
  /// The dialog's answers; the dialog binds its controls to it.
  TSettingsDialogModel DialogModel;
  /// The data object's session with the music base, whose versions the about box shows (not
  /// owned; set by the data object, none before).
  TDBConnection *InfoConnection = nullptr;

  using TCommonSettingsMedia::TCommonSettingsMedia;

  void Init_Finish() override;
  void Init_Folder_Data(const QString &Folder) override;
  void Init_Folder_UserIni(const QString &Folder, const QString &UserName) override;
  void Info_Fill(QStringList &Info) const override;
  void SetStatus(const QString &Status) override;
  /// "DBSettings.ini" (missing keys: TALVENOR_DB_HOST/_PORT/_USER/_PASSWORD, else the defaults).
  void LoginSettingsLoad() override;
  /// Written owner-only (mode 0600); the passwords scrambled.
  void LoginSettingsSave() override;
  /// The user saved for the login page follows his rename from Old to New, when the page would
  /// offer him (Old in any letter case, saved with the base Base). Only that key of the file is written.
  void LoginUserRenamed(const QString &Base, const QString &Old, const QString &New);
  bool Mode_UseRecycleBin() const override { return DialogModel.Main_UseRecycleBin; }

  bool Mode_Base_ConfirmMove() const { return DialogModel.Main_ConfirmMove; }
  bool Mode_Base_SynchByNameSize() const { return DialogModel.Synch_ByNameSize; }
  bool Mode_Base_UseArchive() const { return DialogModel.Main_UseArchive; }
  /// The preview device chosen in the dialog ("Play_Headphones_ID", found again by name when its
  /// identifier changed); none chosen: the first play device.
  TMixerDevice *Device_Play(int ADeviceRole) const override;
  /// The dialog's backup folder, absolute against the data folder, with a trailing "/".
  QString Folder_Backup() const;
  bool IsSynch() const { return HasParam(QStringLiteral("Synch")); }

  /// Whether the logged-in user of the music base may do it: an administrator or a holder of the
  /// right; a refusal warns ("UserHasNoRights") when ShowMessage. False before any login. Never
  /// raises. The data object installs the check (it knows the base's user); without it: false.
  bool AllowAction(TBaseUserRight Right, bool ShowMessage) const;
  using TAllowActionHook = std::function<bool(TBaseUserRight Right, bool ShowMessage)>;
  static void SetAllowActionHook(TAllowActionHook AHook);
};
