#pragma once

// Backup, restore and reset of the profile's configuration and the music base. What is handled is
// a list of named groups of containers (a file, a folder, the music database); each group has a
// check state with which the user includes or excludes it. Archives are written and read by the
// 7-Zip program (TZipUtil), the database travels as an SQL dump that the data layer makes.
//
// An archive is built under a hidden temporary name in the backup folder, its listing checked,
// then renamed over the final name (mode 0600: the base holds password hashes). Each run holds a
// lock file in the backup folder, so that a scheduled run beside the program waits its turn.
// A restore checks the whole archive first and extracts it into a staging folder; a database dump
// is checked statement by statement as it loads into a scratch base (before any change), which
// then replaces the tables of the connected base in one RENAME TABLE. Files are placed only after
// that swap succeeded, each renamed over its target.
//
// Threads: the manager is made, configured and destroyed on the main thread. Backup_Auto runs on
// the page's timer thread; BackupInProgress, DataConfigSettings and the group check states may be
// read from any thread (they are guarded). Restore, Reset and manual backups run on the main thread.
// No widget is touched here: questions, the open dialog and the busy cursor go through the hooks
// of TDataConfigUi, progress through CreateProcessDisplay, so an unattended run needs no display.

#include "config/database/Class_DB_ScriptReader.h"
#include "foundation/Values.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IProcessDisplay;
class QObject;
class TCommonDataConfig;
class TDBConnection;
class TReplacementLock;
class TIniFile32;
class TThreadTimer;

/// The base folder of a relative backup folder (stored as its ordinal).
enum TBackupFolderMode { bfmProfile = 0, bfmDocuments = 1 };

/// The backup settings, kept in section [Settings] of the main ini file.
struct TDataConfigSettings {
  QString Backup_ArchiveExt = QStringLiteral(".zip");
  bool Backup_Auto = false;
  bool Backup_CreateOnExit = false;
  bool Backup_DeleteOld = true;
  int Backup_DeleteOld_Count = 1;  ///< 1..99999
  /// Absolute, with a trailing "/"; computed from mode and path (not stored).
  QString Backup_Folder;
  TBackupFolderMode Backup_FolderMode = bfmProfile;
  /// As the user entered it, relative or absolute ("Backup/" when empty).
  QString Backup_FolderPath = QStringLiteral("Backup/");
  int Backup_Interval = 7;  ///< days, 1..99999
  /// Moment of the last successful automatic backup; 0: none yet.
  TDateTime Backup_Last_Time = 0;
  /// Moment of the last failed automatic backup in this run (not stored): the next try waits an hour.
  TDateTime Backup_Last_Failure = 0;
  bool Backup_OnePerDay = true;
  /// Time of day at which automatic backups fall due (the fraction of a day).
  TDateTime Backup_Time = 0;
  bool Backup_Warning = true;

  /// The base folder of the mode, absolute, with a trailing "/".
  static QString GetBackupBaseFolder(TBackupFolderMode Mode);
  /// Folder against the base folder of the mode (an absolute folder stays itself), with a
  /// trailing "/"; empty, "\" or "/" mean "Backup/".
  static QString GetBackupFolder(TBackupFolderMode Mode, const QString &Folder);
  /// FullFolder relative to the base folder of the mode when it lies under it, else itself; with
  /// a trailing "/".
  static QString GetBackupFolderText(TBackupFolderMode Mode, const QString &FullFolder);
  /// An absolute folder, which ignores the mode.
  static bool IsBackupFolderCustom(const QString &Folder);
  /// A folder text as stored by this program or its other generation: "\" steps become "/", a
  /// drive path (which names nothing here) and "\" or "/" alone become "Backup/".
  static QString FolderPathFromText(const QString &Text);

  /// When the next automatic backup falls due: the whole day of Backup_Last_Time plus
  /// Backup_Interval days plus the time of day of Backup_Time; not before an hour after the last
  /// failure. A zero Backup_Last_Time is due at once (the result is 0).
  TDateTime NextBackupTime() const;
  /// Backup_Auto is on and NextBackupTime is not later than Now.
  bool IsBackupDue(TDateTime Now) const;

  /// Reads the record from Section of the ini file (bad values clamped or replaced by defaults),
  /// then computes Backup_Folder.
  void SettingsLoad(const TIniFile32 &Ini, const QString &Section);
  void SettingsSave(TIniFile32 &Ini, const QString &Section) const;
};

