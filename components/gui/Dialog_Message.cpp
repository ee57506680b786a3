/*
 * Runs a message box that can also count down, take a text or a number, and show check boxes. Each
 * Show method fills the widgets and calls Run, which either blocks until the answer or, for a
 * non-modal box, shows it and returns 0 at once. Layout, flag resets and focus wait for showEvent.
 * Buttons, keys, the close box and the countdown all end in done, which stops the timer.
 * FDismissed records that the user backed out, so input methods leave the caller's value alone.
 */
#include "components/gui/Dialog_Message.h"

#include "components/gui/KZSpin.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/InputState.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Shared by all message boxes; while empty, Now uses the system time.
std::function<QDateTime()> g_clock;

constexpr int kIconSize = 32;

}  // namespace

int TDialogMetrics::Margin() const { return ScaleByPPI(Control, 25); }
int TDialogMetrics::ButtonHeight() const { return ScaleByPPI(Control, 26); }
int TDialogMetrics::ButtonGap() const { return ScaleByPPI(Control, 10); }
int TDialogMetrics::BottomHeight() const { return ScaleByPPI(Control, 50); }

// The parent is the owner's whole window, while FOwner keeps the widget itself for choosing the
// screen and centring. Both input fields and the check box panel start hidden, and the layout
// leaves out what is hidden.
TDialogMessage::TDialogMessage(QWidget *AOwner)
    : QDialog(AOwner ? AOwner->window() : nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FOwner(AOwner) {
  setWindowTitle(QStringLiteral("Input"));
  setMinimumSize(130, 32);
  Image_Message = new QLabel(this);
  Image_Message->setAlignment(Qt::AlignCenter);
  Panel_Message = new QWidget(this);
  Label_Message = new QLabel(Panel_Message);
  Label_Message->setWordWrap(true);
  // Markup in a message is shown as typed, not interpreted.
  Label_Message->setTextFormat(Qt::PlainText);
  Label_Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label_Message->setTextInteractionFlags(Qt::NoTextInteraction);
  Edit_String = new QLineEdit(Panel_Message);
  Edit_String->hide();
  Edit_Spin = new TKZSpinEdit(Panel_Message);
  Edit_Spin->hide();
  Panel_CheckBoxes = new QWidget(Panel_Message);
  Panel_CheckBoxes->hide();
  SetScaledMargins(Label_Message, 0, 0, 0, 3);
  SetScaledMargins(Edit_String, 0, 5, 0, 3);
  SetScaledMargins(Edit_Spin, 0, 5, 0, 3);
  SetScaledMargins(Panel_CheckBoxes, 0, 5, 0, 3);
  Panel_Bottom = new QFrame(this);
  auto *edge = new QFrame(Panel_Bottom);
  edge->setObjectName(QStringLiteral("Edge"));
  edge->setFrameShape(QFrame::HLine);
  edge->setFrameShadow(QFrame::Sunken);
  Panel_Buttons = new QWidget(Panel_Bottom);
  Timer = new QTimer(this);
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, &TDialogMessage::TimerTick);
  // A non-modal box deletes itself here, so it must be created with new. A modal one is left to
  // its caller, since the input methods still read the fields after Run returns.
  connect(this, &QDialog::finished, this, [this](int result) {
    if (!NonModal)
      return;
    if (OnNonModalClose) {
      // Runs after the close has finished, never inside it.
      QMetaObject::invokeMethod(
          qApp, [callback = std::move(OnNonModalClose), result] { callback(result); }, Qt::QueuedConnection);
      // A moved-from std::function has no defined content; clearing it ensures that the callback
      // is not queued twice.
      OnNonModalClose = nullptr;
    }
    deleteLater();
  });
}

TDialogMessage::~TDialogMessage() = default;

void TDialogMessage::SetClock(std::function<QDateTime()> AClock) { g_clock = std::move(AClock); }
QDateTime TDialogMessage::Now() { return g_clock ? g_clock() : QDateTime::currentDateTime(); }

