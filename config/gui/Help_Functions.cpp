#include "config/gui/Help_Functions.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Language_Functions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QWidget>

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
    if (AKeyword == QLatin1String(topic.Keyword)) return QString::fromLatin1(topic.Page);
  return contentsPage();
}

/// F1 without modifiers, seen before the focused control and its window.
class THelpKey : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override {
    if (AEvent->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(AEvent);
    if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto *widget = qobject_cast<QWidget *>(AWatched);
    if (!widget) return false;
    ShowHelpTopic(widget->window(), HelpKeywordOf(widget));
    return true;
  }
};

}  // namespace

QUrl HelpTopicUrl(const QString &AKeyword) {
  const QString page = topicPage(AKeyword);
  QUrl url = QUrl::fromLocalFile(pageFile(page));
  if (page.contains(QLatin1Char('#'))) url.setFragment(page.section(QLatin1Char('#'), 1));
  return url;
}

QString HelpKeywordOf(const QWidget *AWidget) {
  for (const QWidget *w = AWidget; w; w = w->parentWidget()) {
    if (const QString keyword = w->property("helpKeyword").toString(); !keyword.isEmpty()) return keyword;
    // The tabs of a page control belong to the page they show.
    if (qobject_cast<const QTabBar *>(w))
      if (const auto *tabs = qobject_cast<const QTabWidget *>(w->parentWidget()); tabs && tabs->currentWidget())
        if (const QString keyword = HelpKeywordOf(tabs->currentWidget()); !keyword.isEmpty()) return keyword;
    // A dialog's parent is its owner window, whose topic is another.
    if (w->isWindow()) break;
  }
  return {};
}

bool ShowHelpTopic(QWidget *AParent, const QString &AKeyword) {
  const QString file = pageFile(topicPage(AKeyword));
  if (!QFileInfo(file).isFile()) {
    TMessageBox::Warning(AParent, LangFormat(QStringLiteral("HelpNotFound"), file));
    return false;
  }
  return QDesktopServices::openUrl(HelpTopicUrl(AKeyword));
}

void InstallHelpKey(QObject *AOwner) { qApp->installEventFilter(new THelpKey(AOwner)); }
