/*
 * Makes, checks, names and prunes backup archives, decides when an automatic one is due, and
 * suggests turning backups on. The settings record is loaded from the main ini file and shared
 * between threads under FLock; callers work on copies. A backup claims the single run flag, lets
 * each group pack its items into a hidden work folder, compares the archive with the list of
 * expected entries, and only then renames it into place. Windows are reached through installed
 * hooks, with a plain report or a neutral answer when there are none. Queued work holds a weak
 * pointer, so it ends quietly once the manager is gone.
 */
#include "config/Class_CommonDataConfig.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Scheduler_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/ThreadTimer.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Zip_Functions.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Upper limit for both the interval in days and the number of archives kept.
constexpr int kMaxCount = 99999;
/// How long a backup waits for another one (this program's or a scheduled run) in the same folder.
constexpr int kLockWaitMs = 2000;
/// A failed automatic backup is tried again after an hour.
constexpr TDateTime kRetryDelay = 1.0 / 24.0;
// Relative on purpose: GetBackupFolder() puts it below the base folder of the chosen mode. It also
// replaces texts that name no usable folder.
const QString kDefaultFolder = QStringLiteral("Backup/");

// One lock serves both hook records.
std::mutex hooksLock;
// A local static is built on first use, so hooks can be installed whatever the order in which
// static objects are initialised.
TDataConfigUiHooks &uiHooks() {
  static TDataConfigUiHooks hooks;
  return hooks;
}
TConfigDataBaseHooks &dataBaseHooks() {
  static TConfigDataBaseHooks hooks;
  return hooks;
}

// Returns a copy taken under the lock. The caller runs it after the lock is released, so a hook
// may stay open for long or install other hooks without blocking on hooksLock.
template <typename F>
F uiHook(F TDataConfigUiHooks::*member) {
  std::lock_guard guard(hooksLock);
  return uiHooks().*member;
}

