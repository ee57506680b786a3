// The containers, the restore, the reset and the version check of the backup manager.

#include "config/Class_CommonDataConfig.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/database/Class_DB_Restore.h"
#include "config/database/Class_DB_Types.h"
#include "config/database/Sql_Literals.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Zip_Functions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include <iconv.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const QString kDataBaseFolder = QStringLiteral("DataBase/");

/// A path inside an archive that would land outside the folder it is extracted to.
bool escapes(const QString &path) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  if (path.startsWith(u'/') || path.startsWith(u'\\') || drive.match(path).hasMatch())
    return true;
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  return path.split(separators).contains(QStringLiteral(".."));
}

/// Bytes of a name in code page 866, the peers' zip names without the UTF-8 flag.
QString fromCp866(const std::string &bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1))
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  std::string in = bytes, out(bytes.size() * 4 + 4, '\0');
  char *inPtr = in.data(), *outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size() - outLeft));
}

bool isUtf8(const std::string &bytes) {
  QStringDecoder decoder(QStringConverter::Utf8);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

/// Names the archiver wrote as they stood in a peer's zip: a name without the UTF-8 flag in code
/// page 866, and "\" as a folder step. Every file below Folder gets its proper path.
void normalizeNames(const QString &Folder) {
  const fs::path root(QFile::encodeName(Folder).toStdString());
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec))
      files.push_back(it->path());
  for (const fs::path &file : files) {
    const fs::path relative = file.lexically_relative(root);
    QStringList steps;
    bool changed = false;
    for (const fs::path &part : relative) {
      const std::string bytes = part.native();
      QString name = isUtf8(bytes) ? QString::fromStdString(bytes) : (changed = true, fromCp866(bytes));
      if (name.contains(u'\\')) {
        changed = true;
        steps << name.split(u'\\', Qt::SkipEmptyParts);
      } else {
        steps << name;
      }
    }
    if (!changed)
      continue;
    if (steps.isEmpty() || steps.contains(QStringLiteral("..")) || steps.contains(QStringLiteral(".")))
      throw Exception(QStringLiteral("The archive holds an entry outside its folders"));
    const QString target = TFileUtil::AddSlash(Folder) + steps.join(u'/');
    QDir().mkpath(TFileUtil::GetFolder(target));
    fs::rename(file, fs::path(QFile::encodeName(target).toStdString()), ec);
    if (ec)
      throw EFileError(QStringLiteral("Cannot rename \"%1\". %2").arg(target, QString::fromStdString(ec.message())));
  }
}

/// Writes Source's content over Target (beside it, then renamed over), the restore time as its time.
void placeFile(const QString &Source, const QString &Target) {
  QDir().mkpath(TFileUtil::GetFolder(Target));
  QTemporaryFile beside(Target + QStringLiteral(".restore-XXXXXX"));
  QFile in(Source);
  if (!beside.open() || !in.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot write \"%1\". %2").arg(Target, beside.errorString()));
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    if (beside.write(chunk) != chunk.size())
      throw EFileError(QStringLiteral("Cannot write \"%1\". %2").arg(Target, beside.errorString()));
  }
  beside.setPermissions(in.permissions());
  if (!beside.flush() || ::fsync(beside.handle()) != 0)
    throw EFileError(QStringLiteral("Cannot write \"%1\". %2").arg(Target, beside.errorString()));
  // Renamed over the target: at every moment the old or the new file stands there.
  if (std::rename(QFile::encodeName(beside.fileName()).constData(), QFile::encodeName(Target).constData()) != 0)
    throw EFileError(
        QStringLiteral("Cannot write \"%1\". %2").arg(Target, QString::fromLocal8Bit(std::strerror(errno))));
  beside.setAutoRemove(false);
}

QStringList filesBelow(const QString &Folder) {
  QStringList files;
  QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    files << it.next();
  return files;
}

/// The restore time on every file of the folder: the archive's times would make the `Storage`
/// mirror take the older copies of the base over the restored files.
void touchFiles(const QString &Folder) {
  const QDateTime now = QDateTime::currentDateTime();
  for (const QString &file : filesBelow(Folder)) {
    QFile f(file);
    if (f.open(QIODevice::ReadWrite))
      f.setFileTime(now, QFileDevice::FileModificationTime);
  }
}

