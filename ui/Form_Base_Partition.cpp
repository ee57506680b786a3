/*
 * Runs a modal dialog that edits a partition's title, folder and sync flag. Execute copies the
 * record into the controls, restores the window state, shows the dialog and copies the controls
 * back only after acceptance. Enter and Esc are caught by an event filter on the form and its
 * children, which calls the same handlers as the buttons. Button_OkClick is the gate for validity:
 * ControlsToPartition repeats the normalisation but drops its error, so it must run only after
 * that check has passed.
 */
#include "ui/Form_Base_Partition.h"

#include "base/BasePartition.h"
#include "base/BaseTextColumns.h"
#include "baseui/gui/TextColumnEdit.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/gui/Form_Buttons.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Language section of the form's texts. The window state is kept under a different key,
// "FormBasePartition", in Execute.
const QString kSection = QStringLiteral("Base.Form.Partition");

/// The form's key preview: every key of a child reaches the form first.
class TKeyPreview : public QObject {
public:
  // The form is also the QObject parent, so the filter is destroyed with it and form_ needs no
  // null check.
  TKeyPreview(TFormBasePartition *AForm) : QObject(AForm), form_(AForm) {}
  bool eventFilter(QObject *, QEvent *AEvent) override {
    // Returning false passes an event on to the watched widget; returning true ends it here, so a
    // handled key never reaches the child.
    if (AEvent->type() != QEvent::KeyPress)
      return false;
    auto *key = static_cast<QKeyEvent *>(AEvent);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
      // Enter inside the folder editor without Ctrl is the editor's own.
      const QWidget *focus = form_->focusWidget();
      // The focus can sit on the path editor itself or on a widget inside it, such as its line
      // edit, so both cases are tested.
      const bool inFolder = focus && (focus == form_->Edit_Folder || form_->Edit_Folder->isAncestorOf(focus));
      if (inFolder && !(key->modifiers() & Qt::ControlModifier))
        return false;
      // The key counts as handled even when validation fails and the dialog stays open.
      form_->Button_OkClick();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      form_->Button_CancelClick();
      return true;
    }
    return false;
  }

private:
  TFormBasePartition *form_;
};

// Covers only the children that exist at the time of the call, so widgets created later would
// receive Enter and Esc unfiltered.
void installKeyPreview(QWidget *AForm, QObject *AFilter) {
  AForm->installEventFilter(AFilter);
  for (QWidget *child : AForm->findChildren<QWidget *>())
    child->installEventFilter(AFilter);
}

}  // namespace