/// One part of what a group holds. Backup raises when the part should have added entries but
/// could not (the whole backup then fails); Restore is handed the staging folder that holds the
/// checked content of the archive.
class TConfigContainer {
public:
  virtual ~TConfigContainer() = default;
  virtual void Backup(TCommonDataConfig &Config) = 0;
  virtual void Reset(TCommonDataConfig &Config) = 0;
  virtual void Restore(TCommonDataConfig &Config) = 0;
  /// Whether the archive (its entry paths) holds content of this container.
  virtual bool InArchive(const QStringList &Entries) const = 0;
};

/// A file of the data folder, stored at the archive's root under its bare name.
class TConfigFile : public TConfigContainer {
public:
  explicit TConfigFile(QString AFileName) : FileName(std::move(AFileName)) {}
  const QString FileName;  ///< full path
  void Backup(TCommonDataConfig &Config) override;
  void Reset(TCommonDataConfig &Config) override;
  void Restore(TCommonDataConfig &Config) override;
  bool InArchive(const QStringList &Entries) const override;
};

/// A folder of the data folder, stored under paths that begin with its own name.
class TConfigFolder : public TConfigContainer {
public:
  explicit TConfigFolder(QString AFolder);
  const QString Folder;  ///< full path with a trailing "/"
  void Backup(TCommonDataConfig &Config) override;
  void Reset(TCommonDataConfig &Config) override;
  void Restore(TCommonDataConfig &Config) override;
  bool InArchive(const QStringList &Entries) const override;
  /// The folder's name inside the archive ("Ini").
  QString ArchiveName() const;
};

/// The music database: "DataBase/<DBName>_DB.sql" and "DataBase/<DBName>.ini" in the archive.
class TConfigDataBase : public TConfigContainer {
public:
  /// ADBConnection: not owned; it must outlive the container.
  TConfigDataBase(TDBConnection *ADBConnection, QString ADBName);
  ~TConfigDataBase() override;
  TDBConnection *const DBConnection;
  const QString DBName;
  /// Raises when there is no logged-in base or the dump fails.
  void Backup(TCommonDataConfig &Config) override;
  /// Empties the base; refused (raises) for a base shared with other users unless the user is an
  /// administrator of it.
  void Reset(TCommonDataConfig &Config) override;
  /// Swaps the scratch base that PrepareRestore loaded in for the connected base's tables, with
  /// a new generation (ReadBaseGeneration) in the same step. The restore calls it before any file
  /// is placed. A swap that waits longer than SwapLockWaitSeconds for other sessions' locks on the
  /// base's tables fails, naming them where the server tells, and changes nothing; so does a
  /// user who is no administrator as the base holds him at the swap.
  void Restore(TCommonDataConfig &Config) override;
  /// How long the swap waits for other workstations' open transactions on the base's tables.
  static inline int SwapLockWaitSeconds = 30;
  /// Called by Restore before it checks the administrator for its swap (which it checks again in
  /// the live tables as the swap replaced them); for tests.
  static inline std::function<void()> BeforeRestoreSwap;
  bool InArchive(const QStringList &Entries) const override;
  /// Before anything changes: raises when the archive's "DataBase/<DBName>.ini" names another
  /// kind of base or a data version of another major number, or when the dump does more than
  /// build and fill tables of one base (checked statement by statement as it loads into a scratch
  /// base; the connected base is untouched). Config's staging folder holds the extracted files.
  /// Raises "Restore.Busy" while another replacement of the base (a restore, a reset, an import)
  /// runs; drops the work bases that dead replacements of the base left behind.
  void PrepareRestore(TCommonDataConfig &Config);
  /// Drops the scratch base a restore left (a failed or finished one) and ends the restore's lock;
  /// never raises.
  void DropScratch();

private:
  QString FScratch;  ///< the loaded scratch base, empty when none
  /// The replacement lock of the base (TReplacementLock), held from PrepareRestore to
  /// DropScratch: one replacement of a base at a time.
  std::unique_ptr<TReplacementLock> FLock;
  /// The check of a swap (SwapBaseTables' AtSwap): the user an administrator of the live base as
  /// the swap found it; none without the hook.
  std::function<void(const QString &Replaced)> AdministratorAtSwap();
  /// Drops a work base of the restore; a failure is reported, never raised.
  static void dropQuietly(TDBConnection &Server, const QString &Name);
  /// Raises "Config_Base_AdminOnly", or the user's refusal by name, unless the logged-in user is
  /// an administrator as the base holds him now.
  static void requireAdministrator();
  /// One RENAME TABLE: the scratch base's tables into the live base, the live ones into Replaced.
  void swapTables(TDBConnection &Server, const QString &Replaced);
};

