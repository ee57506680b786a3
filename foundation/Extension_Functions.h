#pragma once

#include "foundation/EnumSet.h"

#include <QString>

#include <functional>

/// The kinds of files the program knows, each a group of file-name masks. `extAll`, `extMedia`,
/// `extPlayList`, `extPlayerMedia` and `extArchive` are composites of other groups.
enum TExtensionType {
  extAll,
  extMusic,
  extVideo,
  extMedia,
  extPlayerList,
  extProList,
  extM3U,
  extWinampList,
  extPlayList,
  extText,
  extHTML,
  extPlayerMedia,
  extZip,
  ext7Zip,
  extArchive,
  extXML,
  extImage,
  extExe,
  extBatch,
  extExcel,
  extAny
};
using TExtensionTypes = TEnumSet<TExtensionType>;

/// File groups, their masks and dialog filters, and file-type associations. The mask table is
/// written by the settings on the main thread and may be read from any thread.
class TExtension {
public:
  static QString GetMask(TExtensionType AType);
  /// Replaces a group's mask; ignored for composite groups.
  static void SetMask(TExtensionType AType, const QString &Value);
  static QString Masks(TExtensionTypes ATypes);
  static QString GetExt(TExtensionType AType);
  /// "caption|mask" for a group, the filters of the members for a composite.
  static QString GetFilter(TExtensionType AType);
  static QString Filters(TExtensionTypes ATypes);
  /// The zero-based number of the first (caption, mask) pair whose mask holds Ext.
  static int FilterIndexByExt(const QString &Filters, const QString &Ext);
  static bool ExtIn(const QString &AExt, TExtensionTypes AExtTypes);
  static bool FileIn(const QString &AFile, const QString &AExtensions);
  static bool FileIn(const QString &AFile, TExtensionTypes AExtTypes);
  /// The members of a composite group; empty for the others.
  static TExtensionTypes Members(TExtensionType AType);

  /// Registers the extension as a file type of the program for the desktop (a shared-MIME-info
  /// package and, with UseDefaultCommand, a desktop entry that opens such files with ExeName, made
  /// the default). The empty text on success, else the error text.
  static QString Associate(const QString &Extension, const QString &AppName, const QString &ExeName, int IconIndex,
                           bool UseDefaultCommand, bool ShowError);
  static QString UnAssociate(const QString &Extension, const QString &AppName, bool ShowError);
  /// Refreshes the desktop's MIME and application caches of the user.
  static void UpdateIconCache();

  /// How errors asked to be shown reach the user; installed by the widget layer (main thread).
  static void SetShowErrorHook(std::function<void(const QString &)> Hook);
};
