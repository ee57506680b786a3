#include "config/gui/Help_Functions.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Language_Functions.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

struct TTopic {
  const char *Keyword;
  const char *Page;  ///< relative to "Help/", with the section's anchor
};

/// Every keyword a window carries, and where the guide answers it. Both languages' guides have the
/// same file names and anchors.
constexpr TTopic kTopics[] = {
    {"Work.Startup", "startup.html"},
    {"Base.Startup", "startup.html#start"},
    {"Common.Form.MySQL", "startup.html#server"},
    {"Base.Tab.Base", "base.html"},
    {"Base.Form.Partition", "base.html#partitions"},
    {"Base.Form.File", "file.html"},
    {"Base.Form.File.Info", "file.html#info"},
    {"Base.Form.File.Tag", "file.html#tags"},
    {"Base.Form.File.Fade", "fade.html"},
    {"Common.Frame.MediaProperty.Play", "fade.html"},
    {"Base.Form.FileSearch", "search.html"},
    {"Base.Form.SearchParam", "search.html#condition"},
    {"Base.Form.SearchResult", "search.html#results"},
    {"Base.Tab.Tables", "tables.html"},
    {"Base.Form.Data", "tables.html#edit"},
    {"Base.Form.Value", "tables.html#edit"},
    {"Base.Form.Artist", "tables.html#artist"},
    {"Base.Settings.Users", "users.html"},
    {"Base.Settings.Config", "backup.html"},
    {"Common.Frame.DataConfig", "backup.html#import"},
    {"Base.Settings", "settings.html"},
    {"Base.Settings.Program", "settings.html#program"},
    {"Common.Frame.Debug", "settings.html#debug"},
    {"Base.Settings.Files", "settings.html#files"},
    {"Base.Settings.Synch", "settings.html#synch"},
    {"Common.About", "about.html"},
    {"Common.Form.WhatsNew", "about.html#whatsnew"},
};

/// The contents page's name in "Help/".
QString contentsPage() { return QFileInfo(Settings().HelpFileName).fileName(); }

/// The local file of a page name ("base.html#synch" is "<locale>/Help/base.html").
QString pageFile(const QString &APage) {
  return Settings().Folder_Locale + QStringLiteral("Help/") + APage.section(QLatin1Char('#'), 0, 0);
}

/// The guide's page of the keyword, relative to "Help/", with the section's anchor
/// ("base.html#synch"); the contents page for an empty or unknown keyword.
QString topicPage(const QString &AKeyword) {
  for (const TTopic &topic : kTopics)
    if (AKeyword == QLatin1String(topic.Keyword))
      return QString::fromLatin1(topic.Page);
  return contentsPage();
}

