/*
 * Shows a text or a file's text in a plain text window with a font size slider, and can write an
 * edited file back in the encoding it came in. The static functions create the form on the heap
 * and hand it to Show, which returns null after a modal run and the live window otherwise.
 * LoadFile records encoding, byte-order mark and line ends, and Save rebuilds the bytes from them.
 * Key presses in the editor and in the dialog share HandleKey. The window deletes itself on close,
 * and its destructor stores window state and font size.
 */
#include "media/gui/Form_TextView.h"

#include "components/gui/MessageBox_Functions.h"
#include "foundation/File_Rewrite.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/gui/DialogEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("TextViewForm");
const QString kFontSize = QStringLiteral("FontSize");
// With kMinFont this gives font sizes from 8 to 38 points.
constexpr int kSliderMax = 30;
constexpr int kMinFont = 8;

bool isEnter(const QKeyEvent *e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

}  // namespace

TTextViewForm::TTextViewForm(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("TextViewForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Просмотр текста"));
  resize(640, 480);

  RichEdit = new QPlainTextEdit(this);  // plain text: nothing in a file is taken for markup
  RichEdit->setObjectName(QStringLiteral("RichEdit"));
  RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The editor normally has the focus and would consume keys such as Enter before the dialog sees
  // them.
  RichEdit->installEventFilter(this);

  Group_Font = new QGroupBox(QStringLiteral("Шрифт"), this);
  Group_Font->setObjectName(QStringLiteral("Group_Font"));
  TrackBar_FontSize = new QSlider(Qt::Vertical, Group_Font);
  TrackBar_FontSize->setObjectName(QStringLiteral("TrackBar_FontSize"));
  TrackBar_FontSize->setRange(0, kSliderMax);
  TrackBar_FontSize->setPageStep(5);
  TrackBar_FontSize->setTickPosition(QSlider::TicksBothSides);
  TrackBar_FontSize->setInvertedAppearance(true);  // position 0 at the top: up is larger
  auto *fontLayout = new QVBoxLayout(Group_Font);
  fontLayout->addWidget(TrackBar_FontSize, 0, Qt::AlignHCenter);
  connect(TrackBar_FontSize, &QSlider::valueChanged, this, [this] { ApplyFontSize(); });

  Panel_Buttons = new QWidget(this);
  Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
  Button_Save = new QPushButton(QStringLiteral("Сохранить"), Panel_Buttons);
  Button_Save->setObjectName(QStringLiteral("Button_Save"));
  // Stays hidden unless ExecuteFile finds that the file may be saved.
  Button_Save->hide();
  Button_Ok = new QPushButton(QStringLiteral("Далее"), Panel_Buttons);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Cancel = new QPushButton(QStringLiteral("Отмена"), Panel_Buttons);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  // Buttons in a QDialog are auto-default, so Enter could press one of them; here HandleKey
  // decides what Enter does.
  for (QPushButton *b : {Button_Save, Button_Ok, Button_Cancel})
    b->setAutoDefault(false);
  auto *buttons = new QHBoxLayout(Panel_Buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(Button_Save);
  buttons->addStretch(1);
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Cancel);
  connect(Button_Save, &QPushButton::clicked, this, [this] { Save(); });
  connect(Button_Ok, &QPushButton::clicked, this, &TTextViewForm::NextClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *body = new QHBoxLayout;
  body->addWidget(RichEdit, 1);
  body->addWidget(Group_Font);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(Panel_Buttons);

  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Common.TextViewForm");
  TranslateForm(this);
  EnsureFormOnScreen(this);

  // 10 points apply without an ini file, and also serve as the default for the read below.
  int size = 10;
  if (TIniFile32 *ini = DialogEnvironment().UserIniFile) {
    ini->StateRead(kSection, this, {soAll});
    size = ini->IntegerRead(kSection, kFontSize, size);
  }
  SetFontSize(size);
}

// Storing here covers every way of closing. The child widgets are deleted only later, by the base
// class, so the slider can still be read.
TTextViewForm::~TTextViewForm() {
  if (TIniFile32 *ini = DialogEnvironment().UserIniFile) {
    ini->StateWrite(kSection, this, {soAll});
    ini->IntegerWrite(kSection, kFontSize, FontSize());
  }
}

