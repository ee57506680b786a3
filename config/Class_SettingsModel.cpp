#include "config/Class_SettingsModel.h"

#include "foundation/IniFiles32.h"

namespace {

/// Every Boolean answer with its key, so that reading and writing cannot drift apart.
template <typename Model, typename F>
void forEachFlag(Model &m, F f) {
  f("Main_AutoUpdates", m.Main_AutoUpdates);
  f("Main_ConfirmOnExit", m.Main_ConfirmOnExit);
  f("Main_UseRecycleBin", m.Main_UseRecycleBin);
  f("Main_UseArchive", m.Main_UseArchive);
  f("Main_ConfirmMove", m.Main_ConfirmMove);
  f("Synch_ByNameSize", m.Synch_ByNameSize);
  f("Info_Info", m.Info_Info);
  f("Info_Tag", m.Info_Tag);
  f("Info_TagFade", m.Info_TagFade);
  f("Info_WaveForm", m.Info_WaveForm);
  f("Info_TrimFade", m.Info_TrimFade);
  f("AutoSynch_ShowProgress", m.AutoSynch_ShowProgress);
  f("Tag_PreserveTimeStamp", m.Tag_PreserveTimeStamp);
}

}  // namespace

void TSettingsDialogModel::Load(const TIniFile32Common &AIni, const QString &ASection) {
  forEachFlag(*this, [&](const char *key, bool &value) {
    value = AIni.BooleanRead(ASection, QString::fromLatin1(key), value);
  });
  Play_Headphones_ID = AIni.StringRead(ASection, QStringLiteral("Play_Headphones_ID"), Play_Headphones_ID);
}

void TSettingsDialogModel::Save(TIniFile32Common &AIni, const QString &ASection) const {
  forEachFlag(*this, [&](const char *key, const bool &value) { AIni.BooleanWrite(ASection, QString::fromLatin1(key), value); });
  AIni.StringWrite(ASection, QStringLiteral("Play_Headphones_ID"), Play_Headphones_ID);
}
