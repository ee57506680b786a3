#pragma once

// Stored value forms: how every value type becomes text in data files and back, whatever the
// process locale, plus the key primitives `ReadParam` / `WriteParam` that every data class calls
// once per field.
//
// Conventions fixed here for the whole program:
// - Text is QString; a list of text lines is QStringList.
// - A date-time (`TDateTime`) is a double: days since 30.12.1899 00:00, the fraction being the
//   time of day (for days before the origin the fraction still counts forward from midnight).
// - Colours are `TColor`: 32-bit values in the byte order 0x00BBGGRR; system colours are negative
//   (0xFF0000nn, nn = the element's index).
// - Stored forms never depend on the locale: "," is written as decimal separator, "." and ","
//   are both accepted on reading; dates are "dd.mm.yyyy". Only the second try when reading dates
//   and times, and display texts, use the user's locale (QLocale()).
// - Rounding: Delphi's Round sends ties to the even neighbour (std::nearbyint); Trunc cuts toward
//   zero.
//
// All functions are reentrant and may be called from any thread.

#include "foundation/EnumSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <bitset>
#include <cstdint>
#include <initializer_list>

class QDate;
class QDateTime;
class QTime;
class TLineSink;

// ---------------------------------------------------------------------------------------------
// Date-time

/// Days since 30.12.1899; the fraction is the time of day.
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

/// Days from 30.12.1899 to the date (negative before it); an invalid date gives 0.
TDateTime DateToDateTime(const QDate &date);
/// The date part (integer part cut toward zero) as a QDate.
QDate DateTimeToDate(TDateTime value);
/// Time of day as a fraction of a day.
TDateTime TimeToDateTime(const QTime &time);
/// A local date and time as a date-time (time of day with milliseconds).
TDateTime QDateTimeToDateTime(const QDateTime &value);
/// A date-time as a local QDateTime, to the millisecond.
QDateTime DateTimeToQDateTime(TDateTime value);
/// The current local date and time.
TDateTime NowDateTime();

// ---------------------------------------------------------------------------------------------
// Fixed format settings

/// The one format record used for every stored value. Read-only; filled at start.
struct TFormatSettings {
  QChar DateSeparator;
  QChar TimeSeparator;
  QChar ListSeparator;
  QString ShortDateFormat;
  QString LongDateFormat;
  QString ShortTimeFormat;
  QString LongTimeFormat;
  QChar DecimalSeparator;
  QChar ThousandSeparator;  ///< null: none
  QStringList ShortMonthNames;
  QStringList LongMonthNames;
  QStringList ShortDayNames;  ///< Sunday first
  QStringList LongDayNames;   ///< Sunday first
  int CurrencyFormat;
  int CurrencyDecimals;
  int NegCurrFormat;
  int TwoDigitYearCenturyWindow;
  QString TimeAMString;
  QString TimePMString;
};

extern const TFormatSettings FixedFormatSettings;

// ---------------------------------------------------------------------------------------------
// Colours

