// The key primitives: one field read from a key and value, one field written as a line.
#include "foundation/Values.h"

#include "foundation/KeyLineBreaks.h"
#include "foundation/LineSink.h"

#include <algorithm>
#include <cmath>

namespace {

// Moves single fields between memory and "Name=text" key lines. A reader first compares the key by
// SameKey: on a mismatch it returns false and leaves the field alone, on a match it stores the
// parsed value and returns true, even for bad text. A writer forms the text and passes it to
// TKeyLines::Add, which sends it to a list or a sink; the forms with a default skip an equal
// value. A skipped line sets nothing on reading, so the field must already hold that same default
// by then.
bool differs(double value, double Default) { return std::isnan(value) || std::isnan(Default) || value != Default; }

}  // namespace

namespace {

// A lone CR or LF is enough to make a value multi-line; an empty value counts as one line and
// gives "Name=".
bool isOneLine(const QString &Value) {
  return std::none_of(Value.cbegin(), Value.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
}

/// Nearly every value is one line: its key line in one allocation.
template <class TName>
void appendOneLine(QStringList &SL, const TName &Name, const QString &Value) {
  QString line;
  line.reserve(Name.size() + 1 + Value.size());
  line.append(Name).append(u'=').append(Value);
  SL.append(std::move(line));
}

}  // namespace

void AppendKeyLine(QStringList &SL, QLatin1String Name, const QString &Value) {
  // The name becomes a QString only for a value with line breaks; the call then picks the QString
  // overload and does not recurse into this one.
  if (isOneLine(Value))
    appendOneLine(SL, Name, Value);
  else
    AppendKeyLine(SL, QString(Name), Value);
}

void AppendKeyLine(QStringList &SL, const QString &Name, const QString &Value) {
  if (isOneLine(Value)) {
    appendOneLine(SL, Name, Value);
    return;
  }
  // Only the first part carries the name, the others start with the lead alone: "Note" with the
  // value "a", CR LF, "b" becomes the lines "Note=a" and "=b".
  ForEachKeyLinePart(Value, [&](bool First, QLatin1StringView Lead, QStringView Segment) {
    QString line = First ? Name + Lead : QString(Lead);
    SL.append(line.append(Segment));
  });
}

bool ReadParam(QString &field, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  field = Value;
  return true;
}

bool ReadParam(QString &field, const QStringList &Names, const QString &Key, const QString &Value) {
  for (const QString &name : Names)
    if (ReadParam(field, name, Key, Value))
      return true;
  return false;
}

bool ReadParam(bool &field, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  // There is no default here: a matched key with any text but "True" sets the field to false, even
  // if it was true before.
  field = BoolFromString(Value);
  return true;
}

bool ReadParamDigit(bool &field, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  // Not interchangeable with the "True" form, which reads as false here: a field must be read by
  // the counterpart of its writer.
  field = BoolFromDigit(Value);
  return true;
}

bool ReadParam(int &field, const QString &Name, const QString &Key, const QString &Value, int Default) {
  if (!SameKey(Key, Name))
    return false;
  // Bad text stores Default, not the field's earlier value, and the result is still true: it tells
  // that the key was recognised, not that its value was readable.
  field = IntFromString(Value, Default);
  return true;
}

bool ReadParam(qint64 &field, const QString &Name, const QString &Key, const QString &Value, qint64 Default) {
  if (!SameKey(Key, Name))
    return false;
  field = Int64FromString(Value, Default);
  return true;
}

bool ReadParam(double &field, const QString &Name, const QString &Key, const QString &Value, double Default) {
  if (!SameKey(Key, Name))
    return false;
  field = FloatFromString(Value, Default);
  return true;
}

bool ReadParamDate(TDateTime &field, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  field = DateFromString(Value, 0);
  return true;
}

bool ReadParamDateTime(TDateTime &field, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  field = DateTimeFromString(Value, 0);
  return true;
}

bool ReadParamTime(TDateTime &field, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  field = TimeFromString(Value, 0);
  return true;
}

bool ReadParam(TColor &field, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  // The current colour is passed as the fallback, so this reader, unlike the numeric ones, keeps
  // the old value on bad text.
  field = ColorFromString(Value, field);
  return true;
}

bool ReadParam(TColor &field, const QStringList &Names, const QString &Key, const QString &Value) {
  for (const QString &name : Names)
    if (ReadParam(field, name, Key, Value))
      return true;
  return false;
}

bool ReadParam(TDayType &field, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  field = TDayType::FromString(Value);
  return true;
}

bool ReadParam(TDurationMs &field, const QString &Name, const QString &Key, const QString &Value, double DefaultSec) {
  if (!SameKey(Key, Name))
    return false;
  // The text and DefaultSec are in seconds, the field in milliseconds: "1,5" gives 1.5 and then
  // 1500.
  field = TDurationMs::FromSec(FloatFromString(Value, DefaultSec));
  return true;
}

void WriteParam(const QString &value, TKeyLines SL, const QString &Name) { SL.Add(Name, value); }

void WriteParam(const QString &value, TKeyLines SL, const QString &Name, const QString &Default) {
  if (value != Default)
    SL.Add(Name, value);
}

void WriteParam(bool value, TKeyLines SL, const QString &Name) { SL.Add(Name, BoolToString(value)); }

void WriteParam(bool value, TKeyLines SL, const QString &Name, bool Default) {
  if (value != Default)
    WriteParam(value, SL, Name);
}

void WriteParamDigit(bool value, TKeyLines SL, const QString &Name) {
  SL.Add(Name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void WriteParamDigit(bool value, TKeyLines SL, const QString &Name, bool Default) {
  if (value != Default)
    WriteParamDigit(value, SL, Name);
}

void WriteParam(int value, TKeyLines SL, const QString &Name) { SL.Add(Name, IntToString(value)); }

void WriteParam(int value, TKeyLines SL, const QString &Name, int Default) {
  if (value != Default)
    WriteParam(value, SL, Name);
}

void WriteParam(qint64 value, TKeyLines SL, const QString &Name) { SL.Add(Name, Int64ToString(value)); }

void WriteParam(qint64 value, TKeyLines SL, const QString &Name, qint64 Default) {
  if (value != Default)
    WriteParam(value, SL, Name);
}

void WriteParam(double value, TKeyLines SL, const QString &Name) { SL.Add(Name, FloatToString(FloatRound(value, 6))); }

void WriteParam(double value, TKeyLines SL, const QString &Name, double Default) {
  // The comparison sees the unrounded value: 1.0000001 against a default of 1 is written, though
  // its text is rounded to "1". A NaN default never suppresses the line.
  if (differs(value, Default))
    WriteParam(value, SL, Name);
}

void WriteParamDate(TDateTime value, TKeyLines SL, const QString &Name) { SL.Add(Name, DateToString(value)); }

void WriteParamDateTime(TDateTime value, TKeyLines SL, const QString &Name) { SL.Add(Name, DateTimeToString(value)); }

void WriteParamDateTime(TDateTime value, TKeyLines SL, const QString &Name, TDateTime Default) {
  if (differs(value, Default))
    WriteParamDateTime(value, SL, Name);
}

void WriteParamTime(TDateTime value, TKeyLines SL, const QString &Name) { SL.Add(Name, TimeToString(value)); }

void WriteParamTime(TDateTime value, TKeyLines SL, const QString &Name, TDateTime Default) {
  if (differs(value, Default))
    WriteParamTime(value, SL, Name);
}

void WriteParam(TColor value, TKeyLines SL, const QString &Name) { SL.Add(Name, ColorToString(value)); }

void WriteParam(TColor value, TKeyLines SL, const QString &Name, TColor Default) {
  if (value != Default)
    WriteParam(value, SL, Name);
}

void WriteParam(TDayType value, TKeyLines SL, const QString &Name) { SL.Add(Name, value.ToString()); }

void WriteParam(TDurationMs value, TKeyLines SL, const QString &Name, TDurationMs DefaultMs) {
  // Compared in milliseconds, written in seconds: 1500 against a default of 0 gives "1,5".
  // DefaultMs is in milliseconds, while ReadParam takes its default in seconds.
  if (qint64(value) != qint64(DefaultMs))
    SL.Add(Name, FloatToString(value.ToSec()));
}

void TKeyLines::Add(const QString &Name, const QString &Value) {
  // The constructors set exactly one of the two pointers, so a null sink means that FLines is
  // valid. Copies write to the same target, which must outlive them.
  if (FSink)
    FSink->KeyLine(QStringView(Name), Value);
  else
    AppendKeyLine(*FLines, Name, Value);
}
