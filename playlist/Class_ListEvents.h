#pragma once

// The value records a list header is made of: start and stop moments, detector and note events,
// auto-jingle settings; each with its key=value text. Plain values, used on their owner's thread.

#include "playlist/Class_PlayType.h"

#include "foundation/DataObjects.h"
#include "foundation/Values.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

/// The largest date-time: 31.12.9999 23:59:59.
constexpr TDateTime MaxListDateTime = 2958465.99999;
/// The smallest day kept: 1 Jan 0001.
constexpr TDateTime MinListDate = -693593.0;

/// Keeps a date-time within 1 Jan 0001 .. 31.12.9999 23:59:59 (NaN gives 0).
TDateTime ClampListDateTime(double value);

/// A moment at which a list starts or stops: every day, a weekday or a date; a time of day or any time.
struct TTimeEvent {
  TDateTime FDate = 0;  ///< whole days; 0 = no date
  TDayType FDay = TDayType::dtEvery;
  TDateTime FTime = 0;  ///< fraction of a day; negative = any time
  TDataID ID = QStringLiteral("0-00:00:00");

  void Clear();
  TDayType GetDay() const;
  bool IsAnyTime() const { return FTime < 0; }
  bool IsDate() const { return FDate > 0; }
  bool IsEveryDay() const { return FDate == 0 && FDay == TDayType::dtEvery; }
  bool IsEveryDayOrAnyTime() const { return IsAnyTime() || IsEveryDay(); }
  TDateTime GetDateTime() const { return FDate + FTime; }
  void SetDate(TDateTime Value);
  void SetTime(TDateTime Value);
  void SetDateTime(TDateTime Value);
  void AddDateTime(TDateTime Change);
  /// "AnyTime" translated, else the time in the user's locale.
  QString TimeCaption() const;
  void UpdateID();
  bool ReadEvent(const QString &Prefix, const QString &Param, const QString &Value);
  void WriteEvent(QStringList &SL, const QString &Prefix) const;

  bool operator==(const TTimeEvent &) const = default;
};

struct TDetectorEvent {
  bool Auto = false;
  int DelaySec = 0;
  std::array<int, 5> Samples{};  ///< samples 1..5
  int TimeSec = 0;
  double WaitSec = 0;

  void Clear() { *this = TDetectorEvent(); }
  bool operator==(const TDetectorEvent &) const = default;
};

struct TNoteEvent {
  bool Auto = false;
  int DelaySec = 0;
  int TimeSec = 0;

  void Clear() { *this = TNoteEvent(); }
  bool operator==(const TNoteEvent &) const = default;
};

enum class TAutoJinSelectMode : std::uint8_t { ajsm_Random, ajsm_OneByOne };

struct TAutoJingleSettings {
  int Work_LastFileIndex = -1;
  int Work_LastCount = 0;
  int Work_LastTime = 0;
  int FileInterval = 0;
  int TimeInterval = 0;
  bool DontNull = false;
  TAutoJinSelectMode SelectMode = TAutoJinSelectMode::ajsm_Random;
  bool EnableFile = false, EnableMusic = false, EnableProgram = false, EnableAds = false, EnableNews = false,
       EnableHot = false;
  bool DisableFile = false, DisableMusic = false, DisableProgram = false, DisableAds = false, DisableNews = false,
       DisableHot = false;
  bool DisableAfterFile = false, DisableAfterMusic = false, DisableAfterProgram = false, DisableAfterAds = false,
       DisableAfterNews = false, DisableAfterHot = false;

  void Clear() { *this = TAutoJingleSettings(); }
  bool Read(const QString &Param, const QString &Value);
  void Write(QStringList &SL) const;
  TPlayTypeSet GetEnabled() const { return toSet(0); }
  TPlayTypeSet GetDisabledBefore() const { return toSet(1); }
  TPlayTypeSet GetDisabledAfter() const { return toSet(2); }

  bool operator==(const TAutoJingleSettings &) const = default;

private:
  TPlayTypeSet toSet(int group) const;
};