/// A named group of containers with its check state (any thread may read or set it).
class TConfigGroup {
public:
  TConfigGroup(QString AName, QString ATitle) : Name(std::move(AName)), Title(std::move(ATitle)) {}
  const QString Name;   ///< key of the check state in the main ini file
  const QString Title;  ///< caption and progress text
  std::vector<std::unique_ptr<TConfigContainer>> Items;

  TConfigGroup &AddFile(const QString &AFile);
  TConfigGroup &AddFolder(const QString &AFolder);
  TConfigGroup &Add(std::unique_ptr<TConfigContainer> AItem);
  void Backup(TCommonDataConfig &Config);
  void Reset(TCommonDataConfig &Config);
  void Restore(TCommonDataConfig &Config);
  bool InArchive(const QStringList &Entries) const;
  void Enable(bool State) { FChecked = State; }
  bool Enabled() const { return FChecked; }

private:
  std::atomic<bool> FChecked{true};
};

/// The owning list of groups.
class TConfigGroups {
public:
  TConfigGroup &AddGroup(const QString &AName, const QString &ATitle);
  int Count() const { return static_cast<int>(FItems.size()); }
  TConfigGroup &operator[](int Index) const { return *FItems[static_cast<size_t>(Index)]; }
  TConfigGroup *Find(const QString &AName) const;
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<std::unique_ptr<TConfigGroup>> FItems;
};

/// Answers of the restore question.
enum TDataConfigAnswer { dcaYes, dcaNo, dcaCancel };

/// How the manager reaches the user; the widget layer installs them (config/gui/Frame_DataConfig.h).
/// Without them, or in an unattended run, a question takes Cancel/No, the open dialog picks
/// nothing, a report is logged and the suggestion does not show.
struct TDataConfigUiHooks {
  /// Yes/No/Cancel with the question icon.
  std::function<TDataConfigAnswer(QObject *owner, const QString &text)> YesNoCancel;
  /// The information box after a backup, with a button that shows the archive in the file manager.
  std::function<void(QObject *owner, const QString &text, const QString &archive)> BackupDone;
  /// The open dialog: start folder, file name, filters, the selected filter; the picked file or empty.
  std::function<QString(QObject *owner, const QString &folder, const QString &fileName, const QStringList &filters,
                        const QString &selectedFilter)>
      OpenArchive;
  /// The non-modal Yes/No warning with one check box, its texts given by their language keys (it
  /// follows a language switch while open); onAnswer(yes, checked) runs on the main thread.
  std::function<void(const QString &textKey, const QString &checkKey,
                     std::function<void(bool yes, bool checked)> onAnswer)>
      Suggest;
  /// The busy cursor on (true) or off.
  std::function<void(bool wait)> SetWait;
};

class TDataConfigUi {
public:
  static void SetHooks(TDataConfigUiHooks AHooks);
  static TDataConfigAnswer YesNoCancel(QObject *AOwner, const QString &AText);
  static void BackupDone(QObject *AOwner, const QString &AText, const QString &AArchive);
  static QString OpenArchive(QObject *AOwner, const QString &AFolder, const QString &AFileName,
                             const QStringList &AFilters, const QString &ASelectedFilter);
  static void Suggest(const QString &ATextKey, const QString &ACheckKey,
                      std::function<void(bool yes, bool checked)> AOnAnswer);
  static void SetWait(bool AWait);
};

