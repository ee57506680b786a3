// The kinds of file information and the text form of their sets.
#include "base/BaseFileInfo.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {

// Indexed by ordinal, so the order must match the enum. Saved sets hold these words: a renamed one
// would be read back as bfiInfo.
const std::array<QString, BaseFileInfoTypeCount> kNames = {
    QStringLiteral("Info"),     QStringLiteral("TagRead"),      QStringLiteral("Tag"),    QStringLiteral("TagFade"),
    QStringLiteral("WaveForm"), QStringLiteral("TrimFade"),     QStringLiteral("Reload"), QStringLiteral("Duplicates"),
    QStringLiteral("Recurse"),  QStringLiteral("SubPartitions")};

}  // namespace

// An ordinal outside the table raises std::out_of_range through at().
QString BaseFileInfoTypeToString(TBaseFileInfoType AType) { return kNames.at(size_t(AType)); }

TBaseFileInfoType BaseFileInfoTypeParse(const QString &AValue) {
  for (int i = 0; i < BaseFileInfoTypeCount; ++i)
    if (kNames[size_t(i)].compare(AValue, Qt::CaseInsensitive) == 0)
      return TBaseFileInfoType(i);
  return bfiInfo;
}

// Walks the ordinals, so the order of inclusion does not matter: a set of bfiTag and bfiInfo gives
// "Info,Tag".
QString TBaseFileInfoTypes::GetString() const {
  QStringList names;
  for (int i = 0; i < BaseFileInfoTypeCount; ++i)
    if (contains(TBaseFileInfoType(i)))
      names << kNames[size_t(i)];
  return names.join(u',');
}

void TBaseFileInfoTypes::Parse(const QString &AValue) {
  *this = TBaseFileInfoTypes();
  // A space after a comma counts as part of the name: "Info, Tag" yields bfiInfo alone, since "
  // Tag" matches nothing and falls back to it.
  for (const QString &part : AValue.split(u',', Qt::SkipEmptyParts))
    include(BaseFileInfoTypeParse(part));
}

TBaseFileInfoTypes TBaseFileInfoTypes::FromString(const QString &AValue) {
  TBaseFileInfoTypes result;
  result.Parse(AValue);
  return result;
}

// The product of two sets is their intersection, so an empty set on either side gives false.
bool TBaseFileInfoTypes::ContainsAny(const TBaseFileInfoTypes &AValue) const { return !(*this * AValue).isEmpty(); }

void TBaseFileInfoTypes::SetDefault() { *this = All(); }

// With ten kinds this is (1 << 10) - 1 = 1023, bits 0 to 9.
TBaseFileInfoTypes TBaseFileInfoTypes::All() { return FromBits((1u << BaseFileInfoTypeCount) - 1); }

std::uint16_t TBaseFileInfoTypes::ToBits() const { return std::uint16_t(mask()); }

TBaseFileInfoTypes TBaseFileInfoTypes::FromBits(std::uint16_t ABits) {
  // Bits above the last kind are dropped: 0xFFFF becomes 0x03FF, so a stored value cannot bring in
  // members the enum lacks.
  return fromMask(ABits & ((1u << BaseFileInfoTypeCount) - 1));
}

TBaseFileInfoTypes ReadingFileInfoTypes(const TSettingsDialogModel &ABoxes) {
  TBaseFileInfoTypes infos;
  // bfiTagRead has no box either, so a caller that needs it must include it itself.
  const std::pair<bool, TBaseFileInfoType> boxes[] = {{ABoxes.Info_Info, bfiInfo},
                                                      {ABoxes.Info_Tag, bfiTag},
                                                      {ABoxes.Info_TagFade, bfiTagFade},
                                                      {ABoxes.Info_WaveForm, bfiWaveForm},
                                                      {ABoxes.Info_TrimFade, bfiTrimFade}};
  for (const auto &[checked, info] : boxes)
    if (checked)
      infos.include(info);
  return infos;
}

TBaseFileInfoTypes DefaultFileInfoTypes() {
  // The settings may not exist yet; a freshly constructed model then supplies its initial box
  // values.
  if (const TSettings *settings = SettingsPtr())
    return ReadingFileInfoTypes(settings->DialogModel);
  return ReadingFileInfoTypes(TSettingsDialogModel());
}