// Includes the left margin, so without an icon the text still starts 25 unscaled pixels in, and
// with one at 25 + 32 = 57.
int TDialogMessage::GetImageWidth() const { return TDialogMetrics{this}.Margin() + FIconWidth; }

void TDialogMessage::SetButtons(const TMessageBoxButtons &Buttons) {
  TMessageBoxButtons buttons = Buttons;
  // At least one button must exist: FButtonList.first() below relies on it.
  if (buttons.Count() == 0)
    buttons.AddButton(QStringLiteral("Ok"), 1);
  // The old buttons are deleted at once, so this must not be called from one of their own clicks.
  qDeleteAll(FButtonList);
  FButtonList.clear();
  FHasCancelButton = false;
  FDefaultButton = nullptr;
  const TDialogMetrics metrics{this};
  const int gap = metrics.ButtonGap(), right = 3;
  int x = 0;
  for (int i = 0; i < buttons.Count(); ++i) {
    auto *button = new QPushButton(buttons.Captions.value(i), Panel_Buttons);
    const int id = buttons.IDs[i];
    button->setProperty("modalResult", id);
    // Otherwise QDialog would make whichever button has the focus the default one, in place of
    // FDefaultButton.
    button->setAutoDefault(false);
    if (id == mrCancel)
      FHasCancelButton = true;
    SetScaledMargins(button, 10, 0, 0, 0);
    button->setProperty("talvenorMargins", QVariant::fromValue(QMargins(gap, 0, right, 0)));
    // Unscaled, a 90-pixel caption gives a 120-pixel button, and captions up to 70 pixels give the
    // minimum of 100. Two minimum buttons start at 10 and 123, as each takes 10 + 100 + 3.
    const int width = std::max(ScaleByPPI(this, 100), TextWidthOf(button, button->text()) + ScaleByPPI(this, 30));
    button->setGeometry(x + gap, 0, width, metrics.ButtonHeight());
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    button->installEventFilter(this);
    if (id == buttons.DefaultID)
      FDefaultButton = button;
    x += width + gap + right;
    FButtonList << button;
  }
  // DefaultID may name no button in the set; the first one then takes the role.
  if (!FDefaultButton)
    FDefaultButton = FButtonList.first();
  FDefaultButton->setDefault(true);
  Panel_Buttons->resize(ChildrenWidth(Panel_Buttons), metrics.ButtonHeight());
}

// Shows copies of the caller's check boxes. Each click is written back to the original at once,
// not on confirmation, so a change stays even if the box is then cancelled. A null entry gives an
// empty, unticked box.
void TDialogMessage::SetCheckBoxes(const TCheckBoxes &ACheckBox) {
  if (ACheckBox.isEmpty())
    return;
  FCheckBoxes.clear();
  FChecksMaxWidth = 0;
  int y = 0;
  for (int i = 0; i < ACheckBox.size(); ++i) {
    QCheckBox *source = ACheckBox[i];
    FCheckBoxes << source;
    auto *box = new QCheckBox(source ? source->text() : QString(), Panel_CheckBoxes);
    box->setProperty("tag", i);
    box->setChecked(source && source->isChecked());
    // A nonzero "tag" on the caller's box starts a group with a wider gap above it. The copy's own
    // "tag" is its index, which the click handler uses to find the original.
    const bool group = source && source->property("tag").toInt() != 0;
    SetScaledMargins(box, 0, group ? 10 : 3, 0, 0);
    y += ControlMargins(box).top();
    box->setGeometry(0, y, box->sizeHint().width(), box->sizeHint().height());
    y += box->height();
    connect(box, &QCheckBox::clicked, this, [this, box] {
      const int index = box->property("tag").toInt();
      if (index < FCheckBoxes.size() && FCheckBoxes[index])
        FCheckBoxes[index]->setChecked(box->isChecked());
    });
    box->installEventFilter(this);
    FChecksMaxWidth = std::max(FChecksMaxWidth, TextWidthOf(box, box->text()));
  }
  FChecksMaxWidth += ScaleByPPI(this, 30);
  Panel_CheckBoxes->show();
  Panel_CheckBoxes->resize(Panel_CheckBoxes->width(), ChildrenHeight(Panel_CheckBoxes));
}