/// The music base as the backup reaches it; the data layer installs it with the data object.
struct TConfigDataBaseHooks {
  /// The data object's session with the music base (not owned), none before the data object
  /// exists.
  std::function<TDBConnection *()> MusicBase;
  /// Writes a dump of the connection's base to FileName on a worker thread while the caller
  /// waits; raises on failure (no file left behind), also when a table of the program's own is
  /// missing or unreadable; what a restore could not take (views, other tables) is left out and
  /// logged.
  std::function<void(const TDBConnection &Connection, const QString &FileName)> Dump;
  /// Fills Connection's base, an empty one made for the restore, from the archive's dump FileName:
  /// the program's own tables, the dump's rows as literal values (nothing of the dump runs as
  /// SQL); on a worker thread while the caller waits; raises. Cancelled (called on that thread)
  /// true stops the load with an error.
  std::function<void(const TDBConnection &Connection, const QString &FileName, const std::function<bool()> &Cancelled)>
      Load;
  /// Reads the dump FileName as Load would, on any thread, without loading it; raises what a
  /// restore would refuse. None: the backup's dump is not read back.
  std::function<void(const TDBConnection &Connection, const QString &FileName)> CheckDump;
  /// Whether the logged-in user may reset or restore the base (an administrator of it): false for
  /// nobody logged in; raises, naming the user, when the base holds him as none now.
  std::function<bool()> IsBaseAdministrator;
  /// Raises, as IsBaseAdministrator refuses, unless the logged-in user is an administrator as the
  /// base Base on Server's server holds him (a swap's base of replaced tables: the live base as it
  /// was at the swap).
  std::function<void(TDBConnection &Server, const QString &Base)> CheckAdministratorIn;
  /// Stores into Base, a reset's emptied work base on Server's server, the user a new base is made
  /// with (the administrator "Admin" without a password), so that the users page of the reset base
  /// shows what it stores. Raises.
  std::function<void(const TDBConnection &Server, const QString &Base)> FirstRows;
  /// The workstation's one way on when a refusal told the session to log in again (its base
  /// replaced or its user deleted on another workstation): says Text and goes to the login page;
  /// false, and nothing said, when the session was not told.
  std::function<bool(QObject *owner, const QString &text)> LogInAgainIfTold;
};
void SetConfigDataBaseHooks(TConfigDataBaseHooks AHooks);
/// The base and its server ("\r\n\r\nMusic base and server: "name", host:port"), for the questions
/// that replace the base; empty without a base.
QString BaseAndServerLine(const TDBConnection *db);
const TConfigDataBaseHooks &ConfigDataBaseHooks();

class TCommonDataConfig {
public:
  /// Sets Backup_FileName to the program name + "-Backup" and reads the settings record from
  /// section "Settings" of the main ini file (the groups are still empty then).
  TCommonDataConfig();
  virtual ~TCommonDataConfig();
  TCommonDataConfig(const TCommonDataConfig &) = delete;
  TCommonDataConfig &operator=(const TCommonDataConfig &) = delete;

  /// "Version.ini" of the data folder, outside the groups.
  std::unique_ptr<TConfigFile> Version;
  /// The prefix of archive names.
  QString Backup_FileName;
  /// Main thread; rebuilt only while no backup runs (see Clear).
  TConfigGroups Groups;
  /// The archive being written or read.
  QString ZipFileName;
  /// Called on the main thread when the suggestion switched Backup_Warning off.
  std::function<void()> OnWarningChanged;

  /// A copy of the settings record (any thread).
  TDataConfigSettings DataConfigSettings() const;
  /// Replaces the settings record, keeping the moments of the last backup and failure (main thread).
  void SetDataConfigSettings(const TDataConfigSettings &ASettings);
  /// The title of the group at work.
  QString CurrentProcess() const;
  void SetCurrentProcess(const QString &AProcess);

  /// Makes an archive; its full name, or empty when none was made (the reason shown with
  /// ShowResult, always logged). A non-empty UpgradeVersion makes an upgrade backup of every group.
  /// Never raises.
  QString Backup(QObject *AOwner, bool ShowProcess, bool ShowResult, const QString &UpgradeVersion = {});
  /// Lets the user pick an archive and restores it; true when the restore ran (the program then
  /// restarts). AllData restores every group whatever its check state.
  bool Restore(QObject *AOwner, bool AllData);
  /// After confirmation empties the checked groups and restarts the program.
  void Reset(QObject *AOwner);
  /// True when the 7-Zip program is found; otherwise, with ShowResult, the error "Error.7zip".
  bool CheckBackupAvailable(bool ShowResult) const;
  /// Compares the archive ZipFileName with the running program; asks when they differ.
  bool CheckVersion(QObject *AOwner);
  /// The handler of the page's 1000 ms timer (timer thread): a silent backup when one is due and a
  /// user is logged in; Backup_Last_Time moves and is saved only after it succeeded.
  void Backup_Auto();
  /// Arms the suggestion to switch an automatic backup on (main thread).
  void Backup_Suggest(std::function<bool()> ACanShow, std::function<void()> AShowSettings);
  /// Frees all groups; false (nothing freed) while a backup, restore or reset runs.
  bool Clear();
  /// Clear, Init, and the check states of the groups whose names come back; false (nothing
  /// changed) while a backup, restore or reset runs.
  bool Recreate();
  /// Fills Backup_FileName and Groups.
  virtual void Init() = 0;
  /// Passes a non-empty text to the progress display of the running operation.
  void SetProcessName(const QString &ProcessName);
  /// Each group's check state under its name, then the settings record, in Section of the main ini.
  void SettingsLoad(const QString &Section);
  void SettingsSave(const QString &Section);
  /// A backup, restore or reset runs (any thread).
  bool BackupInProgress() const { return FInProgress.load(); }
  /// Any thread: the user cancelled the running restore in its progress window.
  bool RestoreCancelled() const;
  /// A user is logged in to the music base (its connection has a base).
  static bool MusicBaseLoggedIn();