void touchFile(const QString &File) {
  QFile f(File);
  if (f.open(QIODevice::ReadWrite))
    f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

int majorOf(const QString &Version, bool *ok = nullptr) { return Version.section(u'.', 0, 0).trimmed().toInt(ok); }

QString randomSuffix() { return QString::number(QRandomGenerator::global()->generate64(), 16).left(12); }

TConfigDataBase *dataBaseOf(const TConfigGroup &group) {
  for (const auto &item : group.Items)
    if (auto *db = dynamic_cast<TConfigDataBase *>(item.get()))
      return db;
  return nullptr;
}

/// A work base that could not be dropped: the next replacement of the base drops it. The usual
/// reason is this run's own session lost (killed by an administrator, or the server gone): with it
/// went the replacement's lock, so the base is left to the next run, which drops it under that lock
/// as a dead run's; a fresh session dropping it here, outside the lock, would gain nothing.
void reportDropFailed(const QString &Name, const QString &Reason) {
  TSettingsUi::Report(LangFormat(QStringLiteral("Restore.DropFailed"), Name, Reason));
}

}  // namespace

QString BaseAndServerLine(const TDBConnection *db) {
  if (!db || db->Database().isEmpty())
    return {};
  const TDBLogin login = db->DBLogin();
  return QStringLiteral("\r\n\r\n") + LangText(QStringLiteral("Config_BaseOnServer")) + QStringLiteral(" \"") +
         db->Database() + QStringLiteral("\", ") + login.Host + u':' + QString::number(login.Port);
}

// ---------------------------------------------------------------------------------------------
// Containers

void TConfigFile::Backup(TCommonDataConfig &Config) {
  if (!TFileUtil::FileExists(FileName))
    throw EFileError(QStringLiteral("File \"%1\" not found").arg(FileName));
  Config.Pack(TFileUtil::GetFolder(FileName), {FileName});
}

void TConfigFile::Reset(TCommonDataConfig &) { TFileUtil::DeleteFile(FileName); }

void TConfigFile::Restore(TCommonDataConfig &Config) {
  const QString source = Config.StagingFolder() + TFileUtil::GetRelativePath(Settings().Folder_Data, FileName);
  if (!TFileUtil::FileExists(source))
    return;
  placeFile(source, FileName);
}

bool TConfigFile::InArchive(const QStringList &Entries) const {
  return Entries.contains(TFileUtil::GetRelativePath(Settings().Folder_Data, FileName));
}

TConfigFolder::TConfigFolder(QString AFolder) : Folder(TFileUtil::AddSlash(std::move(AFolder))) {}

QString TConfigFolder::ArchiveName() const {
  return TFileUtil::GetRelativePath(Settings().Folder_Data, TFileUtil::RemoveSlash(Folder));
}

void TConfigFolder::Backup(TCommonDataConfig &Config) {
  if (!TFileUtil::FolderExists(Folder))
    return;
  Config.SetProcessName(LangFormat(QStringLiteral("Info_BackupData"), Config.CurrentProcess()));
  Config.Pack(TFileUtil::GetParentFolder(Folder), filesBelow(Folder));
}

void TConfigFolder::Reset(TCommonDataConfig &) { TFileUtil::DeleteFolder(Folder); }

bool TConfigFolder::InArchive(const QStringList &Entries) const {
  const QString prefix = ArchiveName() + u'/';
  return std::any_of(Entries.begin(), Entries.end(), [&](const QString &e) { return e.startsWith(prefix); });
}

void TConfigFolder::Restore(TCommonDataConfig &Config) {
  const QString source = Config.StagingFolder() + ArchiveName() + u'/';
  if (!TFileUtil::FolderExists(source))
    return;
  Config.SetProcessName(LangFormat(QStringLiteral("Info_RestoreData"), Config.CurrentProcess()));
  if (Config.RestoreReplaces()) {
    // The folder becomes the archive's whole: the old one is moved aside and goes only once the
    // new one stands in its place.
    const QString target = TFileUtil::RemoveSlash(Folder);
    const QString aside = target + QStringLiteral(".replaced-") + randomSuffix();
    const bool hadFolder = TFileUtil::FolderExists(Folder);
    if (hadFolder && !QDir().rename(target, aside))
      throw EFileError(QStringLiteral("Cannot replace \"%1\"").arg(target));
    if (!QDir().rename(TFileUtil::RemoveSlash(source), target)) {
      // Another file system: copied file by file.
      for (const QString &file : filesBelow(source))
        placeFile(file, Folder + TFileUtil::GetRelativePath(source, file));
    }
    if (hadFolder)
      TFileUtil::DeleteFolder(aside);
  } else {
    for (const QString &file : filesBelow(source))
      placeFile(file, Folder + TFileUtil::GetRelativePath(source, file));
  }
  touchFiles(Folder);
}

