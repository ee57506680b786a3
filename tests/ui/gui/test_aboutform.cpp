// The about box offscreen: rows of the information grid, the clipboard, clicks on values, the About
// submenu before and after updates are enabled (in English), and screenshots.
#include "tests/config/settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/support/private_desktop.h"
#include "ui/Form_About.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using namespace talvenor::test;

namespace {

// Stands in for the desktop's URL opener and keeps what it is given. QDesktopServices finds the
// slot by its name, so it must stay a slot of a Q_OBJECT class called "open".
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QStringList urls;
public slots:
  void open(const QUrl &url) { urls << url.toString(); }
};

// Each test gets a profile in the sandbox's folder, the program's real language files and English
// texts. Folder addresses that reach QDesktopServices end in the recorder instead of a file
// manager.
class About : public SettingsSandbox {
protected:
  UrlRecorder recorder;
  void SetUp() override {
    SettingsSandbox::SetUp();
    // Settings are started with the test's folder first, since Folder_Data is read right after to
    // make that folder.
    start({QStringLiteral("/Data=") + root() + QStringLiteral("profile/")});
    QDir().mkpath(Settings().Folder_Data);
    LanguageCache().Clear();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        root() + QStringLiteral("appdata/"));
    // Captions are compared in English, and a test that stopped at a failed ASSERT may have left
    // another language.
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
  }
  void TearDown() override {
    // The handler points at a member of this fixture, so it is taken away before the fixture goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SettingsSandbox::TearDown();
  }
  // Looks a value up by the "fullText" property, not by the shown text, so a test can compare the
  // two. The first match wins; nullptr when no row has the value.
  static QLabel *valueLabel(TAboutForm &form, const QString &value) {
    for (QLabel *l : form.GridPanel_Info->findChildren<QLabel *>())
      if (l->property("fullText").toString() == value)
        return l;
    return nullptr;
  }
  static void click(QWidget *w) {
    // Sent straight to the widget, so both are handled before click returns and the window need
    // not be exposed. The release carries no held buttons, as the left one is up by then.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
  static void shot(QWidget *w, const char *name) {
    EXPECT_TRUE(w->grab().save(screenshotPath(QString::fromLatin1(name)))) << name;
  }
};

TEST_F(About, EmptyValuesLeaveNoRowAndTheBoxFits) {
  // Exactly one value is emptied, before FillInfo reads the settings; the counts below rest on
  // that.
  Settings().Info_FullProgramName.clear();  // an empty value
  TAboutForm form;
  form.FillInfo();
  int filled = 0;
  // A line is "name=value"; section from 1 takes everything after the first "=", so "a=b=c" gives
  // "b=c".
  for (const QString &line : form.SysInfo())
    if (!line.section(u'=', 1).trimmed().isEmpty())
      ++filled;
  // Without a few filled lines the comparisons below would say little.
  ASSERT_GT(filled, 3);
  // SysInfo keeps the line of the emptied value, while the grid leaves its row out.
  EXPECT_EQ(filled, form.SysInfo().size() - 1);
  EXPECT_EQ(form.InfoRowCount(), filled);
  // Each row is 18 pixels high: 5 filled lines make a grid of 90, with no gap where the empty
  // value would be.
  EXPECT_EQ(form.GridPanel_Info->height(), filled * 18);
  TranslateForm(&form);
  form.show();
  EXPECT_LE(form.height(), form.Group_Version->height() + form.Group_Information->height() + 80);
  shot(&form, "about");
}

