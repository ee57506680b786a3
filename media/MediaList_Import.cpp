/*
 * Turns files, folders and play lists into media items, and writes the list out again as a play
 * list. ImportFile is the centre: it settles the name and the mode, then adds one item, parses an
 * M3U or PLS file here, or calls a registered handler. DefMedia is the template for items added
 * singly, and each ImportFile call sets it anew. List entries without a usable path are counted in
 * ImportSkipped, and names that M3U cannot hold are gathered in ExportSkipped.
 */
#include "media/Class_Media.h"

#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/File_Rewrite.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"
#include "media/MediaListKinds.h"
#include "media/MediaPaths.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

bool fileIn(const QString &Name, TExtensionType Type) { return TExtension::FileIn(Name, TExtensionTypes{Type}); }

// Seconds of a list entry: "215" and "215.5" read; negative ("-1": unknown), unreadable and
// absurd values (beyond a few days) give 0.
constexpr double kMaxEntrySeconds = 7 * 86400.0;
TDateTime entryDuration(const QString &Text) {
  const double seconds = FloatFromString(Text.trimmed(), 0);
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > kMaxEntrySeconds)
    return 0;
  // Durations are fractions of a day: 215 seconds become about 0.00249.
  return seconds / 86400;
}

}  // namespace

void TMediaList::addSingle(const QString &AFileName) {
  // Other extensions are dropped without a word; ReImport notices this by the unchanged count.
  if (!TExtension::FileIn(AFileName, TExtensionTypes{extMedia, extPlayList, extText}))
    return;
  auto item = NewTypedItem();
  // The template is copied first, since the file name set below must replace the template's own.
  item->Assign(*DefMedia);
  if (fileIn(AFileName, extText))
    item->SetTextFileName(AFileName);
  else
    item->SetFileName(AFileName);
  Add(std::move(item));
}

bool TMediaList::ImportFile(const TMedia *Media, const QString &AFileName, TMediaImportMode ImportMode) {
  // Only a pointer is kept, and it outlasts this call, so the caller's item must live as long as
  // DefMedia may be used.
  DefMedia = Media ? const_cast<TMedia *>(Media) : &DefaultMedia;
  QString name = AFileName;
  if (name.isEmpty())
    name = DefMedia->FileName();
  if (name.isEmpty())
    name = DefMedia->TextFileName();
  if (name.isEmpty())
    return false;
  // A file that is no play list has nothing to expand, so mimAsk puts no question for it.
  if (!fileIn(name, extPlayList))
    ImportMode = mimDoNotExpand;
  if (ImportMode == mimAsk) {
    const auto &ask = MediaEnvironment().YesNo;
    // Without a question handler the answer counts as no, and the list file itself becomes a
    // single item.
    const bool expand = ask && ask(nullptr, LangText(QStringLiteral("PlayListRead")) + QStringLiteral("\n\r") + name);
    return ImportFile(Media, name, expand ? mimExpand : mimDoNotExpand);
  }
  if (ImportMode == mimDoNotExpand) {
    addSingle(name);
  } else if (fileIn(name, extWinampList)) {
    ImportWinampList(name);
  } else if (fileIn(name, extProList) || fileIn(name, extPlayerList)) {
    if (const TMediaListKind *kind = FindMediaListKind(fileIn(name, extProList) ? extProList : extPlayerList);
        kind && kind->Load)
      kind->Load(name, *this);
    // A list that names itself would be played inside itself.
    for (int i = Count() - 1; i >= 0; --i)
      if (Items(i)->FileName() == name)
        Delete(i);
  } else {
    addSingle(name);
  }
  // Tells whether the list holds anything, not whether this call added something; earlier items
  // also make it true.
  return !IsEmpty();
}

void TMediaList::ImportFiles(const QStringList &Files, TMediaImportMode ImportMode) {
  for (const QString &name : Files)
    ImportFile(nullptr, name, ImportMode);
}

void TMediaList::ImportFolder(QObject *AOwner, const QString &Folder, bool Recurse, TMediaImportMode ImportMode) {
  if (AOwner && MediaEnvironment().FolderRecurse) {
    const int answer = MediaEnvironment().FolderRecurse(AOwner, Folder);
    if (answer == 2)
      return;
    Recurse = answer == 0;
  }
  TFileFind find;
  find.FindFiles(Folder, TExtension::GetMask(extMedia), Recurse, true);
  ImportFiles(find.FoundFiles, ImportMode);
}

