#pragma once

// The answers of the settings dialog that the core reads, with the dialog's keys and defaults.
// The dialog binds its controls to this model and changes it as the user changes them, so the
// answers are live before the dialog is confirmed. Main thread.

#include "foundation/Extension_Functions.h"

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

  // Settings dialog: window mode, title, file masks, accuracies and the synchronisation task.
  /// "Main_Icon": 0 taskbar button, 1 icon beside the clock (only where a tray host exists).
  int Main_Icon = 0;
  /// "Main_Title": the main window's caption; blank: the program's full name.
  QString Main_Title;
  /// "Ext_MusicFiles", "Ext_TextFiles", "Ext_VideoFiles": masks ("*.mp3;*.wav"), always well
  /// formed (see IsValidMask); the extension table's masks by default.
  QString Ext_MusicFiles = TExtension::GetMask(extMusic);
  QString Ext_TextFiles = TExtension::GetMask(extText);
  QString Ext_VideoFiles = TExtension::GetMask(extVideo);
  /// "TimeAccuracy_Show", "TimeAccuracy_Edit": stored accuracy names ("1.0" .. "0.001").
  QString TimeAccuracy_Show = QStringLiteral("1.0");
  QString TimeAccuracy_Edit = QStringLiteral("0.1");
  /// "AutoSynch_Hour" / "AutoSynch_Day": the synchronisation task runs every AutoSynch_Interval
  /// hours (1..23) or days (1..365), from AutoSynch_Time (seconds after midnight).
  bool AutoSynch_Hour = false;
  bool AutoSynch_Day = true;
  int AutoSynch_Interval = 1;
  int AutoSynch_Time = 0;

  /// A mask list of "*.<ext>" items joined by ";" (blanks around items allowed), at least one.
  static bool IsValidMask(const QString &AMask);
  /// A stored accuracy name ("1.0", "0.1", "0.01", "0.001", ignoring case) or "1".."3".
  static bool IsKnownAccuracy(const QString &AName);
  /// The largest interval of the task's period.
  int AutoSynch_MaxInterval() const { return AutoSynch_Hour ? 23 : 365; }

  /// Reads every key; stored junk keeps the current value (masks, accuracy names) or is brought
  /// into range (icon, interval, time).
  void Load(const TIniFile32Common &AIni, const QString &ASection);
  void Save(TIniFile32Common &AIni, const QString &ASection) const;
};