void TDialogMessage::SetIcon(TMessageBoxIcon DialogIcon) {
  QIcon icon;
  QStyle *style = this->style();
  switch (DialogIcon) {
  case mbiNone: break;
  case mbiDefault: icon = QApplication::windowIcon(); break;
  case mbiWarning:
  case mbiError: icon = style->standardIcon(QStyle::SP_MessageBoxWarning); break;
  case mbiInformation: icon = style->standardIcon(QStyle::SP_MessageBoxInformation); break;
  case mbiCriticalError: icon = style->standardIcon(QStyle::SP_MessageBoxCritical); break;
  case mbiQuestion: icon = style->standardIcon(QStyle::SP_MessageBoxQuestion); break;
  }
  const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(ScaleByPPI(this, kIconSize));
  Image_Message->setPixmap(pixmap);
  // Width 0 closes the icon's gap, because GetImageWidth adds this to the margin. That also
  // happens for mbiDefault when the application has no window icon.
  FIconWidth = pixmap.isNull() ? 0 : ScaleByPPI(this, kIconSize);
  Image_Message->setVisible(FIconWidth > 0);
}

void TDialogMessage::Prepare(const QString &Title, const QString &MsgText, const TMessageBoxButtons &Buttons,
                             TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox) {
  SetCheckBoxes(ACheckBox);
  SetButtons(Buttons);
  setWindowTitle(Title);
  Label_Message->setText(MsgText);
  SetIcon(DialogIcon);
}

int TDialogMessage::Run() {
  // An unasked box must not take keys from the user's work, so it is shown without activation and
  // has no default button.
  if (Unasked) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (FDefaultButton)
      FDefaultButton->setDefault(false);
  }
  // The 0 is no answer: that comes later through OnNonModalClose, and the box then deletes itself.
  if (NonModal) {
    AttachPopupParent(this, FOwner);
    show();
    return 0;
  }
  return ShowModalNormalized(this);
}

int TDialogMessage::ShowMessage(const QString &Title, const QString &MsgText, const TMessageBoxButtons &Buttons,
                                TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox) {
  Prepare(Title, MsgText, Buttons, DialogIcon, ACheckBox);
  return Run();
}

int TDialogMessage::ShowMessageTimer(const QString &Title, const QString &MsgText, const TMessageBoxButtons &Buttons,
                                     TMessageBoxIcon DialogIcon, int TimerModalResult, int ReactionTime,
                                     const TCheckBoxes &ACheckBox) {
  SetCheckBoxes(ACheckBox);
  // The deadline is a point in time, which each tick compares with Now.
  FAutoOperateTime = Now().addSecs(ReactionTime);
  SetButtons(Buttons);
  // The bare caption is kept, since each tick builds the text anew, as in "Ok - 9".
  FDefaultButtonCaption = FDefaultButton->text();
  FDefaultButton->setText(FDefaultButtonCaption + QStringLiteral(" - ") + QString::number(ReactionTime));
  setWindowTitle(Title);
  Label_Message->setText(MsgText);
  SetIcon(DialogIcon);
  FTimerModalResult = TimerModalResult;
  // The countdown needs a modal run: a non-modal Run would return at once and the timer would be
  // stopped before its first tick.
  NonModal = false;
  Timer->start();
  const int result = Run();
  Timer->stop();
  return result;
}

int TDialogMessage::ShowStringInput(const QString &Title, const QString &Question, QString &InText,
                                    const TMessageBoxButtons &Buttons, TMessageBoxIcon DialogIcon,
                                    const TCheckBoxes &ACheckBox) {
  Prepare(Title, Question, Buttons, DialogIcon, ACheckBox);
  Edit_String->setText(InText);
  Edit_String->show();
  NonModal = false;
  const int result = Run();
  // InText changes only on confirmation; after Cancel, Escape or the close box it keeps the
  // caller's text.
  if (InputConfirmed(result))
    InText = Edit_String->text();
  return result;
}

