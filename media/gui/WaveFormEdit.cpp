/*
 * Keeps a numeric field and one mark of a waveform view in step, in both directions. Typed text
 * goes through OnTextChanged and WriteToView into the view, is read back by UpdateFromView, and
 * only then are the change events raised. UpdateFromView and ApplyToView serve the view when it
 * wants to refresh its fields or collect their values. Two flags stop the loops: FUpdating marks
 * text set by the field itself, FChanging marks a write into the view that is still running.
 */
#include "media/gui/WaveFormEdit.h"

#include "components/gui/KZSpin.h"
#include "foundation/ColorUtil.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/gui/WaveFormView.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace {

QToolButton *MakeButton(QWidget *AParent, const char *AName, const char *ATheme, QStyle::StandardPixmap AFallback,
                        const QString &AHint) {
  auto *b = new QToolButton(AParent);
  b->setObjectName(QString::fromLatin1(AName));
  b->setIcon(QIcon::fromTheme(QString::fromLatin1(ATheme), AParent->style()->standardIcon(AFallback)));
  b->setIconSize(QSize(12, 12));
  b->setAutoRaise(true);
  // Without focus of its own, a click on the button leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolTip(AHint);
  return b;
}

}  // namespace

TWaveFormEdit::TWaveFormEdit(QWidget *AOwner) : QWidget(AOwner) {
  resize(100, 21);
  FEdit = new TKZSpinEdit(this);
  FEdit->setObjectName(QStringLiteral("Edit"));
  FEdit->setFixedWidth(80);
  FClear = MakeButton(this, "Button_Clear", "edit-clear", QStyle::SP_DialogResetButton,
                      LangText(QStringLiteral("Button.Reset")));
  FSet = MakeButton(this, "Button_Set", "go-previous", QStyle::SP_ArrowLeft,
                    LangText(QStringLiteral("Button.SetFromCursor")));
  FLabel = new QLabel(this);
  FLabel->setObjectName(QStringLiteral("Label"));
  FLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FEdit);
  layout->addWidget(FClear);
  layout->addWidget(FSet);
  layout->addSpacing(3);
  layout->addWidget(FLabel, 1);
  connect(FEdit, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
  // DefaultValue is read at the click, so it may be set after construction. The new text then
  // takes the same path as typed input.
  connect(FClear, &QToolButton::clicked, this, [this] { SetValue(DefaultValue); });
  connect(FSet, &QToolButton::clicked, this, [this] {
    if (FWaveForm && FMarkType != wmNone)
      FWaveForm->SetFromCursor(FMarkType);
  });
}

// FWaveForm is a QPointer, so it is null here if the view was destroyed first.
TWaveFormEdit::~TWaveFormEdit() {
  if (FWaveForm)
    FWaveForm->UnregisterEditor(this);
}

void TWaveFormEdit::changeEvent(QEvent *AEvent) {
  if (AEvent->type() == QEvent::WindowTitleChange && !windowTitle().isEmpty())
    FLabel->setText(windowTitle());
  QWidget::changeEvent(AEvent);
}

QString TWaveFormEdit::Caption() const { return FLabel->text(); }
void TWaveFormEdit::SetCaption(const QString &AValue) { FLabel->setText(AValue); }
int TWaveFormEdit::DecimalDigits() const { return FEdit->DecimalDigits(); }
void TWaveFormEdit::SetDecimalDigits(int AValue) {
  // New digits may reformat the text; the flag keeps that from being written to the view as if the
  // user had typed it.
  FUpdating = true;
  FEdit->SetDecimalDigits(AValue);
  FUpdating = false;
}
double TWaveFormEdit::Increment() const { return FEdit->Increment(); }
void TWaveFormEdit::SetIncrement(double AValue) { FEdit->SetIncrement(AValue); }
double TWaveFormEdit::MaxValue() const { return FEdit->MaxValue(); }
void TWaveFormEdit::SetMaxValue(double AValue) { FEdit->SetMaxValue(AValue); }
double TWaveFormEdit::MinValue() const { return FEdit->MinValue(); }
void TWaveFormEdit::SetMinValue(double AValue) { FEdit->SetMinValue(AValue); }

// The mark type and the view may be set in either order: both setters end in UpdateFromView, which
// does nothing until both are present.
void TWaveFormEdit::SetMarkType(TWaveMarkType AValue) {
  FMarkType = AValue;
  UpdateFromView();
}

void TWaveFormEdit::SetShowClearButton(bool AValue) {
  FShowClear = AValue;
  FClear->setVisible(AValue);
}

void TWaveFormEdit::SetShowSetButton(bool AValue) {
  FShowSet = AValue;
  FSet->setVisible(AValue);
}

double TWaveFormEdit::Value() const { return FEdit->Value(); }

void TWaveFormEdit::SetValue(double AValue) { FEdit->SetValue(AValue); }