// A long value (the data folder's path) shows whole: the box is as wide as its longest value, in
// either language; the value still shows whole on hover.
TEST_F(About, TheBoxIsWideEnoughForItsLongestValue) {
  // A second start replaces the profile of SetUp with a long path, which also has spaces and an
  // apostrophe.
  start({QStringLiteral("/Data=") + root() + QStringLiteral("profiles/the station's morning show/studio two/")});
  QDir().mkpath(Settings().Folder_Data);
  for (const char *code : {"RUS", "ENG"}) {
    SCOPED_TRACE(code);
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    TAboutForm form;
    TranslateForm(&form);
    form.FillInfo();
    form.show();
    QApplication::processEvents();
    QLabel *folder = valueLabel(form, Settings().Folder_Data);
    ASSERT_NE(folder, nullptr);
    // Labels without a "fullText" are captions or the like and are passed over. For the others the
    // shown text must equal the full one, so a shortened value fails here.
    for (QLabel *l : form.GridPanel_Info->findChildren<QLabel *>())
      if (const QString full = l->property("fullText").toString(); !full.isEmpty()) {
        EXPECT_EQ(l->text(), full);
        EXPECT_EQ(l->toolTip(), full);
      }
    // The box may grow with its value, but not beyond the screen.
    EXPECT_LE(form.width(), form.screen()->availableGeometry().width());
    shot(&form, (QStringLiteral("about-long-value-") + QLatin1String(code)).toLatin1().constData());
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(About, CopyPutsTheLinesWithoutALastLineBreak) {
  TAboutForm form;
  form.FillInfo();
  form.Button_Copy->click();
  const QString text = QApplication::clipboard()->text();
  // join puts a break between lines only, which is why the copied text must not end in one.
  EXPECT_EQ(text, form.SysInfo().join(QStringLiteral("\r\n")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Application=Talvenor 3\r\n"))) << text.toStdString();
  EXPECT_FALSE(text.endsWith(u'\n'));
}

// A folder value opens in the desktop's program for folders; where there is none, a box says
// where the folder is, in each language. A value that is no path does nothing.
TEST_F(About, AFolderValueOpensTheSystemsOrSaysWhereItIs) {
  const QString desktop = root() + QStringLiteral("desktop/");
  // Set before the first click and kept to the end of the test; at first it names no program for
  // folders.
  const PrivateDesktop desktopOfItsOwn(desktop);

  TAboutForm form;
  form.FillInfo();
  form.show();
  QLabel *folder = valueLabel(form, Settings().Folder_Data);
  ASSERT_NE(folder, nullptr);
  for (const char *code : {"ENG", "RUS"}) {
    SCOPED_TRACE(code);
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    QString said;
    // The driver has to stand before the click: a modal box can hold up the click until something
    // closes it, which done(0) does.
    ModalDriver driver({{"TDialogMessage", [&](QWidget *w) {
                           said = messageText(w);
                           w->grab().save(screenshotPath(QStringLiteral("about-folder-said-") + QLatin1String(code)));
                           qobject_cast<QDialog *>(w)->done(0);
                         }}});
    click(folder);
    EXPECT_TRUE(waitFor([&] { return driver.done(); }));
    // absolutePath drops a trailing slash, so the path is compared in the form the box shows.
    EXPECT_TRUE(said.contains(QDir(Settings().Folder_Data).absolutePath())) << said.toStdString();
    // Formatted with an empty argument, the message's first 20 characters are enough to tell that
    // it is this text in the current language.
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("FolderNotShown"), QString()).trimmed().left(20)))
        << said.toStdString();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  // While no program is known for folders, the address must not be handed over at all.
  EXPECT_TRUE(recorder.urls.isEmpty()) << recorder.urls.join("|").toStdString();

  // The desktop names a program for folders.
  ASSERT_TRUE(writeFile(desktop + QStringLiteral("applications/files.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Files\nExec=true %f\nMimeType=inode/directory;\n"));
  // Makes the entry written above the default for folders, in the same private desktop.
  ASSERT_TRUE(
      writeFile(desktop + QStringLiteral("mimeapps.list"), "[Default Applications]\ninode/directory=files.desktop\n"));
  // From here on a box is a failure; it is still closed, so that the test can go on.
  ModalDriver none({{"TDialogMessage", [](QWidget *w) {
                       ADD_FAILURE() << messageText(w).toStdString();
                       qobject_cast<QDialog *>(w)->done(0);
                     }}});
  click(folder);
  // Stops here on a mismatch, since the next line reads the first entry.
  ASSERT_EQ(recorder.urls.size(), 1);
  // Compared as folders, so a trailing slash makes no difference.
  EXPECT_EQ(QDir(QUrl(recorder.urls[0]).toLocalFile()), QDir(Settings().Folder_Data)) << recorder.urls[0].toStdString();
  // Emptied so that the check after the loop sees only the loop's own clicks.
  recorder.urls.clear();
  for (const QString &line : form.SysInfo()) {
    const QString value = line.section(u'=', 1).trimmed();
    if (QLabel *l = valueLabel(form, value); l && !QDir::isAbsolutePath(value))
      click(l);
  }
  EXPECT_TRUE(recorder.urls.isEmpty()) << recorder.urls.join("|").toStdString();
}

TEST_F(About, SubmenuBeforeAndAfterUpdatesAreEnabled) {
  QMenu menu;
  TAboutForm form;
  form.Initialize(&menu);
  // Reads the menu anew at each call, because the submenu is rebuilt between the checks.
  auto captions = [&menu] {
    QStringList c;
    for (QAction *a : menu.actions())
      c << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return c;
  };
  EXPECT_EQ(captions(), (QStringList{"Home page", "Support", "Write to the maker", "-", "About the program"}));
  form.EnableUpdates();
  // Two update items and a separator come in before the last entry: 5 entries become 8.
  EXPECT_EQ(captions(), (QStringList{"Home page", "Support", "Write to the maker", "-", "What's new?",
                                     "Check for updates", "-", "About the program"}));
  // A language change rebuilds the submenu in the new language, update items kept.
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  TranslateOpenForms();
  // Index 4 is where "What's new?" stood in English; value() gives an empty text instead of
  // failing hard if the list is too short.
  EXPECT_EQ(captions().value(4), "Что нового?");
  EXPECT_EQ(captions().size(), 8);
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  TranslateOpenForms();
  menu.popup(QPoint(0, 0));
  shot(&menu, "about-menu");
  TWhatisNew whatsNew;
  // Sample text put in by the test, so the picture does not depend on real news.
  whatsNew.RegMemo->setPlainText(QStringLiteral("Talvenor 3\n\n- Update check\n- Notifications"));
  whatsNew.show();
  shot(&whatsNew, "whatsnew");
}

TEST_F(About, OutsideAddressesSayWhereTheyLeadWhenNothingOpensThem) {
  // A desktop without a browser or mail program: no default handlers, no $BROWSER.
  if (!QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).isEmpty())
    GTEST_SKIP() << "this machine has a browser";
  const QString empty = root() + QStringLiteral("no-desktop/");
  QDir().mkpath(empty);
  const QByteArray browser = qgetenv("BROWSER");
  const char *xdg[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
  // Kept in the order of xdg, as the values are put back by index.
  QList<QByteArray> saved;
  for (const char *name : xdg) {
    saved << qgetenv(name);
    qputenv(name, QFile::encodeName(empty));
  }
  qunsetenv("BROWSER");
  // Takes web and mail addresses that get as far as QDesktopServices, so no real program opens and
  // the test can tell that one was handed over.
  UrlRecorder web;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &web, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &web, "open");
  // Puts everything back even when an ASSERT leaves the test early. It is declared after web and
  // saved, so it runs while both still exist and the handlers are gone before their recorder.
  const struct Restore {
    const char *const *names;
    QList<QByteArray> &values;
    QByteArray browser;
    ~Restore() {
      for (int i = 0; i < values.size(); ++i)
        qputenv(names[i], values[i]);
      // qgetenv gives an empty value for an unset variable too, so both end as unset.
      if (browser.isEmpty())
        qunsetenv("BROWSER");
      else
        qputenv("BROWSER", browser);
      QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
      QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }
  } restore{xdg, saved, browser};

  // The item's name serves twice: as the object name of the menu's action and as the key of its
  // caption in the language files.
  const struct {
    const char *item;
    QString address;
  } items[] = {{"Menu_About_HomePage", Settings().Info_WebSite},
               {"Menu_About_Support", Settings().Info_SupportSite},
               {"Menu_About_Email", Settings().Info_Email}};
  for (const char *code : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    // Window, menu and form are made anew in each language. The order matters: the menu is a child
    // of main but lives on the stack, so it must be destroyed first, which takes it off main's
    // list of children.
    QWidget main;
    main.resize(600, 400);
    QMenu menu(&main);
    TAboutForm form;
    form.Initialize(&menu);
    main.show();
    for (const auto &i : items) {
      SCOPED_TRACE(std::string(code) + " " + i.item);
      QString said;
      ModalDriver driver(
          {{"TDialogMessage", [&](QWidget *w) {
              said = messageText(w);
              w->grab().save(screenshotPath(
                  QStringLiteral("about-address-%1-%2").arg(QLatin1String(i.item), QLatin1String(code))));
              qobject_cast<QDialog *>(w)->done(0);
            }}});
      menu.popup(QPoint(0, 0));
      // The click below is aimed at a place in the menu, so the menu must be on the screen first.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
      QAction *action = menu.findChild<QAction *>(QLatin1String(i.item));
      ASSERT_NE(action, nullptr);
      // A click on the item itself, not trigger(), so the box comes up the way a user gets it, out
      // of an open menu.
      QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
      // The driver's handler fills the text, so a non-empty one means the box was shown, read and
      // closed.
      ASSERT_TRUE(waitFor([&] { return !said.isEmpty(); }));
      EXPECT_TRUE(said.contains(LangText(QLatin1String(i.item)))) << said.toStdString();
      EXPECT_TRUE(said.contains(i.address)) << said.toStdString();
      // This message takes two arguments; both are left empty to get its bare beginning for the
      // comparison.
      EXPECT_TRUE(
          said.contains(LangFormat(QStringLiteral("OutsideAddressNotOpened"), QString(), QString()).trimmed().left(20)))
          << said.toStdString();
    }
  }
  // Two languages by three items: in none of the 6 rounds may an address have reached a handler.
  EXPECT_TRUE(web.urls.isEmpty()) << web.urls.join("|").toStdString();

  // Where the desktop names a browser, the page is handed to it and nothing is said.
  qputenv("BROWSER", "true");
  QMenu menu;
  TAboutForm form;
  form.Initialize(&menu);
  ModalDriver none({{"TDialogMessage", [](QWidget *w) {
                       ADD_FAILURE() << messageText(w).toStdString();
                       qobject_cast<QDialog *>(w)->done(0);
                     }}});
  // How the menu is clicked was covered above, so here the action is triggered directly.
  menu.findChild<QAction *>(QStringLiteral("Menu_About_HomePage"))->trigger();
  // Exactly one address, unchanged; the recorder was still empty before this.
  EXPECT_EQ(web.urls, QStringList{Settings().Info_WebSite});
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

}  // namespace

#include "test_aboutform.moc"