void TMediaList::ExpandFolders(QObject *AOwner) {
  // Going down keeps the indexes still to be visited valid, as imported files are added at the end
  // and the folder's item goes only after its import.
  for (int i = Count() - 1; i >= 0; --i) {
    TMedia *item = Items(i);
    if (item->FileName().isEmpty() || !TFileUtil::FolderExists(item->FileName()))
      continue;
    const QString folder = item->FileName();
    ImportFolder(AOwner, folder, true, mimExpand);
    Remove(item);
  }
}

void TMediaList::ReImport(TMediaImportMode ImportMode) {
  // The old items now belong to this vector, which keeps each one alive while it serves as the
  // template for its own import.
  std::vector<std::unique_ptr<TAbstractData>> old = ExtractAll();
  for (std::unique_ptr<TAbstractData> &owned : old) {
    auto *item = static_cast<TMedia *>(owned.get());
    const int before = Count();
    // The empty name makes ImportFile take the item's file name or, failing that, its text file
    // name.
    ImportFile(item, QString(), ImportMode);
    // An item that cannot be imported again (a URL, an unknown extension, an empty list file)
    // stays as it was instead of being lost.
    if (Count() == before)
      Add(std::unique_ptr<TMedia>(static_cast<TMedia *>(owned.release())));
  }
  // DefMedia still points at an old item, which may be destroyed with the vector on return.
  DefMedia = &DefaultMedia;
}

void TMediaList::ImportWinampList(const QString &AFileName) {
  QStringList lines;
  if (!StringsLoadFromFile(lines, AFileName))
    return;
  const QString folder = TFileUtil::GetFolder(AFileName);
  const QString ext = TFileUtil::GetFileExt(AFileName).toLower();
  if (ext == QLatin1String(".m3u"))
    importM3U(lines, folder);
  else if (ext == QLatin1String(".pls"))
    importPLS(lines, folder);
}

void TMediaList::importM3U(const QStringList &Lines, const QString &Folder) {
  TDateTime pendingDuration = 0;
  QString pendingTitle;
  for (const QString &line : Lines) {
    if (line.compare(QLatin1String("#EXTM3U"), Qt::CaseInsensitive) == 0)
      continue;
    if (line.startsWith(QLatin1String("#EXTINF"))) {
      const qsizetype colon = line.indexOf(QLatin1Char(':'));
      const qsizetype comma = line.indexOf(QLatin1Char(','));
      // In "#EXTINF:215,Song" the colon is at 7 and the comma at 11, so the three characters from
      // 8 on give 215 seconds. Without a comma after the colon the duration is 0.
      pendingDuration = colon >= 0 && comma > colon ? entryDuration(line.mid(colon + 1, comma - colon - 1)) : 0;
      pendingTitle = comma >= 0 ? line.mid(comma + 1) : line;
      continue;
    }
    // A blank line would name the list's own folder, and other "#" lines are comments of
    // extended lists, not files.
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    const QString name = MediaPathFromList(Folder, line);
    if (name.isEmpty()) {
      ++ImportSkipped;
      continue;
    }
    auto item = NewTypedItem();
    // Starts from DefaultMedia, not DefMedia, so settings of the item that named the list do not
    // pass to its entries.
    item->Assign(DefaultMedia);
    item->SetFileName(name);
    item->SetDuration(pendingDuration);
    item->SetTitle(pendingTitle);
    Add(std::move(item));
    // The values belong to one entry; left in place, they would also mark a following file that
    // has no "#EXTINF" line.
    pendingDuration = 0;
    pendingTitle.clear();
  }
}