int TDialogMessage::ShowSpinEditInput(const QString &Title, const QString &Question, double &Value, double MinValue,
                                      double MaxValue, double Increment, const TMessageBoxButtons &Buttons,
                                      const TCheckBoxes &ACheckBox) {
  Prepare(Title, Question, Buttons, mbiNone, ACheckBox);
  Image_Message->hide();
  Edit_Spin->show();
  Edit_Spin->SetMinValue(MinValue);
  Edit_Spin->SetMaxValue(MaxValue);
  Edit_Spin->SetIncrement(Increment);
  Edit_Spin->SetValue(Value);
  NonModal = false;
  const int result = Run();
  if (InputConfirmed(result))
    Value = Edit_Spin->Value();
  return result;
}

// Prefers the answer that commits to least: Cancel, then No, then the default if such a button
// exists, then the first button. Yes, No and Cancel give Cancel; Yes and No give No; a lone Ok
// gives Ok.
int SafeAnswer(const TMessageBoxButtons &Buttons) {
  for (int safe : {mrCancel, mrNo})
    if (Buttons.IDs.contains(safe))
      return safe;
  if (Buttons.IDs.contains(Buttons.DefaultID))
    return Buttons.DefaultID;
  return Buttons.IDs.isEmpty() ? mrNone : Buttons.IDs.first();
}

// A running countdown already has its answer, so that one is used. Going straight to done passes
// over CanClose, so even a box that refuses its close button ends.
void TDialogMessage::AnswerSafely() {
  if (Timer->isActive()) {
    done(FTimerModalResult);
    return;
  }
  TMessageBoxButtons buttons;
  for (const QPushButton *button : FButtonList)
    buttons.IDs << button->property("modalResult").toInt();
  if (FDefaultButton)
    buttons.DefaultID = FDefaultButton->property("modalResult").toInt();
  done(SafeAnswer(buttons));
}

void TDialogMessage::FollowLanguage(std::function<void(TDialogMessage &)> ARetranslate) {
  // A section of no language file: only the callback sets texts, nothing is read by name.
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Dialog.Message.Texts");
  // The language object is a child of the dialog, so the captured pointer stays valid as long as
  // it lives. New texts have other widths and the window size is fixed, hence the new layout.
  language->OnAfterLoadLanguage = [this, retranslate = std::move(ARetranslate)](TLanguage *) {
    retranslate(*this);
    ArrangeLayout();
  };
}

