/*
 * Keeps a list of file-name masks for each kind of file, answers mask, dialog-filter and
 * membership questions from it, and registers file types with a freedesktop.org desktop. A fixed
 * table supplies the defaults, and a lock-guarded copy holds the masks in force, so a replaced
 * mask changes later filters and tests alike. Composite groups store no mask; their text is built
 * by recursion through their members. Registration and removal derive the same key from program
 * name and extension, which is how removal finds the files to delete.
 */
#include "foundation/Extension_Functions.h"

#include "foundation/DesktopEntry.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Process_Functions.h"

#include <QDir>
#include <QReadWriteLock>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>

namespace {

// Holds only while extAny is the last enumerator: 20 + 1 = 21. A new kind goes before it.
constexpr int typeCount = int(extAny) + 1;

struct TGroup {
  const char *mask;        // default mask; nullptr for a composite
  const char *captionKey;  // language key of the caption; nullptr for a composite
  TExtensionTypes members;
};

// Looked up by enum value, so rows stand in TExtensionType order: row 3 is extMedia. A row left
// out shifts the later ones and leaves the last with a null mask, which counts as a composite
// without members. Composites may hold composites, but never themselves by any path, since GetMask
// and GetFilter recurse unchecked.
const std::array<TGroup, typeCount> groups = {{
    {nullptr, nullptr, {}},  // extAll: filled below
    {"*.aac;*.ac3;*.aiff;*.ape;*.flac;*.mp3;*.ogg;*.wav;*.wma", "Mask.Music", {}},
    {"*.mpg;*.mp4;*.avi;*.mov;*.mkv;*.ts;*.vob", "Mask.Video", {}},
    {nullptr, nullptr, {extMusic, extVideo}},
    {"*.mpl;*.jpl;*.ppl;*.npl;*.fpl;*.hpl;*.spl", "Mask.PProList", {}},
    {"*.pro", "Mask.PProList", {}},
    {"*.m3u", "Mask.WinampLists", {}},
    {"*.pls;*.m3u", "Mask.WinampLists", {}},
    {nullptr, nullptr, {extPlayerList, extProList, extWinampList}},
    {"*.txt;*.doc;*.rtf", "Mask.Text", {}},
    {"*.html;*.htm", "Mask.HTML", {}},
    {nullptr, nullptr, {extMedia, extPlayList, extText}},
    {"*.zip", "Mask.Zip", {}},
    {"*.7z", "Mask.7Zip", {}},
    {nullptr, nullptr, {extZip, ext7Zip}},
    {"*.xml", "Mask.XML", {}},
    {"*.jpg;*.png;*.bmp", "Mask.Image", {}},
    {"*.exe", "Mask.Exe", {}},
    {"*.cmd;*.bat", "Mask.Batch", {}},
    {"*.xls;*.xlsx", "Mask.Excel", {}},
    {"*.*", "Mask.AllFiles", {}},
}};

TExtensionTypes allMembers() {
  TExtensionTypes all;
  // Leaves out extAll itself; with it, the mask of extAll would recurse without end.
  for (int t = int(extMusic); t <= int(extAny); ++t)
    all.include(TExtensionType(t));
  return all;
}

// The members of a set in member order.
QList<TExtensionType> membersOf(TExtensionTypes types) {
  QList<TExtensionType> members;
  for (int t = 0; t < typeCount; ++t)
    if (types.contains(TExtensionType(t)))
      members << TExtensionType(t);
  return members;
}

bool isComposite(TExtensionType t) { return groups[t].mask == nullptr; }

// The masks of the plain groups; the settings replace three of them.
struct TMaskTable {
  QReadWriteLock lock;
  std::array<QString, typeCount> masks;
  TMaskTable() {
    for (int t = 0; t < typeCount; ++t)
      if (groups[t].mask)
        masks[t] = QString::fromLatin1(groups[t].mask);
  }
};

// Built on first use, which C++ does once even when several threads arrive together.
TMaskTable &maskTable() {
  static TMaskTable table;
  return table;
}

QString captionText(const char *key) { return LangText(QString::fromLatin1(key)); }

std::function<void(const QString &)> &showErrorHook() {
  static std::function<void(const QString &)> hook;
  return hook;
}

// Both "mp3" and "*.mp3" become ".mp3"; whatever stands before the first dot is dropped.
QString normalisedExtension(const QString &extension) {
  const qsizetype dot = extension.indexOf(QLatin1Char('.'));
  if (dot == 0)
    return extension;
  if (dot < 0)
    return QLatin1Char('.') + extension;
  return extension.mid(dot);
}

// Names both files of an association: "My App" and ".mp3" give "MyApp.mp3", and mimeTypeName turns
// that into "application/x-myapp-mp3".
QString progKey(const QString &appName, const QString &ext) { return QString(appName).remove(QLatin1Char(' ')) + ext; }

QString mimeTypeName(const QString &key) {
  return QStringLiteral("application/x-") + key.toLower().replace(QLatin1Char('.'), QLatin1Char('-'));
}

QString dataHome() {
  return TFileUtil::AddSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString mimePackage(const QString &key) {
  return dataHome() + QStringLiteral("mime/packages/") + key + QStringLiteral(".xml");
}

QString desktopEntry(const QString &key) {
  return dataHome() + QStringLiteral("applications/") + key + QStringLiteral(".desktop");
}

// The folder must exist before open(), because QSaveFile puts its temporary file beside the
// target. Only commit() replaces the target, so a failed write leaves an earlier file as it was.
bool writeText(const QString &fileName, const QString &text) {
  QSaveFile file(fileName);
  TFileUtil::CreateFolder(TFileUtil::GetFolder(fileName));
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

QString xmlEscaped(const QString &text) { return text.toHtmlEscaped(); }

QString associationError(const QString &fileName, bool showError) {
  const QString text = QStringLiteral("Can't open, create or delete key: ") + fileName;
  if (showError && showErrorHook())
    showErrorHook()(text);
  return text;
}

void runQuietly(const QString &program, const QStringList &params) {
  // Best effort: a tool that is not found, or whose run raises an Exception, does not fail the
  // caller.
  const QString path = TFileUtil::SearchFile(program);
  if (!TFileUtil::IsFullPath(path))
    return;
  QString output, errors;
  TProcessRunOptions options;
  options.TimeLimitMs = 30000;
  try {
    RunProcessCaptured(path, params, output, errors, options);
  } catch (const Exception &) {
  }
}

}  // namespace

TExtensionTypes TExtension::Members(TExtensionType AType) {
  return AType == extAll ? allMembers() : groups[AType].members;
}

QString TExtension::GetMask(TExtensionType AType) {
  // A composite takes no lock itself. Its plain members are locked and read one at a time, so a
  // SetMask in between may show in only part of the joined text.
  if (isComposite(AType))
    return Masks(Members(AType));
  QReadLocker lock(&maskTable().lock);
  return maskTable().masks[AType];
}

void TExtension::SetMask(TExtensionType AType, const QString &Value) {
  if (isComposite(AType))
    return;
  QWriteLocker lock(&maskTable().lock);
  maskTable().masks[AType] = Value;
}

// Follows enum order and keeps repeats: by default {extM3U, extWinampList} gives
// "*.m3u;*.pls;*.m3u".
QString TExtension::Masks(TExtensionTypes ATypes) {
  QStringList masks;
  for (TExtensionType t : membersOf(ATypes))
    masks << GetMask(t);
  return masks.join(QLatin1Char(';'));
}

QString TExtension::GetExt(TExtensionType AType) { return GetMask(AType).remove(QLatin1Char('*')); }

QString TExtension::GetFilter(TExtensionType AType) {
  // extArchive yields two pairs in one text, caption|*.zip|caption|*.7z, the layout
  // FilterIndexByExt takes apart.
  if (isComposite(AType))
    return Filters(Members(AType));
  return captionText(groups[AType].captionKey) + QLatin1Char('|') + GetMask(AType);
}

QString TExtension::Filters(TExtensionTypes ATypes) {
  QStringList filters;
  for (TExtensionType t : membersOf(ATypes))
    filters << GetFilter(t);
  return filters.join(QLatin1Char('|'));
}

// Odd items are masks: in "Zip|*.zip|7z|*.7z" the extension ".7z" is found in item 3, which is
// pair 1. The test is for a substring, so ".mp" matches "*.mp3". The answer 0 can also mean that
// no mask holds Ext.
int TExtension::FilterIndexByExt(const QString &Filters, const QString &Ext) {
  const QStringList items = Filters.split(QLatin1Char('|'));
  for (qsizetype pair = 0; 2 * pair + 1 < items.size(); ++pair)
    if (items[2 * pair + 1].trimmed().contains(Ext, Qt::CaseInsensitive))
      return int(pair);
  return 0;
}

namespace {

// Whether "*" + Ext is one whole mask of a ";" list, ignoring case: ".mp" is not in "*.mp3".
bool extInMaskList(const QString &ext, const QString &masks) {
  const QString wanted = QLatin1Char('*') + ext.toLower();
  for (const QString &part : masks.toLower().split(QLatin1Char(';')))
    if (!part.trimmed().isEmpty() && part.trimmed() == wanted)
      return true;
  return false;
}

}  // namespace

// AExt needs its leading dot, because "*" + AExt is compared with whole masks.
bool TExtension::ExtIn(const QString &AExt, TExtensionTypes AExtTypes) {
  if (AExt.isEmpty())
    return false;
  for (TExtensionType t : membersOf(AExtTypes))
    if (extInMaskList(AExt, GetMask(t)))
      return true;
  return false;
}

bool TExtension::FileIn(const QString &AFile, const QString &AExtensions) {
  // Applies only when the entire list is "*.*"; inside a longer list that part is compared
  // literally.
  if (AExtensions == QStringLiteral("*.*"))
    return true;
  if (AExtensions.isEmpty())
    return false;
  return extInMaskList(TFileUtil::GetFileExt(AFile), AExtensions);
}

bool TExtension::FileIn(const QString &AFile, TExtensionTypes AExtTypes) {
  return ExtIn(TFileUtil::GetFileExt(AFile).toLower(), AExtTypes);
}

QString TExtension::Associate(const QString &Extension, const QString &AppName, const QString &ExeName, int IconIndex,
                              bool UseDefaultCommand, bool ShowError) {
  Q_UNUSED(IconIndex);  // desktop icons are named, not numbered inside the program file
  const QString ext = normalisedExtension(Extension);
  const QString key = progKey(AppName, ext);
  const QString type = mimeTypeName(key);
  const QString package = mimePackage(key);
  // The multi-value arg() fills all places in one pass, so a "%2" inside a program name is not
  // taken for a place marker.
  const QString mimeXml =
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <mime-type type=\"%1\">\n    <comment>%2</comment>\n    <glob pattern=\"*%3\"/>\n"
                     "  </mime-type>\n</mime-info>\n")
          .arg(type, xmlEscaped(QString(AppName).remove(QLatin1Char(' '))), xmlEscaped(ext));
  if (!writeText(package, mimeXml))
    return associationError(package, ShowError);
  if (UseDefaultCommand) {
    const QString entry = desktopEntry(key);
    // The launcher replaces the field code %f with the path of the file being opened.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1 %2\nExec=%3\n"
                                        "MimeType=%4;\nNoDisplay=true\n")
                             .arg(captionText("OpenIn"), AppName,
                                  talvenor::detail::desktopExecValue({ExeName}, QStringLiteral("%f")), type);
    if (!writeText(entry, text))
      return associationError(entry, ShowError);
    // Runs after the entry is written, since xdg-mime gets only its file name. Its failure does
    // not change the result.
    runQuietly(QStringLiteral("xdg-mime"), {QStringLiteral("default"), key + QStringLiteral(".desktop"), type});
  }
  UpdateIconCache();
  return {};
}

QString TExtension::UnAssociate(const QString &Extension, const QString &AppName, bool ShowError) {
  // Pass the same program name as to Associate; the extension may be spelled "mp3" or ".mp3".
  const QString key = progKey(AppName, normalisedExtension(Extension));
  const QString package = mimePackage(key), entry = desktopEntry(key);
  // QFile::remove also fails when the file is absent, so a type never registered yields the error
  // text.
  if (!QFile::remove(package))
    return associationError(package, ShowError);
  // The desktop entry exists only when the association had its default command.
  if (QFile::exists(entry) && !QFile::remove(entry))
    return associationError(entry, ShowError);
  UpdateIconCache();
  return {};
}

void TExtension::UpdateIconCache() {
  runQuietly(QStringLiteral("update-mime-database"), {dataHome() + QStringLiteral("mime")});
  runQuietly(QStringLiteral("update-desktop-database"), {dataHome() + QStringLiteral("applications")});
}

// Replaces the hook without a lock. An empty function turns the showing of errors off.
void TExtension::SetShowErrorHook(std::function<void(const QString &)> Hook) { showErrorHook() = std::move(Hook); }
