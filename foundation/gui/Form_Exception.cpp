#include "foundation/gui/Form_Exception.h"

#include "foundation/Exception_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

QList<TFormSmartException *> &openWindows() {
  static QList<TFormSmartException *> windows;
  return windows;
}

constexpr int kModalFrom = 4;
/// The right and bottom margin of the row of icon and message.
constexpr int kRowMargin = 10;
/// Between the error icon and the message (96-dpi pixels).
constexpr int kIconGap = 14;

}  // namespace

QList<TFormSmartException *> TFormSmartException::OpenWindows() { return openWindows(); }

TFormSmartException::TFormSmartException(QObject *AOwner, const QString &ExceptionMessage, const QString &DetailsData,
                                         bool ShowDetails)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      FOwner(AOwner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("FormSmartException"));
  setMinimumSize(500, 150);
  openWindows() << this;
  ExceptionUtil.WindowOpened();

  FThreadException = DetailsData.contains(QStringLiteral("DebugThread:"));
  FTimerException = DetailsData.contains(QStringLiteral("DebugTimer:"));

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *top = new QHBoxLayout;
  Image_Error = new QLabel(this);
  Image_Error->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(ScaleByPPI(this, 32)));
  Image_Error->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Image_Error->setContentsMargins(10, 20, 0, 0);
  // The icon's column keeps the icon's width and a gap after it: a selectable label paints its
  // text from its left edge whatever its margin, which put the message against the icon.
  Image_Error->setFixedWidth(10 + ScaleByPPI(this, 32));
  top->addWidget(Image_Error);
  top->addSpacing(ScaleByPPI(this, kIconGap));
  Label_Message = new QLabel(ExceptionMessage, this);
  Label_Message->setTextFormat(Qt::PlainText);
  Label_Message->setWordWrap(true);
  Label_Message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label_Message->setContentsMargins(20, 20, 20, 20);
  Label_Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(Label_Message, 1);
  Memo_Details = new QPlainTextEdit(DetailsData, this);
  Memo_Details->setReadOnly(true);
  Memo_Details->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo_Details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo_Details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  top->addWidget(Memo_Details, 1);
  top->setContentsMargins(0, 0, kRowMargin, kRowMargin);
  layout->addLayout(top, 1);

  Panel_Debug = new QFrame(this);
  Panel_Debug->setAutoFillBackground(true);
  QPalette debugPalette = Panel_Debug->palette();
  debugPalette.setColor(QPalette::Window, QColor(250, 250, 180));
  debugPalette.setColor(QPalette::WindowText, Qt::black);
  Panel_Debug->setPalette(debugPalette);
  auto *debug = new QHBoxLayout(Panel_Debug);
  auto *debugImage = new QLabel(Panel_Debug);
  debugImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(ScaleByPPI(this, 24)));
  debug->addWidget(debugImage);
  Label_Debug = new QLabel(
      QStringLiteral("Для отображения расширенной информации об ошибке включите отладку в настройках приложения."),
      Panel_Debug);
  Label_Debug->setWordWrap(true);
  debug->addWidget(Label_Debug, 1);
  Button_Settings = new QPushButton(QStringLiteral("Настройки"), Panel_Debug);
  debug->addWidget(Button_Settings);
  layout->addWidget(Panel_Debug);

  Panel_Buttons = new QFrame(this);
  auto *buttons = new QHBoxLayout(Panel_Buttons);
  SetScaledPadding(Panel_Buttons, 4, 7, 7, 4);
  Panel_Buttons->setFixedHeight(ScaleByPPI(this, 50));
  Button_Terminate = new QToolButton(Panel_Buttons);
  Button_Terminate->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
  Button_Terminate->setToolTip(QStringLiteral("Завершить работу приложения"));
  buttons->addWidget(Button_Terminate);
  buttons->addStretch(1);
  Button_Details = new QPushButton(QStringLiteral("Детали"), Panel_Buttons);
  Button_Copy = new QPushButton(QStringLiteral("Копировать"), Panel_Buttons);
  Button_Ok = new QPushButton(QStringLiteral("ОК"), Panel_Buttons);
  for (QPushButton *b : {Button_Details, Button_Copy, Button_Ok}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  Button_Ok->setDefault(true);
  layout->addWidget(Panel_Buttons);

  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::close);
  connect(Button_Copy, &QPushButton::clicked, this, [this] {
    CopyDetails();
    close();
  });
  connect(Button_Details, &QPushButton::clicked, this, [this] { SetDetails(!FDetails); });
  connect(Button_Settings, &QPushButton::clicked, this, [this] {
    close();  // freed later: still valid as the sender below
    if (ExceptionUtil.OnDebugSettings)
      ExceptionUtil.OnDebugSettings(this);
  });
  // Ends the program at once, whatever state it is in: the user's way out of an endless error.
  connect(Button_Terminate, &QToolButton::clicked, [] { std::_Exit(1); });

  // Names by which the language files address the controls.
  Label_Debug->setObjectName(QStringLiteral("Label_Debug"));
  Button_Settings->setObjectName(QStringLiteral("Button_Settings"));
  Button_Terminate->setObjectName(QStringLiteral("Button_Terminate"));
  Button_Details->setObjectName(QStringLiteral("Button_Details"));
  Button_Copy->setObjectName(QStringLiteral("Button_Copy"));
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Common.Exception");
  TranslateForm(this);
  const auto takeTexts = [this] {
    FDebugCaption = Label_Debug->text();
    // The platform adds the program's name, as to every window's title.
    setWindowTitle(LangText(QStringLiteral("Error")));
  };
  takeTexts();
  // A language change while the window is open renews the texts made from messages as well.
  language->OnAfterLoadLanguage = [this, takeTexts](TLanguage *) {
    takeTexts();
    ArrangeLayout();
  };
  FDetails = ShowDetails;
  ArrangeLayout();
}