// Works from the inside out: the text's size, the window's width, the children's heights at that
// width, the window's height, and only then the positions. Runs at each show and after a language
// change.
void TDialogMessage::ArrangeLayout() {
  const TDialogMetrics metrics{this};
  const int margin = metrics.Margin(), gap = metrics.ButtonGap(), bottom = metrics.BottomHeight();
  QScreen *screen = FOwner && FOwner->window()->screen() ? FOwner->window()->screen() : nullptr;
  const QRect work = WorkAreaOf(screen);
  // On a 1920-pixel work area with an icon, unscaled, this is 57, and the limit below becomes 1024
  // - 57 - 3 * 25 = 892.
  const int imageWidth = GetImageWidth();

  // The wrapped message's size, never wider than the limit.
  const int limit = std::max(1, std::min(work.width(), ScaleByPPI(this, 1024)) - imageWidth - 3 * margin);
  const QString text = Label_Message->text();
  QSize measured(0, 0);
  if (!text.isEmpty()) {
    const QRect r = QFontMetrics(Label_Message->font())
                        .boundingRect(QRect(0, 0, limit, std::max(1, work.height())), Qt::TextWordWrap, text);
    // A single word too long to wrap can measure wider than the limit, so the width is cut to it.
    measured = QSize(std::min(r.width(), limit), r.height());
  }
  Label_Message->resize(measured.width(), measured.height());
  SetScaledMargins(Label_Message, 0, 0, 0, text.isEmpty() ? 0 : 3);

  const int contentWidth = std::max(FChecksMaxWidth, measured.width());
  // The whole title too: a window manager elides a title wider than its bar.
  const int clientWidth =
      std::max({gap + Panel_Buttons->width(), margin + contentWidth + imageWidth, TitleRoomWidth(this)});
  // Grows when the buttons or the title set the width: 200 pixels of content beside an icon need
  // 282, but a button row of 330 makes the window 340 and the panel 258.
  const int panelWidth = std::max(1, clientWidth - imageWidth - margin);

  // Stack the message panel's children: text, fields, check boxes.
  Edit_String->resize(panelWidth, Edit_String->sizeHint().height());
  Edit_Spin->resize(std::min(panelWidth, ScaleByPPI(this, 265)), Edit_Spin->sizeHint().height());
  Panel_CheckBoxes->resize(panelWidth, ChildrenHeight(Panel_CheckBoxes));
  for (QCheckBox *box : Panel_CheckBoxes->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly))
    box->resize(panelWidth, box->height());
  const int contentHeight = ChildrenHeight(Panel_Message);

  const int low = ScaleByPPI(this, 100), high = work.height() - ScaleByPPI(this, 20);
  // On a work area 1040 high, 20 pixels of content give 2 * 25 + 20 + 50 = 120, and the content
  // starts at (70 - 20) / 2 = 25. Content of 2000 is held to 1020 and starts at 0, its end cut
  // off. On a tiny screen the minimum of 100 wins over the upper bound.
  const int clientHeight = std::max(low, std::min(2 * margin + contentHeight + bottom, high));
  const int rowHeight = clientHeight - bottom;
  const int top = std::max(0, (rowHeight - contentHeight) / 2);

  setFixedSize(clientWidth, clientHeight);
  Image_Message->setGeometry(0, 0, imageWidth, rowHeight);
  Panel_Message->setGeometry(imageWidth, top, panelWidth, std::max(0, rowHeight - top));
  int y = 0;
  for (QWidget *child : {static_cast<QWidget *>(Label_Message), static_cast<QWidget *>(Edit_String),
                         static_cast<QWidget *>(Edit_Spin), Panel_CheckBoxes}) {
    // Tests for an explicit hide. isVisible would be false for every child while the dialog itself
    // is not shown.
    if (child->isHidden())
      continue;
    const QMargins m = ControlMargins(child);
    child->move(0, y + m.top());
    y += ControlFullHeight(child);
  }
  Panel_Bottom->setGeometry(0, rowHeight, clientWidth, bottom);
  if (auto *edge = Panel_Bottom->findChild<QFrame *>(QStringLiteral("Edge")))
    edge->setGeometry(0, 0, clientWidth, 2);
  const int buttonsTop = (bottom - Panel_Buttons->height()) / 2;
  int buttonsLeft = clientWidth - Panel_Buttons->width() - gap;
  if (metrics.ButtonAlign() == TDialogMetrics::baLeft)
    buttonsLeft = gap;
  else if (metrics.ButtonAlign() == TDialogMetrics::baCenter)
    buttonsLeft = (clientWidth - Panel_Buttons->width()) / 2;
  Panel_Buttons->move(buttonsLeft, buttonsTop);
}

void TDialogMessage::showEvent(QShowEvent *event) {
  // Has to come before CenterOnOwner, which needs the final size.
  ArrangeLayout();
  QDialog::showEvent(event);
  CenterOnOwner(this, FOwner, nullptr);
  // Reset at each show, so an answer from an earlier run cannot affect this one.
  FIsButtonClicked = false;
  FTimerEnded = false;
  FDismissed = false;
  // Takes in children created inside other controls too. Qt keeps one registration per filter
  // object, so buttons and check boxes that already have it do not report a key twice.
  for (QWidget *w : findChildren<QWidget *>())
    w->installEventFilter(this);
  if (Unasked) {
    // Seen, but the keys stay where the user types; should the window manager still make the box
    // active, the box itself holds the focus, not a button a key would press.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    RaiseForm(this);
    return;
  }
  if (Edit_String->isVisible())
    FocusControlSafe(this, Edit_String);
  else if (Edit_Spin->isVisible())
    FocusControlSafe(this, Edit_Spin);
  else if (FDefaultButton)
    FocusControlSafe(this, FDefaultButton);
  BringFormToTop(this);
}

