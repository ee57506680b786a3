#pragma once

// The configuration page of the settings dialog: the backup settings, the groups to include, the
// scheduled backup task and the buttons that back up, restore and reset. It owns the program's
// backup manager and the timer that drives automatic backups. Main thread, except the timer's
// handler (the manager's Backup_Auto on the timer thread).

#include "components/gui/ElidedLabel.h"
#include "config/Class_DataConfig.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TKZHMSTimePicker;
class TKZPathEdit;
class TKZSpinEdit;
class TThreadTimer;

class TFrameDataConfig : public QWidget {
  Q_OBJECT
public:
  /// Builds the page into AOwner (filling it), makes the manager with its groups and starts
  /// Timer_Backup; the manager becomes ActiveDataConfig.
  explicit TFrameDataConfig(QWidget *AOwner);
  /// Frees the timer, then the manager. Makes no backup: the exit backup belongs to the close path.
  ~TFrameDataConfig() override;

  std::unique_ptr<TDataConfig> DataConfig;
  std::unique_ptr<TThreadTimer> Timer_Backup;
  /// Whether the user logged in as an administrator of the music base (unset: nobody to ask, the
  /// reset or restore itself decides): a reset or a restore of the base is refused before its
  /// question otherwise.
  std::function<bool()> LoggedInAsAdministrator;

  QGroupBox *Group_Backup_FolderMode;
  QButtonGroup *FolderModeButtons;  ///< ids 0 (bfmProfile) and 1 (bfmDocuments)
  QGroupBox *Panel_Backup_Folder;
  TKZPathEdit *Edit_BackupFolder;
  QPushButton *Button_Backup_ShowFolder;
  QGroupBox *Group_Backup_CurrentPath;
  TElidedLabel *Label_Backup_CurrentPath;
  QCheckBox *Check_Backup_Warning;
  QCheckBox *Check_Backup_CreateOnExit;
  QCheckBox *Check_Backup_Auto;
  TKZSpinEdit *Edit_Backup_Interval;
  TKZHMSTimePicker *Edit_Backup_Time;
  QCheckBox *Check_Backup_DeleteOld;
  TKZSpinEdit *Edit_Backup_DeleteOld_Count;
  QCheckBox *Check_Backup_OnePerDay;
  QGroupBox *Group_TaskScheduler;
  QPushButton *Button_Synch_Create;
  QPushButton *Button_Synch_Delete;
  QPushButton *Button_Synch_Show;
  QGroupBox *Group_Backup_Settings;
  QWidget *GridPanel_Backup_Data;
  QGroupBox *Group_Backup_Actions;
  QPushButton *Button_BackupConfig_Save;
  QPushButton *Button_BackupData_Load;
  QPushButton *Button_Config_Reset;
  QGroupBox *Group_Backup_ArchiveExt;
  QButtonGroup *ArchiveExtButtons;  ///< ids 0 (".zip") and 1 (".7z")

  /// Loads the manager from section "Settings" of the main ini file (whatever Section says) and
  /// shows it.
  void SettingsLoad(const QString &Section);
  /// FrameToDataConfig, then saves the manager to section "Settings".
  void SettingsSave(const QString &Section);
  /// FrameToDataConfig, then RecreateGroups.
  void SettingsApply();
  void DataConfigToFrame();
  void FrameToDataConfig();
  /// Rebuilds the groups keeping their check states by name; nothing while a backup runs.
  void RecreateGroups();
  bool IsBackuping() const;
  /// The backup at program exit, from the main window's close path: when the exit backup is
  /// checked, a user is logged in and the program does not exit without saving.
  void ExitBackup();

  /// The folder the page's controls make (absolute, trailing "/").
  QString EffectiveFolder() const;
  /// The crontab task's name and its command line (the program through env with the folder
  /// variables in force now, "/Data=<data folder>", "/Backup"); no password.
  static QString BackupTaskName();
  static QStringList BackupTaskCommand(QString &AExeName);

  /// Installs the manager's question, open dialog, suggestion and busy-cursor hooks (main thread).
  static void InstallUiHooks();

private:
  void buildControls();
  void updateFolder();
  void onShowFolder();
  void onTaskCreate();
  void onTaskDelete();
  void onBackup();
  void onRestore();
  void onReset();
  /// Whether a reset or a restore now would replace the logged-in music base (its group checked).
  bool resetsTheMusicBase() const;
  /// Says the refusal and is true when a user who is no administrator would replace the base.
  bool refusedToNonAdministrator();
  QGridLayout *FGroupGrid = nullptr;
  std::vector<QCheckBox *> FGroupChecks;
};
