/*
 * Turns dropped or pasted data into file names or text, and writes and reads the text form of
 * dragged list rows. The text readers share one path: rawText picks the bytes, the string overload
 * limits, cuts and decodes them, and the list overload splits the result into lines. Build puts an
 * optional partition section before the media list's own text; the TBaseDragText constructor takes
 * both apart again, but only if a files header is present.
 */
#include "baseui/DragDrop_Functions.h"

#include "foundation/Text_Functions.h"
#include "media/Class_Media.h"

#include <QCollator>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

const QString TextPlain = QStringLiteral("text/plain");

/// The raw bytes of the first text type the data offers; none when there is no text.
bool rawText(const QMimeData *DataObj, QByteArray &Bytes) {
  if (!DataObj)
    return false;
  // A prefix match also accepts types with parameters, such as "text/plain;charset=utf-8". The
  // first match in the order offered wins.
  for (const QString &format : DataObj->formats()) {
    if (!format.startsWith(TextPlain, Qt::CaseInsensitive))
      continue;
    Bytes = DataObj->data(format);
    return true;
  }
  return false;
}

/// "[Files]" alone on a line, blanks around it allowed.
const QRegularExpression &filesHeader() {
  // Without the multiline option ^ and $ stand for the ends of the whole text, so the CR and LF
  // alternatives are what find a header on an inner line.
  static const QRegularExpression re(QStringLiteral(R"((?:^|[\r\n])[ \t]*\[files\][ \t]*(?:$|[\r\n]))"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

}  // namespace

bool TUDragDrop::IsFileData(const QMimeData *DataObj) {
  if (!DataObj || !DataObj->hasUrls())
    return false;
  const QList<QUrl> urls = DataObj->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

bool TUDragDrop::IsTextData(const QMimeData *DataObj) {
  QByteArray unused;
  if (!DataObj)
    return false;
  const QStringList formats = DataObj->formats();
  return std::any_of(formats.begin(), formats.end(),
                     [](const QString &format) { return format.startsWith(TextPlain, Qt::CaseInsensitive); });
}

bool TUDragDrop::FillFileData(const QMimeData *DataObj, QStringList &Strings) {
  Strings.clear();
  if (!DataObj || !DataObj->hasUrls())
    return false;
  for (const QUrl &url : DataObj->urls())
    if (url.isLocalFile())
      Strings.append(url.toLocalFile());
  if (Strings.isEmpty())
    return false;
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Names that differ only in case compare equal here; the stable sort keeps them in the order
  // they were dropped.
  std::stable_sort(Strings.begin(), Strings.end(),
                   [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
  return true;
}

bool TUDragDrop::FillTextData(const QMimeData *DataObj, QString &Text) {
  Text.clear();
  QByteArray bytes;
  if (!rawText(DataObj, bytes))
    return false;
  // Measured before the cut at NUL, so oversized data is refused even if its text would end early.
  if (bytes.size() > MaxTextBytes)
    return false;
  // Bytes "ab", NUL, "cd" give "ab"; a leading NUL gives an empty text and still true.
  const qsizetype nul = bytes.indexOf('\0');
  if (nul >= 0)
    bytes.truncate(nul);
  Text = QString::fromUtf8(bytes);
  return true;
}

bool TUDragDrop::FillTextData(const QMimeData *DataObj, QStringList &Strings) {
  QString text;
  // On failure Strings keeps its old content, unlike the string overload, which clears its result
  // first.
  if (!FillTextData(DataObj, text))
    return false;
  Strings = StringsFromText(text);
  return true;
}

// ---------------------------------------------------------------------------------------------

QString TBaseDragText::Build(int APartitionID, TMediaList &Medias) {
  QString text;
  if (APartitionID != NoPartition) {
    text += QStringLiteral("[Base]") + sLineBreak;
    text += QStringLiteral("PartitionID=") + QString::number(APartitionID) + sLineBreak;
    text += sLineBreak;
  }
  return text + Medias.ToString();
}

bool TBaseDragText::HasFiles(const QString &Text) { return filesHeader().match(Text).hasMatch(); }

TBaseDragText::TBaseDragText(const QString &Text) : FMedias(std::make_unique<TMediaList>()) {
  FHasFiles = HasFiles(Text);
  if (!FHasFiles)
    return;
  // The "[Base]" section is read by hand: only its one key matters, and the media list reader
  // ignores every section but its own.
  const QStringList lines = StringsFromText(Text);
  bool inBase = false;
  for (const QString &raw : lines) {
    const QString line = raw.trimmed();
    // Any line starting with a bracket ends the section, so a PartitionID below "[Files]" is not
    // read.
    if (line.startsWith(QLatin1Char('['))) {
      inBase = line.compare(QStringLiteral("[Base]"), Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inBase)
      continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed().compare(QStringLiteral("PartitionID"), Qt::CaseInsensitive) != 0)
      continue;
    bool ok = false;
    const int id = line.mid(eq + 1).trimmed().toInt(&ok);
    // "PartitionID = 12" gives 12, as blanks around key and value are trimmed. A repeated key
    // replaces the earlier value, and a non-number sets NoPartition again.
    FPartitionID = ok ? id : NoPartition;
  }
  FMedias->FromString(Text);
}

// Defined here because the header only declares TMediaList, and unique_ptr needs the complete type
// to delete it.
TBaseDragText::~TBaseDragText() = default;