/// The guide's window: its pages in Qt's browser, which follows the links and anchors between them.
/// The guide needs nothing outside its folder, so it opens on any desktop.
class THelpWindow : public QWidget {
public:
  explicit THelpWindow(QWidget *AOwner) : QWidget(AOwner, Qt::Window) {
    setObjectName(QStringLiteral("FormHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window, whether or not the guide is still open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout;
    const auto button = [this, bar](const char *name, QStyle::StandardPixmap icon) {
      auto *b = new QToolButton(this);
      b->setObjectName(QLatin1String(name));
      b->setIcon(style()->standardIcon(icon));
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      b->setAutoRaise(true);
      bar->addWidget(b);
      return b;
    };
    Button_Back = button("Button_HelpBack", QStyle::SP_ArrowBack);
    Button_Forward = button("Button_HelpForward", QStyle::SP_ArrowForward);
    Button_Contents = button("Button_HelpContents", QStyle::SP_DirHomeIcon);
    bar->addStretch(1);
    layout->addLayout(bar);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser_Help"));
    Browser->setOpenLinks(true);
    Browser->setOpenExternalLinks(false);
    layout->addWidget(Browser, 1);
    Button_Back->setEnabled(false);
    Button_Forward->setEnabled(false);
    connect(Button_Back, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(Button_Forward, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Button_Contents, &QToolButton::clicked, this, [this] { Browser->setSource(HelpTopicUrl({})); });
    connect(Browser, &QTextBrowser::backwardAvailable, Button_Back, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, Button_Forward, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] { TakeTitle(); });
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(std::min(900, work.width() * 3 / 4), work.height() * 4 / 5);
  }

  /// Shows the page in the program's language, with the buttons' captions of that language.
  void Open(const QUrl &AUrl) {
    Button_Back->setText(LangText(QStringLiteral("Help_Back")));
    Button_Forward->setText(LangText(QStringLiteral("Help_Forward")));
    Button_Contents->setText(LangText(QStringLiteral("Help_Contents")));
    Browser->setSource(AUrl);
    TakeTitle();
  }

  QTextBrowser *Browser;

private:
  /// The page's own title, which names the program as the guide does ("Search — Talvenor 3").
  void TakeTitle() {
    const QString page = Browser->documentTitle();
    setWindowTitle(page.isEmpty() ? Settings().Info_FullProgramName : page);
  }

  QToolButton *Button_Back;
  QToolButton *Button_Forward;
  QToolButton *Button_Contents;
};

QPointer<THelpWindow> &helpWindow() {
  static QPointer<THelpWindow> window;
  return window;
}

/// F1 without modifiers, seen before the focused control and its window.
class THelpKey : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override {
    if (AEvent->type() != QEvent::KeyPress)
      return false;
    const auto *key = static_cast<QKeyEvent *>(AEvent);
    if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    auto *widget = qobject_cast<QWidget *>(AWatched);
    if (!widget)
      return false;
    ShowHelpTopic(widget->window(), HelpKeywordOf(widget));
    return true;
  }
};

}  // namespace

QUrl HelpTopicUrl(const QString &AKeyword) {
  const QString page = topicPage(AKeyword);
  QUrl url = QUrl::fromLocalFile(pageFile(page));
  if (page.contains(QLatin1Char('#')))
    url.setFragment(page.section(QLatin1Char('#'), 1));
  return url;
}

QString HelpKeywordOf(const QWidget *AWidget) {
  for (const QWidget *w = AWidget; w; w = w->parentWidget()) {
    if (const QString keyword = w->property("helpKeyword").toString(); !keyword.isEmpty())
      return keyword;
    // The tabs of a page control belong to the page they show.
    if (qobject_cast<const QTabBar *>(w))
      if (const auto *tabs = qobject_cast<const QTabWidget *>(w->parentWidget()); tabs && tabs->currentWidget())
        if (const QString keyword = HelpKeywordOf(tabs->currentWidget()); !keyword.isEmpty())
          return keyword;
    // A dialog's parent is its owner window, whose topic is another.
    if (w->isWindow())
      break;
  }
  return {};
}

bool ShowHelpTopic(QWidget *AParent, const QString &AKeyword) {
  const QString file = pageFile(topicPage(AKeyword));
  if (!QFileInfo(file).isFile()) {
    TMessageBox::Warning(AParent, LangFormat(QStringLiteral("HelpNotFound"), file));
    return false;
  }
  // While a modal dialog runs, Qt gives input only to it and the windows it owns: the guide then
  // belongs to that dialog. Otherwise it stays above the window it was asked from.
  QPointer<THelpWindow> &window = helpWindow();
  QWidget *owner = QApplication::activeModalWidget();
  if (!owner && AParent)
    owner = AParent->window();
  if (window && owner && (owner == window.data() || window->isAncestorOf(owner)))
    owner = window->parentWidget();
  if (!window) {
    window = new THelpWindow(owner);
  } else if (window->parentWidget() != owner) {
    const QRect place = window->geometry();
    window->setParent(owner, window->windowFlags());
    window->setGeometry(place);
  }
  window->Open(HelpTopicUrl(AKeyword));
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}

QTextBrowser *HelpBrowser() {
  const QPointer<THelpWindow> &window = helpWindow();
  return window && window->isVisible() ? window->Browser : nullptr;
}

void InstallHelpKey(QObject *AOwner) { qApp->installEventFilter(new THelpKey(AOwner)); }