TFormSmartException::~TFormSmartException() {
  openWindows().removeAll(this);
  ExceptionUtil.WindowClosed();
}

void TFormSmartException::SetDetails(bool ADetails) {
  FDetails = ADetails;
  ArrangeLayout();
}

void TFormSmartException::ArrangeLayout() {
  const TExceptionDebugLevelSet level = ExceptionUtil.DebugLevel();
  const bool shortDiagnostics = !ExceptionUtil.IsActive() || (FThreadException && !(level & edlThread)) ||
                                (FTimerException && !(level & edlTimer));
  const bool hasSettings = ExceptionUtil.CanOpenDebugSettings();
  QString hint = FDebugCaption;
  if (FThreadException)
    hint += QStringLiteral(" ") + LangText(QStringLiteral("Debug_EnableThread"));
  if (FTimerException)
    hint += QStringLiteral(" ") + LangText(QStringLiteral("Debug_EnableTimer"));
  Label_Debug->setText(hint);
  Panel_Debug->setVisible(hasSettings && shortDiagnostics);
  Button_Settings->setVisible(hasSettings);
  Label_Message->setVisible(!FDetails);
  Memo_Details->setVisible(FDetails);

  QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  int contentWidth = 0, contentHeight = 0;
  if (FDetails) {
    const QString text = Memo_Details->toPlainText();
    const QFontMetrics fm(Memo_Details->font());
    contentWidth = std::min(CanvasTextWidth(Memo_Details->font(), text) + 50, work.width() * 2 / 3);
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    contentHeight = std::min((fm.boundingRect(QStringLiteral("X")).height() + 2) * (lines + 2), work.height() / 2);
  } else {
    const QMargins m = Label_Message->contentsMargins();
    contentWidth = TextWidthOf(Label_Message, Label_Message->text()) + m.left() + m.right();
    contentHeight = TextHeightOf(Label_Message, Label_Message->text()) + m.top() + m.bottom();
  }
  // The icon beside a short message needs its own height, and the row's bottom margin below it.
  contentHeight = std::max(contentHeight, Image_Error->sizeHint().height()) + kRowMargin;
  const int debugHeight = Panel_Debug->isHidden() ? 0 : Panel_Debug->sizeHint().height();
  // Beside the icon's column (its label with its margins), never over it: a window narrower than
  // both lets the layout squeeze the text's margin away and the text touches the icon.
  const int iconColumn = FDetails ? 0 : Image_Error->width() + ScaleByPPI(this, kIconGap + 6);
  const int width = std::min(contentWidth + iconColumn + kRowMargin + ScaleByPPI(this, 8), work.width());
  const int height = std::min(contentHeight + debugHeight + Panel_Buttons->height(), work.height());
  resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
}

