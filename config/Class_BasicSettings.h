#pragma once

// The root of the settings chain TBasicSettings -> TProfilerSettings -> TCommonSettings ->
// TCommonSettingsMedia -> TSettings. It decides where everything lives: the program folder and
// its language and locale folders, the data folder of the active profile with its ini, debug and
// temporary folders, the folders under "Ostrevan/", the main and per-user ini files, and
// "Version.ini"; it holds the program's information texts, the locale, the autostart entries and
// the restart that follows the run.
//
// Made, initialised and destroyed on the main thread. Worker threads may read the folders and the
// fixed answers without a lock: none of them changes after start-up except the user's ini binding
// (at login) and the locale, both changed on the main thread.

#include "config/Class_RunFolder.h"
#include "foundation/IniFiles32.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

/// What happens after the main window closes.
enum TRestartMode { rmNone, rmApplication, rmProfiler, rmClose };

class TBasicSettings {
public:
  QString IniFile_Main_FileName, IniFile_User_FileName;
  QString IniColumns_Main_FileName, IniColumns_User_FileName;
  std::unique_ptr<TIniFile32> IniFile_Main;
  /// Exists once the user's file has differed from the main file.
  std::unique_ptr<TIniFile32> IniFile_User_Tmp;
  /// Not owned: IniFile_User_Tmp or IniFile_Main.
  TIniFile32 *IniFile_User = nullptr;
  std::unique_ptr<TIniFile32> IniColumns_Main;
  std::unique_ptr<TIniFile32> IniColumns_User_Tmp;
  TIniFile32 *IniColumns_User = nullptr;

  QString ExeFileNameNoExt;
  QString Folder_Exe;
  QString Folder_Language;
  QString Folder_Data;
  QString Folder_AppData;
  QString Folder_Ini;
  QString Folder_User_Ini;
  /// This run's own folder under Folder_Data + "Temp/" (see TRunFolder).
  QString Folder_Temp;
  QString Folder_Locale;
  QString Folder_Default_Data;
  QString Folder_Default_Ini;
  QString Ini_Version;
  QString Ini_WhatsNew;
  /// The contents page of the language's guide, opened in the browser.
  QString HelpFileName;

  QString Info_FullProgramName;
  QString Info_Version, Info_Version_Build, Info_Version_NoBuild;
  QString Info_Version_Saved_Application, Info_Version_Saved_Data;
  QDateTime Info_CompileTime, Info_StartTime;
  QString Info_UserName;
  QString Info_Domain, Info_WebSite, Info_SupportSite, Info_Email, Info_LogEmail;
  /// "© <year> Ostrevan".
  QString Info_Copyright;

  bool IsAlive = true;
  bool IsExitWithoutSaving = false;
  TRestartMode RestartMode = rmNone;
  QString Locale;
  const QString Section_Language = QStringLiteral("Language");

  /// AArguments: the program's arguments, the program first. Handles "RemoveAutoStart" and "Delay".
  explicit TBasicSettings(const QStringList &AArguments = DefaultArguments());
  /// Writes the versions and the ini files (unless exiting without saving), ends the waveform
  /// cache, then starts the program again when a restart was asked for.
  virtual ~TBasicSettings();
  TBasicSettings(const TBasicSettings &) = delete;
  TBasicSettings &operator=(const TBasicSettings &) = delete;

  static QStringList DefaultArguments();
  const QStringList &Arguments() const { return FArguments; }
  bool HasParam(const QString &AName) const;
  QString GetParamValue(const QString &AName) const;
  /// The title given to Initialize.
  const QString &ApplicationTitle() const { return FApplicationTitle; }

  /// Works out folders, ini files, debug folder, temporary folder, waveform cache and language.
  void Initialize(const QString &ApplicationTitle);

  QString GetFolderAppData(const QString &AppName = {}) const;
  QString GetFolderDocuments(const QString &AppName = {}) const;
  QString GetFolderProgramData(const QString &AppName = {}) const;
  /// Deletes this run's temporary folder with everything in it.
  void DeleteTemp();
  void LoadVersions();
  void SaveVersions();
  /// Saves the four owned ini objects now.
  void SaveSettingsToFile();
  /// Records the wish and asks the main window to close (through the close hook).
  void RestartApplication(bool AStartProfiler, bool AExitWithoutSaving);
  /// RestartApplication whose new run shows the login page once ("/Login"): the automatic login
  /// stays as the user set it.
  void RestartToLoginPage();
  void UpdateLocale(const QString &ALocale, bool ChangeByUser);
  void SetHelpFile(const QString &AHelpFileName);
  bool IsAutoStart() const;
  void SetAutoStart(bool Disable);
  void RemoveAutoStart();
  bool SelectFont(QObject *AOwner);
  /// The program file's full path.
  QString ExeFileName() const;
  /// The arguments a restart hands to the new process.
  QStringList RestartArguments() const;

  virtual void Init_Finish() {}
  virtual void Init_Folder_Data(const QString &Folder);
  virtual void Init_Folder_DefaultIni(const QString &Folder);
  virtual void Init_Folder_Language(const QString &Folder);
  virtual void Init_Folder_UserIni(const QString &Folder, const QString &UserName);
  virtual void Init_Info();
  virtual void Init_Folder_Locale(bool ChangeByUser);
  virtual QString DefaultOstrevanAppDataFolder(const QString &AppName);
  /// name=value lines of the about box.
  virtual void Info_Fill(QStringList &Info) const;
  virtual void Init_Ini_Files();
  virtual void SetStatus(const QString &) {}
  virtual void SettingsLoad() {}
  virtual void SettingsSave() {}
  virtual void SetUserName(const QString &AUserName);

  /// A user or profile name as a folder name: characters not allowed in file names removed, and a
  /// name of dots only ("." or "..") prefixed with "_" so that it never names the folder itself
  /// or its parent.
  static QString SafeFolderName(const QString &AName);
  /// The data folder a "/Data=" value names: absolute against the program folder, with "/".
  QString DataFolderFromParam(const QString &AValue) const;

  /// Closes the main window for RestartApplication; set by the entry point.
  static void SetCloseMainWindowHook(std::function<void()> AHook);

protected:
  void Init_Ini_Objects();

private:
  void Init_Language();
  QString specialFolder(const char *AVariable, int ALocation, const QString &AppName) const;

  QStringList FArguments;
  QString FApplicationTitle;
  bool FRestartToLoginPage = false;
  TRunFolder FRunFolder;
  /// Alive while this object is; the language manager's callback holds a weak reference.
  std::shared_ptr<TBasicSettings *> FSelf;
};
