// What the button edits and the folder picker keep of their dialogs in the in-memory store.
#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZDataModule.h"
#include "foundation/IniFiles32.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>

// One store for all button edits, created on the first call and kept until the program ends, so
// remembered settings outlive the controls.
TIniFile32 &TKZDataModule::ButtonEditStore() {
  // No file name: nothing of it ever reaches the disk.
  static TIniFile32 store;
  return store;
}

void TKZPathEdit::SettingsLoad(TIniFile32 &iniFile, const QString &iniSection) {
  // Resolved here, before the picker is called: given an empty section, the picker would fall back
  // to its own DefaultSection instead of the path edit's.
  const QString section = iniSection.isEmpty() ? DefaultSection() : iniSection;
  if (ButtonIcon() == beiFolder)
    FolderDialog().SettingsLoad(iniFile, section);
  else
    filterIndex_ = iniFile.IntegerRead(section, QStringLiteral("FilterIndex"), 0);
}

void TKZPathEdit::SettingsSave(TIniFile32 &iniFile, const QString &iniSection) {
  const QString section = iniSection.isEmpty() ? DefaultSection() : iniSection;
  if (ButtonIcon() == beiFolder)
    FolderDialog().SettingsSave(iniFile, section);
  else
    iniFile.IntegerWrite(section, QStringLiteral("FilterIndex"), filterIndex_);
}

// The keys and the state options must match those in SettingsSave. On the first round nothing is
// stored, so the defaults apply: no recursion and an empty folder, which TKZPathEdit::RunDialog
// then replaces with the text of its box.
void TDialogSelectFolder::SettingsLoad(TIniFile32 &iniFile, const QString &iniSection) {
  const QString section = iniSection.isEmpty() ? DefaultSection() : iniSection;
  iniFile.StateRead(section, this, TStateOptions{soSize});
  SetRecurse(iniFile.BooleanRead(section, QStringLiteral("Recurse"), false));
  SetFolder(iniFile.StringRead(section, QStringLiteral("Folder"), QString()));
  iniFile.CheckRead(section, QStringLiteral("DoubleClick"), Check_DoubleClick);
}

void TDialogSelectFolder::SettingsSave(TIniFile32 &iniFile, const QString &iniSection) {
  const QString section = iniSection.isEmpty() ? DefaultSection() : iniSection;
  iniFile.StateWrite(section, this, TStateOptions{soSize});
  iniFile.BooleanWrite(section, QStringLiteral("Recurse"), Recurse());
  iniFile.StringWrite(section, QStringLiteral("Folder"), Folder());
  iniFile.CheckWrite(section, QStringLiteral("DoubleClick"), Check_DoubleClick);
}