void TFormSmartException::CopyDetails() { QApplication::clipboard()->setText(Memo_Details->toPlainText()); }

void TFormSmartException::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (event->key() == Qt::Key_C && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    CopyDetails();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormSmartException::closeEvent(QCloseEvent *event) {
  QDialog::closeEvent(event);
  // Once this window is gone: a desktop would otherwise give the focus to the window under the
  // pointer, or to none. Another window of the program that has the focus keeps it.
  QWidget *active = QApplication::activeWindow();
  if (event->isAccepted() && (!active || active == this) && FReturnTo)
    QTimer::singleShot(0, FReturnTo.data(), [window = FReturnTo] {
      if (window && window->isVisible())
        BringFormToTop(window);
    });
}

TFormSmartException *TFormSmartException::ShowNow(QObject *AOwner, const QString &ExceptionMessage,
                                                  const QString &DetailsData, bool ShowDetails) {
  try {
    auto *window = new TFormSmartException(AOwner, ExceptionMessage, DetailsData, ShowDetails);
    QWidget *active =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    // Over another error window: the window under both.
    if (auto *error = qobject_cast<TFormSmartException *>(active))
      active = error->FReturnTo;
    window->FReturnTo = active ? active->window() : nullptr;
    // While a modal dialog runs, Qt gives no input to a window outside it: the error is then modal
    // itself, the newest modal window, and stands over that dialog. It gets no parent, so that it
    // outlives a dialog that closes after the error.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window) {
      window->setWindowModality(Qt::ApplicationModal);
      window->winId();
      if (QWindow *handle = window->windowHandle())
        handle->setTransientParent(modal->window()->windowHandle());
      CenterOnOwner(window,
                    AOwner && AOwner->isWidgetType() && modal->isAncestorOf(static_cast<QWidget *>(AOwner)) ? AOwner
                                                                                                            : modal,
                    nullptr);
    } else {
      CenterOnOwner(window, AOwner, nullptr);
    }
    if (openWindows().size() < kModalFrom) {
      window->show();
      BringFormToTop(window);
      return window;
    }
    QPointer<TFormSmartException> guard(window);
    ShowModalNormalized(window);
    return guard.data();
  } catch (...) {
    return nullptr;  // errors while showing are swallowed
  }
}

void TFormSmartException::Execute(QObject *AOwner, const QString &ExceptionMessage, const QString &DetailsData,
                                  bool ShowDetails) {
  QPointer<QObject> owner(AOwner);
  auto show = [owner, ExceptionMessage, DetailsData, ShowDetails] {
    ShowNow(owner.data(), ExceptionMessage, DetailsData, ShowDetails);
  };
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return;
  QMetaObject::invokeMethod(app, std::move(show),
                            TThreadUtil::IsMainThread() ? Qt::QueuedConnection : Qt::BlockingQueuedConnection);
}

void TFormSmartException::Install() {
  ExceptionUtil.SetWindowProc([](QObject *AOwner, const QString &AMessage, const QString &AWindowText,
                                 bool AShowDetails) { ShowNow(AOwner, AMessage, AWindowText, AShowDetails); });
}