/// A 32-bit colour value: 0x00BBGGRR, or a system colour 0xFF0000nn (negative), or the
/// special values clNone and clDefault.
enum TColor : std::int32_t {
  clBlack = 0x000000,
  clMaroon = 0x000080,
  clGreen = 0x008000,
  clOlive = 0x008080,
  clNavy = 0x800000,
  clPurple = 0x800080,
  clTeal = 0x808000,
  clGray = 0x808080,
  clSilver = 0xC0C0C0,
  clRed = 0x0000FF,
  clLime = 0x00FF00,
  clYellow = 0x00FFFF,
  clBlue = 0xFF0000,
  clFuchsia = 0xFF00FF,
  clAqua = 0xFFFF00,
  clWhite = 0xFFFFFF,
  clMoneyGreen = 0xC0DCC0,
  clSkyBlue = 0xF0CAA6,
  clCream = 0xF0FBFF,
  clMedGray = 0xA4A0A0,
  clNone = 0x1FFFFFFF,
  clDefault = 0x20000000,
  clScrollBar = std::int32_t(0xFF000000),
  clBackground = std::int32_t(0xFF000001),
  clActiveCaption = std::int32_t(0xFF000002),
  clInactiveCaption = std::int32_t(0xFF000003),
  clMenu = std::int32_t(0xFF000004),
  clWindow = std::int32_t(0xFF000005),
  clWindowFrame = std::int32_t(0xFF000006),
  clMenuText = std::int32_t(0xFF000007),
  clWindowText = std::int32_t(0xFF000008),
  clCaptionText = std::int32_t(0xFF000009),
  clActiveBorder = std::int32_t(0xFF00000A),
  clInactiveBorder = std::int32_t(0xFF00000B),
  clAppWorkSpace = std::int32_t(0xFF00000C),
  clHighlight = std::int32_t(0xFF00000D),
  clHighlightText = std::int32_t(0xFF00000E),
  clBtnFace = std::int32_t(0xFF00000F),
  clBtnShadow = std::int32_t(0xFF000010),
  clGrayText = std::int32_t(0xFF000011),
  clBtnText = std::int32_t(0xFF000012),
  clInactiveCaptionText = std::int32_t(0xFF000013),
  clBtnHighlight = std::int32_t(0xFF000014),
  cl3DDkShadow = std::int32_t(0xFF000015),
  cl3DLight = std::int32_t(0xFF000016),
  clInfoText = std::int32_t(0xFF000017),
  clInfoBk = std::int32_t(0xFF000018),
  clHotLight = std::int32_t(0xFF00001A),
  clGradientActiveCaption = std::int32_t(0xFF00001B),
  clGradientInactiveCaption = std::int32_t(0xFF00001C),
  clMenuHighlight = std::int32_t(0xFF00001D),
  clMenuBar = std::int32_t(0xFF00001E),
};

/// True for the negative values that name a user-interface element.
bool IsSystemColor(TColor color);
/// A system colour resolved to its RGB value (a light default palette); other values unchanged.
TColor ColorToRGB(TColor color);
/// The colour's identifier ("clRed") when it has one, else "$" and eight upper-case hex digits.
QString ColorToString(TColor color);
/// An identifier (any letter case), else a decimal or "$" hexadecimal number, else Default.
TColor ColorFromString(const QString &text, TColor Default);
/// "#RRGGBB" (upper-case hex) after resolving system colours.
QString ColorToHtml(TColor color);

// ---------------------------------------------------------------------------------------------
// Font styles and alignment

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TEnumSet<TFontStyle>;

/// "[fsBold, fsItalic]"; the empty set is "[]".
QString FontStylesToString(TFontStyles styles);
/// Names of members (any case) inside optional brackets, separated by ","; unknown names skipped.
TFontStyles FontStylesFromString(const QString &text);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
QString AlignToString(TAlign align);
/// The member named (any case); Default for any other text.
TAlign AlignFromString(const QString &text, TAlign Default = alNone);

// ---------------------------------------------------------------------------------------------
// Translated captions

/// Display captions refreshed by the language manager whenever the language changes.
/// The English texts are in force before any language is loaded.
struct TValueCaptions {
  QString Yes = QStringLiteral("Yes");
  QString No = QStringLiteral("No");
  /// Indexed by TDayType: every day, Monday .. Sunday, none.
  QString Days[9] = {QStringLiteral("Every Day"), QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                     QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                     QStringLiteral("Saturday"),  QStringLiteral("Sunday"),   QStringLiteral("None")};
};
/// A copy of the captions in force. Any thread.
TValueCaptions ValueCaptions();
/// Replaces the captions (the language manager, main thread).
void SetValueCaptions(const TValueCaptions &captions);
/// The language keys of the day captions, indexed by TDayType ("EveryDay", "Monday", .., "None").
extern const char *const DayCaptionKeys[9];

// ---------------------------------------------------------------------------------------------
// Value conversions (readers never raise)

