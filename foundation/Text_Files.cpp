// Text files: reading with encoding fall-back, writing with CR LF and a UTF-8 byte-order mark.
#include "foundation/Exceptions.h"
#include "foundation/Text_Functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <mutex>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LeBom("\xFF\xFE", 2);
const QByteArray kUtf16BeBom("\xFE\xFF", 2);

// Guards the name behind codePageStorage, which may be read and replaced from different threads.
std::mutex codePageMutex;
// Callers hold codePageMutex for as long as they use the returned reference. The static is built
// on first use, so the name exists however early a conversion runs.
QByteArray &codePageStorage() {
  static QByteArray name("WINDOWS-1251");
  return name;
}

/// The C.UTF-8 character types, made once; null where the system lacks that locale.
locale_t transliterationLocale() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  return utf8;
}

/// Converts with iconv; an empty result on failure. With a `replacement` (in the target
/// encoding), a byte the source encoding leaves undefined is replaced by it and the rest is kept.
QByteArray iconvConvert(const QByteArray &input, const char *to, const char *from, const QByteArray &replacement = {}) {
  // Switches this thread's character types until the function returns, since iconv's
  // transliteration depends on them.
  const TTransliterationScope transliteration;
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1))
    return {};
  // Leaves room for four bytes, or one replacement if that is longer, per input byte, plus four
  // such units to spare: 3 input bytes get (3 + 4) * 4 = 28.
  QByteArray out((input.size() + 4) * std::max<qsizetype>(4, replacement.size()), Qt::Uninitialized);
  char *in = const_cast<char *>(input.constData());
  size_t inLeft = size_t(input.size());
  char *o = out.data();
  size_t outLeft = size_t(out.size());
  bool failed = false;
  while (inLeft > 0) {
    // On an error iconv leaves the pointers and counts at the offending byte with the output so
    // far kept, so the next round resumes from there.
    if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
      break;
    // EILSEQ is an invalid sequence and EINVAL one cut off by the end of the input; only these can
    // be replaced. Other errors, such as a full buffer, fail the whole conversion.
    if ((errno != EILSEQ && errno != EINVAL) || replacement.isEmpty() || outLeft < size_t(replacement.size())) {
      failed = true;
      break;
    }
    std::memcpy(o, replacement.constData(), size_t(replacement.size()));
    o += replacement.size();
    outLeft -= size_t(replacement.size());
    // Skips a single source byte, so that the byte after it is tried afresh as the start of a
    // character.
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  if (failed)
    return {};
  // outLeft is the unused tail of the buffer, so what remains is exactly the bytes written.
  out.truncate(out.size() - qsizetype(outLeft));
  return out;
}

/// Strict UTF-8: invalid bytes make the whole text empty, so that the caller tries again.
QString decodeUtf8Strict(const QByteArray &bytes) {
  // Stateless makes a sequence cut off at the end count as an error, instead of being held back
  // for a following call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  return decoder.hasError() ? QString() : text;
}

/// UTF-16 in either byte order. A surrogate half without its partner names no character: it
/// becomes U+FFFD, as an invalid UTF-8 byte does, so that the text survives being written again.
QString decodeUtf16(const QByteArray &bytes, QStringDecoder::Encoding encoding) {
  QString text = QStringDecoder(encoding)(bytes);
  const qsizetype n = text.size();
  QChar *c = text.data();
  for (qsizetype i = 0; i < n; ++i) {
    // A whole pair is stepped over, so its low half is not taken for a lone one. In D800 D83D DE00
    // the first unit becomes U+FFFD and the pair after it stays.
    if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate())
      ++i;
    else if (c[i].isSurrogate())
      c[i] = QChar::ReplacementCharacter;
  }
  return text;
}

// Adds no byte-order mark: StringsSaveToFile writes that separately, and StringsAppendToFile must
// not put one in the middle of a file.
QByteArray encode(const QString &text, TTextEncoding encoding) {
  switch (encoding) {
  case TTextEncoding::UTF16LE: return QStringEncoder(QStringEncoder::Utf16LE)(text);
  case TTextEncoding::UTF16BE: return QStringEncoder(QStringEncoder::Utf16BE)(text);
  case TTextEncoding::ANSI: return StringToAnsi(text);
  case TTextEncoding::UTF8: break;
  }
  return text.toUtf8();
}

QByteArray preamble(TTextEncoding encoding) {
  switch (encoding) {
  case TTextEncoding::UTF8: return kUtf8Bom;
  case TTextEncoding::UTF16LE: return kUtf16LeBom;
  case TTextEncoding::UTF16BE: return kUtf16BeBom;
  case TTextEncoding::ANSI: break;
  }
  return {};
}

// The folder's existence decides, not mkpath's result, so a folder that was already there counts
// as success.
bool makeFolderOf(const QString &fileName) {
  const QString folder = QFileInfo(fileName).absolutePath();
  QDir().mkpath(folder);
  return QFileInfo(folder).isDir();
}

}  // namespace

