#pragma once

// A range of whole days relative to today (the playlist clock) or to a fixed date: this week,
// the next three months, five days from a date. A plain value.

#include "foundation/Values.h"

#include <QString>

#include <cstdint>

enum class TPeriodType : std::uint8_t { ptToday, ptWeek, ptMonth, ptYear, ptDate };

/// The translated caption; empty for a value outside the enumeration.
QString PeriodTypeCaption(TPeriodType value);

class TPeriod {
public:
  TPeriod() = default;
  TPeriod(TPeriodType AType, TDateTime AStartDate, int AStartInc, int ASize);

  void Clear() { *this = TPeriod(); }

  TPeriodType PeriodType() const { return FPeriodType; }
  void SetPeriodType(TPeriodType Value) { FPeriodType = Value; }
  int Start() const { return FStart; }
  void SetStart(int Value) { FStart = Value; }
  int Size() const { return FSize; }
  /// Values below 1 are stored as 1.
  void SetSize(int Value) { FSize = Value < 1 ? 1 : Value; }
  TDateTime StartDate() const { return FStartDate; }
  void SetStartDate(TDateTime Value) { FStartDate = Value; }
  TDateTime MinStartDate() const { return FMinStartDate; }
  void SetMinStartDate(TDateTime Value) { FMinStartDate = Value; }
  TDateTime MaxStopDate() const { return FMaxStopDate; }
  void SetMaxStopDate(TDateTime Value) { FMaxStopDate = Value; }

  /// First and last day (whole day numbers), within 1 Jan 0001 .. 31.12.9999.
  TDateTime PeriodStart() const;
  TDateTime PeriodStop() const;
  bool ContainsDate(TDateTime ADate) const;
  bool IsDynamicPeriod() const { return FPeriodType != TPeriodType::ptDate; }
  /// Dates in the user's short date format, or the type's caption with offset and size.
  QString Caption(bool ShowDates) const;

private:
  int startOffset() const { return FPeriodType == TPeriodType::ptDate ? 0 : FStart; }
  TDateTime unitStart(qint64 N) const;

  TDateTime FMaxStopDate = 0;
  TDateTime FMinStartDate = 0;
  TPeriodType FPeriodType = TPeriodType::ptToday;
  int FSize = 1;
  int FStart = 0;
  TDateTime FStartDate = 0;
};
