#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>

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
class TWaveMarkTypes {
public:
  constexpr TWaveMarkTypes() = default;
  constexpr TWaveMarkTypes(std::initializer_list<TWaveMarkType> ATypes) {
    for (TWaveMarkType t : ATypes)
      FBits |= Bit(t);
  }
  constexpr bool Has(TWaveMarkType AType) const { return (FBits & Bit(AType)) != 0; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr void Include(TWaveMarkType AType) { FBits |= Bit(AType); }

private:
  static constexpr uint32_t Bit(TWaveMarkType AType) {
    return AType >= 0 && AType < kWaveMarkTypeCount ? uint32_t(1) << AType : 0;
  }
  uint32_t FBits = 0;
};