void TMediaList::importPLS(const QStringList &Lines, const QString &Folder) {
  // Entries by their number: "Title2" belongs to "File2" wherever the lines stand. A key without
  // a number refers to the last such File.
  struct Entry {
    QString file, title;
    TDateTime duration = 0;
    // Tells an entry with an empty "File" value, which counts as skipped, from one that has just a
    // title or length and is ignored.
    bool hasFile = false;
  };
  // The map's order makes the entries come out by number, so "File10" follows "File2" even if its
  // line stands first.
  std::map<long long, Entry> numbered;
  std::vector<Entry> bare;
  for (const QString &line : Lines) {
    QString key, value;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    key = eq < 0 ? line : line.left(eq);
    // Cuts at the first "=" alone, so a path or title may contain more of them.
    value = eq < 0 ? QString() : line.mid(eq + 1);
    if (key.isEmpty())
      continue;
    int kind = -1;
    qsizetype prefix = 0;
    for (const auto &[name, k] : {std::pair{"File", 0}, std::pair{"Title", 1}, std::pair{"Length", 2}})
      if (key.startsWith(QLatin1String(name), Qt::CaseInsensitive)) {
        kind = k;
        prefix = qsizetype(strlen(name));
      }
    // Passes over section headers such as "[playlist]" and keys such as "NumberOfEntries".
    if (kind < 0)
      continue;
    const QString number = key.mid(prefix);
    Entry *entry = nullptr;
    if (number.isEmpty()) {
      if (kind == 0)
        bare.emplace_back();
      // A title or length before the first unnumbered "File" has no entry to join and is dropped.
      if (!bare.empty())
        entry = &bare.back();
    } else {
      bool ok = false;
      const long long n = number.toLongLong(&ok);
      // toLongLong would accept a sign, so the digit test turns away "File-1"; numbers too large
      // for the type fail through ok.
      if (!ok || !std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
        continue;
      entry = &numbered[n];
    }
    if (!entry)
      continue;
    if (kind == 0) {
      entry->file = value;
      entry->hasFile = true;
    } else if (kind == 1) {
      entry->title = value;
    } else {
      entry->duration = entryDuration(value);
    }
  }
  const auto add = [&](const Entry &e) {
    // An empty "File" value would name the list's own folder.
    const QString name = e.hasFile ? MediaPathFromList(Folder, e.file) : QString();
    if (name.isEmpty()) {
      ImportSkipped += e.hasFile ? 1 : 0;
      return;
    }
    auto item = NewTypedItem();
    item->Assign(DefaultMedia);
    item->SetFileName(name);
    item->SetTitle(e.title);
    item->SetDuration(e.duration);
    Add(std::move(item));
  };
  for (const auto &[n, e] : numbered)
    add(e);
  for (const Entry &e : bare)
    add(e);
}

bool TMediaList::ExportPlayList(const QString &AListFileName) {
  // Cleared before the kind is looked at, so names from an earlier export never linger after a
  // failed one.
  ExportSkipped.clear();
  const QString ext = TFileUtil::GetFileExt(AListFileName).toLower();
  if (ext == QLatin1String(".pro")) {
    const TMediaListKind *kind = FindMediaListKind(extProList);
    return kind && kind->Save && kind->Save(AListFileName, *this);
  }
  if (ext == QLatin1String(".m3u"))
    return exportM3U(AListFileName);
  return false;
}

bool TMediaList::exportM3U(const QString &AListFileName) {
  const QString folder = TFileUtil::GetFolder(AListFileName);
  QStringList lines{QStringLiteral("#EXTM3U")};
  const auto breaks = [](const QString &s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); };
  for (TMedia *item : *this) {
    // Items without a file, such as those with just a text file, are left out and not reported in
    // ExportSkipped.
    if (item->FileName().isEmpty())
      continue;
    // A line break would end the entry early and start a forged one.
    if (breaks(item->FileName())) {
      ExportSkipped << item->FileName();
      continue;
    }
    QString title = item->Title();
    // The pair goes first, so that a Windows line end becomes one space instead of two.
    title.replace(QLatin1String("\r\n"), QLatin1String(" "));
    title.replace(QLatin1Char('\r'), QLatin1Char(' '));
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Whole seconds, rounded down. The small addition makes up for day fractions: 215 seconds may
    // come back as a hair under 215 and would be cut to 214.
    lines << QStringLiteral("#EXTINF:") + QString::number(qint64(std::trunc(item->Duration() * 86400 + 1e-7))) +
                 QLatin1Char(',') + title;
    QString path = MediaPathToList(folder, item->FileName());
    // The list's own folder has an empty relative name, which would read back as no item at all.
    if (path.isEmpty())
      path = item->FileName();
    // A relative name beginning with "#" would read back as a comment, and one of blanks alone
    // (a space, a no-break space) as a blank line.
    if (path.startsWith(QLatin1Char('#')) || path.trimmed().isEmpty())
      path.prepend(QStringLiteral("./"));
    lines << path;
  }
  // The leading bytes are the UTF-8 byte order mark, which tells readers the encoding of the
  // names.
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + StringsToText(lines).toUtf8();
  if (TFileUtil::FileExists(AListFileName)) {
    TRewritePlan plan;
    plan.Write(bytes);
    RewriteFile(AListFileName, plan);
    return true;
  }
  if (!TFileUtil::CreateFolder(folder))
    return false;
  // QSaveFile puts the list in place only on commit, so a failed write leaves no half-written
  // file. A short write counts as failure and throws, whereas a folder that cannot be created
  // answers false.
  QSaveFile file(AListFileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(AListFileName, file.errorString()));
  return true;
}
