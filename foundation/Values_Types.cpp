// Colours, font styles, alignment, captions, byte arrays, variants, TDayType and TDurationMs.
#include "foundation/Values.h"

#include "foundation/Language_Locale.h"
#include "foundation/Text_Compare.h"
#include "foundation/ValuesScan.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <zlib.h>

#include <array>
#include <cmath>
#include <mutex>

namespace {

// Converts colours, font styles, alignments, day types and byte arrays to text and back, compares
// variants and computes durations. The enum readers and writers share constant name tables, and
// names are matched through SameKey, so only A..Z lose their case. Colours are looked up by value,
// the other enums by position. Packed text is zlib data inside Base64, so reading undoes the two
// steps in reverse order. The captions are the one piece of shared state that changes, and a mutex
// guards them.
struct ColorName {
  TColor color;
  const char *name;
};

// The identifiers a stored colour may carry, in the order the colour table of the original
// framework lists them.
constexpr std::array<ColorName, 52> kColorNames = {{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
}};

// Red goes into the lowest byte, as TColor wants it: rgb(0, 120, 215) gives 0xD77800.
constexpr std::int32_t rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// RGB of the system colours 0..30 in a light desktop theme.
constexpr std::array<std::int32_t, 31> kSystemPalette = {{
    rgb(200, 200, 200), rgb(0, 0, 0),       rgb(153, 180, 209), rgb(191, 205, 219), rgb(240, 240, 240),
    rgb(255, 255, 255), rgb(100, 100, 100), rgb(0, 0, 0),       rgb(0, 0, 0),       rgb(0, 0, 0),
    rgb(180, 180, 180), rgb(244, 247, 252), rgb(171, 171, 171), rgb(0, 120, 215),   rgb(255, 255, 255),
    rgb(240, 240, 240), rgb(160, 160, 160), rgb(109, 109, 109), rgb(0, 0, 0),       rgb(0, 0, 0),
    rgb(255, 255, 255), rgb(105, 105, 105), rgb(227, 227, 227), rgb(0, 0, 0),       rgb(255, 255, 225),
    rgb(0, 0, 0),       rgb(0, 102, 204),   rgb(185, 209, 234), rgb(215, 228, 242), rgb(0, 120, 215),
    rgb(240, 240, 240),
}};

// The position is the ordinal in TFontStyle, so table and enum must change together; the same
// holds for the next two tables with TAlign and TDayType.
constexpr std::array<const char *, 4> kFontStyleNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr std::array<const char *, 7> kAlignNames = {"alNone",  "alTop",    "alBottom", "alLeft",
                                                     "alRight", "alClient", "alCustom"};
constexpr std::array<const char *, 9> kDayNames = {"Every",  "Monday",   "Tuesday", "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday",  ""};

std::mutex captionsMutex;
// Hands out a reference, so captionsMutex must be held before the call and for as long as the
// result is used.
TValueCaptions &captionsStorage() {
  static TValueCaptions captions;
  return captions;
}

// Decides for the left operand of CompareVariants whether the comparison is numeric. Bool and
// ULongLong are not listed: on the left they compare as text, on the right of a number
// variantToReal converts them.
bool isNumericVariant(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::Short:
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UChar:
  case QMetaType::UShort:
  case QMetaType::UInt:
  case QMetaType::Float:
  case QMetaType::Double:
  case QMetaType::QDate:
  case QMetaType::QDateTime: return true;
  default: return false;
  }
}