// Returns a copy made under the lock, so a conversion keeps its name even if SetAnsiCodePage runs
// meanwhile.
QByteArray AnsiCodePage() {
  std::lock_guard lock(codePageMutex);
  return codePageStorage();
}

TTransliterationScope::TTransliterationScope() {
  if (const locale_t utf8 = transliterationLocale())
    FPrevious = uselocale(utf8);
}

// Restores the locale for the calling thread only, so a scope must end on the thread that began
// it, and nested scopes in reverse order.
TTransliterationScope::~TTransliterationScope() {
  if (FPrevious)
    uselocale(static_cast<locale_t>(FPrevious));
}

// The name is not checked here; one that iconv does not know makes later conversions return empty
// results.
void SetAnsiCodePage(const QByteArray &name) {
  std::lock_guard lock(codePageMutex);
  codePageStorage() = name;
}

QString AnsiToString(const QByteArray &bytes) {
  // A byte the code page leaves undefined (0x98 in Windows-1251) becomes U+FFFD, not an empty text.
  const QByteArray utf8 = iconvConvert(bytes, "UTF-8", AnsiCodePage().constData(), QByteArrayLiteral("\xEF\xBF\xBD"));
  return QString::fromUtf8(utf8);
}

QString Utf8PartToString(QByteArrayView bytes) {
  // ConvertInitialBom keeps a leading U+FEFF as a character, because a part may begin in the
  // middle of a text. Invalid bytes become U+FFFD here rather than emptying the result.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(bytes);
}

QString EncodedLineToString(QByteArrayView Line, bool Ansi) {
  return Ansi ? AnsiToString(Line.toByteArray()) : Utf8PartToString(Line);
}

QByteArray StringToAnsi(const QString &text) {
  const QByteArray codePage = AnsiCodePage() + "//TRANSLIT";
  return iconvConvert(text.toUtf8(), codePage.constData(), "UTF-8");
}

bool StringsLoadFromFile(QStringList &List, const QString &FileName) {
  List.clear();
  QFile file(FileName);
  if (FileName.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = file.readAll();
  QByteArray body = bytes.startsWith(kUtf8Bom) ? bytes.mid(kUtf8Bom.size()) : bytes;
  // An empty list sends the bytes on to the other encodings. UTF-16 files with a mark get there
  // because 0xFF and 0xFE never occur in valid UTF-8.
  List = StringsFromText(decodeUtf8Strict(body));
  if (List.isEmpty()) {
    QString text;
    if (bytes.startsWith(kUtf16LeBom))
      text = decodeUtf16(bytes.mid(2), QStringDecoder::Utf16LE);
    else if (bytes.startsWith(kUtf16BeBom))
      text = decodeUtf16(bytes.mid(2), QStringDecoder::Utf16BE);
    else if (!bytes.startsWith(kUtf8Bom))
      text = AnsiToString(bytes);
    List = StringsFromText(text);
  }
  return !List.isEmpty();
}

bool StringsSaveToFile(const QStringList &List, const QString &FileName, TTextEncoding Encoding) {
  // A missing folder is answered with false, while a file that cannot be created or written raises
  // EFileError; callers have to handle both.
  if (!makeFolderOf(FileName))
    return false;
  // Writes go to a temporary file that replaces the target only in commit, so a failure leaves the
  // old file whole.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  file.write(preamble(Encoding));
  file.write(encode(StringsToText(List), Encoding));
  // commit also fails when an earlier write did, which is why the results of the writes are not
  // tested.
  if (!file.commit())
    throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
  return true;
}

bool StringsAppendToFile(const QStringList &List, const QString &FileName, TTextEncoding Encoding) {
  try {
    makeFolderOf(FileName);
    // A new file goes through StringsSaveToFile and so gets its byte-order mark. An existing one
    // only grows: its encoding is not examined, so the caller must pass the matching one.
    if (!QFileInfo::exists(FileName))
      return StringsSaveToFile(List, FileName, Encoding);
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
      return false;
    const QByteArray bytes = encode(StringsToText(List), Encoding);
    // flush pushes the buffered bytes out, so that a full disk shows in the result.
    return file.write(bytes) == bytes.size() && file.flush();
  } catch (const std::exception &) {
    return false;
  }
}

// A file that cannot be read gives an empty text. Line ends are rewritten as sLineBreak, and the
// last line gets one too.
QString LoadTextFromFile(const QString &FileName) {
  QStringList list;
  StringsLoadFromFile(list, FileName);
  return StringsToText(list);
}

bool SaveTextToFile(const QString &FileName, const QString &Text, TTextEncoding Encoding) {
  return StringsSaveToFile(StringsFromText(Text), FileName, Encoding);
}
