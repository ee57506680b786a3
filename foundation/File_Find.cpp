// TFileFind: searching folders by masks.
#include "foundation/File_Functions.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/System_Functions.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The filter's masks: split at ";" and blanks, a part in double quotes kept whole.
QStringList splitFilter(const QString &filter) {
  // Quotes only switch the mode and are dropped: "My Song*.mp3" in quotes, then *.wav, gives the
  // masks My Song*.mp3 and *.wav. An unclosed quote keeps blanks and semicolons up to the end.
  QStringList masks;
  QString current;
  bool quoted = false;
  for (QChar c : filter) {
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (!quoted && (c == QLatin1Char(';') || c.unicode() <= ' ')) {
      // Adjacent separators, as in "*.mp3; *.wav", add no empty mask.
      if (!current.isEmpty())
        masks << current;
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty())
    masks << current;
  return masks;
}

// "*" any run of characters, "?" one character, everything else literal; ignoring case.
QRegularExpression maskExpression(const QString &mask) {
  // The mask "a?.mp3" becomes "a.\.mp3"; anchoring then demands the whole name, so "a1.mp3.bak"
  // does not match.
  QString pattern;
  for (QChar c : mask) {
    if (c == QLatin1Char('*'))
      pattern += QStringLiteral(".*");
    else if (c == QLatin1Char('?'))
      pattern += QLatin1Char('.');
    else
      pattern += QRegularExpression::escape(QString(c));
  }
  // A file name may hold a line break: "*" and "?" match it too.
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// Compiles the masks once, so a search can test names in all subfolders without parsing the filter
// again. A filter without masks matches nothing.
class TMaskSet {
public:
  explicit TMaskSet(const QString &filter) {
    for (const QString &mask : splitFilter(filter)) {
      // As a pattern "*.*" would demand a dot; the flag lets it match "README" too.
      if (mask == QStringLiteral("*.*"))
        all_ = true;
      expressions_ << maskExpression(mask);
    }
  }
  bool Matches(const QString &name) const {
    return all_ || std::any_of(expressions_.begin(), expressions_.end(),
                               [&](const QRegularExpression &e) { return e.match(name).hasMatch(); });
  }

private:
  bool all_ = false;
  QList<QRegularExpression> expressions_;
};

void collect(const QString &folder, const TMaskSet &masks, TFileFindOptions options, QStringList &found) {
  const QDir dir(folder);
  const QDir::Filters hidden = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
  // Needed even when only files are wanted, because the recursion below walks it. The masks are
  // not applied here, so files are also found beneath folders whose own names do not match.
  const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | hidden, QDir::NoSort);
  if (options.contains(ffoFolders))
    for (const QFileInfo &f : folders) {
      SysUtil.ProcessMessages(100);
      if (masks.Matches(f.fileName()))
        found << f.filePath();
    }
  // Regular files only: a FIFO, socket or device named like audio would block or never end its reader.
  if (options.contains(ffoFiles))
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort)) {
      SysUtil.ProcessMessages(100);
      // isFile() follows symbolic links, so a link to a regular file is collected.
      if (f.isFile() && masks.Matches(f.fileName()))
        found << f.filePath();
    }
  // A linked folder may be collected above but is not entered here.
  if (options.contains(ffoRecurse))
    for (const QFileInfo &f : folders)
      if (!f.isSymLink())
        collect(f.filePath(), masks, options, found);  // links could loop
}

}  // namespace

// FileName is matched whole, folder part included: "/music/a.mp3" does not match "a*.mp3".
bool TFileFind::MatchesFilter(const QString &FileName, const QString &AFilter) {
  return TMaskSet(AFilter).Matches(FileName);
}

void TFileFind::Sort() {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Stable, so paths that compare equal keep the order they had.
  std::stable_sort(FoundFiles.begin(), FoundFiles.end(),
                   [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

void TFileFind::SortReverse() { StringsSortReverse(FoundFiles); }

void TFileFind::FindFiles(const QString &AFolder, const QString &AFilter, bool Recursive, bool Threaded) {
  TFileFindOptions options;
  if (Recursive)
    options.include(ffoRecurse);
  if (Threaded)
    options.include(ffoThreaded);
  Find(AFolder, AFilter, options + TFileFindOptions{ffoFiles});
}

void TFileFind::FindFolders(const QString &AFolder, const QString &AFilter, bool Recursive, bool Threaded) {
  TFileFindOptions options;
  if (Recursive)
    options.include(ffoRecurse);
  if (Threaded)
    options.include(ffoThreaded);
  Find(AFolder, AFilter, options + TFileFindOptions{ffoFolders});
}

// The caller's set may already hold ffoFolders; then folders are collected along with the files.
void TFileFind::FindFiles(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions) {
  Find(AFolder, AFilter, AOptions + TFileFindOptions{ffoFiles});
}

void TFileFind::FindFolders(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions) {
  Find(AFolder, AFilter, AOptions + TFileFindOptions{ffoFolders});
}

void TFileFind::Find(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions) {
  if (AFolder.trimmed().isEmpty() || AFilter.trimmed().isEmpty() || !TFileUtil::FolderExists(AFolder))
    return;
  // Off the main thread the search runs in place, on the calling thread.
  if (!SysUtil.IsMainThread())
    AOptions.exclude(ffoThreaded);
  try {
    // Capturing by reference relies on RunWait returning only after the search has ended.
    if (AOptions.contains(ffoThreaded))
      ThreadUtil.RunWait([&] { search(AFolder, AFilter, AOptions); });
    else
      search(AFolder, AFilter, AOptions);
  } catch (const std::exception &e) {
    // Folder and filter go to Details before Throw gets the caught error.
    ExceptionUtil.Details(QStringLiteral("TFileFind"));
    ExceptionUtil.Details(QStringLiteral("Folder: ") + AFolder);
    ExceptionUtil.Details(QStringLiteral("Filter: ") + AFilter);
    ExceptionUtil.Throw(e);
  }
}

// Sorts the entire FoundFiles, not just the new part: after several searches on one object the
// last one's options set the order of all results. A file found twice stays twice.
void TFileFind::search(const QString &folder, const QString &filter, TFileFindOptions options) {
  collect(TFileUtil::AddSlash(folder), TMaskSet(filter), options, FoundFiles);
  if (options.contains(ffoReverseSort))
    SortReverse();
  else
    Sort();
}

// A blank or missing folder gives 0. With ffoFolders in AOptions, matching folders count too.
int TFileFind::CountFiles(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions) {
  TFileFind find;
  find.FindFiles(AFolder, AFilter, AOptions);
  return int(find.FoundFiles.size());
}