  /// Archive name: Folder + Prefix + "-yyyy.mm.dd" (+ "-hh.nn.ss" unless OnePerDay) + "-v." +
  /// version (+ "-Upgrade" for an upgrade backup) + extension (".zip" or ".7z").
  static QString ArchiveFileName(const TDataConfigSettings &ASettings, const QString &APrefix, const QDateTime &AMoment,
                                 const QString &AVersion, bool AUpgrade);
  /// The names of the bases whose dumps an archive holds (its "DataBase/*.ini"), sorted, one a
  /// line: "\n" for an archive without a base, a null string for one that cannot be read.
  static QString ArchiveBases(const QString &AArchive);
  /// The archives of Files (bare names) that pruning deletes so that Keep normal archives remain
  /// with the one just written: only names of exactly this program's pattern, never upgrade
  /// backups, oldest by the date-time in the name first.
  static QStringList ArchivesToPrune(const QStringList &Files, const QString &APrefix, int AKeep,
                                     const QString &AJustWritten);
  /// The moment a name of that pattern carries (invalid when it has none).
  static QDateTime ArchiveMoment(const QString &AFileName, const QString &APrefix);

  // Folders of the running operation (valid inside the containers' calls).
  /// The run's own temporary folder, with a trailing "/".
  QString WorkFolder() const { return FWorkFolder; }
  /// The restore's staging folder holding the checked content of the archive.
  QString StagingFolder() const { return FStagingFolder; }
  /// A restore that began with a reset: the containers replace their content whole.
  bool RestoreReplaces() const { return FRestoreReplaces; }
  /// Backup: packs AFiles under their paths relative to AParentFolder into the archive being
  /// built, and expects them in its listing; raises when the archiver fails.
  void Pack(const QString &AParentFolder, const QStringList &AFiles);
  /// Backup: an entry the finished archive must list (paths with "/").
  void ExpectEntry(const QString &AEntry);
  /// The suggestion would show now: the warning on, no automatic or exit backup, no backup task.
  bool SuggestionWanted() const;

protected:
  virtual void AfterBackup() {}
  virtual void AfterReset() {}
  virtual void AfterRestore() {}
  virtual void BackupGroup(TConfigGroup &Group, bool Upgrade) {
    (void)Upgrade;
    Group.Backup(*this);
  }
  virtual void BeforeBackup() {}
  virtual void BeforeReset() {}
  virtual void BeforeRestore() {}

public:
  /// Restore of a picked archive without the dialog (the dialog path and the upgrade end here).
  /// Reset: dcaYes resets the groups being restored whose content the archive holds first.
  /// Raises on a refused or failed restore with nothing changed where it could be kept so.
  void RestoreArchive(const QString &AZipFileName, bool AllData, TDataConfigAnswer AReset);

private:
  bool beginRun();
  void endRun();
  QString runBackup(const QString &UpgradeVersion);
  void prune(const QString &AFolder, const QString &AJustWritten, int AKeep);
  /// Restore: Version.ini, then the files of Groups after their bases were swapped; raises
  /// "Restore.Partly" (what of Restored and the files was done, what not) when a file fails.
  void placeFiles(const std::vector<TConfigGroup *> &Groups, QStringList Restored);
  /// Backup, holding the folder's lock: removes the work folders of runs that no longer run.
  void removeDeadWorkFolders(const QString &AFolder) const;
  void onSuggestTimer();

  mutable std::mutex FLock;
  TDataConfigSettings FSettings;
  QString FCurrentProcess;
  std::atomic<bool> FInProgress{false};
  std::shared_ptr<IProcessDisplay> FDisplay;
  QString FWorkFolder;
  QString FBuilding;
  QStringList FExpected;
  QString FStagingFolder;
  bool FRestoreReplaces = false;
  std::function<bool()> FSuggestCanShow;
  std::function<void()> FSuggestSettings;
  std::unique_ptr<TThreadTimer> FSuggestTimer;
  /// Alive while the manager is; queued suggestions hold a weak reference.
  std::shared_ptr<TCommonDataConfig *> FSelf;
};