TIniFile32 &mainIni() {
  TSettings &settings = Settings();
  if (!settings.IniFile_Main)
    throw Exception(QStringLiteral("The main ini file is not open"));
  return *settings.IniFile_Main;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hooks

void TDataConfigUi::SetHooks(TDataConfigUiHooks AHooks) {
  std::lock_guard guard(hooksLock);
  uiHooks() = std::move(AHooks);
}

TDataConfigAnswer TDataConfigUi::YesNoCancel(QObject *AOwner, const QString &AText) {
  const auto hook = uiHook(&TDataConfigUiHooks::YesNoCancel);
  // With nobody to ask, the text is only reported and the answer is Cancel, so no caller takes
  // silence for a Yes or a No.
  if (!hook || TSettingsUi::Unattended()) {
    TSettingsUi::Report(AText);
    return dcaCancel;
  }
  return hook(AOwner, AText);
}

void TDataConfigUi::BackupDone(QObject *AOwner, const QString &AText, const QString &AArchive) {
  const auto hook = uiHook(&TDataConfigUiHooks::BackupDone);
  if (!hook || TSettingsUi::Unattended()) {
    TSettingsUi::Report(AText);
    return;
  }
  hook(AOwner, AText, AArchive);
}

QString TDataConfigUi::OpenArchive(QObject *AOwner, const QString &AFolder, const QString &AFileName,
                                   const QStringList &AFilters, const QString &ASelectedFilter) {
  const auto hook = uiHook(&TDataConfigUiHooks::OpenArchive);
  // An empty result stands for "no archive chosen".
  if (!hook || TSettingsUi::Unattended())
    return {};
  return hook(AOwner, AFolder, AFileName, AFilters, ASelectedFilter);
}

void TDataConfigUi::Suggest(const QString &ATextKey, const QString &ACheckKey,
                            std::function<void(bool yes, bool checked)> AOnAnswer) {
  const auto hook = uiHook(&TDataConfigUiHooks::Suggest);
  // AOnAnswer is not called when nothing can be shown, so callers must not wait for it.
  if (!hook || TSettingsUi::Unattended())
    return;
  hook(ATextKey, ACheckKey, std::move(AOnAnswer));
}

void TDataConfigUi::SetWait(bool AWait) {
  // Unlike the other hooks this one does not ask for Unattended(); without a hook the system's
  // wait state is set and released directly. Each true needs its matching false.
  if (const auto hook = uiHook(&TDataConfigUiHooks::SetWait))
    hook(AWait);
  else if (AWait)
    SysUtil.SetWait();
  else
    SysUtil.ReleaseWait();
}

void SetConfigDataBaseHooks(TConfigDataBaseHooks AHooks) {
  std::lock_guard guard(hooksLock);
  dataBaseHooks() = std::move(AHooks);
}

const TConfigDataBaseHooks &ConfigDataBaseHooks() {
  // Installed once at start (and by tests between runs), read by the running backup.
  return dataBaseHooks();
}

// ---------------------------------------------------------------------------------------------
// Settings record

QString TDataConfigSettings::GetBackupBaseFolder(TBackupFolderMode Mode) {
  TSettings &settings = Settings();
  if (Mode == bfmDocuments) {
    QString folder = TFileUtil::AddSlash(settings.GetFolderDocuments());
    // The profile's own subfolder keeps the backups of several profiles apart below the shared
    // documents folder. Without a usable profile name the documents folder itself is the base.
    const QString profile = TFileUtil::ValidateFileName(settings.ProfileID);
    if (!profile.isEmpty())
      folder += TBasicSettings::SafeFolderName(profile) + QLatin1Char('/');
    return folder;
  }
  return TFileUtil::FolderPath(settings.Folder_Data);
}

QString TDataConfigSettings::FolderPathFromText(const QString &Text) {
  QString folder = Text.trimmed();
  // The program's other generation wrote Windows paths: "\" is a folder step there, and a drive or
  // server path names no folder of this machine.
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  // Must run before the backslashes are replaced: a server path would otherwise turn into
  // "//server/..." and pass as a full path. So "D:\Save" gives "Backup/", while "Save\Old" gives
  // "Save/Old".
  if (drive.match(folder).hasMatch() || folder.startsWith(QLatin1String("\\\\")))
    return kDefaultFolder;
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (folder.isEmpty() || folder == QLatin1String("/"))
    return kDefaultFolder;
  return folder;
}

QString TDataConfigSettings::GetBackupFolder(TBackupFolderMode Mode, const QString &Folder) {
  const QString folder = FolderPathFromText(Folder);
  // A full path is used as it stands and ignores Mode; only relative text is joined to the base
  // folder.
  if (IsBackupFolderCustom(folder))
    return TFileUtil::FolderPath(folder);
  return TFileUtil::FolderPath(GetBackupBaseFolder(Mode) + folder);
}

QString TDataConfigSettings::GetBackupFolderText(TBackupFolderMode Mode, const QString &FullFolder) {
  const QString full = TFileUtil::FolderPath(FullFolder);
  const QString base = GetBackupBaseFolder(Mode);
  // The reverse of GetBackupFolder(): with the base "/p/data/", "/p/data/Backup/" becomes
  // "Backup/". The base folder itself stays a full path, because an empty text would be read back
  // as "Backup/".
  if (full.startsWith(base) && full.size() > base.size())
    return full.mid(base.size());
  return full;
}

bool TDataConfigSettings::IsBackupFolderCustom(const QString &Folder) {
  // A lone "/" counts as no choice, matching FolderPathFromText(), which turns it into the default
  // folder.
  return Folder.trimmed() != QLatin1String("/") && TFileUtil::IsFullPath(Folder.trimmed());
}

// Times are days with the time of day as fraction. The interval counts from the day of the last
// backup, not its hour: last 45000.9, interval 1 and time 0.25 give 45001.25. Without an earlier
// backup or failure the result is 0, which is due at once.
TDateTime TDataConfigSettings::NextBackupTime() const {
  TDateTime due = 0;
  if (Backup_Last_Time > 0) {
    const double timeOfDay = Backup_Time - std::floor(Backup_Time);
    due = std::floor(Backup_Last_Time) + Backup_Interval + timeOfDay;
  }
  // A failure can only push the time back. One at 45001.25 gives about 45001.29, which keeps a
  // failing backup from being tried again at every check.
  if (Backup_Last_Failure > 0)
    due = std::max(due, Backup_Last_Failure + kRetryDelay);
  return due;
}

bool TDataConfigSettings::IsBackupDue(TDateTime Now) const { return Backup_Auto && NextBackupTime() <= Now; }

void TDataConfigSettings::SettingsLoad(const TIniFile32 &Ini, const QString &Section) {
  const TDataConfigSettings defaults;
  // A negative time is taken as 0, which means that no backup was made yet.
  Backup_Last_Time = std::max(0.0, Ini.DateTimeRead(Section, QStringLiteral("Backup_Last_Time"), 0));
  Backup_CreateOnExit = Ini.BooleanRead(Section, QStringLiteral("Backup_CreateOnExit"), defaults.Backup_CreateOnExit);
  Backup_FolderPath =
      FolderPathFromText(Ini.StringRead(Section, QStringLiteral("Backup_Folder"), defaults.Backup_FolderPath));
  // Clamped before use, so a damaged file cannot produce a mode outside the enum's two values.
  Backup_FolderMode = static_cast<TBackupFolderMode>(
      std::clamp(Ini.IntegerRead(Section, QStringLiteral("Backup_FolderMode"), bfmProfile), 0, 1));
  Backup_OnePerDay = Ini.BooleanRead(Section, QStringLiteral("Backup_OnePerDay"), defaults.Backup_OnePerDay);
  Backup_Warning = Ini.BooleanRead(Section, QStringLiteral("Backup_Warning"), defaults.Backup_Warning);
  Backup_Auto = Ini.BooleanRead(Section, QStringLiteral("Backup_Auto"), defaults.Backup_Auto);
  Backup_Interval =
      std::clamp(Ini.IntegerRead(Section, QStringLiteral("Backup_Interval"), defaults.Backup_Interval), 1, kMaxCount);
  // Only the fraction counts: 2.25 becomes 0.25. A value that is not finite becomes 0, midnight,
  // since it would spoil every comparison in NextBackupTime().
  const TDateTime time = Ini.TimeRead(Section, QStringLiteral("Backup_Time"), 0);
  Backup_Time = std::isfinite(time) ? time - std::floor(time) : 0;
  Backup_DeleteOld = Ini.BooleanRead(Section, QStringLiteral("Backup_DeleteOld"), defaults.Backup_DeleteOld);
  Backup_DeleteOld_Count =
      std::clamp(Ini.IntegerRead(Section, QStringLiteral("Backup_DeleteOld_Count"), defaults.Backup_DeleteOld_Count), 1,
                 kMaxCount);
  // The key's spelling has to match the one in SettingsSave(), or the stored choice is no longer
  // found. Any value but ".7z" means ".zip".
  const QString ext =
      Ini.StringRead(Section, QStringLiteral("Backup_AcrchiveExt"), defaults.Backup_ArchiveExt).trimmed().toLower();
  Backup_ArchiveExt = ext == QLatin1String(".7z") ? ext : QStringLiteral(".zip");
  // Backup_Folder is derived from mode and path. The ini key "Backup_Folder" holds the unresolved
  // Backup_FolderPath, so the folder follows when the base folder moves.
  Backup_Folder = GetBackupFolder(Backup_FolderMode, Backup_FolderPath);
}

// The last failure is not written, so it is known only to the running program.
void TDataConfigSettings::SettingsSave(TIniFile32 &Ini, const QString &Section) const {
  // Zero is not written, so a record that knows of no backup does not overwrite a stored time.
  if (Backup_Last_Time != 0)
    Ini.DateTimeWrite(Section, QStringLiteral("Backup_Last_Time"), Backup_Last_Time);
  Ini.BooleanWrite(Section, QStringLiteral("Backup_CreateOnExit"), Backup_CreateOnExit);
  Ini.StringWrite(Section, QStringLiteral("Backup_Folder"), Backup_FolderPath);
  Ini.IntegerWrite(Section, QStringLiteral("Backup_FolderMode"), Backup_FolderMode);
  Ini.BooleanWrite(Section, QStringLiteral("Backup_OnePerDay"), Backup_OnePerDay);
  Ini.BooleanWrite(Section, QStringLiteral("Backup_Warning"), Backup_Warning);
  Ini.BooleanWrite(Section, QStringLiteral("Backup_Auto"), Backup_Auto);
  Ini.IntegerWrite(Section, QStringLiteral("Backup_Interval"), Backup_Interval);
  Ini.TimeWrite(Section, QStringLiteral("Backup_Time"), Backup_Time);
  Ini.BooleanWrite(Section, QStringLiteral("Backup_DeleteOld"), Backup_DeleteOld);
  Ini.IntegerWrite(Section, QStringLiteral("Backup_DeleteOld_Count"), Backup_DeleteOld_Count);
  Ini.StringWrite(Section, QStringLiteral("Backup_AcrchiveExt"), Backup_ArchiveExt);
}

// ---------------------------------------------------------------------------------------------
// Groups

TConfigGroup &TConfigGroup::AddFile(const QString &AFile) { return Add(std::make_unique<TConfigFile>(AFile)); }

TConfigGroup &TConfigGroup::AddFolder(const QString &AFolder) { return Add(std::make_unique<TConfigFolder>(AFolder)); }

// Takes ownership and returns the group, so calls can be chained.
TConfigGroup &TConfigGroup::Add(std::unique_ptr<TConfigContainer> AItem) {
  Items.push_back(std::move(AItem));
  return *this;
}

// Items run in the order they were added. An exception from one leaves the rest undone and reaches
// the caller, which for a backup means that the whole run fails.
void TConfigGroup::Backup(TCommonDataConfig &Config) {
  Config.SetCurrentProcess(Title);
  for (const auto &item : Items)
    item->Backup(Config);
}

void TConfigGroup::Reset(TCommonDataConfig &Config) {
  Config.SetCurrentProcess(Title);
  for (const auto &item : Items)
    item->Reset(Config);
}

void TConfigGroup::Restore(TCommonDataConfig &Config) {
  Config.SetCurrentProcess(Title);
  for (const auto &item : Items)
    item->Restore(Config);
}

bool TConfigGroup::InArchive(const QStringList &Entries) const {
  // One matching item is enough; a group without items is not in any archive.
  return std::any_of(Items.begin(), Items.end(), [&](const auto &item) { return item->InArchive(Entries); });
}

// The reference stays valid while more groups are added, because the groups are held by pointer.
// Clear() ends it.
TConfigGroup &TConfigGroups::AddGroup(const QString &AName, const QString &ATitle) {
  FItems.push_back(std::make_unique<TConfigGroup>(AName, ATitle));
  return *FItems.back();
}

TConfigGroup *TConfigGroups::Find(const QString &AName) const {
  // Of several groups with one name the first is found.
  for (const auto &group : FItems)
    if (group->Name == AName)
      return group.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Manager

TCommonDataConfig::TCommonDataConfig()
    : Version(std::make_unique<TConfigFile>(Settings().Ini_Version)),
      Backup_FileName(Settings().ExeFileNameNoExt + QStringLiteral("-Backup")),
      FSelf(std::make_shared<TCommonDataConfig *>(this)) {
  // No group is added in this constructor, so this fills the settings record; the group switches
  // need another SettingsLoad() once the groups exist.
  SettingsLoad(QStringLiteral("Settings"));
}

TCommonDataConfig::~TCommonDataConfig() {
  // The timer goes first, because its callback holds a bare pointer to this object.
  FSuggestTimer.reset();
  FSelf.reset();  // suggestions still queued for the main thread find nobody
}

TDataConfigSettings TCommonDataConfig::DataConfigSettings() const {
  std::lock_guard guard(FLock);
  return FSettings;
}

void TCommonDataConfig::SetDataConfigSettings(const TDataConfigSettings &ASettings) {
  std::lock_guard guard(FLock);
  // The two times belong to the manager, not to the caller: a settings copy taken before a backup
  // and handed back after it would otherwise undo the new time.
  const TDateTime last = FSettings.Backup_Last_Time, failure = FSettings.Backup_Last_Failure;
  FSettings = ASettings;
  FSettings.Backup_Last_Time = last;
  FSettings.Backup_Last_Failure = failure;
  FSettings.Backup_Folder =
      TDataConfigSettings::GetBackupFolder(FSettings.Backup_FolderMode, FSettings.Backup_FolderPath);
}

QString TCommonDataConfig::CurrentProcess() const {
  std::lock_guard guard(FLock);
  return FCurrentProcess;
}

void TCommonDataConfig::SetCurrentProcess(const QString &AProcess) {
  std::lock_guard guard(FLock);
  FCurrentProcess = AProcess;
}

void TCommonDataConfig::SetProcessName(const QString &ProcessName) {
  // The display exists only while Backup() runs; outside a run the name is dropped.
  if (!ProcessName.isEmpty() && FDisplay)
    FDisplay->ProcessName(ProcessName);
}

// Tests and sets the flag in one step, so of two threads only one gets true. Whoever gets true
// must call endRun() on every way out; on false the caller must not touch the flag.
bool TCommonDataConfig::beginRun() {
  bool expected = false;
  return FInProgress.compare_exchange_strong(expected, true);
}

void TCommonDataConfig::endRun() { FInProgress = false; }

bool TCommonDataConfig::Clear() {
  if (!beginRun())
    return false;
  Groups.Clear();
  endRun();
  return true;
}

bool TCommonDataConfig::Recreate() {
  // Groups are rebuilt only while nothing uses them; a running backup keeps its groups alive.
  if (!beginRun())
    return false;
  // The switches are remembered by name, since the group objects themselves are replaced. A group
  // whose name is new keeps the state that Init() gave it.
  QHash<QString, bool> states;
  for (const auto &group : Groups)
    states.insert(group->Name, group->Enabled());
  try {
    Groups.Clear();
    Init();
  } catch (...) {
    // Without this release a failing Init() would block all later runs.
    endRun();
    throw;
  }
  for (const auto &group : Groups)
    if (states.contains(group->Name))
      group->Enable(states.value(group->Name));
  endRun();
  return true;
}

// False when no hook is installed, there is no connection, it is closed, or it has no database
// name. Backup_Auto() waits for this.
bool TCommonDataConfig::MusicBaseLoggedIn() {
  const auto &hooks = ConfigDataBaseHooks();
  TDBConnection *db = hooks.MusicBase ? hooks.MusicBase() : nullptr;
  return db && db->Connected() && !db->Database().isEmpty();
}

// Without the packer's program no backup can be made. ShowResult only chooses between an error
// window and a silent report.
bool TCommonDataConfig::CheckBackupAvailable(bool ShowResult) const {
  if (!TZipUtil::GetZipExePath(false).isEmpty())
    return true;
  if (ShowResult)
    TSettingsUi::Error(nullptr, LangText(QStringLiteral("Error.7zip")));
  else
    TSettingsUi::Report(LangText(QStringLiteral("Error.7zip")));
  return false;
}

// With the prefix "App-Backup" and version 1.2 this gives
// "App-Backup-2024.03.05-14.30.00-v.1.2.zip". With one backup per day the time is left out, so a
// later run of the same version on that day gets the same name and replaces the archive.
// ArchiveMoment() reads this form back, so both must change together.
QString TCommonDataConfig::ArchiveFileName(const TDataConfigSettings &ASettings, const QString &APrefix,
                                           const QDateTime &AMoment, const QString &AVersion, bool AUpgrade) {
  QString name =
      TFileUtil::AddSlash(ASettings.Backup_Folder) + APrefix + AMoment.toString(QStringLiteral("-yyyy.MM.dd"));
  if (!ASettings.Backup_OnePerDay)
    name += AMoment.toString(QStringLiteral("-hh.mm.ss"));
  name += QStringLiteral("-v.") + AVersion;
  if (AUpgrade)
    name += QStringLiteral("-Upgrade");
  return name + (ASettings.Backup_ArchiveExt == QLatin1String(".7z") ? QStringLiteral(".7z") : QStringLiteral(".zip"));
}

// Answers an invalid moment for names that do not fit, which keeps foreign files out of pruning. A
// name without a time counts as midnight. The pattern alone would accept month 13, so day and time
// are checked as well.
QDateTime TCommonDataConfig::ArchiveMoment(const QString &AFileName, const QString &APrefix) {
  const QRegularExpression pattern(
      QStringLiteral("^") + QRegularExpression::escape(APrefix) +
      QStringLiteral("-(\\d{4}\\.\\d{2}\\.\\d{2})(-\\d{2}\\.\\d{2}\\.\\d{2})?-v\\.[^/]+\\.(zip|7z)$"));
  const QRegularExpressionMatch match = pattern.match(AFileName);
  if (!match.hasMatch())
    return {};
  const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyy.MM.dd"));
  const QTime time =
      match.captured(2).isEmpty() ? QTime(0, 0) : QTime::fromString(match.captured(2), QStringLiteral("-hh.mm.ss"));
  if (!day.isValid() || !time.isValid())
    return {};
  return QDateTime(day, time);
}

// Only chooses names and deletes nothing. The new archive is left out of the candidates but counts
// towards AKeep, hence the + 1: with 5 older archives and AKeep 3 the oldest 3 go, and 2 older
// ones and the new one remain.
QStringList TCommonDataConfig::ArchivesToPrune(const QStringList &Files, const QString &APrefix, int AKeep,
                                               const QString &AJustWritten) {
  std::vector<std::pair<QDateTime, QString>> candidates;
  for (const QString &file : Files) {
    const QString name = TFileUtil::GetFileName(file);
    if (name == TFileUtil::GetFileName(AJustWritten))
      continue;
    if (name.contains(QLatin1String("upgrade"), Qt::CaseInsensitive))
      continue;  // kept for good
    const QDateTime moment = ArchiveMoment(name, APrefix);
    if (moment.isValid())
      candidates.emplace_back(moment, file);
  }
  // Sorts by moment and then by name, so the oldest come first and equal moments have a fixed
  // order.
  std::sort(candidates.begin(), candidates.end());
  // At least one is kept, which the new archive itself fulfils; all older candidates are then
  // chosen.
  const qsizetype keep = std::max(AKeep, 1);
  const qsizetype n = static_cast<qsizetype>(candidates.size());
  QStringList result;
  for (qsizetype i = 0; n >= keep && i < n - keep + 1; ++i)
    result << candidates[static_cast<size_t>(i)].second;
  return result;
}

// Identifies whose data an archive holds: the sorted database names, one per line, read from the
// ini files directly below "DataBase/". A null result means that the archive could not be read,
// which callers must tell apart from "\n", an archive without a base.
QString TCommonDataConfig::ArchiveBases(const QString &AArchive) {
  QStringList entries;
  bool links = false;
  if (!TZipUtil::ListEntries(AArchive, entries, links))
    return {};
  const QString tempFolder = TFileUtil::AddSlash(Settings().Folder_Temp);
  QDir().mkpath(tempFolder);
  // Removed with everything unpacked into it on each return.
  QTemporaryDir temp(tempFolder + QStringLiteral("bases-XXXXXX"));
  if (!temp.isValid())
    return {};
  QStringList bases;
  for (QString entry : std::as_const(entries)) {
    entry.replace(u'\\', u'/');
    if (!entry.startsWith(QLatin1String("DataBase/")) || !entry.endsWith(QLatin1String(".ini")) ||
        entry.count(u'/') != 1)
      continue;
    if (!TZipUtil::UnpackFiles(temp.path(), AArchive, entry, true))
      return {};
    const TIniFile32 info(TFileUtil::AddSlash(temp.path()) + entry);
    bases << info.StringRead(QStringLiteral("DB"), QStringLiteral("Name")).trimmed();
  }
  // Sorted so that the order of the entries does not affect the comparison in prune().
  bases.sort();
  return bases.join(u'\n') + u'\n';  // never null for a readable archive: "\n" holds no base
}

void TCommonDataConfig::prune(const QString &AFolder, const QString &AJustWritten, int AKeep) {
  // Profiles may share one backup folder and one name prefix: only archives of the base this
  // profile's archive holds (or of none, when it holds none) are its own; one that cannot be read
  // is nobody's and stays.
  const QString own = ArchiveBases(AJustWritten);
  if (own.isNull())
    return;
  QStringList files;
  // The name is tested first because it is cheap, while ArchiveBases() has to open and unpack the
  // archive.
  for (const QString &name : QDir(AFolder).entryList(QDir::Files))
    if (ArchiveMoment(name, Backup_FileName).isValid() && ArchiveBases(AFolder + name) == own)
      files << name;
  for (const QString &name : ArchivesToPrune(files, Backup_FileName, AKeep, AJustWritten)) {
    // A file that cannot be deleted is only reported; the new backup still counts as successful.
    if (!QFile::remove(AFolder + name))
      TSettingsUi::Report(LangFormat(QStringLiteral("Backup.OldNotDeleted"), AFolder + name));
  }
}

void TCommonDataConfig::ExpectEntry(const QString &AEntry) { FExpected << AEntry; }

// Adds the files to the archive under construction and notes the path each should have in it.
// runBackup() later looks for exactly these paths, so anything packed another way needs its own
// ExpectEntry() to be checked.
void TCommonDataConfig::Pack(const QString &AParentFolder, const QStringList &AFiles) {
  if (AFiles.isEmpty())
    return;
  if (!TZipUtil::PackFiles(AParentFolder, AFiles, FBuilding, true))
    throw Exception(LangFormat(QStringLiteral("Config_Backup_PackFailed"), FBuilding));
  for (const QString &file : AFiles)
    ExpectEntry(TFileUtil::GetRelativePath(AParentFolder, file));
}

void TCommonDataConfig::removeDeadWorkFolders(const QString &AFolder) const {
  // One backup at a time holds the folder's lock, and a run removes its work folder before it
  // lets the lock go: a work folder found by the holder is one a killed run left.
  const QRegularExpression work(QStringLiteral("^") +
                                QRegularExpression::escape(QLatin1Char('.') + Backup_FileName + QLatin1Char('-')) +
                                QStringLiteral(".{6}$"));
  for (const QString &name :
       QDir(AFolder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot))
    if (work.match(name).hasMatch() && !TFileUtil::DeleteFolder(AFolder + name))
      TSettingsUi::Report(LangFormat(QStringLiteral("Backup.OldNotDeleted"), AFolder + name));
}

// Does the work of one backup and raises on failure. With an UpgradeVersion it packs every group,
// even disabled ones, marks the name as an upgrade and prunes nothing. It needs the run flag,
// since it fills members such as FBuilding and FExpected.
QString TCommonDataConfig::runBackup(const QString &UpgradeVersion) {
  const bool upgrade = !UpgradeVersion.isEmpty();
  // A copy, so settings changed during the run do not mix into it.
  const TDataConfigSettings settings = DataConfigSettings();
  const QString folder = settings.Backup_Folder;
  if (!QDir().mkpath(folder))
    throw EFileError(LangFormat(QStringLiteral("CantCreateFolder"), folder));

  // One backup at a time in a folder: a scheduled run may start beside the program.
  QLockFile lock(folder + QLatin1Char('.') + Backup_FileName + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);  // only a dead holder makes it stale, however long a backup takes
  if (!lock.tryLock(kLockWaitMs))
    throw Exception(LangFormat(QStringLiteral("Config_Backup_Busy"), folder));
  removeDeadWorkFolders(folder);

  const QString version = upgrade ? UpgradeVersion : Settings().Info_Version;
  ZipFileName = ArchiveFileName(settings, Backup_FileName, QDateTime::currentDateTime(), version, upgrade);
  // An upgrade archive takes a free name instead of replacing an older one.
  if (upgrade)
    ZipFileName = TFileUtil::GetNonExistingFileName(ZipFileName);

  // This run's own hidden folder (mode 0700) holds the archive until it is complete and checked.
  QTemporaryDir work(folder + QLatin1Char('.') + Backup_FileName + QStringLiteral("-XXXXXX"));
  if (!work.isValid())
    throw EFileError(LangFormat(QStringLiteral("CantCreateFolder"), folder));
  FWorkFolder = TFileUtil::AddSlash(work.path());
  FBuilding = FWorkFolder + TFileUtil::GetFileName(ZipFileName);
  FExpected.clear();

  BeforeBackup();
  // A profile that has not ended a run yet has no version file: this run's versions stand in.
  if (!TFileUtil::FileExists(Version->FileName))
    Settings().SaveVersions();
  // The version file goes in first and belongs to no group, so it is packed even when all groups
  // are disabled.
  Version->Backup(*this);
  for (const auto &group : Groups)
    if (upgrade || group->Enabled())
      BackupGroup(*group, upgrade);
  AfterBackup();

  QStringList entries;
  bool links = false;
  // The archive is read back instead of relying on the packer's answer alone. A run that packed
  // nothing has no file and fails here as well.
  if (!TFileUtil::FileExists(FBuilding) || !TZipUtil::ListEntries(FBuilding, entries, links))
    throw Exception(LangFormat(QStringLiteral("Config_Backup_PackFailed"), FBuilding));
  // Packers may list paths with either slash; the expected names are compared with "/".
  for (QString &entry : entries)
    entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
  for (const QString &expected : std::as_const(FExpected))
    if (!entries.contains(expected))
      throw Exception(LangFormat(QStringLiteral("Config_Backup_PackFailed"), expected));

  QFile::setPermissions(FBuilding, QFile::ReadOwner | QFile::WriteOwner);
  // The rename replaces an archive of the same name in one step. Until then the old one stays
  // untouched, whatever failed before.
  if (std::rename(QFile::encodeName(FBuilding).constData(), QFile::encodeName(ZipFileName).constData()) != 0)
    throw EFileError(LangFormat(QStringLiteral("Config_Backup_PackFailed"), ZipFileName));
  // Comes after the rename, so old archives are deleted only once the new one is in place.
  if (!upgrade && settings.Backup_DeleteOld)
    prune(folder, ZipFileName, settings.Backup_DeleteOld_Count);
  return ZipFileName;
}

// Returns the archive's full name, or an empty string when the packer is missing, another run is
// active or the backup failed. Errors from runBackup() are logged and turned into a message, not
// raised.
QString TCommonDataConfig::Backup(QObject *AOwner, bool ShowProcess, bool ShowResult, const QString &UpgradeVersion) {
  if (!CheckBackupAvailable(ShowResult))
    return {};
  if (!beginRun()) {
    TSettingsUi::Report(LangText(QStringLiteral("Backup.Busy")));
    return {};
  }
  const bool window = ShowProcess && AOwner;
  if (window)
    TDataConfigUi::SetWait(true);
  const QString title = LangText(QStringLiteral("WindowBackup"));
  // There is always a display during a run, so the steps need not ask whether a window exists.
  FDisplay = window ? CreateProcessDisplay(title, false) : std::make_shared<THeadlessProcessDisplay>(title);
  FDisplay->ProcessStart();
  QString result, error;
  try {
    result = runBackup(UpgradeVersion);
  } catch (...) {
    const std::exception_ptr e = std::current_exception();
    error = TExceptionInfo::Describe(e).ExceptionMessage;
    ExceptionUtil.Log(e);
  }
  FDisplay->ProcessStop();
  FDisplay.reset();
  FWorkFolder.clear();
  FBuilding.clear();
  if (window)
    TDataConfigUi::SetWait(false);
  // Released only after the run's members are reset, because another thread may begin a run at
  // once.
  endRun();

  if (result.isEmpty()) {
    // Nothing was replaced or pruned: the older archives stay.
    const QString text = LangText(QStringLiteral("Config_Backup_NoData")) + QStringLiteral("\r\n") + error;
    if (ShowResult)
      TSettingsUi::Warning(AOwner, text);
    else
      TSettingsUi::Report(LangFormat(QStringLiteral("Backup.Failed"), error));
  } else if (ShowResult) {
    TDataConfigUi::BackupDone(AOwner, LangFormat(QStringLiteral("Config_Backup_Done"), result), result);
  }
  return result;
}

void TCommonDataConfig::Backup_Auto() {
  const TDataConfigSettings settings = DataConfigSettings();
  const TDateTime now = QDateTimeToDateTime(QDateTime::currentDateTime());
  // The flag is only looked at here; Backup() claims it. If another run gets in between, Backup()
  // returns an empty name and this attempt counts as failed.
  if (!settings.IsBackupDue(now) || BackupInProgress() || !MusicBaseLoggedIn())
    return;
  QString archive;
  // The call waits for the worker, so capturing the local archive by reference holds.
  ThreadUtil.RunWait([&] { archive = Backup(nullptr, false, false); });
  TDateTime last = 0;
  {
    std::lock_guard guard(FLock);
    if (archive.isEmpty()) {
      // The time of the last success stays, so the next attempt depends on the retry delay.
      FSettings.Backup_Last_Failure = now;
      return;
    }
    FSettings.Backup_Last_Time = last = now;
    FSettings.Backup_Last_Failure = 0;
  }
  // Saved at once, on the main thread that owns the ini file.
  std::weak_ptr<TCommonDataConfig *> self = FSelf;
  // By the time this runs the manager, the settings or the ini file may be gone, so each is
  // checked first. The time is passed by value.
  ThreadUtil.Queue([self, last] {
    if (!self.lock() || !SettingsPtr() || !Settings().IniFile_Main)
      return;
    TIniFile32 &ini = *Settings().IniFile_Main;
    ini.DateTimeWrite(QStringLiteral("Settings"), QStringLiteral("Backup_Last_Time"), last);
    ini.SaveIfChanged();
  });
}

// Stores the callbacks and starts the delay again. A repeated call replaces the callbacks but
// reuses the timer.
void TCommonDataConfig::Backup_Suggest(std::function<bool()> ACanShow, std::function<void()> AShowSettings) {
  if (!DataConfigSettings().Backup_Warning)
    return;
  FSuggestCanShow = std::move(ACanShow);
  FSuggestSettings = std::move(AShowSettings);
  if (!FSuggestTimer)
    FSuggestTimer = std::make_unique<TThreadTimer>(QStringLiteral("TCommonDataConfig.Backup_Suggest"), false, 5000,
                                                   [this](TThreadTimer *) { onSuggestTimer(); });
  FSuggestTimer->Restart();
}

// Not wanted once backups are made on exit, automatically or by a scheduled task, as the user then
// already has one.
bool TCommonDataConfig::SuggestionWanted() const {
  const TDataConfigSettings settings = DataConfigSettings();
  return settings.Backup_Warning && !settings.Backup_CreateOnExit && !settings.Backup_Auto &&
         !ScheduledTaskExists(Settings().Info_TaskName(QStringLiteral("Backup")));
}

void TCommonDataConfig::onSuggestTimer() {
  // Stopped first, so that one start leads to one suggestion at most.
  FSuggestTimer->Stop();
  if (!SuggestionWanted())
    return;
  std::weak_ptr<TCommonDataConfig *> weak = FSelf;
  ThreadUtil.Queue([weak] {
    const auto alive = weak.lock();
    if (!alive)
      return;
    TCommonDataConfig *self = *alive;
    // Asks anew on each call whether the manager lives and the caller allows a window; no callback
    // counts as allowed. It is used before the suggestion and again after the answer, as much may
    // change in between.
    const auto canShow = [weak] {
      const auto again = weak.lock();
      return again && (!(*again)->FSuggestCanShow || (*again)->FSuggestCanShow());
    };
    if (!self->DataConfigSettings().Backup_Warning || !canShow())
      return;
    TDataConfigUi::Suggest(QStringLiteral("Config_Backup_Suggest"), QStringLiteral("Config_Backup_DontShow"),
                           [weak, canShow](bool yes, bool checked) {
                             // The answer may come long after the question, so the manager is
                             // looked up again instead of using self.
                             const auto again = weak.lock();
                             if (!again)
                               return;
                             TCommonDataConfig *config = *again;
                             // "Don't show again" counts whatever the answer was, and is saved at
                             // once.
                             if (checked) {
                               {
                                 // The inner block releases FLock before DataConfigSettings()
                                 // takes it again below.
                                 std::lock_guard guard(config->FLock);
                                 config->FSettings.Backup_Warning = false;
                               }
                               config->DataConfigSettings().SettingsSave(mainIni(), QStringLiteral("Settings"));
                               mainIni().SaveToFile();
                               if (config->OnWarningChanged)
                                 config->OnWarningChanged();
                             }
                             if (yes && canShow() && config->FSuggestSettings)
                               config->FSuggestSettings();
                           });
  });
}

void TCommonDataConfig::SettingsLoad(const QString &Section) {
  const TIniFile32 &ini = mainIni();
  // A group without a stored switch is enabled.
  for (const auto &group : Groups)
    group->Enable(ini.BooleanRead(Section, group->Name, true));
  // The record is filled outside the lock and swapped in whole, so other threads see either the
  // old or the new one.
  TDataConfigSettings settings;
  settings.SettingsLoad(ini, Section);
  std::lock_guard guard(FLock);
  // The ini file does not hold the last failure, so reloading must carry it over or the retry
  // delay would be lost.
  settings.Backup_Last_Failure = FSettings.Backup_Last_Failure;
  FSettings = settings;
}

// Writes the values into the main ini object only; saving the file is left to the caller, as the
// suggestion's answer does with SaveToFile().
void TCommonDataConfig::SettingsSave(const QString &Section) {
  TIniFile32 &ini = mainIni();
  for (const auto &group : Groups)
    ini.BooleanWrite(Section, group->Name, group->Enabled());
  DataConfigSettings().SettingsSave(ini, Section);
}
