/*
 * Edits one profile in a modal dialog. Execute copies the profile into the fields, runs the dialog
 * and copies the fields back only when it was confirmed, so a cancelled dialog leaves the profile
 * as it was. While a profile is being created the folder follows the typed name until the user
 * changes the folder; two flags tell the program's own changes from the user's. Whether the name
 * or folder is already taken is left to the caller.
 */
#include "config/gui/Form_Profile.h"

#include "components/gui/KZButtonEdits.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Profile.h"
#include "config/Class_Settings.h"
#include "config/gui/Form_Buttons.h"
#include "foundation/File_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormProfile::TFormProfile(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("FormProfile"));
  setWindowTitle(QStringLiteral("Profile"));
  new TLanguage(this);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  Label_ID = new QLabel(QStringLiteral("Name:"), this);
  Label_ID->setObjectName(QStringLiteral("Label_ID"));
  Edit_ID = new QLineEdit(this);
  Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
  Label_Folder = new QLabel(QStringLiteral("Folder:"), this);
  Label_Folder->setObjectName(QStringLiteral("Label_Folder"));
  Edit_Folder = new TKZPathEdit(this);
  Edit_Folder->setObjectName(QStringLiteral("Edit_Folder"));
  Edit_Folder->SetButtonIcon(beiFolder);
  Edit_Folder->setMinimumWidth(360);
  form->addRow(Label_ID, Edit_ID);
  form->addRow(Label_Folder, Edit_Folder);
  layout->addLayout(form);
  Check_Default = new QCheckBox(QStringLiteral("Default profile"), this);
  Check_Default->setObjectName(QStringLiteral("Check_Default"));
  layout->addWidget(Check_Default);
  layout->addStretch();
  const TOkCancelPanel panel = MakeOkCancelPanel(this, QStringLiteral("OK"));
  Panel_Buttons = panel.Panel;
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  layout->addWidget(Panel_Buttons);

  connect(Edit_ID, &QLineEdit::textChanged, this, &TFormProfile::nameChanged);
  connect(Edit_Folder->Edit(), &QLineEdit::textChanged, this, [this] {
    // A folder typed or picked by the user is never overwritten by the name.
    if (!FSettingFolder)
      FAutoFolderChange = false;
  });
  connect(Button_Ok, &QPushButton::clicked, this, &TFormProfile::okClicked);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
}

// Works only in create mode and until the folder is edited by hand. An emptied name keeps the last
// folder, and an empty folder is not filled.
void TFormProfile::nameChanged(const QString &AName) {
  if (!FAutoFolderChange || AName.isEmpty() || Edit_Folder->Text().isEmpty() || !SettingsPtr())
    return;
  // SetText raises textChanged, and the handler in the constructor would take it for the user's
  // edit and end the following after one letter.
  FSettingFolder = true;
  Edit_Folder->SetText(Settings().Folder_AppData + TBasicSettings::SafeFolderName(AName) + QLatin1Char('/'));
  FSettingFolder = false;
}

// An empty name keeps the dialog open without a message. An existing absolute folder is accepted
// at once, another is created after a question, and a relative one never reaches CreateFolder.
void TFormProfile::okClicked() {
  if (Edit_ID->text().isEmpty())
    return;
  const QString folder = TFileUtil::AddSlash(Edit_Folder->Text().trimmed());
  // Only an absolute folder can serve as a data folder wherever the program is started from.
  if (!folder.isEmpty() && TFileUtil::IsFullPath(folder) && TFileUtil::FolderExists(folder)) {
    accept();
    return;
  }
  if (!TMessageBox::YesNo(this, LangFormat(QStringLiteral("WarningFolderNotFoundCreate"), folder), mbiQuestion))
    return;
  if (TFileUtil::IsFullPath(folder) && TFileUtil::CreateFolder(folder))
    accept();
  else
    TMessageBox::Error(this, LangFormat(QStringLiteral("CantCreateFolder"), folder));
}

// AOwner may be null. The window state is written after Cancel too, but neither read nor written
// without Settings or a user ini file.
bool TFormProfile::Execute(QWidget *AOwner, TProfile &Profile, bool CreateMode) {
  TFormProfile form(AOwner);
  TIniFile32 *ini = SettingsPtr() ? Settings().IniFile_User : nullptr;
  if (ini)
    ini->StateRead(QStringLiteral("FormProfile"), &form, TStateOptions{soAll}, form.Panel_Buttons, AOwner);
  form.FSettingFolder = true;
  form.Edit_ID->setText(Profile.ID());
  form.Edit_Folder->SetText(Profile.Folder);
  form.FSettingFolder = false;
  form.Check_Default->setChecked(Profile.IsDefault);
  // Set after the fields are filled, so that filling in the name does not already derive a folder
  // from it.
  form.FAutoFolderChange = CreateMode;
  form.Edit_Folder->setEnabled(CreateMode);
  form.Edit_ID->setFocus();
  const bool confirmed = ShowModalNormalized(&form) == QDialog::Accepted;
  if (confirmed) {
    Profile.SetID(form.Edit_ID->text());
    Profile.Folder = TFileUtil::AddSlash(form.Edit_Folder->Text().trimmed());
    Profile.IsDefault = form.Check_Default->isChecked();
    // Looked up again because okClicked may just have created the folder.
    Profile.IsValid = TFileUtil::FolderExists(Profile.Folder);
  }
  if (ini)
    ini->StateWrite(QStringLiteral("FormProfile"), &form, TStateOptions{soAll}, form.Panel_Buttons);
  return confirmed;
}