/// The zip files directly inside the folder that came from the archive: each is unpacked into the
/// subfolder of its name (its entries under that name only) and removed. Before any change.
static void unpackNested(const QString &Source) {
  const QStringList zips = QDir(Source).entryList({QStringLiteral("*.zip")}, QDir::Files);
  for (const QString &zip : zips) {
    const QString name = TFileUtil::GetFileNameNoExt(zip);
    const QString nested = Source + zip;
    QStringList entries;
    bool links = false;
    if (!TZipUtil::ListEntries(nested, entries, links) || links ||
        std::any_of(entries.begin(), entries.end(), [](const QString &e) { return escapes(e); }))
      throw Exception(LangFormat(QStringLiteral("Config_Restore_BadArchive"), zip));
    if (!TZipUtil::UnpackFolder(Source, nested, name))
      throw Exception(LangFormat(QStringLiteral("Config_Restore_BadArchive"), zip));
    normalizeNames(Source + name);
    QFile::remove(nested);
  }
}

TConfigDataBase::TConfigDataBase(TDBConnection *ADBConnection, QString ADBName)
    : DBConnection(ADBConnection), DBName(std::move(ADBName)) {}

TConfigDataBase::~TConfigDataBase() = default;

bool TConfigDataBase::InArchive(const QStringList &Entries) const {
  return Entries.contains(kDataBaseFolder + DBName + QStringLiteral("_DB.sql"));
}

void TConfigDataBase::Backup(TCommonDataConfig &Config) {
  const TConfigDataBaseHooks &hooks = ConfigDataBaseHooks();
  if (!DBConnection || !DBConnection->Connected() || DBConnection->Database().isEmpty() || !hooks.Dump)
    throw Exception(LangText(QStringLiteral("Config_Backup_NoLogin")));
  const QString folder = Config.WorkFolder() + kDataBaseFolder;
  if (!QDir().mkpath(folder))
    throw EFileError(LangFormat(QStringLiteral("CantCreateFolder"), folder));
  Config.SetProcessName(LangFormat(QStringLiteral("Info_BackupData"), Config.CurrentProcess()));
  const QString dump = folder + DBName + QStringLiteral("_DB.sql");
  hooks.Dump(*DBConnection, dump);
  if (!TFileUtil::FileExists(dump))
    throw Exception(LangText(QStringLiteral("Config_Backup_NoDump")));
  {
    TIniFile32 info(folder + DBName + QStringLiteral(".ini"));
    info.StringWrite(QStringLiteral("DB"), QStringLiteral("Name"), DBConnection->Database());
    info.StringWrite(QStringLiteral("DB"), QStringLiteral("Type"), DBTypeToString(DBConnection->DBType()));
    info.StringWrite(QStringLiteral("DB"), QStringLiteral("Version"), DBConnection->DBVersion());
    info.SaveToFile();
  }
  // The dump is read back as a restore will read it while 7-Zip packs it: an archive its own
  // restore would refuse is never reported as made. The reader has a session of its own and
  // shares nothing with the packing but the file both only read.
  std::exception_ptr refused;
  std::thread check;
  if (hooks.CheckDump)
    check = std::thread([&, checkDump = hooks.CheckDump] {
      try {
        checkDump(*DBConnection, dump);
      } catch (...) {
        refused = std::current_exception();
      }
    });
  try {
    Config.Pack(Config.WorkFolder(), filesBelow(folder));
  } catch (...) {
    if (check.joinable())
      check.join();
    throw;
  }
  if (check.joinable())
    check.join();
  if (refused)
    std::rethrow_exception(refused);
  TFileUtil::DeleteFolder(folder);
}

void TConfigDataBase::Reset(TCommonDataConfig &) {
  if (!DBConnection || !DBConnection->Connected() || DBConnection->Database().isEmpty())
    return;
  requireAdministrator();
  std::function<void(const QString &)> firstRows;
  if (const auto &make = ConfigDataBaseHooks().FirstRows)
    firstRows = [this, make](const QString &Work) { make(*DBConnection, Work); };
  ResetBaseTables(*DBConnection, SwapLockWaitSeconds, AdministratorAtSwap(), firstRows);
}

