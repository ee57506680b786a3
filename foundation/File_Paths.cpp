// TFileUtil: path and name algebra on POSIX paths, and the command-line switches.
#include "foundation/File_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/Values.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr QChar slash = QLatin1Char('/');
constexpr QChar quote = QLatin1Char('"');

// Removes the characters for which `invalid` answers true, then trims.
template <typename Pred>
QString removeChars(const QString &name, Pred invalid) {
  QString result;
  result.reserve(name.size());
  for (QChar c : name)
    if (!invalid(c))
      result += c;
  return result.trimmed();
}

}  // namespace

QString TFileUtil::AddSlash(const QString &Path) {
  if (Path.trimmed().isEmpty())
    return {};
  return Path.endsWith(slash) ? Path : Path + slash;
}

QString TFileUtil::FolderPath(const QString &Path) {
  if (!Path.startsWith(slash))
    return Path;
  // Most folders are clean already: a sync reads every row of a partition through here.
  const bool clean = !Path.contains(QLatin1String("//")) && !Path.contains(QLatin1String("/./")) &&
                     !Path.contains(QLatin1String("/../")) && !Path.endsWith(QLatin1String("/.")) &&
                     !Path.endsWith(QLatin1String("/.."));
  QString cleaned = clean ? Path : QDir::cleanPath(Path);
  // cleanPath keeps a ".." that climbs above the root; the root's parent is the root.
  while (cleaned.startsWith(QLatin1String("/..")) && (cleaned.size() == 3 || cleaned[3] == slash))
    cleaned.remove(0, 3);
  return AddSlash(cleaned.isEmpty() ? QString(slash) : cleaned);
}

QString TFileUtil::DeleteSlash(const QString &Path) { return RemoveSlash(Path); }

QString TFileUtil::RemoveSlash(const QString &Path) { return Path.endsWith(slash) ? Path.chopped(1) : Path; }

bool TFileUtil::HasSlash(const QString &Path) { return Path.endsWith(slash); }

QString TFileUtil::AddFolderSlash(const QString &Path) { return IsFolder(Path) ? AddSlash(Path) : Path; }

bool TFileUtil::IsFolder(const QString &Name) { return Name.endsWith(slash) || FolderExists(Name); }

QString TFileUtil::AddQuotes(const QString &S, bool IfHasSpace) {
  if (IfHasSpace && !S.contains(QLatin1Char(' ')))
    return S;
  return StrQuote(S.trimmed(), quote);
}

QString TFileUtil::DeleteQuotes(const QString &S) {
  QString r = S;
  if (r.startsWith(quote))
    r.remove(0, 1);
  if (r.endsWith(quote))
    r.chop(1);
  return r;
}

QString TFileUtil::GetFolder(const QString &Path) {
  if (Path.endsWith(slash) || FolderExists(Path))
    return Path;
  const QString p = DeleteQuotes(Path);
  return p.left(p.lastIndexOf(slash) + 1);
}

QString TFileUtil::GetFileName(const QString &Path) {
  const QString p = DeleteQuotes(Path);
  return p.mid(p.lastIndexOf(slash) + 1);
}

QString TFileUtil::GetFileNameNoExt(const QString &Path) {
  return Path.isEmpty() ? QString() : RemoveExt(GetFileName(Path));
}

QString TFileUtil::GetFileExt(const QString &Path) { return GetExt(Path, false); }

QString TFileUtil::GetExt(const QString &FileName, bool RemoveDot) {
  const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot < FileName.lastIndexOf(slash))
    return {};
  return FileName.mid(RemoveDot ? dot + 1 : dot);
}

QString TFileUtil::RemoveExt(const QString &Path) {
  const qsizetype dot = Path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot < Path.lastIndexOf(slash))
    return Path;
  return Path.left(dot);
}

bool TFileUtil::HasExtension(const QString &FileName) { return !GetFileExt(FileName).isEmpty(); }

QString TFileUtil::GetDrive(const QString &) { return {}; }

QString TFileUtil::GetServerRoot(const QString &) { return {}; }

bool TFileUtil::IsServerPath(const QString &) { return false; }

bool TFileUtil::IsFullPath(const QString &Path) { return Path.startsWith(slash); }