QString BoolToString(bool value);
/// True exactly for "True" in any letter case.
bool BoolFromString(const QString &text);
/// True exactly for "1".
bool BoolFromDigit(const QString &text);
/// The translated yes or no caption.
QString BoolCaption(bool value);

QString IntToString(int value);
/// A decimal integer (a "$" prefix reads hexadecimal digits); Default on bad text.
int IntFromString(const QString &text, int Default = 0);
QString Int64ToString(qint64 value);
qint64 Int64FromString(const QString &text, qint64 Default = 0);

/// The real in general form (up to 15 significant digits, exponent form for very large or
/// small values) with "," as decimal separator; no rounding.
QString FloatToString(double value);
/// The real with exactly N decimals (0..10) and "," as decimal separator.
QString FloatToStrDecimals(double value, int N);
/// "." and "," both read as the decimal separator; no thousands separator; Default on bad text.
double FloatFromString(const QString &text, double Default = 0);
/// Rounds at the N-th decimal by the remainder beyond it (|N| used); N = 0 cuts the fraction.
/// Negative values round as their absolute value does.
double FloatRound(double value, int N);
/// Appends FloatToString(FloatRound(Thousandths / 1000.0, 3)) to Text (a count of milliseconds as
/// seconds), its digits made by hand where the count allows: lists write one for every mark.
void AppendThousandthsText(QString &Text, qint64 Thousandths);
/// The text AppendThousandthsText appends, into Buffer when its digits are made by hand: the
/// count of units, else 0 (the text is then AppendThousandthsText's to make).
qsizetype ThousandthsTextInto(char16_t (&Buffer)[24], qint64 Thousandths);

/// "dd.mm.yyyy".
QString DateToString(TDateTime value);
/// "dd.mm.yyyy hh:nn:ss".
QString DateTimeToString(TDateTime value);
/// Fixed form first, then the user's locale; Default when both fail or the text is empty.
TDateTime DateFromString(const QString &text, TDateTime Default = 0);
TDateTime DateTimeFromString(const QString &text, TDateTime Default = 0);
/// "[days] hh:nn:ss.zzz": the day count only when at least one day, the milliseconds only when
/// not zero ('[1] 12:00:00', '00:00:01.250').
QString TimeToString(TDateTime value);
/// Reads the forms of TimeToString, also "1:30" (90 seconds) and "," before the milliseconds.
TDateTime TimeFromString(const QString &text, TDateTime Default = 0);
bool DateTimeInRange(TDateTime value, TDateTime low, TDateTime high);

/// MIME Base64 (standard alphabet, "=" padding, no line breaks) and back.
QString BytesToBase64(const QByteArray &bytes);
QByteArray BytesFromBase64(const QString &text);
/// One zlib stream (RFC 1950, default level) in Base64, and back. Inflating stops as soon as the
/// output passes MaxBytes (a few bytes of text can stand for gigabytes): such a text, like an
/// unreadable one, gives an empty array.
QString BytesToPackedText(const QByteArray &bytes);
QByteArray BytesFromPackedText(const QString &text, qsizetype MaxBytes);

/// Byte counts for display in the user's number format ("#,##0", "#,##0.00" of KiB and MiB).
QString BytesToText(qint64 bytes);
QString KBytesToText(qint64 bytes);
QString MBytesToText(qint64 bytes);

/// Numbers and dates compare as reals, anything else as text ignoring the case of A..Z.
/// -1, 0, 1 (text: negative, 0, positive); 0 on any conversion error.
int CompareVariants(const QVariant &a, const QVariant &b);

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
/// -1 (less than, not equal), 1 (greater than), 0 (equal).
int VariantRelationToInt(TVariantRelationship relation);

// ---------------------------------------------------------------------------------------------
// TDayType: every day or one day of the week

class TDayType {
public:
  enum Value : std::uint8_t {
    dtEvery,
    dtMonday,
    dtTuesday,
    dtWednesday,
    dtThursday,
    dtFriday,
    dtSaturday,
    dtSunday,
    dtUnknown
  };

