#pragma once

#include "foundation/DataLists.h"
#include "media/Fade.h"

/// The fade presets, always holding the preset "Default" (the default fade), in the section/ID
/// text form of "Fades" items. Main thread (the data object loads and saves it).
class TFadeIDList : public TBasicIDPropList<TFade> {
  TALVENOR_DATA_LIST(TFadeIDList)
public:
  TFadeIDList();

  /// The preset "Default"; an item of the list, never absent after construction or reading.
  TFade *DefaultFade() const { return FDefaultFade; }

  /// A new fade named "Default" with a blue font becomes DefaultFade, appended without sorting.
  void CreateDefaultFade();
  /// DefaultFade; the generic placeholder while the list has none.
  TAbstractData *GetDefault() override;
  /// A new preset named by the language text of "Data_Fade".
  std::unique_ptr<TAbstractData> NewItem() override;
  TFade *FindFade(const TDataID &AID, bool AUseDefault);
  /// "Ретрансляционный", else "Retransmitting", else the default.
  TFade *FindRetransmitFade();
  /// AFade takes all of the preset of its identifier; false (AFade untouched) when there is none.
  bool FillFade(TFade &AFade);
  /// Some preset removes its items from the player after playing.
  bool AllowDeleteFromPlayer() const;

  void OnBeforeWrite(QStringList &SL) override;
  void OnAfterWrite(QStringList &SL) override;
  /// Finds DefaultFade again by identifier, or appends a new one.
  void UpdateDefaultFade();
  /// UpdateDefaultFade, then the inherited sort.
  void OnCheckAfterRead() override;
  void Clear() override;
  void Remove(TAbstractData *Value) override;
  std::vector<std::unique_ptr<TAbstractData>> ExtractAll() override;

private:
  void SetIsFade(bool AValue);
  TFade *FDefaultFade = nullptr;
};
