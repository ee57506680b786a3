// Copies of the fade presets that reading a file consults, taken once by whoever starts the reads.
#include "base/BaseFile.h"

namespace {

std::shared_ptr<const TFade> copyOf(const TBaseFade &AFade) {
  auto fade = std::make_shared<TFade>();
  fade->Assign(AFade.Fade);
  // The copy's ID is the preset's name, not its database identifier, which serves only as the key
  // in ByID.
  fade->SetID(AFade.Name.AsString());
  return fade;
}

}  // namespace

TBaseFilePresets TBaseFilePresets::Copy(const TBaseFadeList *List) {
  TBaseFilePresets result;
  if (!List || List->IsEmpty())
    return result;
  result.DefaultID = List->GetDefaultFadeID();
  for (const TBaseFade *fade : *List) {
    // Without an identifier a preset has no key; of two with the same one, the first in list order
    // wins.
    if (fade->DBID.IsNull() || result.ByID.contains(fade->DBID.AsInteger()))
      continue;
    std::shared_ptr<const TFade> copy = copyOf(*fade);
    // Default shares the object stored in ByID, and stays null when no copied preset has
    // DefaultID.
    if (fade->DBID == result.DefaultID) {
      result.Default = copy;
      result.DefaultName = fade->Name.AsString();
    }
    result.ByID.insert(fade->DBID.AsInteger(), std::move(copy));
  }
  return result;
}

const TFade *TBaseFilePresets::Find(const TInteger &ID) const {
  if (ID.IsNull())
    return nullptr;
  const auto found = ByID.constFind(ID.AsInteger());
  // The pointer is borrowed: it lasts only while a shared owner, such as the ByID entry, keeps the
  // fade.
  return found == ByID.constEnd() ? nullptr : found->get();
}
