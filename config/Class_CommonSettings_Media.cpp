/*
 * Derives the list, template and fade paths from the data folder and then hands the settings'
 * answers to the fade and media models. Init_Finish copies them once, so a changed answer reaches
 * the models only when it runs again.
 */
#include "config/Class_CommonSettings_Media.h"

#include "config/Settings_Ui.h"
#include "media/Fade.h"
#include "media/MediaEnvironment.h"

void TCommonSettingsMedia::Init_Folder_Data(const QString &Folder) {
  TCommonSettings::Init_Folder_Data(Folder);
  Folder_ListSettings = Folder_Ini + QStringLiteral("ListSettings/");
  Folder_List = Folder + QStringLiteral("List/");
  Ini_Fades = Folder_Ini + QStringLiteral("DefFades.ini");
}

void TCommonSettingsMedia::Init_Finish() {
  // The parent's step runs InitData, which sets the Presets of the same fade environment; the
  // lines below fill its other fields.
  TCommonSettings::Init_Finish();
  TFadeEnvironment &fades = FadeEnvironment();
  fades.WaveFormCache = Mode_WaveFormCache();
  fades.ReadWaveForm = Mode_MediaLoad.Fade_ReadWaveForm;
  fades.PersonalColor = Mode_Fade_Personal_Color();
  fades.PersonalFontColor = Mode_Fade_Personal_FontColor();
  TMediaEnvironment &media = MediaEnvironment();
  media.Mode_MediaPlay = Mode_MediaPlay;
  media.SamplesPerSecondLow = Mode_SamplesPerSecondLow();
  // Questions go through the settings' boxes: unattended runs take the default answer there.
  media.YesNo = [](QObject *Owner, const QString &Text) { return TSettingsUi::YesNo(Owner, Text); };
}

bool TCommonSettingsMedia::Mode_WaveFormCache() const {
  return IniFile_Main && IniFile_Main->BooleanRead(QStringLiteral("Settings"), QStringLiteral("WaveFormCache"), false);
}