// Dates become day counts, so they compare with plain numbers: 1.1.1900 is 2.
std::optional<double> variantToReal(const QVariant &v) {
  if (v.typeId() == QMetaType::QDate)
    return DateToDateTime(v.toDate());
  if (v.typeId() == QMetaType::QDateTime)
    return QDateTimeToDateTime(v.toDateTime());
  if (isNumericVariant(v) || v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::ULongLong)
    return v.toDouble();
  if (v.typeId() == QMetaType::QString) {
    const double r = FloatFromString(v.toString(), std::nan(""));
    if (std::isnan(r))
      return std::nullopt;
    return r;
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keys

namespace {

template <class TKey>
int compareAscii(QStringView a, TKey b) {
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  const qsizetype n = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = upper(a[i].unicode()), y = upper(QChar(b[i]).unicode());
    if (x != y)
      return int(x) - int(y);
  }
  // Reached when one text is a prefix of the other; the shorter sorts first: "ab" against "abc"
  // gives -1. Only the sign has a meaning, since differing characters return their code distance.
  return int(a.size() - b.size());
}

}  // namespace

int CompareTextAscii(QStringView a, QStringView b) { return compareAscii(a, b); }

bool SameLatin1Key(QStringView Text, QLatin1StringView Key) {
  return Text.size() == Key.size() && compareAscii(Text, Key) == 0;
}

bool SameKey(QStringView a, QStringView b) { return a.size() == b.size() && CompareTextAscii(a, b) == 0; }

bool SameKey(const QString &a, const QString &b) { return SameKey(QStringView(a), QStringView(b)); }

// ---------------------------------------------------------------------------------------------
// Colours

bool IsSystemColor(TColor color) { return std::int32_t(color) < 0; }

TColor ColorToRGB(TColor color) {
  if (!IsSystemColor(color))
    return color;
  // The low byte is the element's index: clBtnFace, 0xFF00000F, takes entry 15, rgb(240, 240,
  // 240). An index above 30 gives black.
  const unsigned index = std::uint32_t(color) & 0xFF;
  return TColor(index < kSystemPalette.size() ? kSystemPalette[index] : 0);
}

QString ColorToString(TColor color) {
  for (const auto &entry : kColorNames)
    if (entry.color == color)
      return QString::fromLatin1(entry.name);
  // The unsigned cast keeps negative colours at eight digits: 0xFF000019, which has no name in the
  // table, becomes "$FF000019", and ColorFromString reads that back to the same value.
  return u'$' + QStringLiteral("%1").arg(std::uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

TColor ColorFromString(const QString &text, TColor Default) {
  for (const auto &entry : kColorNames)
    if (SameKey(text, QString::fromLatin1(entry.name)))
      return entry.color;
  // The integer reader takes "$" hexadecimal texts over the full 32 bits (system colours).
  const auto value = ScanInteger<std::int32_t>(text);
  // "$FF000005" wraps to the negative clWindow; the same number in decimal, 4278190085, exceeds
  // the signed range and gives Default.
  return value ? TColor(*value) : Default;
}

QString ColorToHtml(TColor color) {
  // Red is in the low byte and HTML wants it first, so the bytes are printed from the bottom up:
  // clSkyBlue, 0xF0CAA6, gives "#A6CAF0". The top byte is dropped.
  const std::uint32_t c = std::uint32_t(ColorToRGB(color));
  return QStringLiteral("#%1%2%3")
      .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
      .toUpper();
}

// ---------------------------------------------------------------------------------------------
// Font styles and alignment

QString FontStylesToString(TFontStyles styles) {
  QStringList names;
  for (std::size_t i = 0; i < kFontStyleNames.size(); ++i)
    if (styles.contains(TFontStyle(i)))
      names << QString::fromLatin1(kFontStyleNames[i]);
  return u'[' + names.join(QStringLiteral(", ")) + u']';
}

TFontStyles FontStylesFromString(const QString &text) {
  QString s = text;
  // Brackets are removed wherever they stand, so "[]" leaves one empty part below, which matches
  // no name and yields the empty set.
  s.remove(u'[').remove(u']');
  TFontStyles result;
  for (const QString &part : s.split(u',')) {
    const QString name = part.trimmed();
    for (std::size_t i = 0; i < kFontStyleNames.size(); ++i)
      if (SameKey(name, QString::fromLatin1(kFontStyleNames[i])))
        result.include(TFontStyle(i));
  }
  return result;
}

QString AlignToString(TAlign align) {
  const auto i = std::size_t(align);
  return i < kAlignNames.size() ? QString::fromLatin1(kAlignNames[i]) : QString();
}

TAlign AlignFromString(const QString &text, TAlign Default) {
  for (std::size_t i = 0; i < kAlignNames.size(); ++i)
    if (SameKey(text, QString::fromLatin1(kAlignNames[i])))
      return TAlign(i);
  return Default;
}

// ---------------------------------------------------------------------------------------------
// Captions

const char *const DayCaptionKeys[9] = {"EveryDay", "Monday",   "Tuesday", "Wednesday", "Thursday",
                                       "Friday",   "Saturday", "Sunday",  "None"};

TValueCaptions ValueCaptions() {
  std::lock_guard lock(captionsMutex);
  return captionsStorage();
}

void SetValueCaptions(const TValueCaptions &captions) {
  // The whole set is replaced under the lock, so a reader gets either the old or the new captions,
  // never a mixture.
  std::lock_guard lock(captionsMutex);
  captionsStorage() = captions;
}

// ---------------------------------------------------------------------------------------------
// Byte arrays

QString BytesToBase64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Qt's default decoding skips characters outside the alphabet instead of failing, so line breaks
// do no harm, and a damaged text may give some bytes rather than an error.
QByteArray BytesFromBase64(const QString &text) { return QByteArray::fromBase64(text.toLatin1()); }

QString BytesToPackedText(const QByteArray &bytes) {
  // compressBound gives the worst case, so compress2 has room even for data that does not shrink.
  // size goes in as the capacity and comes back as the length used, hence the truncate below.
  uLongf size = compressBound(uLong(bytes.size()));
  QByteArray packed(qsizetype(size), Qt::Uninitialized);
  const int rc =
      compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(bytes.constData()),
                uLong(bytes.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK)
    return QString();
  packed.truncate(qsizetype(size));
  return BytesToBase64(packed);
}

QByteArray BytesFromPackedText(const QString &text, qsizetype MaxBytes) {
  const QByteArray packed = BytesFromBase64(text);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK)
    return {};
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
  zs.avail_in = uInt(packed.size());
  QByteArray out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef *>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_OK || rc == Z_STREAM_END) {
      const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
      // With a limit of 100000, six full chunks make 98304, so a seventh may bring at most 1696
      // bytes; exactly the limit is accepted.
      if (produced > MaxBytes - out.size()) {
        rc = Z_BUF_ERROR;  // over the caller's limit
        break;
      }
      out.append(chunk, produced);
    }
    // A full chunk may mean that more output is waiting inside zlib, so used-up input counts as a
    // cut stream only when there was room left.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
      rc = Z_DATA_ERROR;  // the stream ends before its end marker
  }
  inflateEnd(&zs);
  // Only a stream that reached its end and passed zlib's checksum counts; partial output is
  // dropped. A packed empty array gives the same result as a failure.
  return rc == Z_STREAM_END ? out : QByteArray();
}

