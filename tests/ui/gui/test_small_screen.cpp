// Windows on a small laptop's screen (1024 x 600, lower than the file window's information page):
// each stays wholly on the screen, its OK and Cancel with it, on every page the user clicks.
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/media/audiofixtures.h"
#include "tests/support/screenshot.h"
#include "tests/ui/gui/shared_pictures.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "ui/Form_Base_File.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <optional>

using namespace talvenor::test;

// Without extern a const pointer at namespace scope would be visible to this file alone. The
// keyword, and the place outside the anonymous namespace, let other translation units link to this
// screen description.
extern const char *const talvenorTestScreens = R"({
  "windowFrameMargins": true,
  "screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 600, "logicalDpi": 96}]
})";

namespace {

class SmallScreen : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    // A fatal failure or skip in the base SetUp only leaves that function, so it has to be looked
    // for here before windows are built.
    if (HasFatalFailure() || IsSkipped())
      return;
    pictures_.emplace();
    main_.resize(700, 400);
    SetApplicationMainForm(&main_);
    main_.show();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the pointer to main_ is cleared while main_ still
    // exists, and the pictures go before the base fixture they were created after.
    SetApplicationMainForm(nullptr);
    pictures_.reset();
    RefTablesTest::TearDown();
  }

  QWidget main_;
  std::optional<TSharedPictures> pictures_;
};

}  // namespace

// Opened on its player page (as Play opens it) near the screen's bottom, then each page clicked:
// the window never reaches below the screen; the information page's rows scroll instead.
TEST_F(SmallScreen, TheFileWindowStaysOnTheScreenOnEveryPage) {
  TBasePartition partition;
  partition.Name = QStringLiteral("Музыка");
  TBaseRecords(Session()).SaveBaseData(partition);
  TBaseFile file;
  file.SetFullFileName(
      fixture(QStringLiteral("small.wav"), {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"),
                                             QStringLiteral("44100"), QStringLiteral("%o"), QStringLiteral("synth"),
                                             QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}}));
  // The file refers to its partition by DBID, so the partition is saved first and its DBID read
  // afterwards.
  file.Partition.DBID = partition.DBID.AsInteger();
  TBaseFileStore(Session()).SaveBaseFile(file);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // bottom() is the last row inside the rectangle. If the available area is rows 0 to 599, a frame
  // 430 high is put at y = 169 and ends at row 598.
  main_.move(screen.left() + 50, screen.bottom() - main_.frameGeometry().height());
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")})
    for (const bool play : {true, false}) {
      SCOPED_TRACE(locale.toStdString() + (play ? ", opened to play" : ", opened"));
      LanguageManager().ChangeLocale(locale);
      TFormBaseFile form(nullptr, true);
      // Set up before Execute_File, because the steps work on the window while that call has it
      // open; done() then shows that they ran.
      ModalDriver driver(
          {{"TFormBaseFile", [&](QWidget *w) {
              auto &window = *static_cast<TFormBaseFile *>(w);
              QTabBar *bar = window.PageControl->tabBar();
              // Sheet_Info comes twice, so it is entered from two different pages.
              for (QWidget *page : {window.Sheet_Fade, window.Sheet_Info, window.Sheet_Tag, window.Sheet_Info}) {
                const int index = window.PageControl->indexOf(page);
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
                // A page change posts layout requests. They are delivered before measuring, or the
                // checks would see the old geometry.
                QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QApplication::processEvents();
                const std::string where = page->objectName().toStdString();
                EXPECT_EQ(window.PageControl->currentWidget(), page) << where;
                const QRect frame = window.frameGeometry();
                // The frame counts, title bar included. On rows 0 to 599, y = 40 with height 560
                // just fits, and 561 fails.
                EXPECT_TRUE(screen.contains(frame)) << where << ": " << frame.y() << " + " << frame.height();
                for (QPushButton *button : {window.Button_Ok, window.Button_Cancel})
                  EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << where;
              }
              // The picture's name holds only the locale, so one of the two runs takes it.
              if (!play)
                SaveShot(w, QStringLiteral("file-window-small-screen-") + locale);
              QTest::mouseClick(window.Button_Cancel, Qt::LeftButton);
            }}});
      form.Execute_File(&main_, &file, nullptr, play);
      EXPECT_TRUE(driver.done());
    }
}