// The scale is reversed: position 0 gives 38 points, 28 gives 10 and 30 gives 8.
int TTextViewForm::FontSize() const { return kSliderMax - TrackBar_FontSize->value() + kMinFont; }

// The inverse of FontSize: 10 points set position 28. The slider limits the value, so 50 points
// would end at position 0, which is 38. The explicit apply is needed because setValue sends no
// signal when the position does not change, as with 38 points on a new form.
void TTextViewForm::SetFontSize(int ASize) {
  TrackBar_FontSize->setValue(kSliderMax - ASize + kMinFont);
  ApplyFontSize();
}

void TTextViewForm::ApplyFontSize() {
  QFont font = RichEdit->font();
  font.setPointSize(FontSize());
  RichEdit->setFont(font);
}

// Takes over both callbacks; the next button appears only if there is one for it to call. The test
// reads the field because the parameter has already been moved from.
TTextViewForm *TTextViewForm::Show(const QString &AText, TNextClick AOnNextClick, TKeyDown AOnKeyDown, bool Modal) {
  FOnNextClick = std::move(AOnNextClick);
  FOnKeyDown = std::move(AOnKeyDown);
  Button_Ok->setVisible(static_cast<bool>(FOnNextClick));
  RichEdit->setPlainText(AText);
  RichEdit->moveCursor(QTextCursor::Start);
  ApplyFontSize();
  if (Modal) {
    // After this call the object is gone, so no member may be used and null is returned.
    ShowModalNormalized(this);  // closing deletes the window
    return nullptr;
  }
  // Changing window flags hides a visible window, so this comes before show.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  return this;
}

TTextViewForm *TTextViewForm::Execute(QWidget *AOwner, const QString &AText, TNextClick AOnNextClick,
                                      TKeyDown AOnKeyDown, bool Modal) {
  auto *form = new TTextViewForm(AOwner);  // deletes itself on close
  return form->Show(AText, std::move(AOnNextClick), std::move(AOnKeyDown), Modal);
}

TTextViewForm *TTextViewForm::Execute(QWidget *AOwner, const QStringList &AText, TNextClick AOnNextClick,
                                      TKeyDown AOnKeyDown, bool Modal) {
  // The lines are joined without a trailing line feed; an empty list gives an empty text.
  return Execute(AOwner, AText.join(QLatin1Char('\n')), std::move(AOnNextClick), std::move(AOnKeyDown), Modal);
}

TTextViewForm *TTextViewForm::ExecuteFile(QWidget *AOwner, const QString &AFileName, TNextClick AOnNextClick,
                                          TKeyDown AOnKeyDown, bool AllowSave, bool Modal) {
  auto *form = new TTextViewForm(AOwner);
  // Must run before the save button is set up, because it decides FCanSave. A file that cannot be
  // read gives an empty window without that button.
  form->LoadFile(AFileName);
  form->Button_Save->setVisible(AllowSave && form->FCanSave);
  return form->Show(form->RichEdit->toPlainText(), std::move(AOnNextClick), std::move(AOnKeyDown), Modal);
}