// In the number format of the program's language, as its dates are: a Russian window groups by spaces.
QString BytesToText(qint64 bytes) { return LanguageQLocale().toString(bytes); }

QString KBytesToText(qint64 bytes) { return LanguageQLocale().toString(double(bytes) / 1024.0, 'f', 2); }

QString MBytesToText(qint64 bytes) { return LanguageQLocale().toString(double(bytes) / 1024.0 / 1024.0, 'f', 2); }

// ---------------------------------------------------------------------------------------------
// Variants

int CompareVariants(const QVariant &a, const QVariant &b) {
  // The left operand alone picks the kind of comparison: 3 against the text "2,5" compares as 3
  // and 2.5 and gives 1.
  if (isNumericVariant(a)) {
    const auto x = variantToReal(a);
    const auto y = variantToReal(b);
    // 0 here means that no comparison was possible; callers cannot tell it from equality.
    if (!x || !y)
      return 0;
    return *x < *y ? -1 : (*x > *y ? 1 : 0);
  }
  // A null variant passes and compares as the empty text.
  if (!b.isNull() && !b.canConvert<QString>())
    return 0;
  if (!a.isNull() && !a.canConvert<QString>())
    return 0;
  return CompareTextAscii(a.toString(), b.toString());
}

int VariantRelationToInt(TVariantRelationship relation) {
  switch (relation) {
  case vrEqual: return 0;
  case vrGreaterThan: return 1;
  case vrLessThan:
  case vrNotEqual: break;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// TDayType

QString TDayType::ToString() const { return QString::fromLatin1(kDayNames[value_]); }

TDayType TDayType::FromString(const QString &text) {
  // -1 lies outside 1..7, so text that is not a number goes on to the names. "8" fails both and
  // gives dtEvery.
  const int number = IntFromString(text, -1);
  if (number >= 1 && number <= 7)
    return TDayType(Value(number));
  for (std::size_t i = 0; i < kDayNames.size(); ++i)
    if (SameKey(text, QString::fromLatin1(kDayNames[i])))
      return TDayType(Value(i));
  return dtEvery;
}

TDayType TDayType::FromDate(TDateTime value) {
  // 7 is still dtSunday, but 7.5 is already a date, 6.1.1900, a Saturday.
  if (value <= 7) {
    const double member = std::trunc(value);
    return member >= 0 ? TDayType(Value(int(member))) : TDayType(dtEvery);
  }
  // Qt counts Monday as 1 to Sunday as 7, as the enum does: 45000 is 15.3.2023, a Wednesday, so 3.
  // An invalid date has day 0, dtEvery.
  return TDayType(Value(DateTimeToDate(value).dayOfWeek()));
}

QString TDayType::Caption() const { return ValueCaptions().Days[value_]; }

int TDayType::CompareTo(TDayType other) const {
  // dtEvery equals both Monday and Friday, which differ from each other, so this is no consistent
  // order for sorting a list that holds dtEvery.
  if (value_ == dtEvery || other.value_ == dtEvery)
    return 0;
  return value_ < other.value_ ? -1 : (value_ > other.value_ ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// TDurationMs

TDurationMs TDurationMs::FromSec(double seconds) {
  // Ties go to even: 0.0625 s is 62.5 ms and gives 62. NaN and the range must be handled before
  // the cast below, since converting such a double to an integer is undefined.
  const double ms = std::nearbyint(seconds * 1000.0);
  if (std::isnan(ms))
    return 0;
  // Saturate: the stored no-limit value comes back as no limit.
  if (ms >= 9223372036854775807.0)
    return Max();
  if (ms <= -9223372036854775808.0)
    return TDurationMs(INT64_MIN);
  return TDurationMs(qint64(ms));
}

double TDurationMs::ToSec(int N) const {
  const double s = double(ms_) / 1000.0;
  // FloatRound with N = 0 would cut 1.5 to 1, so that case bypasses it.
  return N == 0 ? s : FloatRound(s, N);
}

QString TDurationMs::ToString() const { return QString::number(ms_); }

TDurationMs TDurationMs::MaxOf(std::initializer_list<TDurationMs> values) {
  if (values.size() == 0)
    return 0;
  qint64 best = *values.begin();
  for (TDurationMs v : values)
    best = qMax(best, qint64(v));
  return best;
}

void TDurationMs::SubtractFrom(qint64 value) {
  if (IsMax())
    return;
  qint64 r;
  // Overflow needs operands of opposite sign, so the sign of value tells the direction. A result
  // saturated at INT64_MAX is from then on the no-limit value.
  if (__builtin_sub_overflow(value, ms_, &r))
    r = value < 0 ? INT64_MIN : INT64_MAX;
  ms_ = r;
}
