#pragma once

#include "foundation/Values.h"
#include "media/WaveMarkType.h"

#include <QStringList>
#include <QVariant>

#include <array>

class TExtraMarks;
class TLineSink;
class TWaveMarkList;

/// The fade values of one file: one int64 per mark type (milliseconds for times, thousandths
/// of a percent for levels) plus seven flags. A plain value; not shared between threads.
///
/// In the stored form OutStart, OutMix, AutoLength and StopMix count back from the end of the
/// file; in the absolute form (drawing, editing, playing) every position counts from the start.
/// All arithmetic on the values saturates: the no-limit marker never overflows.
struct TSimpleFade {
  std::array<qint64, kWaveMarkTypeCount> FValues{};
  bool DeleteFromDisk = false;
  bool DeleteFromPlayer = false;
  int32_t DeviceIndex = 0;
  bool DoNotUsePlugins = false;
  bool UseAutoFade = false;
  bool UseTagFade = false;
  bool KeepEndVolume = false;

  /// Starts with the defaults of Clear.
  TSimpleFade() { Clear(); }

  void Assign(const TSimpleFade &AValue) { *this = AValue; }
  /// InStart, InLength, InVolume, InMix.
  void AssignIn(const TSimpleFade &AValue);
  /// OutStart, OutLength, OutMix, OutVolume.
  void AssignOut(const TSimpleFade &AValue);
  /// StopLength, StopMix, StopVolume.
  void AssignStop(const TSimpleFade &AValue);
  void AssignOutStop(const TSimpleFade &AValue);
  /// Values wmNone..wmAutoVolume to their defaults (Volume 100 %, AutoDelay 5 s, AutoLength 10 s,
  /// AutoVolume 15 %, the rest 0); flags off. The extra-mark slots stay.
  void Clear();

  /// 0 outside the value types; InEnd, OutEnd and StopEnd are computed from start and length.
  TDurationMs GetValue(TWaveMarkType AType) const;
  /// Ignores types outside the value types; setting an end stores the length (the start stays).
  void SetValue(TWaveMarkType AType, TDurationMs AValue);
  double GetDoubleValue(TWaveMarkType AType) const;
  void SetDoubleValue(TWaveMarkType AType, double AValue);

  TDurationMs Volume() const { return GetValue(wmVolume); }
  TDurationMs InStart() const { return GetValue(wmInStart); }
  TDurationMs InLength() const { return GetValue(wmInLength); }
  TDurationMs InEnd() const { return GetValue(wmInEnd); }
  TDurationMs OutStart() const { return GetValue(wmOutStart); }
  TDurationMs OutLength() const { return GetValue(wmOutLength); }
  TDurationMs OutEnd() const { return GetValue(wmOutEnd); }

  /// Every member of the set is a value type.
  static bool IsValid(const TWaveMarkTypes &ATypes);
  /// The set holds at least one value type.
  static bool Contains(const TWaveMarkTypes &ATypes);

  /// Clamps volumes to 0..100 % and times to 0..ADuration (no upper limit for ADuration <= 0).
  void Check(TDurationMs ADuration);
  /// Absolute form: the fade-out never starts before the fade-in ends.
  void CheckCrossMarks(TDurationMs ADuration);
  /// ADuration − InMix − OutMix, not below 0 (stored form).
  TDurationMs GetMixDurationMs(TDurationMs ADuration) const;
  /// StopLength − StopMix, not below 0.
  TDurationMs GetStopMixDelayMs() const;
  void ToAbsolute(TDurationMs ADuration);
  void FromAbsolute(TDurationMs ADuration);
  /// Moves In/Out positions by the trim lengths of AMarks.
  void ApplyTrimMarks(const TExtraMarks &AMarks, bool AIsAbsolute);
  /// The seven points of the fade envelope (absolute form); see the .cpp for the layout.
  void FadeToMarkList(TWaveMarkList &AList, TDurationMs ADuration) const;
  /// The four points of the stop-fade envelope (absolute form).
  void StopFadeToMarkList(TWaveMarkList &AList, TDurationMs ADuration) const;

  /// Takes one key of the text form; false for unknown keys.
  bool Read(const QString &AKey, const QString &AValue);
  /// Appends the key=value lines of the values that differ from Clear's.
  void Write(QStringList &ASL) const;
  void Write(TLineSink &ASink) const;
  /// The lines of Write joined with ";".
  QString ToString() const;
  /// Reads "key=value;..." on top of the current values.
  void FromString(const QString &AText);

  static void ReportFields(QStringList &AFields, const QString &APrefix);
  bool ReportValue(const QString &AVarName, QVariant &AValue, const QString &APrefix) const;

  friend bool operator==(const TSimpleFade &A, const TSimpleFade &B) = default;
};
