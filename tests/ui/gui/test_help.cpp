// The user's guide as the program finds it beside itself (copied by the build as installed): every
// help keyword the windows carry opens a page of its own in both languages, every link of the
// guide resolves, an unknown keyword opens the contents, and F1, Shift+F1 and the login page's Help
// button open them from real windows offscreen, in the program's own guide window, which needs no
// browser of the desktop.
#include "tests/config/settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "base/gui/BaseFileInfoDialog.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/gui/Form_Settings.h"
#include "config/gui/Help_Functions.h"
#include "data/Class_Data.h"
#include "config/gui/Class_SettingTree.h"
#include "data/gui/Class_DB_Login.h"
#include "data/gui/Class_DB_Login_Common.h"
#include "data/gui/Form_DB_MySQL.h"
#include "data/gui/Frame_DB_Login.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "ui/Form_Main.h"
#include "ui/Form_Startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

using talvenor::test::readFile;

namespace {

/// The desktop's handler of local pages: the guide hands it nothing.
class DesktopBrowser : public QObject {
  Q_OBJECT
public:
  QList<QUrl> urls;
public slots:
  void open(const QUrl &url) { urls << url; }
};

const QStringList kLanguages{QStringLiteral("ENG"), QStringLiteral("RUS")};

/// What a window carries as its help keyword, read from the sources: the literal given to each way
/// a keyword is set. A line that sets one in any other way fails the scan, so that a new way is
/// taught here rather than missed.
struct KeywordScan {
  QSet<QString> keywords;
  QStringList unread;  ///< "file:line: text" of settings the scan cannot read
};

KeywordScan scanKeywords() {
  // The keyword as a literal in the call that sets or opens it.
  const QList<QRegularExpression> literal{
      QRegularExpression(QStringLiteral(R"re(setProperty\("helpKeyword",\s*QStringLiteral\("([^"]+)"\)\))re")),
      QRegularExpression(QStringLiteral(R"re(newPage\("[^"]*",\s*"[^"]*",\s*"([^"]+)"\))re")),
      QRegularExpression(
          QStringLiteral(R"re(createPage\("[^"]*",\s*QStringLiteral\("[^"]*"\),\s*QStringLiteral\("([^"]+)"\)\))re")),
      QRegularExpression(QStringLiteral(R"re(ShowHelp(?:Topic)?\([^;]*QStringLiteral\("([^"]+)"\))re")),
  };
  // The reference editors take their section as their keyword.
  const QRegularExpression section(QStringLiteral(R"re(SetSection\(QStringLiteral\("([^"]+)"\)\))re"));
  // Settings that pass on a keyword given elsewhere (read through the patterns above).
  const QStringList forwarders{
      QStringLiteral(R"(page->setProperty("helpKeyword", QString::fromLatin1(AHelpKeyword)))"),
      QStringLiteral(R"(page->setProperty("helpKeyword", helpKeyword))"),
      QStringLiteral(R"(setProperty("helpKeyword", ASection))"),
      QStringLiteral(R"(FTreeView->setProperty("helpKeyword", helpKeywordOf(valid->Tab)))"),
      QStringLiteral(R"(setProperty("helpKeyword", ActiveHelpKeyword()))"),
  };
  const QRegularExpression anySetting(QStringLiteral(R"re(setProperty\("helpkeyword")re"),
                                      QRegularExpression::CaseInsensitiveOption);
  KeywordScan scan;
  const QString root = QStringLiteral(TALVENOR_SOURCE_DIR "/");
  for (const char *dir :
       {"foundation", "components", "config", "audio", "playlist", "media", "base", "data", "baseui", "ui"}) {
    QDirIterator it(root + QLatin1String(dir), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const QStringList lines = QString::fromUtf8(readFile(file)).split(QLatin1Char('\n'));
      const bool editor = file.contains(QStringLiteral("/baseui/gui/Form_Base_"));
      for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        bool read = false;
        for (const QRegularExpression &re : literal)
          for (auto m = re.globalMatch(line); m.hasNext();) {
            scan.keywords << m.next().captured(1);
            read = true;
          }
        if (editor)
          if (const auto m = section.match(line); m.hasMatch())
            scan.keywords << m.captured(1);
        const bool forwards =
            std::any_of(forwarders.begin(), forwarders.end(), [&](const QString &f) { return line.contains(f); });
        if (anySetting.match(line).hasMatch() && !read && !forwards)
          scan.unread << QStringLiteral("%1:%2: %3").arg(file.mid(root.size())).arg(i + 1).arg(line.trimmed());
      }
    }
  }
  return scan;
}

/// The ids and names a page's elements carry (link targets).
QSet<QString> anchorsOf(const QString &file) {
  QSet<QString> anchors;
  static const QRegularExpression id(QStringLiteral(R"re(\s(?:id|name)="([^"]+)")re"));
  const QString text = QString::fromUtf8(readFile(file));
  for (auto m = id.globalMatch(text); m.hasNext();)
    anchors << m.next().captured(1);
  return anchors;
}

/// Clicks the first link to `target` on the browser's page as a mouse does; false when it has none.
bool clickLink(QTextBrowser *browser, const QString &target) {
  QTextDocument *document = browser->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != target)
        continue;
      QTextCursor cursor(document);
      cursor.setPosition(fragment.position() + fragment.length() / 2);
      browser->setTextCursor(cursor);
      browser->ensureCursorVisible();
      const QPoint at = browser->cursorRect(cursor).center();
      QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
      return true;
    }
  return false;
}

/// The texts a language shows, as the language files hold them (both files of the language):
/// every value, cut into its lines (" ## ") and list items (";"), without accelerator marks, a
/// trailing colon or ellipsis, a format's "%s"/"%d" written as "…" as the guide quotes them.
QSet<QString> shownTexts(const QString &code) {
  QSet<QString> texts;
  static const QRegularExpression format(QStringLiteral("%[sd]"));
  for (const char *file : {"talvenor", "Common"}) {
    const QString text = QString::fromUtf8(readFile(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/") +
                                                    QLatin1String(file) + code + QStringLiteral(".lng")));
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
      if (line.startsWith(u';') || line.startsWith(u'[') || !line.contains(u'='))
        continue;
      QString value = line.section(u'=', 1);
      value.replace(format, QStringLiteral("…")).remove(u'&');
      QStringList pieces = value.split(QStringLiteral("##"));
      pieces << value.split(u';');
      for (QString piece : pieces) {
        piece = piece.simplified();
        while (piece.endsWith(u':') || piece.endsWith(QLatin1String("...")))
          piece = piece.endsWith(u':') ? piece.chopped(1).trimmed() : piece.chopped(3).trimmed();
        if (!piece.isEmpty())
          texts << piece;
      }
    }
  }
  return texts;
}

/// The plain text of a piece of the guide's HTML.
QString plainText(QString html) {
  html.remove(QRegularExpression(QStringLiteral("<[^>]+>")));
  html.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  html.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  return html.simplified();
}

/// The settings dialog as an administrator opens it, for the life of the object.
struct AdministratorsSettings {
  AdministratorsSettings() {
    TSettingsFormBaseHooks hooks;
    hooks.AllowSettings = [] { return true; };
    hooks.IsAdmin = [] { return true; };
    TSettingsForm::SetBaseHooks(std::move(hooks));
  }
  ~AdministratorsSettings() { TSettingsForm::SetBaseHooks({}); }
};

class Help : public SettingsSandbox {
protected:
  DesktopBrowser desktop;
  QStringList reports;

  void SetUp() override {
    SettingsSandbox::SetUp();
    start({QStringLiteral("/Data=") + root() + QStringLiteral("profile/")});
    SetData(std::make_unique<TData>());
    QDir().mkpath(Settings().Folder_Data);
    TMessageBox::SetUnattendedReport([this](const QString &text) { reports << text; });
    // No desktop browser: the guide must not need one.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
  }
  void TearDown() override {
    closeGuide();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(desktop.urls.isEmpty()) << "handed to the desktop: " << desktop.urls.value(0).toString().toStdString();
    TMessageBox::SetUnattendedReport({});
    TStartupForm::FreeForm();
    FreeDBLoginUtil();
    SettingsSandbox::TearDown();
  }
  void language(const QString &code) {
    LanguageManager().ChangeLocale(code);
    ASSERT_EQ(Settings().Folder_Locale, Settings().Folder_Exe + code + QLatin1Char('/'));
  }
  QString guide() const { return Settings().Folder_Locale + QStringLiteral("Help/"); }
  QString contents() const { return guide() + QStringLiteral("index.html"); }
  /// The page the guide's window shows ("" when none is shown); the window is closed.
  QUrl opened() {
    QTextBrowser *browser = HelpBrowser();
    if (!browser)
      return {};
    const QUrl url = browser->source();
    closeGuide();
    return url;
  }
  /// Closes the guide; its owner is active again, as a desktop makes it.
  static void closeGuide() {
    if (QTextBrowser *browser = HelpBrowser()) {
      QPointer<QWidget> window = browser->window();
      QPointer<QWidget> owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
      window->close();
      EXPECT_TRUE(talvenor::test::waitFor([&] { return window.isNull(); }));
      if (owner && owner->isVisible()) {
        owner->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(owner));
      }
    }
  }
  /// Shows the dialog modally, as F9 runs the settings: input goes only to it and to what it owns.
  static void showModally(QWidget &form) {
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  /// The keyword's URL as the main window opens it.
  QUrl urlOf(TTalvenor &form, const QString &keyword) {
    form.ShowHelp(keyword);
    return opened();
  }
  static void expectOn(const QUrl &url, const QString &file, const char *what) {
    EXPECT_TRUE(url.isLocalFile()) << what << " " << url.toString().toStdString();
    EXPECT_EQ(QDir::cleanPath(url.toLocalFile()), QDir::cleanPath(file)) << what;
  }
};

}  // namespace

TEST_F(Help, EveryKeywordOfTheWindowsOpensItsOwnPageInBothLanguages) {
  const KeywordScan scan = scanKeywords();
  EXPECT_TRUE(scan.unread.isEmpty()) << "help keywords set in a way this test does not read:\n"
                                     << scan.unread.join(QLatin1Char('\n')).toStdString();
  // The scan sees the ways keywords are set: one of each.
  for (const char *known :
       {"Base.Tab.Base", "Base.Settings.Users", "Base.Form.Artist", "Work.Startup", "Base.Form.File.Fade"})
    EXPECT_TRUE(scan.keywords.contains(QLatin1String(known))) << known;

  TTalvenor form;
  for (const QString &code : kLanguages) {
    language(code);
    for (const QString &keyword : scan.keywords) {
      const QUrl url = urlOf(form, keyword);
      ASSERT_TRUE(url.isLocalFile()) << code.toStdString() << " " << keyword.toStdString();
      const QString file = url.toLocalFile();
      EXPECT_TRUE(file.startsWith(guide())) << file.toStdString();
      EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
      EXPECT_NE(QDir::cleanPath(file), QDir::cleanPath(contents())) << "no topic for " << keyword.toStdString();
      if (url.hasFragment())
        EXPECT_TRUE(anchorsOf(file).contains(url.fragment()))
            << keyword.toStdString() << ": no section " << url.toString().toStdString();
    }
  }
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Help, EveryLinkOfTheGuideResolvesAndEveryPageIsReachable) {
  static const QRegularExpression link(QStringLiteral(R"re(\s(?:href|src)="([^"]*)")re"));
  for (const QString &code : kLanguages) {
    language(code);
    const QStringList pages = QDir(guide()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    // Contents, start, base, file, fade, search, tables, users, backup, lists, settings, about.
    ASSERT_GE(pages.size(), 12) << guide().toStdString();
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
    QSet<QString> reached{QStringLiteral("index.html")};
    for (const QString &page : pages) {
      const QString text = QString::fromUtf8(readFile(guide() + page));
      EXPECT_TRUE(text.contains(QStringLiteral(R"(<link rel="stylesheet" type="text/css" href="help.css">)")))
          << page.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("<html lang=\"") + (code == "ENG" ? "en" : "ru"))) << page.toStdString();
      if (page != QStringLiteral("index.html"))
        EXPECT_TRUE(text.contains(QStringLiteral(R"(href="index.html")"))) << page.toStdString() << " leads back";
      for (auto m = link.globalMatch(text); m.hasNext();) {
        const QString target = m.next().captured(1);
        const std::string where = (code + QLatin1Char('/') + page + QStringLiteral(": ") + target).toStdString();
        // The guide is read without a network: nothing outside it.
        ASSERT_FALSE(target.isEmpty()) << where;
        ASSERT_FALSE(target.contains(QStringLiteral(":")) || target.startsWith(QLatin1Char('/'))) << where;
        const QString name = target.section(QLatin1Char('#'), 0, 0);
        const QString fragment = target.section(QLatin1Char('#'), 1);
        const QString file = name.isEmpty() ? guide() + page : guide() + name;
        ASSERT_TRUE(QFileInfo(file).isFile()) << where;
        EXPECT_EQ(QFileInfo(file).dir().canonicalPath(), QDir(guide()).canonicalPath()) << where;
        if (!fragment.isEmpty())
          EXPECT_TRUE(anchorsOf(file).contains(fragment)) << where;
        if (name.endsWith(QStringLiteral(".html")) && page == QStringLiteral("index.html"))
          reached << name;
      }
    }
    for (const QString &page : pages)
      EXPECT_TRUE(reached.contains(page)) << code.toStdString() << ": the contents miss " << page.toStdString();
  }
  // Both guides have the same pages and sections, so that one keyword table serves both.
  language(QStringLiteral("ENG"));
  const QString english = guide();
  language(QStringLiteral("RUS"));
  for (const QString &page : QDir(guide()).entryList({QStringLiteral("*.html")}, QDir::Files))
    EXPECT_EQ(anchorsOf(guide() + page), anchorsOf(english + page)) << page.toStdString();
  EXPECT_EQ(QDir(guide()).entryList(QDir::Files), QDir(english).entryList(QDir::Files));
}

TEST_F(Help, UnknownOrEmptyKeywordOpensTheContents) {
  TTalvenor form;
  for (const QString &code : kLanguages) {
    language(code);
    for (const QString &keyword : {QString(), QStringLiteral("No.Such.Topic"), QStringLiteral("../../Language/x")})
      expectOn(urlOf(form, keyword), contents(), "contents");
  }
  EXPECT_TRUE(reports.isEmpty());
}

TEST_F(Help, MissingGuideIsAWarningNamingThePage) {
  TTalvenor form;
  language(QStringLiteral("ENG"));
  // A language folder of this test's own without the guide: the program's folder, which the
  // test cases running beside this one read, stays as it is.
  Settings().Folder_Locale = root() + QStringLiteral("ENG/");
  ASSERT_TRUE(QDir().mkpath(Settings().Folder_Locale));
  EXPECT_FALSE(form.ShowHelp(QStringLiteral("Base.Tab.Base")));
  EXPECT_EQ(HelpBrowser(), nullptr);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains(guide() + QStringLiteral("base.html"))) << reports[0].toStdString();
}

TEST_F(Help, KeysAndTheHelpMenuOpenTheirPagesInTheMainWindow) {
  for (const QString &code : kLanguages) {
    language(code);
    TTalvenor form;
    form.resize(1000, 700);
    for (int i = 0; i < form.PageControl->count(); ++i)
      form.PageControl->setTabVisible(i, true);
    for (QAction *top : form.MainMenu->actions())
      top->setEnabled(true);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // F1 in a control of a page: that page's topic.
    form.PageControl->setCurrentWidget(form.Sheet_Tables);
    QWidget *control = nullptr;
    for (QWidget *w : form.Sheet_Tables->findChildren<QWidget *>())
      if (w->focusPolicy() != Qt::NoFocus && w->isVisible()) {
        control = w;
        break;
      }
    ASSERT_NE(control, nullptr);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F1);
    expectOn(opened(), guide() + QStringLiteral("tables.html"), "F1 on the reference tables");

    // F1 on the tabs: the shown page's topic.
    form.PageControl->setCurrentWidget(form.Sheet_Base);
    QTest::keyClick(form.PageControl->tabBar(), Qt::Key_F1);
    expectOn(opened(), guide() + QStringLiteral("base.html"), "F1 on the base page's tab");

    // Shift+F1 and Help > Contents: the contents; Help > First-time setup: the first start.
    QTest::keyClick(&form, Qt::Key_F1, Qt::ShiftModifier);
    expectOn(opened(), contents(), "Shift+F1");
    form.findChild<QAction *>(QStringLiteral("Menu_Help_Start"))->trigger();
    expectOn(opened(), guide() + QStringLiteral("startup.html"), "Help > First-time setup");
    form.grab().save(Settings().Folder_Exe + QStringLiteral("help-main-") + code + QStringLiteral(".png"));
  }
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Help, HelpButtonOfTheLoginPageOpensTheFirstStart) {
  for (const QString &code : kLanguages) {
    language(code);
    TFrameDBLogin frame;
    frame.resize(500, 400);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.Button_Help->text(),
              code == QStringLiteral("ENG") ? QStringLiteral("Help") : QStringLiteral("Справка"));
    QTest::mouseClick(frame.Button_Help, Qt::LeftButton);
    expectOn(opened(), guide() + QStringLiteral("startup.html"), "the login page's Help");
    frame.grab().save(Settings().Folder_Exe + QStringLiteral("help-login-") + code + QStringLiteral(".png"));
  }
}

TEST_F(Help, F1InAModalDialogOpensTheTopicOfItsPage) {
  const AdministratorsSettings settings;
  for (const QString &code : kLanguages) {
    language(code);
    TTalvenor main;
    TSettingsForm form(&main);
    showModally(form);
    ASSERT_FALSE(HasFatalFailure());
    form.Tree_Settings->setFocus();
    form.Tree_Settings->setCurrentItem(form.Tree_Settings->topLevelItem(0));
    QTest::keyClick(form.Tree_Settings, Qt::Key_F1);
    expectOn(opened(), guide() + QStringLiteral("settings.html"), "F1 on the settings tree");
    // The list of users: the users' topic.
    form.SettingsTree().ActivateControl(form.Settings_Users);
    auto *users = form.Settings_Users->findChild<QWidget *>(QStringLiteral("ListView_Users"));
    ASSERT_NE(users, nullptr);
    users->setFocus();
    QTest::keyClick(users, Qt::Key_F1);
    expectOn(opened(), guide() + QStringLiteral("users.html"), "F1 on the users page");
    form.grab().save(Settings().Folder_Exe + QStringLiteral("help-settings-") + code + QStringLiteral(".png"));
    form.close();
  }
}

TEST_F(Help, F1InTheServerDialogOpensItsOwnSection) {
  for (const QString &code : kLanguages) {
    SCOPED_TRACE(code.toStdString());
    language(code);
    TTalvenor main;  // F1 is the program's key from its main window on
    TFrameDBLogin frame;
    frame.show();
    TFormMySQLSettings form(&frame);
    TranslateForm(&form);
    showModally(form);
    ASSERT_FALSE(HasFatalFailure());
    form.Edit_MySQL_Port->setFocus();
    QTest::keyClick(form.Edit_MySQL_Port, Qt::Key_F1);
    QTextBrowser *browser = HelpBrowser();
    ASSERT_NE(browser, nullptr) << "F1 showed no guide";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser->window()));
    EXPECT_EQ(browser->source().fragment(), QStringLiteral("server"));
    // The section speaks of the dialog by the caption the user sees.
    EXPECT_TRUE(browser->document()->toPlainText().contains(form.windowTitle())) << form.windowTitle().toStdString();
    browser->window()->grab().save(Settings().Folder_Exe + QStringLiteral("help-window-server-") + code +
                                   QStringLiteral(".png"));
    expectOn(opened(), guide() + QStringLiteral("startup.html"), "F1 in the server dialog");
    form.close();
  }
}

TEST_F(Help, F1ShowsTheGuideInAWindowOfTheProgramWhoseLinksTakeClicksOverAModalDialog) {
  const AdministratorsSettings settings;
  for (const QString &code : kLanguages) {
    SCOPED_TRACE(code.toStdString());
    language(code);
    TTalvenor main;
    main.resize(1000, 700);
    main.show();
    TSettingsForm form(&main);
    showModally(form);
    ASSERT_FALSE(HasFatalFailure());
    form.Tree_Settings->setFocus();
    QTest::keyClick(form.Tree_Settings, Qt::Key_F1);
    QTextBrowser *browser = HelpBrowser();
    ASSERT_NE(browser, nullptr) << "F1 showed no guide";
    QWidget *helpWindow = browser->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(helpWindow));
    expectOn(browser->source(), guide() + QStringLiteral("settings.html"), "F1 on the settings");
    EXPECT_FALSE(browser->document()->toPlainText().isEmpty());
    // The program as the user knows it, once: the page's title names it already.
    EXPECT_EQ(helpWindow->windowTitle(), browser->documentTitle());
    EXPECT_TRUE(helpWindow->windowTitle().endsWith(QStringLiteral(" — Talvenor 3")))
        << helpWindow->windowTitle().toStdString();
    helpWindow->grab().save(Settings().Folder_Exe + QStringLiteral("help-window-settings-") + code +
                            QStringLiteral(".png"));

    // The contents button, then a link of the contents, as a mouse clicks them.
    auto *contentsButton = helpWindow->findChild<QToolButton *>(QStringLiteral("Button_HelpContents"));
    ASSERT_NE(contentsButton, nullptr);
    EXPECT_EQ(contentsButton->text(), LangText(QStringLiteral("Help_Contents")));
    QTest::mouseClick(contentsButton, Qt::LeftButton);
    expectOn(browser->source(), contents(), "the contents button");
    ASSERT_TRUE(clickLink(browser, QStringLiteral("base.html")));
    expectOn(browser->source(), guide() + QStringLiteral("base.html"), "a link of the contents");
    // A link to a section of another page: that page, scrolled to the section.
    ASSERT_TRUE(clickLink(browser, QStringLiteral("file.html#tags")) ||
                clickLink(browser, QStringLiteral("lists.html")));
    EXPECT_NE(QDir::cleanPath(browser->source().toLocalFile()), QDir::cleanPath(guide() + QStringLiteral("base.html")));
    // Back returns to the page before.
    auto *back = helpWindow->findChild<QToolButton *>(QStringLiteral("Button_HelpBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    expectOn(browser->source(), guide() + QStringLiteral("base.html"), "Back");
    helpWindow->grab().save(Settings().Folder_Exe + QStringLiteral("help-window-base-") + code +
                            QStringLiteral(".png"));
    closeGuide();
    form.close();
  }
}

TEST_F(Help, AnAnchorOfThePageScrollsToItsSection) {
  language(QStringLiteral("ENG"));
  TTalvenor form;
  form.resize(1000, 700);
  form.show();
  form.ShowHelp(QStringLiteral("Base.Form.File.Tag"));
  QTextBrowser *browser = HelpBrowser();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser->window()));
  EXPECT_EQ(browser->source().fragment(), QStringLiteral("tags"));
  QApplication::processEvents();
  EXPECT_GT(browser->verticalScrollBar()->value(), 0) << "the page is not scrolled to its section";
}

TEST_F(Help, TheGuideQuotesTheProgramsOwnCaptionsMessagesAndKeys) {
  // Every caption (class "ui", a menu path "A > B" part by part) and every quoted message (class
  // "msg") is a text of the language files; the main window's keys are its menu items' keys.
  static const QRegularExpression quoted(QStringLiteral(R"re(<(span|td) class="(ui|msg)">(.*?)</\1>)re"),
                                         QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression letter(QStringLiteral("\\p{L}"));
  for (const QString &code : kLanguages) {
    SCOPED_TRACE(code.toStdString());
    language(code);
    QSet<QString> texts = shownTexts(code);
    // The language menu names each language in its own words.
    for (const QString &other : kLanguages)
      for (const QString &line :
           QString::fromUtf8(readFile(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/talvenor") + other +
                                      QStringLiteral(".lng")))
               .split(u'\n'))
        if (line.startsWith(QLatin1String("Language=")))
          texts << line.section(u'=', 1).trimmed();
    int checked = 0;
    for (const QString &page : QDir(guide()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
      const QString html = QString::fromUtf8(readFile(guide() + page));
      for (auto m = quoted.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        const QString text = plainText(match.captured(3));
        const QStringList parts =
            match.captured(2) == QLatin1String("msg") ? QStringList{text} : text.split(QStringLiteral(" > "));
        for (QString part : parts) {
          part = part.trimmed();
          while (part.endsWith(u':') || part.endsWith(QLatin1String("...")))
            part = part.endsWith(u':') ? part.chopped(1).trimmed() : part.chopped(3).trimmed();
          if (!part.contains(letter))
            continue;  // a "+" button
          ++checked;
          EXPECT_TRUE(texts.contains(part))
              << page.toStdString() << ": \"" << part.toStdString() << "\" is not a text of the program";
        }
      }
    }
    EXPECT_GT(checked, 200);

    // The refusal of a missing right, as the right check words it.
    EXPECT_TRUE(QString::fromUtf8(readFile(guide() + QStringLiteral("users.html")))
                    .contains(QStringLiteral("<span class=\"msg\">") +
                              LangFormat(QStringLiteral("UserHasNoRights"), QStringLiteral("…"), QStringLiteral("…"))
                                  .toHtmlEscaped()
                                  .replace(QStringLiteral("&quot;"), QStringLiteral("\"")) +
                              QStringLiteral("</span>")))
        << "users.html does not quote the refusal of a missing right";

    // Every box of the add dialog of a folder, as the window shows it, is told in the section on adding.
    QStringList boxes;
    TMessageBox::SetUnattendedReport({});
    QTimer::singleShot(0, [&] {
      QWidget *dialog = QApplication::activeModalWidget();
      if (!dialog)
        return;
      for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
        boxes << box->text();
      static_cast<QDialog *>(dialog)->reject();
    });
    TBaseFileInfoTypes infos;
    SelectFileInfoTypes(nullptr, infos, false, bfkRead, true, true);
    TMessageBox::SetUnattendedReport([this](const QString &text) { reports << text; });
    const QString base = QString::fromUtf8(readFile(guide() + QStringLiteral("base.html")));
    const QString adding =
        plainText(base.section(QStringLiteral("<h2 id=\"add\">"), 1).section(QStringLiteral("<h2"), 0, 0));
    EXPECT_GE(boxes.size(), 9);
    for (const QString &box : boxes)
      EXPECT_TRUE(adding.contains(box)) << "the guide leaves out the add dialog's box \"" << box.toStdString() << "\"";

    // The main window's keys: each row naming a menu item gives that item's key.
    TTalvenor form;
    TranslateForm(&form);
    static const QRegularExpression row(
        QStringLiteral(R"re(<tr><td>((?:<kbd>[^<]+</kbd>\+?)+)</td><td><span class="ui">([^<]+)</span></td></tr>)re"));
    const QString index = QString::fromUtf8(readFile(contents()));
    int keys = 0;
    for (auto m = row.globalMatch(index); m.hasNext();) {
      const auto match = m.next();
      const QString key = plainText(match.captured(1));
      const QStringList path = plainText(match.captured(2)).split(QStringLiteral(" > "));
      ASSERT_EQ(path.size(), 2) << match.captured(0).toStdString();
      QAction *found = nullptr;
      for (QAction *top : form.MainMenu->actions())
        if (top->menu() && top->text().remove(u'&') == path[0])
          for (QAction *a : top->menu()->actions())
            if (a->text().remove(u'&') == path[1])
              found = a;
      ASSERT_NE(found, nullptr) << "no menu item " << path.join(QStringLiteral(" > ")).toStdString();
      EXPECT_EQ(found->shortcut(), QKeySequence(key))
          << key.toStdString() << " for " << path.join(QStringLiteral(" > ")).toStdString();
      ++keys;
    }
    EXPECT_GE(keys, 5);
  }
}

TEST_F(Help, PagesRenderInABrowser) {
  // Pictures of a few pages as Qt's own browser shows them (for looking at, under the test's folder).
  for (const QString &code : kLanguages) {
    language(code);
    for (const char *page : {"index.html", "base.html", "fade.html"}) {
      QTextBrowser browser;
      browser.resize(800, 1000);
      browser.setSource(QUrl::fromLocalFile(guide() + QLatin1String(page)));
      EXPECT_FALSE(browser.document()->isEmpty()) << page;
      EXPECT_FALSE(browser.documentTitle().isEmpty()) << page;
      browser.grab().save(Settings().Folder_Exe + QStringLiteral("help-page-%1-%2.png").arg(code, QLatin1String(page)));
    }
  }
}

#include "test_help.moc"