  constexpr TDayType(Value v = dtEvery) : value_(v) {}
  constexpr operator Value() const { return value_; }

  /// The stored name ("Every", "Monday" .. "Sunday"; dtUnknown is the empty text).
  QString ToString() const;
  /// "1".."7" as Monday..Sunday, else a stored name in any case, else dtEvery.
  static TDayType FromString(const QString &text);
  /// A value up to 7 is a member number; a larger one a date, giving its day of the week.
  static TDayType FromDate(TDateTime value);
  /// The translated caption.
  QString Caption() const;
  /// By ordinal value, but 0 whenever either side is dtEvery.
  int CompareTo(TDayType other) const;

private:
  Value value_;
};

/// A set of TDayType members, indexed by ordinal value.
using TDayTypeSet = std::bitset<9>;

// ---------------------------------------------------------------------------------------------
// TDurationMs: milliseconds; the largest value stands for no limit

class TDurationMs {
public:
  constexpr TDurationMs(qint64 ms = 0) : ms_(ms) {}
  constexpr operator qint64() const { return ms_; }

  /// Seconds x 1000 rounded (ties to even).
  static TDurationMs FromSec(double seconds);
  /// Seconds, rounded to N decimals by FloatRound (N = 0: unrounded).
  double ToSec(int N = 3) const;
  /// Decimal milliseconds.
  QString ToString() const;
  static constexpr TDurationMs Max() { return TDurationMs(INT64_MAX); }
  constexpr bool IsMax() const { return ms_ == INT64_MAX; }
  static TDurationMs MaxOf(std::initializer_list<TDurationMs> values);
  /// The duration becomes value minus the duration; the no-limit value stays unchanged.
  void SubtractFrom(qint64 value);

private:
  qint64 ms_;
};

// ---------------------------------------------------------------------------------------------
// Key primitives
//
// ReadParam(field, Name, Key, Value[, Default]): when Key equals Name (ignoring the case of A..Z)
// the field takes the parsed Value and the result is true; otherwise the field is left alone.
// WriteParam(value, SL, Name[, Default]): appends "Name=text"; with a default only when the
// value differs from it (texts case-sensitively, reals exactly, NaN always differs).
// Types that share a C++ type (date, date-time, time on TDateTime; the "1"/"0" Boolean family)
// have their own names: ReadParamDate, ReadParamDateTime, ReadParamTime, ReadParamDigit, ...

/// Key comparison of data files: equal ignoring the case of A..Z only.
bool SameKey(const QString &a, const QString &b);
/// The same of a text seen in place (a line of a file read as one text).
bool SameKey(QStringView a, QStringView b);

/// Appends the key line "Name=Value". Each line break of Value (CR LF, CR or LF) continues the
/// value on a line of its own that begins with "=": such a line starts no key, item or section,
/// and the section/ID reader (IniParser.h) joins it back to the value with CR LF.
void AppendKeyLine(QStringList &SL, const QString &Name, const QString &Value);
void AppendKeyLine(QStringList &SL, QLatin1String Name, const QString &Value);

bool ReadParam(QString &field, const QString &Name, const QString &Key, const QString &Value);
/// Tries the names in order; the first match takes the value.
bool ReadParam(QString &field, const QStringList &Names, const QString &Key, const QString &Value);
bool ReadParam(bool &field, const QString &Name, const QString &Key, const QString &Value);
bool ReadParamDigit(bool &field, const QString &Name, const QString &Key, const QString &Value);
bool ReadParam(int &field, const QString &Name, const QString &Key, const QString &Value, int Default = 0);
bool ReadParam(qint64 &field, const QString &Name, const QString &Key, const QString &Value, qint64 Default = 0);
bool ReadParam(double &field, const QString &Name, const QString &Key, const QString &Value, double Default = 0);
bool ReadParamDate(TDateTime &field, const QString &Name, const QString &Key, const QString &Value);
bool ReadParamDateTime(TDateTime &field, const QString &Name, const QString &Key, const QString &Value);
bool ReadParamTime(TDateTime &field, const QString &Name, const QString &Key, const QString &Value);
/// An unreadable colour leaves the field unchanged.
bool ReadParam(TColor &field, const QString &Name, const QString &Key, const QString &Value);
bool ReadParam(TColor &field, const QStringList &Names, const QString &Key, const QString &Value);
bool ReadParam(TDayType &field, const QString &Name, const QString &Key, const QString &Value);
/// The value is seconds; DefaultSec is used on bad text.
bool ReadParam(TDurationMs &field, const QString &Name, const QString &Key, const QString &Value,
               double DefaultSec = 0);

