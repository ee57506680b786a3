/*
 * Joins a line edit and a tool button into one control and runs the dialog behind the button.
 * ButtonClick passes one string through OnBeforeDialog, the virtual RunDialog and OnAfterDialog,
 * and writes it to the box only if all three agree. The base RunDialog returns false, so a plain
 * button edit takes no answer; TKZPathEdit overrides it with a folder picker or a file dialog,
 * chosen by the button icon. Dialog settings are kept between rounds in a shared store, under a
 * section made of object names.
 */
#include "components/gui/KZButtonEdits.h"

#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/KZDataModule.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Indexed by the enum value without a check, so the names must stay in the order of
// TKZButtonEditIcon: beiExe is 6 and gets "start". A new icon needs its name at the same position.
const char *IconName(TKZButtonEditIcon icon) {
  static const char *const names[] = {"folder", "file",  "audio", "video",   "image",
                                      "media",  "start", "text",  "playlist"};
  return names[icon];
}

// The specific filter comes first and "any" last, so an index of 0 or 1 preselects the specific
// one. A folder has no filter because the folder picker takes none.
QString DefaultFilter(TKZButtonEditIcon icon) {
  switch (icon) {
  case beiFolder: return QString();
  case beiFile: return TExtension::GetFilter(extAny);
  case beiAudio: return TExtension::Filters({extMusic, extAny});
  case beiVideo: return TExtension::Filters({extVideo, extAny});
  case beiImage: return TExtension::Filters({extImage, extAny});
  case beiMedia: return TExtension::Filters({extMedia, extAny});
  case beiExe: return TExtension::Filters({extExe, extBatch, extAny});
  case beiText: return TExtension::Filters({extText, extAny});
  case beiPlayList: return TExtension::Filters({extPlayList, extAny});
  }
  return QString();
}

}  // namespace

// ---- button edit ----------------------------------------------------------------------------------------

TKZButtonEdit::TKZButtonEdit(QWidget *parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 1, 0, 1);
  layout->setSpacing(1);
  layout->addWidget(edit_, 1);
  layout->addWidget(button_, 0);
  edit_->setObjectName(QStringLiteral("Edit"));
  button_->setObjectName(QStringLiteral("Button"));
  button_->setFixedWidth(24);
  // The button can be reached with Tab, but a click on it leaves the focus where it was.
  button_->setFocusPolicy(Qt::TabFocus);
  // Must come before setFocusProxy: Qt passes a focus policy on to an existing proxy, and the edit
  // box would then refuse the focus.
  setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit_);
  resize(100, 23);
  // Inside the constructor this virtual call runs the version of this class, even when a derived
  // class overrides it.
  SetButtonIcon(beiFolder);
  connect(button_, &QToolButton::clicked, this, &TKZButtonEdit::ButtonClick);
  // textChanged also comes from SetText, so OnChange reports changes made by code as well as
  // typing.
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (OnChange)
      OnChange(*this);
  });
  // Enter treats the typed text like a dialog's answer: OnAfterDialog may correct it, and a veto
  // leaves the box as it is.
  connect(edit_, &QLineEdit::returnPressed, this, [this] {
    QString t = Text();
    if (AfterDialogAllowed(t))
      SetText(t);
  });
}

TKZButtonEdit::~TKZButtonEdit() = default;

void TKZButtonEdit::SetButtonIcon(TKZButtonEditIcon value) {
  buttonIcon_ = value;
  button_->setIcon(QIcon(TKZDataModule::GetPng_16(QString::fromLatin1(IconName(value)))));
}

void SetEditReadOnly(QLineEdit *edit, bool readOnly) {
  edit->setReadOnly(readOnly);
  // The colours of what holds the box: the box's own base may be greyed already.
  const QPalette around = edit->parentWidget() ? edit->parentWidget()->palette() : QApplication::palette(edit);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, around.color(readOnly ? QPalette::Button : QPalette::Base));
  edit->setPalette(palette);
}

void TKZButtonEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  SetEditReadOnly(edit_, value);
  button_->setVisible(!value);
}

QString TKZButtonEdit::Text() const { return edit_->text(); }

void TKZButtonEdit::SetText(const QString &value) { edit_->setText(value); }

// Edits with the same parent name and own name share a section, and with it their remembered
// dialog settings.
QString TKZButtonEdit::DefaultSection() const {
  const QWidget *parent = parentWidget();
  if (!parent || parent->objectName().isEmpty())
    return objectName();
  return parent->objectName() + QLatin1Char('.') + objectName();
}