void TTextViewForm::LoadFile(const QString &AFileName) {
  FFileName = AFileName;
  // Cleared first, so that each early return below leaves saving blocked; otherwise the empty
  // editor could be written over a file that was never read.
  FCanSave = false;
  RichEdit->clear();
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    return;
  QByteArray bytes = file.readAll();
  // readAll can return part of the data after a failure, so the error state is checked as well.
  if (file.error() != QFileDevice::NoError)
    return;
  // The bytes decide how the file is written back: its byte-order mark, UTF-8 or the code page.
  FHasBOM = true;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    FEncoding = TTextEncoding::UTF8;
    bytes.remove(0, 3);
  } else if (bytes.startsWith("\xFF\xFE")) {
    FEncoding = TTextEncoding::UTF16LE;
    bytes.remove(0, 2);
  } else if (bytes.startsWith("\xFE\xFF")) {
    FEncoding = TTextEncoding::UTF16BE;
    bytes.remove(0, 2);
  } else {
    FHasBOM = false;
    // Without a mark, a trial decode decides. Plain ASCII passes as UTF-8, while bytes such as CF
    // F0 are invalid there and select the code page. The result goes into a QString because
    // decoding happens in that conversion, and hasError means something only after it.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString probe = utf8.decode(bytes);
    FEncoding = utf8.hasError() ? TTextEncoding::ANSI : TTextEncoding::UTF8;
  }
  QString text;
  switch (FEncoding) {
  case TTextEncoding::UTF8: text = QString::fromUtf8(bytes); break;
  case TTextEncoding::UTF16LE: text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes); break;
  case TTextEncoding::UTF16BE: text = QStringDecoder(QStringDecoder::Utf16BE).decode(bytes); break;
  case TTextEncoding::ANSI: text = AnsiToString(bytes); break;
  }
  // Must be tested before the replacement below removes the evidence. One CRLF is enough for Save
  // to write all line ends as CRLF.
  FCRLF = text.contains(QStringLiteral("\r\n"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  RichEdit->setPlainText(text);
  // Lower case makes "A.DOC" count as doc. A null character in the text also bars saving, whatever
  // the extension.
  const QString ext = QFileInfo(AFileName).suffix().toLower();
  // Word and RTF files show as text but are not text: writing that text back would destroy them.
  FCanSave = !text.contains(QChar(0)) && ext != QLatin1String("doc") && ext != QLatin1String("rtf");
}

// Returns false with an empty FLastSaveError when saving is not allowed, and with the reason in
// it, after a message box, when writing fails.
bool TTextViewForm::Save() {
  FLastSaveError.clear();
  if (!FCanSave)
    return false;
  // The editor separates lines with a bare line feed, so CRLF is restored before encoding.
  QString text = RichEdit->toPlainText();
  if (FCRLF)
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  QByteArray bytes;
  switch (FEncoding) {
  case TTextEncoding::UTF8: bytes = (FHasBOM ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8(); break;
  // The mark is written without asking FHasBOM, because LoadFile recognises UTF-16 by its mark
  // alone.
  case TTextEncoding::UTF16LE:
    bytes = QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    break;
  case TTextEncoding::UTF16BE:
    bytes = QByteArray("\xFE\xFF") + QStringEncoder(QStringEncoder::Utf16BE).encode(text);
    break;
  case TTextEncoding::ANSI: bytes = StringToAnsi(text); break;
  }
  try {
    // A file that has disappeared since loading is refused rather than created again.
    if (!QFileInfo::exists(FFileName))
      throw EFileRewriteError(LangFormat(QStringLiteral("TextView_FileMissing"), FFileName));
    TRewritePlan plan;
    plan.Write(bytes);
    RewriteFile(FFileName, plan);
    return true;
  } catch (const Exception &e) {
    FLastSaveError = e.message();
    TMessageBox::Error(this, LangFormat(QStringLiteral("TextView_SaveFailed"), FFileName) + QStringLiteral("\n") +
                                 e.message());
    return false;
  }
}

// Reached by the button and by Ctrl+Enter. Without a visible button it just accepts. The button is
// disabled first, so a second click during the callback has no effect, and the callback runs while
// the window still exists.
void TTextViewForm::NextClick() {
  if (Button_Ok->isVisible()) {
    Button_Ok->setEnabled(false);
    if (FOnNextClick)
      FOnNextClick(this);
  }
  accept();
}

// True means the key is used up. Plain Enter is swallowed without action, so it neither breaks a
// line nor closes the window; Ctrl+Enter goes on. Other keys go to the caller's handler, if there
// is one.
bool TTextViewForm::HandleKey(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return true;
  }
  if (isEnter(event)) {
    if (event->modifiers() & Qt::ControlModifier)
      NextClick();
    return true;
  }
  return FOnKeyDown && FOnKeyDown(event);
}

// Returning true keeps the key from the editor; false lets it type or scroll as usual.
bool TTextViewForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == RichEdit && event->type() == QEvent::KeyPress)
    return HandleKey(static_cast<QKeyEvent *>(event));
  return QDialog::eventFilter(watched, event);
}

// Serves keys that reach the dialog itself. QDialog gets only what HandleKey leaves, so its own
// Enter and Escape handling does not run.
void TTextViewForm::keyPressEvent(QKeyEvent *event) {
  if (!HandleKey(event))
    QDialog::keyPressEvent(event);
}