void TConfigDataBase::requireAdministrator() {
  const TConfigDataBaseHooks &hooks = ConfigDataBaseHooks();
  if (hooks.IsBaseAdministrator && !hooks.IsBaseAdministrator())
    throw Exception(LangText(QStringLiteral("Config_Base_AdminOnly")));
}

void TConfigDataBase::PrepareRestore(TCommonDataConfig &Config) {
  const QString staging = Config.StagingFolder();
  const QString dump = staging + kDataBaseFolder + DBName + QStringLiteral("_DB.sql");
  if (!TFileUtil::FileExists(dump))
    return;
  if (!DBConnection || !DBConnection->Connected() || DBConnection->Database().isEmpty())
    throw Exception(LangText(QStringLiteral("Config_Backup_NoLogin")));
  const TConfigDataBaseHooks &hooks = ConfigDataBaseHooks();
  if (!hooks.Load)
    throw Exception(LangText(QStringLiteral("Config_Backup_NoLogin")));
  requireAdministrator();

  const QString infoFile = staging + kDataBaseFolder + DBName + QStringLiteral(".ini");
  if (TFileUtil::FileExists(infoFile)) {
    TIniFile32 info(infoFile);
    const QString kind = info.StringRead(QStringLiteral("DB"), QStringLiteral("Type")).trimmed();
    const QString version = info.StringRead(QStringLiteral("DB"), QStringLiteral("Version")).trimmed();
    bool numeric = false;
    const int archiveMajor = majorOf(version, &numeric);
    bool ownNumeric = false;
    const int ownMajor = majorOf(DBConnection->DBVersion(), &ownNumeric);
    if (DBTypeFromString(kind) != dbTalvenor || !numeric || (ownNumeric && archiveMajor != ownMajor))
      throw Exception(LangFormat(QStringLiteral("Config_Restore_ForeignBase"), kind, version));
  }

  // The dump is loaded into a scratch base only: a refused or failing dump leaves the connected
  // base as it was (the scratch base goes with DropScratch).
  Config.SetProcessName(LangFormat(QStringLiteral("Info_RestoreData"), Config.CurrentProcess()));
  // Named after the base it is for, so that a scratch base left by a crash can be told apart.
  // One replacement of the base at a time: the work bases of its prefix were left by dead runs.
  FLock = std::make_unique<TReplacementLock>(*DBConnection);
  FLock->DropDeadWorkBases(SwapLockWaitSeconds, reportDropFailed);
  FScratch = FLock->Prefix() + randomSuffix();
  FLock->CreateWorkBase(FScratch);
  TDBConnection target;
  target.AssignConnection(*DBConnection, FScratch);
  target.Connect(FScratch);
  hooks.Load(target, dump, [&Config] { return Config.RestoreCancelled(); });
}

void TConfigDataBase::dropQuietly(TDBConnection &Server, const QString &Name) {
  try {
    Server.DropSchema(Name);
  } catch (const std::exception &e) {
    reportDropFailed(Name, QString::fromUtf8(e.what()));
  }
}

void TConfigDataBase::DropScratch() {
  // The session's end frees the restore's lock.
  const std::unique_ptr<TReplacementLock> lock = std::exchange(FLock, nullptr);
  if (FScratch.isEmpty() || !lock)
    return;
  dropQuietly(lock->Session(), std::exchange(FScratch, QString()));
}

void TConfigDataBase::swapTables(TDBConnection &Server, const QString &Replaced) {
  const QString liveName = DBConnection->Database();
  const QStringList tables = BaseTablesOf(Server, FScratch), liveTables = BaseTablesOf(Server, liveName);
  if (tables.isEmpty())
    throw Exception(LangText(QStringLiteral("Config_Restore_EmptyDump")));
  QStringList moved;
  for (const QString &t : tables)
    if (liveTables.contains(t))
      moved << t;
  // Workstations logged in before learn at their next write that their rows are gone.
  if (tables.contains(QStringLiteral("Setting")))
    NewBaseGeneration(Server, FScratch);
  SwapBaseTables(Server, FScratch, liveName, moved, Replaced, SwapLockWaitSeconds, AdministratorAtSwap());
}