bool TFileUtil::IsURL(const QString &Name) {
  // Asked of every name a list reads or writes; most begin with neither letter.
  const char16_t first = Name.isEmpty() ? 0 : char16_t(Name.front().unicode() | 0x20);
  if (first != u'h' && first != u'f')
    return false;
  for (const QLatin1String scheme :
       {QLatin1String("http://", 7), QLatin1String("https://", 8), QLatin1String("ftp://", 6)})
    if (Name.startsWith(scheme, Qt::CaseInsensitive))
      return true;
  return false;
}

bool TFileUtil::SameDrive(const QString &, const QString &) { return true; }

QString TFileUtil::GetParentFolder(const QString &Folder) {
  const QString f = DeleteSlash(Folder);
  return f.left(f.lastIndexOf(slash) + 1);
}

QString TFileUtil::GetLastFolder(const QString &Path) {
  const QString folder = DeleteSlash(Path.endsWith(slash) ? Path : GetFolder(Path));
  return folder.mid(folder.lastIndexOf(slash) + 1);
}

QString TFileUtil::GetExistingFolder(const QString &Folder) {
  QString f = Folder;
  while (!f.isEmpty() && f != QStringLiteral("/") && !FolderExists(f))
    f = GetParentFolder(f);
  return f;
}

QString TFileUtil::CompactPath(const QString &Path, int MaxChars) {
  if (Path.size() <= MaxChars)
    return Path;
  const QString name = GetFileName(Path);
  if (name.size() > MaxChars)
    return QStringLiteral("...") + name.right(MaxChars);
  return GetFolder(Path).left(MaxChars - name.size()) + QStringLiteral(".../") + name;
}

namespace {

/// Whether no "/" in the text is followed by another "/" or a ".": then no step but a last one is
/// empty and no later step is "." or ".." (nor any name beginning with "." there: those take the
/// long way). Looked at slash by slash: names have few.
bool noDotOrEmptySteps(QStringView p) {
  for (qsizetype i = p.indexOf(u'/'); i >= 0; i = p.indexOf(u'/', i + 1))
    if (i + 1 < p.size() && (p[i + 1] == u'/' || p[i + 1] == u'.'))
      return false;
  return true;
}

/// The usual case of a list's relative name, worked out on the texts instead of through
/// QDir::cleanPath: a folder "/.../" of plain steps, a name of leading "../" steps and then plain
/// ones. Empty when the names are of another form.
QString joinPlainSteps(const QString &Base, const QString &RelativePath) {
  if (!Base.startsWith(u'/') || !Base.endsWith(u'/') || !noDotOrEmptySteps(Base))
    return {};
  QStringView rest(RelativePath);
  qsizetype ups = 0;
  while (rest.startsWith(u"../")) {
    rest = rest.sliced(3);
    ++ups;
  }
  if (rest.startsWith(u'/') || rest.startsWith(u'.') || !noDotOrEmptySteps(rest))
    return {};
  // The folder loses one step for each "..", never going above the root.
  qsizetype end = Base.size() - 1;  // at the folder's last "/"
  for (; ups > 0 && end > 0; --ups)
    end = Base.lastIndexOf(u'/', end - 1);
  QString full;
  full.reserve(end + 1 + rest.size());
  full += QStringView(Base).first(end + 1);
  full += rest;
  return full;
}

}  // namespace

QString TFileUtil::GetFullPath(const QString &BaseFolder, const QString &RelativePath) {
  if (BaseFolder.isEmpty() || IsURL(RelativePath) || IsFullPath(RelativePath))
    return RelativePath;
  // A list of thousands of items resolves every name against one folder.
  if (BaseFolder.endsWith(slash) && !RelativePath.isEmpty()) {
    QString full = joinPlainSteps(BaseFolder, RelativePath);
    if (!full.isEmpty())
      return full;
  }
  const QString base = GetFolder(BaseFolder);
  if (RelativePath.isEmpty())
    return base;
  // "." and ".." steps resolved in the text; a trailing "/" of a folder stays.
  QString full = QDir::cleanPath(AddSlash(base) + RelativePath);
  // Steps above the root stay at the root.
  while (full.startsWith(QLatin1String("/../")) || full == QLatin1String("/.."))
    full.remove(0, 3);
  if (full.isEmpty())
    full = slash;
  if (RelativePath.endsWith(slash) && !full.endsWith(slash))
    full += slash;
  return full;
}