void TWaveFormEdit::SetWaveForm(TWaveFormView *AValue) {
  if (FWaveForm == AValue)
    return;
  // The old view must drop this field before the pointer changes, or it would keep a registration
  // that the destructor no longer removes.
  if (FWaveForm)
    FWaveForm->UnregisterEditor(this);
  FWaveForm = AValue;
  if (AValue)
    AValue->RegisterEditor(this);
  UpdateFromView();
}

// Only forgets the view and does not call UnregisterEditor back. A view other than the bound one
// is ignored.
void TWaveFormEdit::DetachView(TWaveFormView *AView) {
  if (FWaveForm == AView)
    FWaveForm = nullptr;
}

void TWaveFormEdit::SetAccuracy(TTimeAccuracy AAccuracy) {
  SetDecimalDigits(TimeAccuracy::Digits(AAccuracy));
  SetIncrement(TimeAccuracy::Step(AAccuracy));
}

void TWaveFormEdit::UpdateFromView() {
  if (FChanging || !FWaveForm || FMarkType == wmNone)
    return;
  // Starts from the field's own value, so a mark type the view holds in neither place leaves the
  // number unchanged.
  double value = FEdit->Value();
  if (IsSimpleFadeType(FMarkType))
    value = FWaveForm->SimpleFade().GetDoubleValue(FMarkType);
  else if (FWaveForm->ExtraMarks.ContainsType(FMarkType))
    value = FWaveForm->ExtraMarks.GetDoubleValue(FMarkType);
  // The text is left alone when it already says this value: a user typing "1," keeps the comma.
  if (FEdit->text().isEmpty() || FEdit->Value() != FEdit->LimitValue(value)) {
    FUpdating = true;
    FEdit->SetValue(value);
    FUpdating = false;
  }
  const TColor color = FWaveForm->ColorOfType(FMarkType);
  // A new palette restyles the field: only when the colour changed (refreshes come with every
  // mouse move of a drag).
  if (FPaletteSet && color == FShownColor)
    return;
  FPaletteSet = true;
  FShownColor = color;
  // Starting from the application's palette each time clears the previous mark colour when the new
  // one is clNone.
  QPalette pal = QApplication::palette(FEdit);
  if (color != clNone) {
    pal.setColor(QPalette::Text, ToQColor(color));
    pal.setColor(QPalette::Base, ToQColor(TColorUtil::Lighter(color, 90)));
  }
  FEdit->setPalette(pal);
}

// Returns false when nothing was stored, and the caller then raises no events. It raises none
// itself, so ApplyToView can share it.
bool TWaveFormEdit::WriteToView(double AValue) {
  if (!FWaveForm || FMarkType == wmNone)
    return false;
  if (IsSimpleFadeType(FMarkType)) {
    // The change is made and checked on a copy, so the view receives the fade only after Check has
    // run.
    TSimpleFade fade = FWaveForm->SimpleFade();
    fade.SetDoubleValue(FMarkType, AValue);
    fade.Check(0);
    FWaveForm->SetSimpleFade(fade);
    return true;
  }
  if (FWaveForm->ExtraMarks.ContainsType(FMarkType)) {
    // Extra marks do not go below zero: an entry of -0.5 is stored as 0. They are changed in
    // place, so the view has to be told to update its marks and repaint.
    FWaveForm->ExtraMarks.SetDoubleValue(FMarkType, std::max(0.0, AValue));
    FWaveForm->UpdateMarks();
    FWaveForm->DelayedRepaint(false);
    return true;
  }
  return false;
}

void TWaveFormEdit::ApplyToView() {
  if (FChanging || !FWaveForm || FMarkType == wmNone)
    return;
  // Only a typed value the view does not hold yet: a value dragged to the millisecond is not
  // rounded to the field's decimals.
  double shown = FEdit->Value();
  if (IsSimpleFadeType(FMarkType))
    shown = FWaveForm->SimpleFade().GetDoubleValue(FMarkType);
  else if (FWaveForm->ExtraMarks.ContainsType(FMarkType))
    shown = FWaveForm->ExtraMarks.GetDoubleValue(FMarkType);
  if (FEdit->LimitValue(shown) == FEdit->Value())
    return;
  // While this is set, a refresh that the view sends back during the write returns at once and
  // leaves the text alone.
  FChanging = true;
  WriteToView(FEdit->Value());
  FChanging = false;
}

void TWaveFormEdit::OnTextChanged() {
  if (FUpdating || FChanging)
    return;
  FChanging = true;
  const bool written = WriteToView(FEdit->Value());
  FChanging = false;
  if (!written)
    return;
  // Has to follow the reset of FChanging, or it would return without reading. It shows what the
  // view really kept, which may differ from the typed number after the check or the limit at zero.
  UpdateFromView();
  // The view is notified before the field's own OnChange, so handlers of either find the new value
  // already stored.
  if (FWaveForm)
    FWaveForm->DoOnFadeChange(TWaveMarkTypes{FMarkType});
  if (OnChange)
    OnChange(this);
}