std::function<void(const QString &)> TConfigDataBase::AdministratorAtSwap() {
  const TConfigDataBaseHooks &hooks = ConfigDataBaseHooks();
  if (!hooks.CheckAdministratorIn || !DBConnection)
    return {};
  // The live tables as the swap took them, on a session of their own: the swap's session stays
  // on no base.
  return [this, check = hooks.CheckAdministratorIn](const QString &Replaced) {
    TDBConnection reader;
    reader.AssignConnection(*DBConnection, QString());
    reader.Connect(QString());
    check(reader, Replaced);
  };
}

void TConfigDataBase::Restore(TCommonDataConfig &Config) {
  if (FScratch.isEmpty())
    return;
  Config.SetProcessName(LangFormat(QStringLiteral("Info_RestoreData"), Config.CurrentProcess()));
  // Named after its scratch base, so that the next replacement of the base that finds both after
  // a kill can tell how far the swap went.
  const QString prefix = RestoreScratchPrefix(DBConnection->Database());
  const QString replaced = prefix + QStringLiteral("replaced_") + FScratch.mid(prefix.size());
  // One RENAME TABLE swaps the scratch base's tables with the live ones: it happens whole or not,
  // on the session that holds the replacement lock since the restore began.
  if (!FLock)
    return;
  TDBConnection &server = FLock->Session();
  if (BeforeRestoreSwap)
    BeforeRestoreSwap();
  // As the base holds the administrator at the swap: demoted or deleted on another workstation
  // while the dump loaded, he replaces nothing (checked again in the tables the swap replaced).
  requireAdministrator();
  FLock->CheckHeld();
  try {
    swapTables(server, replaced);
  } catch (...) {
    dropQuietly(server, replaced);
    throw;
  }
  Config.SetProcessName(LangText(QStringLiteral("Restore.DropReplaced")));
  dropQuietly(server, replaced);
  DropScratch();
  try {
    DBConnection->ReadSetting();
  } catch (const std::exception &e) {
    // The base is restored; the program restarts and reads it anew.
    TSettingsUi::Report(QString::fromUtf8(e.what()));
  }
}

// ---------------------------------------------------------------------------------------------
// Restore, reset, version

namespace {

/// A restore's or reset's failure: a refusal that told the session to log in again goes the way
/// every other window's does, to the login page.
void sayFailed(QObject *AOwner, const std::exception_ptr &AError) {
  ExceptionUtil.Log(AError);
  const QString text = TExceptionInfo::Describe(AError).ExceptionMessage;
  const TConfigDataBaseHooks &hooks = ConfigDataBaseHooks();
  if (!hooks.LogInAgainIfTold || !hooks.LogInAgainIfTold(AOwner, text))
    TSettingsUi::Error(AOwner, text);
}

}  // namespace

bool TCommonDataConfig::CheckVersion(QObject *AOwner) {
  // The temporary folder may not exist yet: without it every archive would read as one of an
  // unknown version.
  const QString tempFolder = TFileUtil::AddSlash(Settings().Folder_Temp);
  QDir().mkpath(tempFolder);
  QTemporaryDir temp(tempFolder + QStringLiteral("version-XXXXXX"));
  const QString file = TFileUtil::AddSlash(temp.path()) + QStringLiteral("Version.ini");
  bool found = false;
  try {
    found = temp.isValid() && TZipUtil::UnpackFiles(temp.path(), ZipFileName, QStringLiteral("Version.ini"), true) &&
            TFileUtil::FileExists(file);
  } catch (const std::exception &) {
    found = false;
  }
  if (found) {
    const TIniFile32 version(file);
    const QString application = version.StringRead(QStringLiteral("Version"), QStringLiteral("Application"));
    bool numeric = false;
    const int major = majorOf(application, &numeric);
    if (numeric && major == majorOf(Settings().Info_Version))
      return true;
  }
  return TSettingsUi::YesNo(AOwner, LangText(found ? QStringLiteral("Error.IncompatibleBackupVersion")
                                                   : QStringLiteral("Error.UnknownBackupVersion")));
}

