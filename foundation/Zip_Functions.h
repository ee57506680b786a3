#pragma once

#include "foundation/Exceptions.h"

#include <QString>
#include <QStringList>

/// The archiver cannot be found, or a folder for an archive cannot be made.
TALVENOR_DECLARE_EXCEPTION(EZipUtilError, Exception);

/// Packs files into zip and 7z archives and unpacks them with the 7-Zip program (7zz, else 7z,
/// found on the search path). The calls block until the archiver ends, serving events meanwhile on
/// the main thread; any thread may call them. Archiver failures answer false.
class TZipUtil {
public:
  /// The archiver's full path; empty (or EZipUtilError "7zz not found!" with RaiseException) when
  /// the search path holds neither 7zz nor 7z.
  static QString GetZipExePath(bool RaiseException);
  /// Packs one file; an empty ParentFolder stores it under its bare name.
  static bool PackFile(const QString &ParentFolder, const QString &FileName, const QString &ZipFileName,
                       bool AppendToArchive);
  /// Packs the existing files of Files under their paths relative to ParentFolder. Without
  /// AppendToArchive a new archive replaces ZipFileName once it is complete. True when the
  /// archiver succeeded and the archive exists.
  static bool PackFiles(const QString &ParentFolder, const QStringList &Files, const QString &ZipFileName,
                        bool AppendToArchive);
  /// Packs the files of Folder and its subfolders that match FileMask, under paths relative to
  /// Folder, or to its parent (beginning with the folder's name) with ParentFolderName.
  static bool PackFolder(const QString &Folder, const QString &ZipFileName, bool ParentFolderName,
                         const QString &FileMask = QStringLiteral("*.*"), bool AppendToArchive = false);
  /// Extracts the entries matching ZipMask into ToFolder, with their paths (UseFullPath) or all
  /// into ToFolder itself. An archive with an entry that would land outside ToFolder (an absolute
  /// path, a ".." step or a symbolic link) is refused whole: false, nothing written.
  static bool UnpackFiles(const QString &ToFolder, const QString &ZipFileName, const QString &ZipMask,
                          bool UseFullPath);
  /// Extracts the entries under the archive folder ZipFolder into ToFolder with their paths.
  static bool UnpackFolder(const QString &ToFolder, const QString &ZipFileName, const QString &ZipFolder);
  /// The entry paths of an archive as the archiver lists them; false when it cannot be read.
  /// UnpackedSize, when given, receives the sum of the entries' sizes in bytes.
  static bool ListEntries(const QString &ZipFileName, QStringList &Paths, bool &HasLinks,
                          qint64 *UnpackedSize = nullptr);
};

/// The program's archive utility.
inline constexpr TZipUtil ZipUtil{};
