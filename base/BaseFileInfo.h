#pragma once

// What reading, writing or cleaning the files of the base takes part in: technical data, tags,
// the tag fade, the waveform, trim marks, and the options of adding files and folders. The set's
// text form is kept in the user's ini file.

#include "foundation/EnumSet.h"

#include <QString>

#include <cstdint>

/// The kinds of file information, by ordinal (0..9); stored in 16 bits, bit n for ordinal n.
enum class TBaseFileInfoType : std::uint8_t {
  bfiInfo,
  bfiTagRead,
  bfiTag,
  bfiTagFade,
  bfiWaveForm,
  bfiTrimFade,
  bfiReload,
  bfiDuplicates,
  bfiRecurse,
  bfiSubPartitions,
};
using enum TBaseFileInfoType;
inline constexpr int BaseFileInfoTypeCount = 10;

/// The member's name without "bfi" ("Info", "TagRead", ...).
QString BaseFileInfoTypeToString(TBaseFileInfoType AType);
/// The member whose text form equals AValue ignoring case; bfiInfo when none does.
TBaseFileInfoType BaseFileInfoTypeParse(const QString &AValue);

/// A set of TBaseFileInfoType.
class TBaseFileInfoTypes : public TEnumSet<TBaseFileInfoType> {
public:
  using TEnumSet<TBaseFileInfoType>::TEnumSet;
  TBaseFileInfoTypes() = default;
  TBaseFileInfoTypes(const TEnumSet<TBaseFileInfoType> &ASet) : TEnumSet<TBaseFileInfoType>(ASet) {}

  /// The text forms of the members in ordinal order joined by ","; empty for the empty set.
  QString GetString() const;
  /// The members named in AValue, split at "," (parts not trimmed, empty parts skipped); a part
  /// that names no member adds bfiInfo.
  void Parse(const QString &AValue);
  static TBaseFileInfoTypes FromString(const QString &AValue);
  /// The two sets share a member.
  bool ContainsAny(const TBaseFileInfoTypes &AValue) const;
  /// All ten members.
  void SetDefault();
  static TBaseFileInfoTypes All();
  /// The 16-bit stored form.
  std::uint16_t ToBits() const;
  static TBaseFileInfoTypes FromBits(std::uint16_t ABits);
};

struct TSettingsDialogModel;

/// What reading a file takes from it by the settings dialog's five reading boxes (live, as the
/// boxes change the model): never the options of adding (reload, duplicates, folders).
TBaseFileInfoTypes ReadingFileInfoTypes(const TSettingsDialogModel &ABoxes);
/// The set the settings choose for reading files (ReadingFileInfoTypes of their dialog's model);
/// without settings the reading boxes' defaults, never reloading or moving duplicates. Main thread.
TBaseFileInfoTypes DefaultFileInfoTypes();
