/*
 * Moves the settings dialog's answers between the model and one ini section and repairs stored
 * values on the way in. Loading passes the current member as the default of nearly every read, so
 * a missing key leaves the answer as it was. Masks and accuracy names are tested before they
 * replace anything, while numbers are forced into range. Saving writes the members as they stand
 * and tests nothing, so whoever changes the model directly must keep its rules.
 */
#include "config/Class_SettingsModel.h"

#include "foundation/IniFiles32.h"
#include "foundation/TimeUtil.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

/// Every Boolean answer with its key, so that reading and writing cannot drift apart.
template <typename Model, typename F>
void forEachFlag(Model &m, F f) {
  // Model is deduced as const when saving and as non-const when loading, so one list serves both
  // directions. A new Boolean answer needs a line here to be stored at all.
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

  for (auto [key, value] :
       {std::pair{"TimeAccuracy_Show", &TimeAccuracy_Show}, {"TimeAccuracy_Edit", &TimeAccuracy_Edit}}) {
    // A known name is converted to an accuracy and back, so the member holds the standard spelling
    // even when the file has a digit such as "2" or another letter case.
    const QString name = AIni.StringRead(ASection, QString::fromLatin1(key), *value);
    if (IsKnownAccuracy(name))
      *value = TimeAccuracy::ToString(TimeAccuracy::FromString(name));
  }
  // Anything but the tray icon is the taskbar button; whether a tray host exists is the dialog's test.
  Main_Icon = AIni.IntegerRead(ASection, QStringLiteral("Main_Icon"), Main_Icon) == 1 ? 1 : 0;
  // An empty title is stored as no key: its absence means the empty title, also for Cancel.
  Main_Title = AIni.StringRead(ASection, QStringLiteral("Main_Title"), QString());
  // An empty mask would make a folder synchronisation take every file of the kind as missing.
  for (auto [key, value] : {std::pair{"Ext_MusicFiles", &Ext_MusicFiles},
                            {"Ext_TextFiles", &Ext_TextFiles},
                            {"Ext_VideoFiles", &Ext_VideoFiles}}) {
    const QString mask = AIni.StringRead(ASection, QString::fromLatin1(key), *value);
    // Only the ends of the whole list are trimmed: " *.mp3; *.wav " is kept as "*.mp3; *.wav",
    // with the inner blank.
    if (IsValidMask(mask))
      *value = mask.trimmed();
  }
  const bool hour = AIni.BooleanRead(ASection, QStringLiteral("AutoSynch_Hour"), AutoSynch_Hour);
  const bool day = AIni.BooleanRead(ASection, QStringLiteral("AutoSynch_Day"), AutoSynch_Day);
  // Two radio buttons: one of them is on, days when the file says both or neither.
  AutoSynch_Hour = hour && !day;
  AutoSynch_Day = !AutoSynch_Hour;
  // The upper limit depends on AutoSynch_Hour, so the period must be settled first. A stored 48
  // becomes 23 for hours but stays 48 for days, and 0 becomes 1 for both.
  AutoSynch_Interval = std::clamp(AIni.IntegerRead(ASection, QStringLiteral("AutoSynch_Interval"), AutoSynch_Interval),
                                  1, AutoSynch_MaxInterval());
  const double time = AIni.TimeRead(ASection, QStringLiteral("AutoSynch_Time"), AutoSynch_Time / 86400.0);
  // The time is a fraction of a day, and whole days are dropped: 1.75 gives 0.75 and so 64800
  // seconds, and -0.25 gives the same. Infinity and NaN become midnight, since converting them to
  // int would be undefined.
  const double seconds = std::isfinite(time) ? std::round((time - std::floor(time)) * 86400.0) : 0.0;
  // Rounding can reach the next midnight: 0.999999 of a day rounds to 86400 seconds and is held at
  // 86399.
  AutoSynch_Time = std::clamp(static_cast<int>(seconds), 0, 86399);
}

void TSettingsDialogModel::Save(TIniFile32Common &AIni, const QString &ASection) const {
  forEachFlag(
      *this, [&](const char *key, const bool &value) { AIni.BooleanWrite(ASection, QString::fromLatin1(key), value); });
  AIni.StringWrite(ASection, QStringLiteral("Play_Headphones_ID"), Play_Headphones_ID);
  AIni.StringWrite(ASection, QStringLiteral("TimeAccuracy_Show"), TimeAccuracy_Show);
  AIni.StringWrite(ASection, QStringLiteral("TimeAccuracy_Edit"), TimeAccuracy_Edit);
  AIni.IntegerWrite(ASection, QStringLiteral("Main_Icon"), Main_Icon);
  AIni.StringWrite(ASection, QStringLiteral("Main_Title"), Main_Title);
  AIni.StringWrite(ASection, QStringLiteral("Ext_MusicFiles"), Ext_MusicFiles);
  AIni.StringWrite(ASection, QStringLiteral("Ext_TextFiles"), Ext_TextFiles);
  AIni.StringWrite(ASection, QStringLiteral("Ext_VideoFiles"), Ext_VideoFiles);
  AIni.BooleanWrite(ASection, QStringLiteral("AutoSynch_Hour"), AutoSynch_Hour);
  AIni.BooleanWrite(ASection, QStringLiteral("AutoSynch_Day"), AutoSynch_Day);
  AIni.IntegerWrite(ASection, QStringLiteral("AutoSynch_Interval"), AutoSynch_Interval);
  // The reverse of the conversion in Load: 21600 seconds are written as 0.25, six in the morning.
  AIni.TimeWrite(ASection, QStringLiteral("AutoSynch_Time"), AutoSynch_Time / 86400.0);
}

bool TSettingsDialogModel::IsValidMask(const QString &AMask) {
  // The extension may contain dots but no wildcard, blank or path character: "*.tar.gz" passes,
  // "*.*" and "mp3" do not.
  static const QRegularExpression item(QStringLiteral("^\\*\\.[^\\s;*?/\\\\\\[\\]]+$"));
  // Empty parts are kept by the split and fail the pattern, so "*.mp3;" with its trailing
  // separator is refused.
  const QStringList items = AMask.split(QLatin1Char(';'));
  return !AMask.trimmed().isEmpty() &&
         std::all_of(items.begin(), items.end(), [](const QString &i) { return item.match(i.trimmed()).hasMatch(); });
}

bool TSettingsDialogModel::IsKnownAccuracy(const QString &AName) {
  const QString name = AName.trimmed();
  // The digits are accepted beside the names that ToString gives; Load turns either form into a
  // name.
  if (name == QLatin1String("1") || name == QLatin1String("2") || name == QLatin1String("3"))
    return true;
  for (TTimeAccuracy a : TimeAccuracy::All)
    if (name.compare(TimeAccuracy::ToString(a), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}
