/*
 * Manages the fade presets and keeps FDefaultFade pointing at the list's own default item. That
 * pointer does not own the item, so the methods that take items out reset it first, and after
 * reading it is looked up again by identifier. Writing is bracketed by two hooks that switch all
 * items to the preset text form and back.
 */
#include "media/FadeIDList.h"

#include "foundation/Language_Functions.h"

namespace {
const QString kDefaultID = QStringLiteral("Default");
}

TFadeIDList::TFadeIDList() {
  // By identifier, ordinal and case-sensitive, the default fade counting as the empty text.
  OnCompare = [](TBasicProp *A, TBasicProp *B) {
    // The empty key puts the default first: "Default" against "Alpha" compares "" with "Alpha" and
    // gives -1.
    auto key = [](TBasicProp *P) {
      const auto *fade = static_cast<TFade *>(P);
      return fade->IsDefault() ? QString() : QString(fade->ID());
    };
    const int c = QString::compare(key(A), key(B), Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  CreateDefaultFade();
}

void TFadeIDList::CreateDefaultFade() {
  auto fade = std::make_unique<TFade>();
  fade->SetIsDefault(true);
  // Set after SetIsDefault, whose ValidateFade can copy the font colour of an existing preset.
  fade->ColorFont = clBlue;
  // Taken before the move, which leaves the local pointer empty.
  FDefaultFade = fade.get();
  Add(std::move(fade), false);
}

TAbstractData *TFadeIDList::GetDefault() {
  if (IsEmpty() || !FDefaultFade)
    return EmptyProp();
  return FDefaultFade;
}

std::unique_ptr<TAbstractData> TFadeIDList::NewItem() {
  std::unique_ptr<TAbstractData> item = TBasicIDPropList<TFade>::NewItem();
  if (auto *fade = dynamic_cast<TFade *>(item.get()))
    fade->SetID(LangText(QStringLiteral("Data_Fade")));
  return item;
}

TFade *TFadeIDList::FindFade(const TDataID &AID, bool AUseDefault) {
  if (TFade *fade = FindByID(AID))
    return fade;
  return AUseDefault ? static_cast<TFade *>(GetDefault()) : nullptr;
}

TFade *TFadeIDList::FindRetransmitFade() {
  for (const QString &id : {QStringLiteral("Ретрансляционный"), QStringLiteral("Retransmitting")})
    if (TFade *fade = FindByID(id))
      return fade;
  return static_cast<TFade *>(GetDefault());
}

bool TFadeIDList::FillFade(TFade &AFade) {
  const TFade *preset = FindByID(AFade.ID());
  if (!preset)
    return false;
  // Goes further than ValidateFade: Assign also copies extra marks and waveform, and replaces the
  // values of a personal fade too.
  AFade.Assign(*preset);
  return true;
}

bool TFadeIDList::AllowDeleteFromPlayer() const {
  for (const TFade *fade : *this)
    if (fade->Simple.DeleteFromPlayer)
      return true;
  return false;
}

void TFadeIDList::SetIsFade(bool AValue) {
  for (TFade *fade : *this)
    fade->IsFade = AValue;
}

void TFadeIDList::OnBeforeWrite(QStringList &SL) {
  TBasicIDPropList<TFade>::OnBeforeWrite(SL);
  // With IsFade set, WriteVersion writes the simple values even of a preset that is not personal.
  // OnAfterWrite has to clear it, or later single writes would keep that form.
  SetIsFade(true);
}

void TFadeIDList::OnAfterWrite(QStringList &SL) {
  TBasicIDPropList<TFade>::OnAfterWrite(SL);
  SetIsFade(false);
}

void TFadeIDList::UpdateDefaultFade() {
  FDefaultFade = FindByID(kDefaultID);
  if (!FDefaultFade)
    CreateDefaultFade();
}

void TFadeIDList::OnCheckAfterRead() {
  // Runs first so that a default appended here, unsorted, is still sorted by the inherited step.
  UpdateDefaultFade();
  TBasicIDPropList<TFade>::OnCheckAfterRead();
}

void TFadeIDList::Clear() {
  // Until a default is found or created again, GetDefault answers with the placeholder.
  FDefaultFade = nullptr;
  TBasicIDPropList<TFade>::Clear();
}

void TFadeIDList::Remove(TAbstractData *Value) {
  if (Value == FDefaultFade)
    FDefaultFade = nullptr;
  TBasicIDPropList<TFade>::Remove(Value);
}

std::vector<std::unique_ptr<TAbstractData>> TFadeIDList::ExtractAll() {
  FDefaultFade = nullptr;
  return TBasicIDPropList<TFade>::ExtractAll();
}