TFormBasePartition::TFormBasePartition(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("FormBasePartition"));
  setWindowTitle(QStringLiteral("Свойства раздела"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setProperty("helpKeyword", QStringLiteral("Base.Form.Partition"));

  GridPanel = new QWidget(this);
  GridPanel->setObjectName(QStringLiteral("GridPanel"));
  auto *grid = new QGridLayout(GridPanel);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setVerticalSpacing(0);
  grid->setColumnMinimumWidth(0, 120);
  grid->setColumnStretch(1, 1);
  for (int row = 0; row < 3; ++row)
    grid->setRowMinimumHeight(row, 28);

  Label_Title = new QLabel(QStringLiteral("Название"), GridPanel);
  Label_Title->setObjectName(QStringLiteral("Label_Title"));
  Label_Title->setFixedWidth(120);
  Edit_Title = new QLineEdit(GridPanel);
  Edit_Title->setObjectName(QStringLiteral("Edit_Title"));
  Label_Title->setBuddy(Edit_Title);
  Label_Folder = new QLabel(QStringLiteral("Каталог"), GridPanel);
  Label_Folder->setObjectName(QStringLiteral("Label_Folder"));
  Edit_Folder = new TKZPathEdit(GridPanel);
  Edit_Folder->setObjectName(QStringLiteral("Edit_Folder"));
  Edit_Folder->SetButtonIcon(beiFolder);
  Label_Folder->setBuddy(Edit_Folder->Edit());
  LimitToColumn(Edit_Title, QStringLiteral("Partition_Name"));
  LimitToColumn(Edit_Folder->Edit(), QStringLiteral("Partition_Folder"));
  Check_Synch = new QCheckBox(QStringLiteral("Автоматическая синхронизация"), GridPanel);
  Check_Synch->setObjectName(QStringLiteral("Check_Synch"));
  grid->addWidget(Label_Title, 0, 0);
  grid->addWidget(Edit_Title, 0, 1);
  grid->addWidget(Label_Folder, 1, 0);
  grid->addWidget(Edit_Folder, 1, 1);
  grid->addWidget(Check_Synch, 2, 0, 1, 2);

  // Only a folder picked with the button counts as a pick: Enter in the editor runs the same
  // after-dialog event, but picks nothing.
  auto picking = std::make_shared<bool>(false);
  // The flag is shared by three lambdas that outlive the constructor, hence the shared_ptr instead
  // of a captured local.
  Edit_Folder->OnBeforeDialog = [picking](QWidget &, QString &, bool &) { *picking = true; };
  Edit_Folder->OnAfterDialog = [this, picking](QWidget &, QString &text, bool &action) {
    if (*picking)
      Edit_FolderAfterDialog(text, action);
  };
  // Clears the flag after a click, so that a cancelled pick does not make a later Enter look like
  // a pick. Qt calls slots in connection order, so this reset must stay behind whatever click
  // handler opens the folder dialog.
  connect(Edit_Folder->Button(), &QToolButton::clicked, this, [picking] { *picking = false; });

  const TOkCancelPanel panel = MakeOkCancelPanel(this, QStringLiteral("OK"));
  Panel_Buttons = panel.Panel;
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  Button_Cancel->setText(QStringLiteral("Отмена"));
  for (QPushButton *button : {Button_Ok, Button_Cancel}) {
    button->setMinimumSize(100, 24);
    button->setAutoDefault(false);  // the form's keys decide what Enter does
  }
  Button_Ok->setDefault(false);
  connect(Button_Ok, &QPushButton::clicked, this, &TFormBasePartition::Button_OkClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TFormBasePartition::Button_CancelClick);

  // The buttons keep the grid's distance from the window's edges.
  Panel_Buttons->layout()->setContentsMargins(6, 0, 6, 0);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(GridPanel);
  layout->addStretch(1);
  layout->addWidget(Panel_Buttons);
  resize(398, 122);

  auto *language = new TLanguage(this);
  language->Section = kSection;
  language->MessagesSection = QStringLiteral("Messages");
  TranslateForm(this);
  // Must come after all controls and both buttons are built, because the filter is attached to the
  // children found at this moment.
  installKeyPreview(this, new TKeyPreview(this));
}

// An empty result is ambiguous: blank text is valid and leaves AErrorKey empty, while a rejected
// folder sets it. Callers that need to tell them apart must test the key, not the result. For
// example, "music" returns empty with WarningFolderNotAbsolute, and "   " returns empty with no
// key.
QString TFormBasePartition::NormalizeFolder(const QString &AText, QString &AErrorKey) {
  AErrorKey.clear();
  const QString text = AText.trimmed();
  if (text.isEmpty())
    return {};
  // A relative folder would mean the program's working folder, which no editor intends.
  if (!QDir::isAbsolutePath(text)) {
    AErrorKey = QStringLiteral("WarningFolderNotAbsolute");
    return {};
  }
  const QString folder = TFileUtil::FolderPath(text);
  // The length is measured on the normalised folder, since that is the text to be stored and its
  // closing slash counts too. A folder of exactly the column's length passes.
  if (talvenor::base::TextChars(folder) > talvenor::base::TextColumnChars(QStringLiteral("Partition_Folder"))) {
    AErrorKey = QStringLiteral("WarningFolderTooLong");
    return {};
  }
  return folder;
}

void TFormBasePartition::PartitionToControls(const TBasePartition &APartition) {
  Edit_Title->setText(APartition.Name.AsString());
  Edit_Folder->SetText(APartition.Folder.AsString());
  Check_Synch->setChecked(APartition.Sync);
}

// A folder that fails normalisation would be written as empty here without any warning.
void TFormBasePartition::ControlsToPartition(TBasePartition &APartition) const {
  QString error;
  APartition.Name = Edit_Title->text().trimmed();
  APartition.Folder = NormalizeFolder(Edit_Folder->Text(), error);
  APartition.Sync = Check_Synch->isChecked();
}

void TFormBasePartition::Button_OkClick() {
  // Enter arrives through the event filter and not through the button, so a hidden button has to
  // be checked for explicitly.
  if (!Button_Ok->isVisible())
    return;
  const QString title = Edit_Title->text().trimmed();
  QString error;
  // The checks stop at the first problem: with a blank title and a relative folder, only the title
  // warning appears. The folder call is made just for its error key.
  if (title.isEmpty())
    error = QStringLiteral("WarningEmpyTitle");
  else if (talvenor::base::TextChars(title) > talvenor::base::TextColumnChars(QStringLiteral("Partition_Name")))
    error = QStringLiteral("WarningTitleTooLong");
  else
    NormalizeFolder(Edit_Folder->Text(), error);
  if (!error.isEmpty()) {
    TMessageBox::Warning(this, LangText(error), mdmModal);
    return;
  }
  accept();
}

void TFormBasePartition::Button_CancelClick() { reject(); }

void TFormBasePartition::Edit_FolderAfterDialog(QString &AText, bool &) {
  // A title that is already entered is kept; only a blank one is filled from the picked folder.
  if (Edit_Title->text().trimmed().isEmpty())
    Edit_Title->setText(TFileUtil::GetLastFolder(TFileUtil::AddSlash(AText)));
  // Each pick turns synchronisation on, even if the user had cleared the box before.
  Check_Synch->setChecked(true);
}

// An ignored key climbs from the child through its parents to the form. Plain Enter in the folder
// editor is let through by the filter at each level, so without this override QDialog could act on
// it.
void TFormBasePartition::keyPressEvent(QKeyEvent *Event) {
  // Keys reach the form's key preview; none is left for the dialog's own Enter and Esc.
  Event->accept();
}

void TFormBasePartition::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  FocusControlSafe(this, Edit_Title);
}

bool TFormBasePartition::Execute(QWidget *AOwner, TBasePartition &APartition) {
  TFormBasePartition form(AOwner);
  form.PartitionToControls(APartition);
  // The dialog also works without settings; it then just neither restores nor saves its state.
  if (SettingsPtr() && SettingsPtr()->IniFile_User)
    SettingsPtr()->IniFile_User->StateRead(QStringLiteral("FormBasePartition"), &form,
                                           TStateOptions{soPosition, soSize}, form.Panel_Buttons, AOwner);
  CenterOnOwner(&form, AOwner, form.Panel_Buttons);
  const bool ok = ShowModalNormalized(&form) == QDialog::Accepted;
  // The state is saved after a cancel as well, while the form still exists.
  if (SettingsPtr() && SettingsPtr()->IniFile_User)
    SettingsPtr()->IniFile_User->StateWrite(QStringLiteral("FormBasePartition"), &form,
                                            TStateOptions{soPosition, soSize}, form.Panel_Buttons);
  // The only place where the caller's record is changed, which keeps it untouched after a cancel.
  if (ok)
    form.ControlsToPartition(APartition);
  return ok;
}
