/*
 * Holds an ini file as a list of lines and answers every read and write by searching that list.
 * FindSection, SectionEnd and FindKey turn names into line indexes, and the other methods build on
 * them. Indexes are valid only until a line is inserted or removed, so methods that change the
 * buffer look them up again, and Modified drops the cached section table. SaveToFile sorts the
 * buffer and writes it when its text differs from the disk; loading replaces the buffer and clears
 * the changed flag.
 */
#include "foundation/IniFiles32.h"

#include "foundation/KZCrypt.h"
#include "foundation/Text_Functions.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>

namespace {

// Section lines follow the one rule of every text of sections (IsSectionLine, Text_Functions.h).
bool isSectionLine(const QString &line) { return IsSectionLine(line); }

QString sectionNameOf(const QString &line) { return SectionNameOf(line).toString(); }

/// The look-up key of a section name: names match ignoring case and surrounding white space.
QString sectionKey(const QString &name) { return name.trimmed().toUpper(); }

/// The text before the first "=", exactly; empty for a line without "=".
QString keyOf(const QString &line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : line.left(eq);
}

QString valueOf(const QString &line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  // Splits at the first "=" only, so "a=b=c" has the value "b=c". A line starting with "=" has no
  // key and therefore no value.
  return eq <= 0 ? QString() : line.mid(eq + 1);
}

/// A line break inside a written section, key or value would start a line of its own in the file.
QString singleLine(QString text) {
  if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
    // The pair goes first, so that a Windows line break becomes one blank instead of two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  }
  return text;
}

/// Sections and lines sort by a fixed collation (not the user's), so the saved text, and with it
/// the decision to rewrite a file, does not depend on who runs the program.
QCollator &iniCollator() {
  // Each thread builds its own collator on first use, so no two threads ever work on the same one.
  thread_local QCollator collator = [] {
    QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

QString joinLines(const QStringList &lines) {
  QString text;
  for (const QString &line : lines)
    text += line + QLatin1String("\r\n");
  return text;
}

QStringList loadLines(const QString &fileName) {
  QStringList lines;
  StringsLoadFromFile(lines, fileName);
  return lines;
}

QByteArray encodeWithBom(const QString &text, TTextEncoding encoding) {
  switch (encoding) {
  case TTextEncoding::UTF16LE: return QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(text);
  case TTextEncoding::UTF16BE: return QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom)(text);
  // ANSI is the one encoding written without a byte order mark.
  case TTextEncoding::ANSI: return StringToAnsi(text);
  case TTextEncoding::UTF8: break;
  }
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace

TIniFile32Common::TIniFile32Common(const QString &fileName, TTextEncoding encoding, bool autoSaveOnDestroy)
    : FEncoding(encoding), FAutoSaveOnDestroy(autoSaveOnDestroy) {
  if (!fileName.isEmpty())
    SetFileName(fileName);
}

TIniFile32Common::~TIniFile32Common() {
  // An exception that leaves a destructor ends the program, so a failed save becomes a warning
  // here. Call SaveToFile beforehand where the failure has to be handled.
  try {
    SaveIfChanged();
  } catch (const std::exception &e) {
    qWarning("ini file %s not saved: %s", qPrintable(FFileName), e.what());
  }
}

void TIniFile32Common::SetFileName(const QString &fileName) {
  if (fileName == FFileName)
    return;
  // The buffer stays, but without a name SaveToFile returns at once. Changes still pending live in
  // memory only and are lost when the next name loads its file.
  if (fileName.isEmpty()) {
    FFileName.clear();
    return;
  }
  // Must run while FFileName is still the old name. If the save throws, neither the name is
  // changed nor the new file loaded.
  SaveIfChanged();
  FFileName = fileName;
  LoadFromFile();
}

QString TIniFile32Common::Buffer() const { return joinLines(FFileBuffer); }

void TIniFile32Common::LoadFromFile() {
  FFileBuffer = loadLines(FFileName);
  FLineHashValid = false;
  FChanged = false;
}

// Replaces the lines but keeps the file name and counts as unchanged, so the text is not saved
// automatically until something is written to it.
void TIniFile32Common::LoadFromString(const QString &value) {
  FFileBuffer = StringsFromText(value);
  FLineHashValid = false;
  FChanged = false;
}

void TIniFile32Common::SaveToFile() { SaveToFile(FEncoding); }

void TIniFile32Common::SaveToFile(TTextEncoding encoding) {
  if (FFileName.isEmpty())
    return;

  // Headers of the same name in a hand-edited file: the first wins, as it does for lookups.
  struct Section {
    QString name;
    int header;
  };
  QList<Section> sections;
  QHash<QString, bool> seen;
  for (int i = 0; i < FFileBuffer.size(); ++i) {
    if (!isSectionLine(FFileBuffer[i]))
      continue;
    const QString name = sectionNameOf(FFileBuffer[i]);
    if (seen.contains(sectionKey(name)))
      continue;
    seen.insert(sectionKey(name), true);
    sections.append({name, i});
  }
  QCollator &collator = iniCollator();
  std::stable_sort(sections.begin(), sections.end(),
                   [&](const Section &a, const Section &b) { return collator.compare(a.name, b.name) < 0; });
  QStringList normalised;
  // The buffer is rebuilt from the sections found above, so lines before the first header are not
  // carried over, nor are blank ones inside a section. The stable sorts keep the order of entries
  // that compare equal, such as "Key=1" and "key=1", so a second save yields the same text.
  for (const Section &s : sections) {
    if (!normalised.isEmpty())
      normalised << QString();
    normalised << QLatin1Char('[') + s.name + QLatin1Char(']');
    QStringList lines;
    for (int i = s.header + 1, end = SectionEnd(s.header); i < end; ++i)
      if (!FFileBuffer[i].trimmed().isEmpty())
        lines << FFileBuffer[i];
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    normalised << lines;
  }
  // The buffer takes the sorted form even when nothing gets written, so line indexes found before
  // a save are worthless after it.
  FFileBuffer = normalised;
  FLineHashValid = false;

  const QString text = joinLines(FFileBuffer);
  // Compares texts, not bytes: asking for another encoding alone does not rewrite the file.
  if (text != joinLines(loadLines(FFileName))) {
    const QFileInfo info(FFileName);
    if (!QDir().mkpath(info.absolutePath()))
      throw EFCreateError(QStringLiteral("Cannot create file \"%1\". Cannot create its folder \"%2\"")
                              .arg(QDir::toNativeSeparators(FFileName), QDir::toNativeSeparators(info.absolutePath())));
    const QByteArray bytes = encodeWithBom(text, encoding);
    QSaveFile file(FFileName);
    // The order matters: the permissions are narrowed before the first byte of a private file is
    // written, and commit, which replaces the old file, is reached only after a complete write.
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    (!FPrivate || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) &&
                    file.write(bytes) == bytes.size() && file.commit();
    if (!ok)
      throw EFCreateError(
          QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(FFileName), file.errorString()));
  }
  // Reached only when the disk holds this text. After an exception the flag stays set, so a later
  // automatic save tries again.
  FChanged = false;
}

void TIniFile32Common::SaveIfChanged() {
  // With automatic saving off, SetFileName also passes here without saving, and the pending
  // changes give way to the new file.
  if (FAutoSaveOnDestroy && FChanged)
    SaveToFile();
}

void TIniFile32Common::Clear() {
  FFileBuffer.clear();
  Modified();
}

void TIniFile32Common::Modified() {
  FChanged = true;
  FLineHashValid = false;
}

int TIniFile32Common::FindSection(const QString &section) const {
  // The table is rebuilt on the first look-up after a change. Even const reads may therefore write
  // to the object, one more reason to keep an instance on one thread.
  if (!FLineHashValid) {
    FLineHash.clear();
    FLineHash.reserve(FFileBuffer.size());
    // The first header of a name wins, for look-ups as for saving.
    for (int i = 0; i < FFileBuffer.size(); ++i) {
      if (!isSectionLine(FFileBuffer[i]))
        continue;
      const QString key = sectionKey(sectionNameOf(FFileBuffer[i]));
      if (!FLineHash.contains(key))
        FLineHash.insert(key, i);
    }
    FLineHashValid = true;
  }
  // The name is flattened just as StringWrite stores it, so a section written with a line break in
  // its name is found again under that same name.
  return FLineHash.value(sectionKey(singleLine(section)), -1);
}

int TIniFile32Common::SectionEnd(int header) const {
  // The end is exclusive and is the next header or the end of the buffer, so a blank separator
  // line still counts as part of the section.
  int i = header + 1;
  while (i < FFileBuffer.size() && !isSectionLine(FFileBuffer[i]))
    ++i;
  return i;
}

int TIniFile32Common::FindKey(int header, const QString &ident) const {
  // Accepts the -1 of a failed FindSection, so the two calls can be nested. An empty ident is
  // refused because it would match every line without "=".
  if (header < 0 || ident.isEmpty())
    return -1;
  // Keys must match exactly, including case, unlike section names. Lines starting with ";" are
  // comments and are not found as keys.
  for (int i = header + 1, end = SectionEnd(header); i < end; ++i)
    if (!FFileBuffer[i].startsWith(QLatin1Char(';')) && keyOf(FFileBuffer[i]) == ident)
      return i;
  return -1;
}

bool TIniFile32Common::HasSection(const QString &section) const { return FindSection(section) >= 0; }

bool TIniFile32Common::HasKey(const QString &section, const QString &ident) const {
  return FindKey(FindSection(section), ident) >= 0;
}

QString TIniFile32Common::StringRead(const QString &section, const QString &ident, const QString &defaultValue) const {
  if (ident.contains(QLatin1Char('|'))) {
    const int header = FindSection(section);
    // Presence decides, not content: for "New|Old" with an empty "New=" the default is returned
    // and Old is not tried.
    for (const QString &name : ident.split(QLatin1Char('|')))
      if (FindKey(header, name) >= 0)
        return StringRead(section, name, defaultValue);
    return defaultValue;
  }
  const int line = FindKey(FindSection(section), ident);
  if (line < 0)
    return defaultValue;
  const QString value = valueOf(FFileBuffer[line]);
  // An empty value reads as if the key were missing, so "Key=" cannot override a default that is
  // not empty.
  return value.isEmpty() ? defaultValue : value;
}

void TIniFile32Common::StringWrite(const QString &section, const QString &ident, const QString &value) {
  if (ident.isEmpty())
    return;
  const QString sect = singleLine(section);
  const QString key = singleLine(ident);
  const QString line = key + QLatin1Char('=') + singleLine(value);
  // An unknown section is appended with its first line, a known key is overwritten in place, and a
  // new key goes to the end of its section.
  const int header = FindSection(sect);
  if (header < 0) {
    if (!FFileBuffer.isEmpty())
      FFileBuffer << QString();
    FFileBuffer << QLatin1Char('[') + sect + QLatin1Char(']') << line;
  } else if (const int existing = FindKey(header, key); existing >= 0) {
    FFileBuffer[existing] = line;
  } else {
    // Keeps the blank separator last: with the header at 4, keys at 5 and 6, a blank at 7 and the
    // next header at 8, the end moves from 8 to 7 and the new line goes in above the blank.
    int end = SectionEnd(header);
    if (end - 1 > header && FFileBuffer[end - 1].isEmpty())
      --end;
    FFileBuffer.insert(end, line);
  }
  Modified();
}

QStringList TIniFile32Common::ReadSections() const {
  QStringList names;
  for (const QString &line : FFileBuffer)
    if (isSectionLine(line))
      names << sectionNameOf(line);
  return names;
}

QStringList TIniFile32Common::ReadSectionNames(const QString &section) const {
  QStringList names;
  if (const int header = FindSection(section); header >= 0)
    for (int i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (!FFileBuffer[i].isEmpty())
        names << keyOf(FFileBuffer[i]);
  return names;
}

QStringList TIniFile32Common::ReadSectionValues(const QString &section) const {
  QStringList values;
  if (const int header = FindSection(section); header >= 0)
    for (int i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (!FFileBuffer[i].isEmpty())
        values << valueOf(FFileBuffer[i]);
  return values;
}

void TIniFile32Common::DeleteKey(const QString &section, const QString &ident) {
  const int line = FindKey(FindSection(section), ident);
  if (line < 0)
    return;
  // Removes the first line with this key; a repeated one further down becomes the one that is
  // found.
  FFileBuffer.removeAt(line);
  Modified();
}

void TIniFile32Common::DeleteSection(const QString &section) {
  const int header = FindSection(section);
  if (header < 0)
    return;
  // Takes the header, its lines and the separator after them. The blank put back keeps the
  // neighbours apart, and a doubled blank does no harm because saving writes exactly one between
  // sections.
  FFileBuffer.remove(header, SectionEnd(header) - header);
  if (header > 0)
    FFileBuffer.insert(header, QString());
  Modified();
}

void TIniFile32Common::DeleteSections(const QString &startsWith) {
  if (startsWith.isEmpty())
    return;
  // ReadSections returns a copy, so deleting inside the loop is possible. It lists repeated
  // headers too: a name that occurs twice is deleted twice, and both sections go.
  for (const QString &name : ReadSections())
    if (name.startsWith(startsWith, Qt::CaseInsensitive))
      DeleteSection(name);
}

void TIniFile32Common::CopySection(const QString &fromSection, const QString &toSection) {
  const int header = FindSection(fromSection);
  if (header < 0)
    return;
  // The pairs are collected first because StringWrite inserts lines and would shift the indexes of
  // this loop. Keys already in the target are overwritten, its other keys stay.
  QList<std::pair<QString, QString>> pairs;
  for (int i = header + 1, end = SectionEnd(header); i < end; ++i)
    if (const QString key = keyOf(FFileBuffer[i]); !key.isEmpty())
      pairs.append({key, valueOf(FFileBuffer[i])});
  for (const auto &[key, value] : pairs)
    StringWrite(toSection, key, value);
  Modified();
}

void TIniFile32Common::MoveSection(const QString &fromSection, const QString &toSection) {
  CopySection(fromSection, toSection);
  DeleteSection(fromSection);
}

bool TIniFile32Common::MoveKey(const QString &section, const QString &ident, const QString &newSection,
                               const QString &newIdent, bool ifNotExists, bool keepOld) {
  const int line = FindKey(FindSection(section), ident);
  if (line < 0 || (ifNotExists && HasKey(newSection, newIdent)))
    return false;
  // Sections are compared by header line rather than by name, so "Main" and " main" count as the
  // same one.
  const bool sameKey = ident == newIdent && FindSection(section) == FindSection(newSection);
  StringWrite(newSection, newIdent, valueOf(FFileBuffer[line]));
  // DeleteKey searches for the old key again, since the write may have inserted a line above it
  // and made `line` stale.
  if (!keepOld && !sameKey)  // moving a key onto itself must not delete it
    DeleteKey(section, ident);
  return true;
}

bool TIniFile32Common::RenameKey(const QString &section, const QString &ident, const QString &newIdent,
                                 const QString &valuePrefix, const QString &valueSuffix) {
  const int header = FindSection(section);
  if (FindKey(header, ident) < 0)
    return false;
  // Lines already using the new key are removed, or the section would hold it twice. The header
  // index stays valid because they all lie below it, but the line of `ident` may move up and is
  // therefore looked up afterwards.
  if (newIdent != ident)
    for (int other = FindKey(header, newIdent); other >= 0; other = FindKey(header, newIdent)) {
      FFileBuffer.removeAt(other);
      FLineHashValid = false;
    }
  const int line = FindKey(header, ident);
  // With the prefix "/srv/" and the suffix "/", renaming Path to Folder turns "Path=music" into
  // "Folder=/srv/music/".
  FFileBuffer[line] = singleLine(newIdent) + QLatin1Char('=') + valuePrefix + valueOf(FFileBuffer[line]) + valueSuffix;
  Modified();
  return true;
}

bool TIniFile32Common::EncryptKey(const QString &section, const QString &ident, const QString &newIdent) {
  const int line = FindKey(FindSection(section), ident);
  if (line < 0)
    return false;
  // The value has to be read before its line is deleted. The scrambled one is then written as a
  // new key at the end of the section, or over an existing `newIdent`; the file on disk keeps the
  // plain text until the next save.
  const QString value = valueOf(FFileBuffer[line]);
  DeleteKey(section, ident);
  StringWrite(section, newIdent.isEmpty() ? ident : newIdent, ScrambleText(value));
  FPrivate = true;
  return true;
}

QString TIniFile32Common::Merge(const QStringList &values, const QString &delimiter) {
  QStringList parts;
  // Empty texts leave no stray delimiter: "a", "" and "b" joined by ", " give "a, b".
  for (const QString &v : values)
    if (!v.isEmpty())
      parts << v;
  return parts.join(delimiter);
}

QString TIniFile32Common::Merge(std::initializer_list<QString> values, const QString &delimiter) {
  return Merge(QStringList(values), delimiter);
}

QString TIniFile32::StringRead(const QString &fileName, const QString &section, const QString &ident,
                               const QString &defaultValue) {
  if (!QFileInfo::exists(fileName))
    return defaultValue;
  // Each call loads and parses the whole file, so keep one object when reading several values.
  // Nothing is written back, because the buffer is unchanged when it is destroyed.
  const TIniFile32 ini(fileName);
  return ini.StringRead(section, ident, defaultValue);
}
