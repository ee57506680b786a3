// What the button edits and the folder picker keep of their dialogs in the in-memory store.
#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZDataModule.h"
#include "foundation/IniFiles32.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>

TIniFile32 &TKZDataModule::ButtonEditStore() {
  // No file name: nothing of it ever reaches the disk.
  static TIniFile32 store;
  return store;
}

void TKZPathEdit::SettingsLoad(TIniFile32 &iniFile, const QString &iniSection) {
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

void TDialogSelectFolder::SettingsLoad(TIniFile32 &iniFile, const QString &iniSection) {
  const QString section = iniSection.isEmpty() ? DefaultSection() : iniSection;
  // The window's size, kept at 96 dpi; a missing key leaves it as it is.
  const int height = iniFile.IntegerRead(section, QStringLiteral("Height"), -1);
  const int width = iniFile.IntegerRead(section, QStringLiteral("Width"), -1);
  if (height > 0 && width > 0)
    resize(ScaleByPPI(this, width), ScaleByPPI(this, height));
  SetRecurse(iniFile.BooleanRead(section, QStringLiteral("Recurse"), false));
  SetFolder(iniFile.StringRead(section, QStringLiteral("Folder"), QString()));
  Check_DoubleClick->setChecked(
      iniFile.BooleanRead(section, QStringLiteral("DoubleClick"), Check_DoubleClick->isChecked()));
}

void TDialogSelectFolder::SettingsSave(TIniFile32 &iniFile, const QString &iniSection) {
  const QString section = iniSection.isEmpty() ? DefaultSection() : iniSection;
  iniFile.IntegerWrite(section, QStringLiteral("Height"), UnscaleByPPI(this, height()));
  iniFile.IntegerWrite(section, QStringLiteral("Width"), UnscaleByPPI(this, width()));
  iniFile.BooleanWrite(section, QStringLiteral("Recurse"), Recurse());
  iniFile.StringWrite(section, QStringLiteral("Folder"), Folder());
  iniFile.BooleanWrite(section, QStringLiteral("DoubleClick"), Check_DoubleClick->isChecked());
}
