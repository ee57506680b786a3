#pragma once

#include "foundation/EnumSet.h"

#include <QString>

#include <cstdint>

/// The roles of fade values and wave marks. The order is the index of `TSimpleFade`'s values.
enum TWaveMarkType : int {
  wmNone,
  wmVolume,
  wmInStart,
  wmInLength,
  wmInEnd,
  wmInVolume,
  wmInMix,
  wmOutStart,
  wmOutLength,
  wmOutEnd,
  wmOutMix,
  wmOutVolume,
  wmStopStart,
  wmStopLength,
  wmStopEnd,
  wmStopMix,
  wmStopVolume,
  wmAutoDelay,
  wmAutoDelayOn,
  wmAutoLength,
  wmAutoVolume,
  wmTrimStart,
  wmTrimEnd,
  wmIntro,
  wmOutro,
};

inline constexpr int kWaveMarkTypeCount = 25;
/// The last type that `TSimpleFade` holds a value for; the types after it are the extra marks.
inline constexpr TWaveMarkType kLastSimpleFadeType = wmAutoVolume;

/// True for wmNone..wmAutoVolume, the types `TSimpleFade` holds values for.
inline bool IsSimpleFadeType(TWaveMarkType AType) { return AType >= wmNone && AType <= kLastSimpleFadeType; }

/// The text key of a type ("InStart", "Mix", ...), used in texts and report fields.
/// Raises ERangeError "No ToString for TWaveMarkType = <n>" outside the members.
QString ToString(TWaveMarkType AType);
/// The language text of the type's caption key ("WaveMark_InStart", ...; empty for wmNone).
QString ToCaption(TWaveMarkType AType);
/// The type of a text key, ignoring case; wmNone for the empty text or no key.
TWaveMarkType WaveMarkTypeFromString(const QString &AText);

/// A set of `TWaveMarkType`.
using TWaveMarkTypes = TEnumSet<TWaveMarkType>;
