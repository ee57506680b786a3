/*
 * Asks for one line of text in a modal dialog. The constructor builds and translates the controls;
 * Execute then sets the caller's texts, sizes the window with WidthForTitle and ControlsHeight,
 * restores the stored state and enlarges the window again if that state is too small. The texts go
 * in before the sizing because the height is measured from the controls. An accepted dialog writes
 * to AText, while the window state is stored whatever the answer.
 */
#include "media/gui/Form_TextEdit.h"

#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/gui/DialogEnvironment.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("FormTextEdit");
// Shared by the layout and ControlsHeight, which must agree or the computed height is wrong.
constexpr int kMargin = 8;

}  // namespace

TFormTextEdit::TFormTextEdit(QWidget *AOwner) : QDialog(AOwner), FOwner(AOwner) {
  setObjectName(QStringLiteral("FormTextEdit"));
  setMinimumSize(250, 90);
  Label_Text = new QLabel(this);
  Label_Text->setObjectName(QStringLiteral("Label_Text"));
  Label_Text->setWordWrap(true);
  Edit_Text = new QLineEdit(this);
  Edit_Text->setObjectName(QStringLiteral("Edit_Text"));
  Panel_Buttons = new QWidget(this);
  Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
  Button_Ok = new QPushButton(QStringLiteral("OK"), Panel_Buttons);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Ok->setDefault(true);  // Enter confirms
  Button_Cancel = new QPushButton(QStringLiteral("Отмена"), Panel_Buttons);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  auto *buttons = new QHBoxLayout(Panel_Buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Cancel);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape too, by QDialog

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(Label_Text);
  layout->addWidget(Edit_Text);
  layout->addWidget(Panel_Buttons);

  // A child of the form, so it is deleted with it.
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Common.Form.TextEdit");
  TranslateForm(this);
}

int TFormTextEdit::WidthForTitle(const QString &ATitle) const {
  // Falls back to the primary screen, and to a width of 1024 when there is none at all.
  const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  const int wanted = std::max(QFontMetrics(Label_Text->font()).horizontalAdvance(ATitle) + ScaleByPPI(this, 20),
                              WindowWidthForTitle(this, ATitle));
  // At 96 dpi on a 1024-pixel screen the limits are 300 and 974: 120 becomes 300 and 1500 becomes
  // 974. The inner max matters on narrow screens, since std::clamp is undefined when the upper
  // limit is below the lower one.
  return std::clamp(wanted, ScaleByPPI(this, 300), std::max(ScaleByPPI(this, 300), screenWidth - ScaleByPPI(this, 50)));
}

int TFormTextEdit::ControlsHeight() const {
  int height = 2 * kMargin;
  int visible = 0;
  // Uses isHidden because the form is measured before it is shown, when isVisible would be false
  // for every child.
  for (const QWidget *w : {static_cast<QWidget *>(Label_Text), static_cast<QWidget *>(Edit_Text), Panel_Buttons})
    if (!w->isHidden()) {
      height += w->sizeHint().height();
      ++visible;
    }
  // Spacing lies only between controls: three visible ones have two gaps.
  return height + std::max(0, visible - 1) * layout()->spacing();
}

void TFormTextEdit::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  Edit_Text->setFocus();
}

bool TFormTextEdit::Execute(QWidget *AOwner, const QString &ATitle, const QString &AQuestion, QString &AText,
                            bool isPassword) {
  TFormTextEdit form(AOwner);
  form.setWindowTitle(ATitle);
  form.Label_Text->setText(AQuestion);
  form.Edit_Text->setText(AText);
  form.Edit_Text->setEchoMode(isPassword ? QLineEdit::Password : QLineEdit::Normal);
  // This size stands when there is no ini file to restore from.
  form.resize(form.WidthForTitle(ATitle), form.ControlsHeight());
  TIniFile32 *ini = DialogEnvironment().UserIniFile;
  if (ini)
    ini->StateRead(kSection, &form, {soAll});
  // A size saved under a shorter title does not cut this one.
  form.resize(std::max(form.width(), form.WidthForTitle(ATitle)),
              std::max(form.minimumHeight(), form.ControlsHeight()));
  const bool ok = ShowModalNormalized(&form) == QDialog::Accepted;
  if (ok)
    AText = form.Edit_Text->text();
  // Runs after a cancel too, so a moved or resized window is remembered either way.
  if (ini)
    ini->StateWrite(kSection, &form, {soAll});
  return ok;
}