bool TCommonDataConfig::Restore(QObject *AOwner, bool AllData) {
  if (!CheckBackupAvailable(true) || BackupInProgress())
    return false;
  const TDataConfigSettings settings = DataConfigSettings();
  const QString archives = TExtension::GetFilter(extArchive), any = TExtension::GetFilter(extAny);
  const QStringList filters{archives, any};
  const QString picked =
      TDataConfigUi::OpenArchive(AOwner, TFileUtil::GetExistingFolder(settings.Backup_Folder),
                                 Backup_FileName + u'*' + settings.Backup_ArchiveExt, filters, archives);
  if (picked.isEmpty())
    return false;
  ZipFileName = picked;
  if (!CheckVersion(AOwner))
    return false;
  QString question = LangText(QStringLiteral("Config_Restore_Reset_Confirm"));
  for (const auto &group : Groups)
    if (AllData || group->Enabled())
      if (TConfigDataBase *db = dataBaseOf(*group))
        question += BaseAndServerLine(db->DBConnection);
  const TDataConfigAnswer answer = TDataConfigUi::YesNoCancel(AOwner, question);
  if (answer == dcaCancel)
    return false;
  if (AOwner)
    TDataConfigUi::SetWait(true);
  try {
    RestoreArchive(picked, AllData, answer);
  } catch (...) {
    if (AOwner)
      TDataConfigUi::SetWait(false);
    sayFailed(AOwner, std::current_exception());
    return false;
  }
  if (AOwner)
    TDataConfigUi::SetWait(false);
  Settings().RestartApplication(false, true);
  return true;
}

bool TCommonDataConfig::RestoreCancelled() const { return FDisplay && FDisplay->ProcessIsCanceled(); }

void TCommonDataConfig::RestoreArchive(const QString &AZipFileName, bool AllData, TDataConfigAnswer AReset) {
  if (!beginRun())
    throw Exception(LangText(QStringLiteral("Config_Backup_Running")));
  const QString backupTemp = TFileUtil::AddSlash(Settings().Folder_Temp) + QStringLiteral("Backup/");
  QDir().mkpath(backupTemp);
  QTemporaryDir staging(backupTemp + QStringLiteral("restore-XXXXXX"));
  // Cancel stops the work before its first change: while the archive is checked and the dump loaded
  // into the scratch base.
  FDisplay = CreateProcessDisplay(LangText(QStringLiteral("WindowBackup")), true);
  FDisplay->ProcessStart();
  const auto finish = [&] {
    for (const auto &group : Groups)
      for (const auto &item : group->Items)
        if (auto *db = dynamic_cast<TConfigDataBase *>(item.get()))
          db->DropScratch();
    FDisplay->ProcessStop();
    FDisplay.reset();
    FStagingFolder.clear();
    FRestoreReplaces = false;
    TFileUtil::DeleteFolder(backupTemp);
    endRun();
  };
  try {
    ZipFileName = AZipFileName;
    if (!staging.isValid())
      throw EFileError(LangFormat(QStringLiteral("CantCreateFolder"), backupTemp));
    // The whole archive is checked before anything is extracted.
    QStringList entries;
    bool links = false;
    qint64 size = 0;
    if (!TFileUtil::FileExists(AZipFileName) || !TZipUtil::ListEntries(AZipFileName, entries, links, &size) ||
        entries.isEmpty())
      throw Exception(LangFormat(QStringLiteral("Config_Restore_BadArchive"), AZipFileName));
    if (links || std::any_of(entries.begin(), entries.end(), [](const QString &e) { return escapes(e); }))
      throw Exception(LangFormat(QStringLiteral("Config_Restore_BadArchive"), AZipFileName));
    const qint64 free = TFileUtil::GetFreeSpace(staging.path());
    if (free >= 0 && free < size * 2 + (16 << 20))
      throw Exception(LangFormat(QStringLiteral("Config_Restore_NoSpace"), TFileUtil::SizeToString(size)));
    FStagingFolder = TFileUtil::AddSlash(staging.path());
    if (!TZipUtil::UnpackFiles(FStagingFolder, AZipFileName, QStringLiteral("*"), true))
      throw Exception(LangFormat(QStringLiteral("Config_Restore_BadArchive"), AZipFileName));
    normalizeNames(FStagingFolder);
    for (QString &e : entries)
      e.replace(u'\\', u'/');

    std::vector<TConfigGroup *> groups;
    for (const auto &group : Groups)
      if ((AllData || group->Enabled()) && group->InArchive(entries))
        groups.push_back(group.get());
    // Every check before the first change (a dump is loaded into a scratch base meanwhile).
    for (TConfigGroup *group : groups)
      for (const auto &item : group->Items) {
        if (auto *db = dynamic_cast<TConfigDataBase *>(item.get())) {
          SetCurrentProcess(group->Title);
          db->PrepareRestore(*this);
        }
        if (auto *folder = dynamic_cast<TConfigFolder *>(item.get()))
          if (TFileUtil::FolderExists(FStagingFolder + folder->ArchiveName()))
            unpackNested(FStagingFolder + folder->ArchiveName() + u'/');
      }

    if (RestoreCancelled())
      throw Exception(LangText(QStringLiteral("Config_Restore_Cancelled")));
    FRestoreReplaces = AReset == dcaYes;
    BeforeRestore();
    // The bases first: a swap that fails leaves every file as it was.
    QStringList restored;
    for (TConfigGroup *group : groups)
      for (const auto &item : group->Items)
        if (auto *db = dynamic_cast<TConfigDataBase *>(item.get())) {
          SetCurrentProcess(group->Title);
          db->Restore(*this);
          restored << LangFormat(QStringLiteral("Restore.PartBase"), db->DBConnection->Database());
        }
    placeFiles(groups, restored);
    AfterRestore();
  } catch (...) {
    // The work a cancel stopped failed in its own words; the user is told of the cancel alone.
    const bool cancelled = RestoreCancelled();
    finish();
    if (cancelled)
      throw Exception(LangText(QStringLiteral("Config_Restore_Cancelled")));
    throw;
  }
  finish();
}