void TKZButtonEdit::ButtonClick() {
  const QString section = DefaultSection();
  TIniFile32 &store = TKZDataModule::ButtonEditStore();
  SettingsLoad(store, section);
  QString t = Text();
  // The order counts: a veto before the dialog keeps it from opening, and a cancelled dialog never
  // reaches OnAfterDialog. Each step may alter t, so OnBeforeDialog can choose the dialog's
  // starting text; those alterations are dropped when a later step says no.
  if (BeforeDialogAllowed(t) && RunDialog(t) && AfterDialogAllowed(t)) {
    SetText(t);
    SettingsSave(store, section);
  }
}

bool TKZButtonEdit::AfterDialogAllowed(QString &text) {
  // Starts as true, so that a control without a handler lets the text pass.
  bool action = true;
  if (OnAfterDialog)
    OnAfterDialog(*this, text, action);
  return action;
}

bool TKZButtonEdit::BeforeDialogAllowed(QString &text) {
  bool action = true;
  if (OnBeforeDialog)
    OnBeforeDialog(*this, text, action);
  return action;
}

bool TKZButtonEdit::RunDialog(QString &) { return false; }

void TKZButtonEdit::SettingsLoad(TIniFile32 &, const QString &) {}

void TKZButtonEdit::SettingsSave(TIniFile32 &, const QString &) {}

void TKZButtonEdit::changeEvent(QEvent *event) {
  // The edit and the button follow the control's enabled state by Qt's own rules.
  QWidget::changeEvent(event);
}

// ---- path edit ------------------------------------------------------------------------------------------

TKZPathEdit::TKZPathEdit(QWidget *parent) : TKZButtonEdit(parent) {}

TKZPathEdit::~TKZPathEdit() = default;

QString TKZPathEdit::EffectiveFilter() const { return filter_.isEmpty() ? DefaultFilter(ButtonIcon()) : filter_; }

// Turns "Audio|*.mp3;*.ogg|All|*.*" into "Audio (*.mp3 *.ogg)" and "All (*)". A last caption
// without a mask is dropped, and an empty filter gives an empty list.
QStringList TKZPathEdit::NameFilters(const QString &filter) {
  QStringList result;
  const QStringList items = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
    QStringList masks = items[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &mask : masks) {
      mask = mask.trimmed();
      if (mask == QLatin1String("*.*"))
        mask = QStringLiteral("*");  // every file, also those without an extension
    }
    result << items[i].trimmed() + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return result;
}

TDialogSelectFolder &TKZPathEdit::FolderDialog() {
  if (!folderDialog_)
    folderDialog_ = new TDialogSelectFolder(this);
  return *folderDialog_;
}

bool TKZPathEdit::RunDialog(QString &text) {
  if (ButtonIcon() == beiFolder) {
    TIniFile32 &store = TKZDataModule::ButtonEditStore();
    SettingsLoad(store, QString());
    TDialogSelectFolder &dialog = FolderDialog();
    dialog.SetTitle(DialogTitle());
    // Has to follow SettingsLoad, which puts the remembered folder into the picker; the text of
    // the box takes precedence over it.
    dialog.SetFolder(text);
    const bool ok = dialog.Execute();
    if (ok)
      text = dialog.Folder();
    // Saved after a cancel too, so the picker's size and check boxes are remembered either way.
    // ButtonClick saves only after an accepted answer.
    SettingsSave(store, QString());
    return ok;
  }
  QFileDialog dialog(this);
  // Qt wants this option set before the other properties of the dialog.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!DialogTitle().isEmpty())
    dialog.setWindowTitle(DialogTitle());
  const QString folder = TFileUtil::GetExistingFolder(TFileUtil::GetFolder(text));
  if (!folder.isEmpty())
    dialog.setDirectory(folder);
  const QStringList filters = NameFilters(EffectiveFilter());
  dialog.setNameFilters(filters);
  // The index is 1-based and may come from a different filter list, so it is clamped: with two
  // filters, 0 selects the first and 5 the second. The check for an empty list is needed because
  // std::clamp is undefined when the upper limit is below the lower one.
  if (!filters.isEmpty())
    dialog.selectNameFilter(filters.value(std::clamp(filterIndex_, 1, static_cast<int>(filters.size())) - 1));
  if (!text.isEmpty())
    dialog.selectFile(text);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  text = dialog.selectedFiles().first();
  // If the chosen filter is not in the list, indexOf gives -1 and the index becomes 0, which again
  // stands for the first filter.
  filterIndex_ = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}
