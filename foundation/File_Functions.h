#pragma once

#include "foundation/EnumSet.h"
#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

class QIODevice;

/// What a `TFileFind` search collects and how.
enum TFileFindOption { ffoFiles, ffoFolders, ffoRecurse, ffoThreaded, ffoReverseSort };

/// A set of `TFileFindOption`s.
using TFileFindOptions = TEnumSet<TFileFindOption>;

/// Errors raised by the file utilities (folder copy, special folders).
TALVENOR_DECLARE_EXCEPTION(EFileUtilError, Exception);

/// Searches a folder for files and folders by masks. One caller at a time; the search may run on a
/// worker thread while the caller waits (option `ffoThreaded`, main thread only).
class TFileFind {
public:
  TFileFind() = default;

  /// Full paths found so far; every search appends to them.
  QStringList FoundFiles;

  bool IsEmpty() const { return FoundFiles.isEmpty(); }
  /// Ascending, ignoring case under the user's locale.
  void Sort();
  /// Descending, case-sensitive under the user's locale.
  void SortReverse();

  void FindFiles(const QString &AFolder, const QString &AFilter, bool Recursive, bool Threaded);
  void FindFolders(const QString &AFolder, const QString &AFilter, bool Recursive, bool Threaded);
  void FindFiles(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions = {});
  void FindFolders(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions = {});
  void Find(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions);

  /// The number of files a fresh search finds.
  static int CountFiles(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions = {});

  /// True when FileName matches one of the masks of AFilter ("*.*" matches everything;
  /// "*" and "?" as wildcards, ignoring case). AFilter is split at ";" and blanks, quoted parts whole.
  static bool MatchesFilter(const QString &FileName, const QString &AFilter);

private:
  void search(const QString &folder, const QString &filter, TFileFindOptions options);
};

/// File attributes as the program names them; on Linux only read-only, hidden (a name that starts
/// with ".") and directory have a meaning.
enum TAttrOption { ffReadOnly, ffHidden, ffSystem, ffVolumeID, ffDirectory, ffArchive };
using TAttrOptions = TEnumSet<TAttrOption>;

/// Strings of the program's own version data.
enum TExeInfo {
  infoCompanyName,
  infoFileDescription,
  infoFileVersion,
  infoInternalName,
  infoLegalCopyright,
  infoLegalTrademarks,
  infoOriginalFilename,
  infoProductName,
  infoProductVersion,
  infoComments
};

/// The file-system operations of `TFileUtil::ShellOperation`.
enum TShellFileOperation { sfoMove = 1, sfoCopy = 2, sfoDelete = 3, sfoRename = 4 };

/// Paths, files, folders, program information and command-line switches. Stateless: every method
/// may be called from any thread. Folders it produces end with "/".
class TFileUtil {
public:
  // Paths and names: text operations unless "exists" is said.
  static QString AddSlash(const QString &Path);
  /// A folder's one spelling: an absolute folder cleaned lexically ("//", "." and "dir/.." taken
  /// out, and ".." above the root, which is the root; symbolic links kept as named, never
  /// resolved), ending with one "/". Any other text (empty, relative, a Windows peer's
  /// "D:\\Music\\") is kept as given.
  static QString FolderPath(const QString &Path);
  static QString DeleteSlash(const QString &Path);
  static QString RemoveSlash(const QString &Path);
  static bool HasSlash(const QString &Path);
  static QString AddFolderSlash(const QString &Path);
  static bool IsFolder(const QString &Name);
  static QString AddQuotes(const QString &S, bool IfHasSpace = false);
  static QString DeleteQuotes(const QString &S);
  static QString GetFolder(const QString &Path);
  static QString GetFileName(const QString &Path);
  static QString GetFileNameNoExt(const QString &Path);
  static QString GetFileExt(const QString &Path);
  static QString GetExt(const QString &FileName, bool RemoveDot = false);
  static QString RemoveExt(const QString &Path);
  static bool HasExtension(const QString &FileName);
  /// POSIX paths have no drive or server part: always empty.
  static QString GetDrive(const QString &Path);
  /// POSIX paths have no server part: always empty.
  static QString GetServerRoot(const QString &Path);
  /// POSIX paths have no server part: always false.
  static bool IsServerPath(const QString &Path);
  /// Begins with "/".
  static bool IsFullPath(const QString &Path);
  static bool IsURL(const QString &Name);
  /// All POSIX paths share one root: true.
  static bool SameDrive(const QString &A, const QString &B);
  static QString GetParentFolder(const QString &Folder);
  static QString GetLastFolder(const QString &Path);
  static QString GetExistingFolder(const QString &Folder);
  static QString CompactPath(const QString &Path, int MaxChars);
  static QString GetFullPath(const QString &BaseFolder, const QString &RelativePath);
  static QString GetRelativePath(const QString &BaseFolder, const QString &FullPath);
  static QString GetFullPath_OrRelative(const QString &BaseFolder, const QString &Path);
  static QString GetRelativePath_OrFull(const QString &BaseFolder, const QString &Path);
  static QString ValidateFileName(const QString &Name);
  static QString ValidateFolderName(const QString &Name);
  /// "999 B", "0,98 kB", "1,00 MB": binary units, two decimals, decimal comma.
  static QString SizeToString(qint64 Size);

