#pragma once

#include "config/Class_ProfilerSettings.h"
#include "config/Class_UserProp.h"
#include "foundation/Thread_Functions.h"

#include <memory>

class TMixerDevice;
class TMixerDevices;

/// The local administrator, the access checks of the local user model, a login file of its own
/// and the audio answers of the preview player.
class TCommonSettings : public TProfilerSettings {
public:
  QString Folder_Logo;
  /// Folder_Ini + "Users.ini".
  QString Ini_Users;
  bool Login_Auto = false;
  QString Login_User, Login_Password;
  /// The built-in local administrator "Admin".
  std::unique_ptr<TUserProp> UserAdmin;
  /// The active local user; nothing in this program sets it, so it stays empty.
  QString UserID;

  explicit TCommonSettings(const QStringList &AArguments = DefaultArguments());
  ~TCommonSettings() override;

  void Init_Finish() override;
  void Init_Folder_Data(const QString &Folder) override;

  /// The play devices of the preview player (the process-wide list; main thread).
  virtual TMixerDevices &Devices_Play() const;
  /// The capture devices (the process-wide list; main thread).
  virtual TMixerDevices &Devices_Record() const;
  /// The device of a role: here the first of Devices_Play whatever the role; none when it is empty.
  virtual TMixerDevice *Device_Play(int ADeviceRole) const;
  /// The volume factor of a device role.
  virtual double Device_VolumePercent(int) const { return 1.0; }
  /// "Login.ini" in the per-user application data folder, one section per data folder.
  virtual void LoginSettingsLoad();
  virtual void LoginSettingsSave();
  virtual int Mode_Player_BufferMs() const { return 1000; }
  virtual TThreadPriority Mode_Player_Proirity() const { return TThreadPriority::tpNormal; }
  virtual QString Mode_Play_DirectShowTypes() const { return {}; }
  virtual bool Mode_UserAccess() const { return false; }
  virtual bool Mode_UseRecycleBin() const { return true; }

  /// The local user of UserID in the data object's users, else UserAdmin.
  TUserProp &GetUser() const;
  bool HasAccess(TUserAccess UserAccess) const;
  /// The same; a refusal with an owner shows "WarningAccess".
  bool HasAccess(QObject *AOwner, TUserAccess UserAccess) const;
  bool HasAdminAccess(QObject *AOwner) const;
  void SetUserID(const QString &AUserID);
};
