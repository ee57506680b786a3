#include "config/Class_CommonData_Media.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "media/Fade.h"

namespace {

/// Fades must never reach presets that are gone.
void forgetPresets(const TFadeIDList *fades) {
  if (fades && FadeEnvironment().Presets == fades) FadeEnvironment().Presets = nullptr;
}

}  // namespace

TCommonDataMedia::~TCommonDataMedia() { forgetPresets(Fades); }

void TCommonDataMedia::ClearData() {
  forgetPresets(Fades);
  Fades = nullptr;
  TCommonData::ClearData();
}

void TCommonDataMedia::InitData() {
  TCommonData::InitData();
  Fades = Register(dtFade, std::make_unique<TFadeIDList>(), SettingsPtr() ? Settings().Ini_Fades : QString());
  FadeEnvironment().Presets = Fades;
}