  // Files and folders.
  static bool FileExists(const QString &Name);
  static bool FolderExists(const QString &Folder);
  static bool FileExistsOrURL(const QString &Name);
  /// Whether two names are one file however they are spelled (other folder spellings, symbolic
  /// links, hard links): the same device and inode when both exist, else the same canonical path
  /// (the nearest existing folder resolved, the rest cleaned). Empty names are no file.
  static bool IsSameFile(const QString &A, const QString &B);
  static bool IsEmptyFolder(const QString &Folder);
  static bool HasFiles(const QString &Folder);
  static bool HasFolders(const QString &Folder);
  static bool IsFolderWritable(const QString &Path);
  static bool CreateFolder(const QString &Path);
  static qint64 GetSize(const QString &FileName);
  static qint64 GetFreeSpace(const QString &Path);
  /// Local date-times; invalid for an empty name, a missing file or any error.
  static QDateTime GetCreationTime(const QString &FileName);
  static QDateTime GetLastWriteTime(const QString &FileName);
  static void SetLastWriteTime(const QString &FileName, const QDateTime &Time);
  static bool HasAttribute(const QString &FileName, const TAttrOptions &Attrs);
  static bool SetAttributes(const QString &FileName, const TAttrOptions &Attrs);
  static QString GetDriveLabel(const QString &Path);
  /// The destination is replaced only once the copy is complete; with RecycleBin the old one
  /// goes to the trash.
  static bool CopyFile(const QString &AFileName, const QString &DestFileName, bool RecycleBin = false);
  static bool MoveFile(const QString &SrcFileName, const QString &DestFileName, bool RecycleBin = false);
  static bool DeleteFile(const QString &AFileName, bool RecycleBin = false);
  static void DeleteFiles(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions,
                          bool RecycleBin = false);
  static void DeleteFiles(const QStringList &AFiles, bool Threaded, bool RecycleBin = false);
  static bool DeleteFolder(const QString &Folder, TFileFindOptions AOptions = {}, bool KeepFolder = false,
                           bool RecycleBin = false);
  static bool ClearFolder(const QString &Folder, TFileFindOptions AOptions = {}, bool RecycleBin = false);
  static void DeleteEmptyFolders(const QString &Dir, TFileFindOptions AOptions = {}, bool RecycleBin = false);
  static void CopyFolder(const QString &FromFolder, const QString &Folder, bool ClearToFolder = false);
  static bool MoveFolder(const QString &FromFolder, const QString &Folder);
  static bool ShellDeleteFile(const QString &FileName, bool RecycleBin);
  /// Move, copy, delete (to the trash with AllowUndo) or rename one file or folder.
  static bool ShellOperation(const QString &FromName, const QString &ToName, TShellFileOperation Func,
                             bool AllowUndo = false);
  static QString GetNonExistingFileName(const QString &FileName);
  static QString GetNonExistingFolder(const QString &Folder);
  static QString GetTempFolder();
  /// Creates a new empty file ATempFolder + APrefix + random characters + ".tmp" exclusively and
  /// answers its name (empty when it cannot be created). The caller deletes it.
  static QString GetTempFile(const QString &ATempFolder = {}, const QString &APrefix = {}, int RandomSize = 8);
  /// Writes a desktop entry "<LinkFolder>/<ValidateFileName(LinkName)>.desktop" that starts
  /// TargetName with TargetParams in the target's folder; false when it cannot be written.
  static bool CreateLink(const QString &TargetName, const QStringList &TargetParams, const QString &LinkName,
                         const QString &LinkFolder);
  static QByteArray LoadBufferFromFile(const QString &FileName);
  static void SaveBufferToFile(const QString &FileName, const QByteArray &Buffer);
  static QByteArray StreamToBuffer(QIODevice &Stream);
  static void StreamToFile(QIODevice &Stream, const QString &FileName);
  static QString Base64Encode(const QByteArray &S);
  static QByteArray Base64Decode(const QString &S);

  // Program and system.
  static QString ExeFolder();
  static QString WorkingFolder();
  /// The folder of system programs ("/usr/bin/").
  static QString FolderSystem();
  /// The operating system's own folder ("/usr/").
  static QString FolderWindows();
  /// A standard folder with a trailing "/"; raises "Special folder path not found [n]!" when
  /// the system has none for it.
  static QString GetSystemFolder(QStandardPaths::StandardLocation Location);
  static QString ExeVersion(bool AddBuild = false, const QString &BuildText = {});
  static QString ExeVersionMajor();
  static int ExeVersionInt();
  static QString ExeInfo(TExeInfo Param);
  /// When the program file was built, as a date-time in UTC read as if it were local.
  static QDateTime GetCompileTime();
  static QString ExeParams();
  static QString SearchFile(const QString &FileName);
  static bool SearchFileExists(const QString &FileName);

  /// The program's arguments, the program first (read from the system before the application exists).
  static QStringList ProcessArguments();
  // Command-line switches: "/Name", "\Name", "-Name" or "Name", with an optional "=value".
  static bool HasParam(const QString &ParamName);
  static QString GetParamValue(const QString &ParamName);
  /// The same over an explicit argument list whose first entry is the program.
  static bool HasParam(const QStringList &Arguments, const QString &ParamName);
  static QString GetParamValue(const QStringList &Arguments, const QString &ParamName);
};

/// The program's file utility.
inline constexpr TFileUtil FileUtil{};
