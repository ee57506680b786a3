// The about box offscreen: rows of the information grid, the clipboard, clicks on values, the About
// submenu before and after updates are enabled (in English), and screenshots.
#include "tests/config/settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "ui/Form_About.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

using namespace talvenor::test;

namespace {

class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QStringList urls;
public slots:
  void open(const QUrl &url) { urls << url.toString(); }
};

class About : public SettingsSandbox {
protected:
  UrlRecorder recorder;
  void SetUp() override {
    SettingsSandbox::SetUp();
    start({QStringLiteral("/Data=") + root() + QStringLiteral("profile/")});
    QDir().mkpath(Settings().Folder_Data);
    LanguageCache().Clear();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        root() + QStringLiteral("appdata/"));
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SettingsSandbox::TearDown();
  }
  static QLabel *valueLabel(TAboutForm &form, const QString &value) {
    for (QLabel *l : form.GridPanel_Info->findChildren<QLabel *>())
      if (l->property("fullText").toString() == value) return l;
    return nullptr;
  }
  static void click(QWidget *w) {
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
  Settings().Info_FullProgramName.clear();  // an empty value
  TAboutForm form;
  form.FillInfo();
  int filled = 0;
  for (const QString &line : form.SysInfo())
    if (!line.section(u'=', 1).trimmed().isEmpty()) ++filled;
  ASSERT_GT(filled, 3);
  EXPECT_EQ(filled, form.SysInfo().size() - 1);
  EXPECT_EQ(form.InfoRowCount(), filled);
  EXPECT_EQ(form.GridPanel_Info->height(), filled * 18);
  TranslateForm(&form);
  form.show();
  EXPECT_LE(form.height(), form.Group_Version->height() + form.Group_Information->height() + 80);
  shot(&form, "about");
}

TEST_F(About, CopyPutsTheLinesWithoutALastLineBreak) {
  TAboutForm form;
  form.FillInfo();
  form.Button_Copy->click();
  const QString text = QApplication::clipboard()->text();
  EXPECT_EQ(text, form.SysInfo().join(QStringLiteral("\r\n")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Application=Talvenor 3\r\n"))) << text.toStdString();
  EXPECT_FALSE(text.endsWith(u'\n'));
}

TEST_F(About, AFolderValueOpensTheSystemsDoesNothing) {
  TAboutForm form;
  form.FillInfo();
  form.show();
  QLabel *folder = valueLabel(form, Settings().Folder_Data);
  ASSERT_NE(folder, nullptr);
  click(folder);
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(QDir(QUrl(recorder.urls[0]).toLocalFile()), QDir(Settings().Folder_Data)) << recorder.urls[0].toStdString();
  recorder.urls.clear();
  for (const QString &line : form.SysInfo()) {
    const QString value = line.section(u'=', 1).trimmed();
    if (QLabel *l = valueLabel(form, value); l && !QDir::isAbsolutePath(value)) click(l);
  }
  EXPECT_TRUE(recorder.urls.isEmpty()) << recorder.urls.join("|").toStdString();
}

TEST_F(About, SubmenuBeforeAndAfterUpdatesAreEnabled) {
  QMenu menu;
  TAboutForm form;
  form.Initialize(&menu);
  auto captions = [&menu] {
    QStringList c;
    for (QAction *a : menu.actions()) c << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return c;
  };
  EXPECT_EQ(captions(), (QStringList{"Home page", "Support", "Write to the maker", "-", "About the program"}));
  form.EnableUpdates();
  EXPECT_EQ(captions(), (QStringList{"Home page", "Support", "Write to the maker", "-", "What's new?",
                                     "Check for updates", "-", "About the program"}));
  // A language change rebuilds the submenu in the new language, update items kept.
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  TranslateOpenForms();
  EXPECT_EQ(captions().value(4), "Что нового?");
  EXPECT_EQ(captions().size(), 8);
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  TranslateOpenForms();
  menu.popup(QPoint(0, 0));
  shot(&menu, "about-menu");
  TWhatisNew whatsNew;
  whatsNew.RegMemo->setPlainText(QStringLiteral("Talvenor 3\n\n- Update check\n- Notifications"));
  whatsNew.show();
  shot(&whatsNew, "whatsnew");
}

}  // namespace

#include "test_aboutform.moc"