QString TFileUtil::GetRelativePath(const QString &BaseFolder, const QString &FullPath) {
  if (BaseFolder.isEmpty() || IsURL(FullPath))
    return FullPath;
  const QString base = GetFolder(BaseFolder);
  if (FullPath.isEmpty() || FullPath == base)
    return {};
  if (IsFullPath(base) && !IsFullPath(FullPath))
    return AddSlash(base) + FullPath;
  const QStringList baseParts = base.split(slash, Qt::SkipEmptyParts);
  const QStringList fullParts = FullPath.split(slash, Qt::SkipEmptyParts);
  qsizetype common = 0;
  while (common < baseParts.size() && common < fullParts.size() && baseParts[common] == fullParts[common])
    ++common;
  QStringList parts;
  for (qsizetype i = common; i < baseParts.size(); ++i)
    parts << QStringLiteral("..");
  parts << fullParts.mid(common);
  QString result = parts.join(slash);
  if (FullPath.endsWith(slash) && !result.isEmpty())
    result += slash;
  return result;
}

QString TFileUtil::GetFullPath_OrRelative(const QString &BaseFolder, const QString &Path) {
  return BaseFolder.isEmpty() ? Path : GetFullPath(BaseFolder, Path);
}

QString TFileUtil::GetRelativePath_OrFull(const QString &BaseFolder, const QString &Path) {
  return BaseFolder.isEmpty() ? Path : GetRelativePath(BaseFolder, Path);
}

QString TFileUtil::ValidateFileName(const QString &Name) {
  return removeChars(Name, [](QChar c) { return c.unicode() < 32 || QStringLiteral("\"*/:<>?\\|").contains(c); });
}

QString TFileUtil::ValidateFolderName(const QString &Name) {
  return removeChars(Name, [](QChar c) { return c.unicode() < 32 || QStringLiteral("\"*<>?|").contains(c); });
}

QString TFileUtil::SizeToString(qint64 Size) {
  const int digits = int(QString::number(Size < 0 ? -Size : Size).size());
  const int unit = std::min((digits - 1) / 3, 8);
  if (unit == 0)
    return QString::number(Size) + QStringLiteral(" B");
  return FloatToStrDecimals(double(Size) / std::pow(1024.0, unit), 2) + QLatin1Char(' ') +
         QLatin1Char("kMGTPEZY"[unit - 1]) + QLatin1Char('B');
}

// Command-line switches.

namespace {

QString paramName(const QString &param) {
  const qsizetype eq = param.indexOf(QLatin1Char('='));
  return eq < 0 ? param : param.left(eq);
}

// Compares ignoring the case of A to Z only, as the switches are matched.
bool sameAsciiNoCase(const QString &a, const QString &b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const auto fold = [](QChar c) {
      return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
    };
    if (fold(a[i]) != fold(b[i]))
      return false;
  }
  return true;
}

}  // namespace

bool TFileUtil::HasParam(const QStringList &Arguments, const QString &ParamName) {
  for (qsizetype i = 1; i < Arguments.size(); ++i) {
    const QString name = paramName(Arguments[i]);
    for (const char *prefix : {"\\", "/", "-", ""})
      if (sameAsciiNoCase(name, QLatin1String(prefix) + ParamName))
        return true;
  }
  return false;
}

QString TFileUtil::GetParamValue(const QStringList &Arguments, const QString &ParamName) {
  for (qsizetype i = 1; i < Arguments.size(); ++i) {
    const QString &param = Arguments[i];
    const QString name = paramName(param);
    if (sameAsciiNoCase(name, QLatin1Char('\\') + ParamName) || sameAsciiNoCase(name, QLatin1Char('/') + ParamName))
      return name.size() == param.size() ? QString() : DeleteQuotes(param.mid(name.size() + 1));
  }
  return {};
}

namespace {

// The program's arguments; read from the kernel before the application object exists, since the
// settings look at their switches that early.
QStringList processArguments() {
  if (QCoreApplication::instance())
    return QCoreApplication::arguments();
  QFile file(QStringLiteral("/proc/self/cmdline"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QByteArray data = file.readAll();
  if (data.endsWith('\0'))
    data.chop(1);
  QStringList arguments;
  for (const QByteArray &part : data.split('\0'))
    arguments << QString::fromLocal8Bit(part);
  return arguments;
}

}  // namespace

bool TFileUtil::HasParam(const QString &ParamName) { return HasParam(processArguments(), ParamName); }

QString TFileUtil::GetParamValue(const QString &ParamName) { return GetParamValue(processArguments(), ParamName); }

QStringList TFileUtil::ProcessArguments() { return processArguments(); }

QString TFileUtil::ExeParams() { return processArguments().mid(1).join(QLatin1Char(' ')); }