/// Where a key primitive writes its line: a list of lines or a line sink (LineSink.h).
class TKeyLines {
public:
  TKeyLines(QStringList &Lines) : FLines(&Lines) {}
  TKeyLines(TLineSink &Sink) : FSink(&Sink) {}
  /// AppendKeyLine to the one or the other.
  void Add(const QString &Name, const QString &Value);

private:
  QStringList *FLines = nullptr;
  TLineSink *FSink = nullptr;
};

void WriteParam(const QString &value, TKeyLines SL, const QString &Name);
void WriteParam(const QString &value, TKeyLines SL, const QString &Name, const QString &Default);
/// Keeps a string literal from choosing the Boolean overload.
inline void WriteParam(const char *value, TKeyLines SL, const QString &Name) {
  WriteParam(QString::fromUtf8(value), SL, Name);
}
inline void WriteParam(const char *value, TKeyLines SL, const QString &Name, const QString &Default) {
  WriteParam(QString::fromUtf8(value), SL, Name, Default);
}
void WriteParam(bool value, TKeyLines SL, const QString &Name);
void WriteParam(bool value, TKeyLines SL, const QString &Name, bool Default);
void WriteParamDigit(bool value, TKeyLines SL, const QString &Name);
void WriteParamDigit(bool value, TKeyLines SL, const QString &Name, bool Default);
void WriteParam(int value, TKeyLines SL, const QString &Name);
void WriteParam(int value, TKeyLines SL, const QString &Name, int Default);
void WriteParam(qint64 value, TKeyLines SL, const QString &Name);
void WriteParam(qint64 value, TKeyLines SL, const QString &Name, qint64 Default);
/// Rounded to 6 decimals, general form with ",".
void WriteParam(double value, TKeyLines SL, const QString &Name);
void WriteParam(double value, TKeyLines SL, const QString &Name, double Default);
void WriteParamDate(TDateTime value, TKeyLines SL, const QString &Name);
void WriteParamDateTime(TDateTime value, TKeyLines SL, const QString &Name);
void WriteParamDateTime(TDateTime value, TKeyLines SL, const QString &Name, TDateTime Default);
void WriteParamTime(TDateTime value, TKeyLines SL, const QString &Name);
void WriteParamTime(TDateTime value, TKeyLines SL, const QString &Name, TDateTime Default);
void WriteParam(TColor value, TKeyLines SL, const QString &Name);
void WriteParam(TColor value, TKeyLines SL, const QString &Name, TColor Default);
/// A plain integer default would pick the Integer writer: pass a TColor.
void WriteParam(TColor value, TKeyLines SL, const QString &Name, int Default) = delete;
void WriteParam(TDayType value, TKeyLines SL, const QString &Name);
inline void WriteParam(TDayType::Value value, TKeyLines SL, const QString &Name) {
  WriteParam(TDayType(value), SL, Name);
}
/// Seconds with 3 decimals ("1,5"); written when the milliseconds differ from DefaultMs.
void WriteParam(TDurationMs value, TKeyLines SL, const QString &Name, TDurationMs DefaultMs);
/// A duration is written against its default only (it would otherwise go out as milliseconds).
void WriteParam(TDurationMs value, TKeyLines SL, const QString &Name) = delete;
