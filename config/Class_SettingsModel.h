#pragma once

// The answers of the settings dialog that the core reads, with the dialog's keys and defaults.
// The dialog binds its controls to this model and changes it as the user changes them, so the
// answers are live before the dialog is confirmed. Main thread.

#include <QString>

class TIniFile32Common;

struct TSettingsDialogModel {
  /// "Main_UseRecycleBin": deleted files go to the trash.
  bool Main_UseRecycleBin = true;
  /// "Main_ConfirmOnExit": the main window asks before it closes.
  bool Main_ConfirmOnExit = false;
  /// "Main_AutoUpdates": the update check runs by itself.
  bool Main_AutoUpdates = true;
  /// "AutoSynch_ShowProgress": the unattended synchronisation shows its progress window.
  bool AutoSynch_ShowProgress = true;
  /// "Main_UseArchive": deleting moves files to the archive partition.
  bool Main_UseArchive = true;
  /// "Main_ConfirmMove": moving files into a partition asks first.
  bool Main_ConfirmMove = false;
  /// "Synch_ByNameSize": moved files are found again by name and size.
  bool Synch_ByNameSize = true;
  /// "Info_Info", "Info_Tag", "Info_TagFade", "Info_WaveForm", "Info_TrimFade": what reading a
  /// file takes from it.
  bool Info_Info = true;
  bool Info_Tag = true;
  bool Info_TagFade = true;
  bool Info_WaveForm = false;
  bool Info_TrimFade = false;
  /// "Tag_PreserveTimeStamp": writing tags keeps the file's times.
  bool Tag_PreserveTimeStamp = false;
  /// "Play_Headphones_ID": the full identifier of the preview device; empty: the first device.
  QString Play_Headphones_ID;
  /// The backup folder as entered ("Backup/" when empty); relative to the data folder.
  QString BackupFolder = QStringLiteral("Backup/");

  void Load(const TIniFile32Common &AIni, const QString &ASection);
  void Save(TIniFile32Common &AIni, const QString &ASection) const;
};