void TCommonDataConfig::placeFiles(const std::vector<TConfigGroup *> &Groups, QStringList Restored) {
  // What is placed after a base was swapped cannot be taken back with it: a failure says what
  // the restore did and what not.
  QStringList pending{TFileUtil::GetFileName(Version->FileName)};
  for (TConfigGroup *group : Groups)
    if (std::any_of(group->Items.begin(), group->Items.end(),
                    [](const auto &i) { return !dynamic_cast<TConfigDataBase *>(i.get()); }))
      pending << group->Title;
  try {
    Version->Restore(*this);
    if (TFileUtil::FileExists(Version->FileName))
      touchFile(Version->FileName);
    Restored << pending.takeFirst();
    for (TConfigGroup *group : Groups) {
      SetCurrentProcess(group->Title);
      bool files = false;
      for (const auto &item : group->Items)
        if (!dynamic_cast<TConfigDataBase *>(item.get())) {
          item->Restore(*this);
          files = true;
        }
      if (files)
        Restored << pending.takeFirst();
    }
  } catch (const std::exception &e) {
    if (Restored.isEmpty())
      throw;
    throw Exception(LangFormat(QStringLiteral("Restore.Partly"), Restored.join(QStringLiteral(", ")),
                               pending.join(QStringLiteral(", ")), QString::fromUtf8(e.what())));
  }
}

void TCommonDataConfig::Reset(QObject *AOwner) {
  QString question = LangText(QStringLiteral("Config_Reset_Confirm"));
  bool base = false;
  for (const auto &group : Groups)
    if (group->Enabled())
      if (TConfigDataBase *db = dataBaseOf(*group)) {
        question += BaseAndServerLine(db->DBConnection);
        base = true;
      }
  // The users' table is emptied with the rest: who may log in after it is said before.
  if (base)
    question += u'\n' + LangText(QStringLiteral("Config_Reset_Users"));
  if (!TSettingsUi::YesNo(AOwner, question))
    return;
  if (!beginRun())
    return;
  if (AOwner)
    TDataConfigUi::SetWait(true);
  try {
    // The base first: a refusal there leaves the files as they were.
    std::vector<TConfigGroup *> groups;
    for (const auto &group : Groups)
      if (group->Enabled())
        groups.push_back(group.get());
    std::stable_partition(groups.begin(), groups.end(), [](TConfigGroup *g) { return dataBaseOf(*g) != nullptr; });
    BeforeReset();
    for (TConfigGroup *group : groups)
      group->Reset(*this);
    Version->Reset(*this);
    AfterReset();
  } catch (...) {
    if (AOwner)
      TDataConfigUi::SetWait(false);
    endRun();
    sayFailed(AOwner, std::current_exception());
    return;
  }
  if (AOwner)
    TDataConfigUi::SetWait(false);
  endRun();
  Settings().RestartApplication(false, true);
}