// A click with Ctrl held also copies the message text before the box ends.
void TDialogMessage::ButtonClick(QPushButton *Button) {
  FIsButtonClicked = true;
  if (IsCtrlDown())
    CopyMessage();
  done(Button->property("modalResult").toInt());
}

void TDialogMessage::CopyMessage() { QApplication::clipboard()->setText(Label_Message->text()); }

// With only Yes and No the close box does nothing until one is pressed. A Cancel button or a
// single button makes closing unambiguous.
bool TDialogMessage::CanClose() const {
  return FIsButtonClicked || FTimerEnded || FHasCancelButton || FButtonList.size() == 1;
}

// The result alone is not enough: Escape in a box with only Ok clicks Ok, and FDismissed is what
// keeps that from counting as confirmation.
bool TDialogMessage::InputConfirmed(int result) const { return !FDismissed && result != mrCancel && result != mrNone; }

void TDialogMessage::closeEvent(QCloseEvent *event) {
  // The event is refused in every case; if closing is allowed, done ends the dialog with a proper
  // result.
  event->ignore();
  if (!CanClose())
    return;
  FDismissed = true;
  // The close box: a modal run ends with the platform's cancel result, a non-modal one reports 0.
  done(NonModal ? mrNone : mrCancel);
}

// Sends QDialog's own rejection through closeEvent, so that CanClose applies to it too.
void TDialogMessage::reject() { close(); }

void TDialogMessage::done(int r) {
  // No tick may arrive after the end and call done a second time.
  Timer->stop();
  QDialog::done(r);
}

// True means the key is used up. Enter counts as used even when no button is pressed, so it never
// reaches the focused control.
bool TDialogMessage::HandleKey(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QPushButton *target = FDefaultButton;
    // Here Enter presses a button only if the user has moved the focus to it; otherwise nothing is
    // answered.
    if (Unasked) {
      auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
      target = FButtonList.contains(focused) ? focused : nullptr;
    }
    if (target)
      target->click();
    return true;
  }
  if (event->key() == Qt::Key_Escape) {
    // Escape answers Cancel where the box has it; otherwise the last button.
    QPushButton *target = nullptr;
    for (QPushButton *b : FButtonList)
      if (b->property("modalResult").toInt() == mrCancel)
        target = b;
    if (!target && !FButtonList.isEmpty())
      target = FButtonList.last();
    if (target) {
      // Set before the click, because the button clicked may be an ordinary one whose result looks
      // like a confirmation.
      FDismissed = true;
      target->click();
    }
    return true;
  }
  // In a text input Ctrl+C belongs to the field. Elsewhere the message is copied and the key still
  // goes on to its control.
  if (event->key() == Qt::Key_C && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
      Edit_String->isHidden())
    CopyMessage();
  return false;
}

// Gets keys sent to the dialog itself and those its children passed up. The latter have been
// through HandleKey once already; repeating it only copies the same text again.
void TDialogMessage::keyPressEvent(QKeyEvent *event) {
  if (!HandleKey(event))
    QDialog::keyPressEvent(event);
}

bool TDialogMessage::eventFilter(QObject *watched, QEvent *event) {
  // The dialog sees every key first, whichever control has the focus.
  if (event->type() == QEvent::KeyPress && watched != this && isVisible())
    return HandleKey(static_cast<QKeyEvent *>(event));
  return QDialog::eventFilter(watched, event);
}

// The rest is taken from the deadline, not by counting ticks, so a late tick does not lengthen the
// wait. It is rounded to whole seconds: 9.02 shows 9, while 0.4 becomes 0 and ends the box with
// FTimerModalResult.
void TDialogMessage::TimerTick() {
  const double seconds = Now().msecsTo(FAutoOperateTime) / 1000.0;
  const int remaining = static_cast<int>(std::nearbyint(seconds));
  if (remaining > 0) {
    if (FDefaultButton)
      FDefaultButton->setText(FDefaultButtonCaption + QStringLiteral(" - ") + QString::number(remaining));
    return;
  }
  FTimerEnded = true;
  done(FTimerModalResult);
}
