// The program's dialogs opened beside a main window near each edge of two screens: each lies
// wholly on the main window's screen, centred on the main window as far as the screen lets it.
#include "base/gui/BaseFileInfoDialog.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "components/gui/MessageBox_Functions.h"
#include "tests/ui/gui/shared_pictures.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/media/audiofixtures.h"
#include "tests/support/screenshot.h"
#include "tests/support/two_screens.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "ui/Form_Base_File.h"
#include "ui/Form_Base_Partition.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

using namespace talvenor::test;

namespace {

class WindowPlaces : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    pictures_.emplace();
    main_.setObjectName(QStringLiteral("MainForm"));
    main_.resize(700, 500);
    tree_ = new QWidget(&main_);  // the partition tree along the window's left side
    tree_->setGeometry(0, 0, 150, 500);
    SetApplicationMainForm(&main_);
    main_.show();
  }
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    pictures_.reset();
    RefTablesTest::TearDown();
  }

  /// Checks the frame of the modal window `w` against the main window's screen and centre.
  void check(QWidget *w, const QRect &screen, const std::string &where) {
    const QRect frame = w->frameGeometry(), owner = main_.frameGeometry();
    const QRect inner = screen.adjusted(10, 10, -10, -10);
    EXPECT_TRUE(inner.contains(frame)) << where << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                       << frame.height();
    const QPoint expected = centredInside(owner, frame.size(), inner);
    EXPECT_NEAR(frame.left(), expected.x(), 1) << where;
    EXPECT_NEAR(frame.top(), expected.y(), 1) << where;
  }

  QWidget main_;
  QWidget *tree_ = nullptr;
  std::optional<TSharedPictures> pictures_;
};

}  // namespace

TEST_F(WindowPlaces, DialogsOpenWhollyOnTheMainWindowsScreenCentredOnIt) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  TBasePartition partition;
  partition.Name = QStringLiteral("Музыка");
  TBaseRecords(Session()).SaveBaseData(partition);
  TBaseFile file;
  file.SetFullFileName(
      fixture(QStringLiteral("places.wav"), {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"),
                                              QStringLiteral("44100"), QStringLiteral("%o"), QStringLiteral("synth"),
                                              QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}}));
  file.Partition.DBID = partition.DBID.AsInteger();
  TBaseFileStore(Session()).SaveBaseFile(file);

  struct Opening {
    const char *name, *windowClass;
    std::function<void()> open;
  };
  const Opening openings[] = {
      {"file window", "TFormBaseFile",
       [&] {
         TFormBaseFile form(nullptr, true);
         form.Execute_File(&main_, &file, nullptr, false);
       }},
      // The synchronisation's question, asked by the partition tree.
      {"read file information", "TDialogMessage",
       [&] {
         TBaseFileInfoTypes infos;
         SelectFileInfoTypes(tree_, infos, false, bfkRead, false, false);
       }},
      {"partition", "TFormBasePartition", [&] { TFormBasePartition::Execute(&main_, partition); }},
  };
  int shots = 0;
  for (int screenIndex : {0, 1})
    for (char edge : {'L', 'R', 'T', 'B'}) {
      const QRect screen = QGuiApplication::screens().at(screenIndex)->availableGeometry();
      main_.move(nearEdge(screen, main_.frameGeometry().size(), edge));
      ASSERT_TRUE(screen.contains(main_.frameGeometry()));
      for (const Opening &opening : openings) {
        const std::string where =
            std::string(opening.name) + ", screen " + std::to_string(screenIndex) + ", edge " + edge;
        bool seen = false;
        ModalDriver driver({{opening.windowClass, [&](QWidget *w) {
                               seen = true;
                               check(w, screen, where);
                               if (screenIndex == 1 && edge == 'R' && shots++ < 3)
                                 SaveShot(w, QStringLiteral("placed-") + QString::fromLatin1(opening.windowClass));
                               static_cast<QDialog *>(w)->done(mrCancel);
                             }}});
        opening.open();
        EXPECT_TRUE(seen) << where;
      }
    }
}

// The program restarting itself (after a restore) opens its main window where the last one was:
// the frame at the same place, wholly on the screen, also for a window along the screen's bottom.
// The main window put into a corner of the screen comes back there: from its saved place (a
// restart that saves, a later start) and from the place a restart without saving hands over. The
// gap to the screen's edges is only for a window the program has to move.
TEST_F(WindowPlaces, AWindowInACornerOfTheScreenComesBackThere) {
  for (int screenIndex : {0, 1})
    for (const bool topLeft : {true, false}) {
      const std::string where = "screen " + std::to_string(screenIndex) + (topLeft ? ", top left" : ", bottom right");
      const QRect screen = QGuiApplication::screens().at(screenIndex)->availableGeometry();
      const QSize size = main_.frameGeometry().size();
      main_.move(topLeft ? screen.topLeft() : screen.bottomRight() - QPoint(size.width() - 1, size.height() - 1));
      const QRect before = main_.frameGeometry();
      ASSERT_TRUE(screen.contains(before)) << where;
      ASSERT_NE(before.size(), main_.size()) << "the window has no frame";

      TIniFile32 ini;
      ini.StateWrite(QStringLiteral("MainForm"), &main_, TStateOptions{soPosition, soSize});
      QWidget saved;
      saved.setObjectName(main_.objectName());
      ini.StateRead(QStringLiteral("MainForm"), &saved, TStateOptions{soPosition, soSize});
      saved.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&saved));
      EXPECT_EQ(saved.frameGeometry(), before) << where << ", saved";

      HandOverWindowPlace(&main_);
      QWidget handedOver;
      handedOver.setObjectName(main_.objectName());
      ASSERT_TRUE(TakeOverWindowPlace(&handedOver)) << where;
      handedOver.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&handedOver));
      EXPECT_EQ(handedOver.frameGeometry(), before) << where << ", handed over";
    }
}

TEST_F(WindowPlaces, AWindowPlacedBackAfterARestartStandsWhereItWasWhollyOnTheScreen) {
  for (int screenIndex : {0, 1})
    for (char edge : {'B', 'R', 'T'}) {
      const std::string where = "screen " + std::to_string(screenIndex) + ", edge " + edge;
      const QRect screen = QGuiApplication::screens().at(screenIndex)->availableGeometry();
      const QRect inner = screen.adjusted(10, 10, -10, -10);
      main_.move(nearEdge(inner, main_.frameGeometry().size(), edge));
      const QRect before = main_.frameGeometry();
      ASSERT_TRUE(inner.contains(before)) << where;
      ASSERT_NE(before.size(), main_.size()) << "the window has no frame";
      HandOverWindowPlace(&main_);

      QWidget next;  // the restarted program's main window, placed before it is first shown
      next.setObjectName(main_.objectName());
      ASSERT_TRUE(TakeOverWindowPlace(&next)) << where;
      next.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
      EXPECT_EQ(next.frameGeometry(), before) << where;
      EXPECT_TRUE(inner.contains(next.frameGeometry())) << where;
      EXPECT_FALSE(TakeOverWindowPlace(&next)) << "a later start is no restart";
    }
}
