// Where dialogs open beside a main window near each edge of two screens of different sizes.

#include "foundation/IniFiles32.h"
#include "foundation/gui/IniFiles32Gui.h"
#include "foundation/gui/VCL_Functions.h"
#include "tests/support/two_screens.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using talvenor::test::centredInside;
using talvenor::test::nearEdge;

namespace {

/// Lays its pages out only once shown, growing from its first size as the file window does.
class GrowingDialog : public QDialog {
public:
  GrowingDialog() { resize(448, 300); }

protected:
  void showEvent(QShowEvent *event) override {
    resize(820, 560);
    QDialog::showEvent(event);
  }
};

/// A main window with a narrow tree along its left side.
struct MainWindow {
  QWidget window;
  QWidget *tree = new QWidget(&window);
  MainWindow() {
    window.resize(700, 500);
    tree->setGeometry(0, 0, 150, 500);
  }
};

QRect screenRect(int index) { return QGuiApplication::screens().at(index)->availableGeometry(); }

struct Opening {
  const char *name;
  /// Makes the dialog ready to be shown beside the main window, as the program's windows do.
  std::function<void(MainWindow &, QDialog &)> prepare;
  bool grows;
  bool centred;  // over the main window, pushed back inside the screen only as far as needed
};

}  // namespace

TEST(WindowPlacement, DialogsOpenWhollyOnTheOwnersScreenCentredOnTheOwnersWindow) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  const Opening openings[] = {
      {"placed while small, grown when shown",
       [](MainWindow &main, QDialog &dialog) {
         TIniFile32 nothingSaved;
         nothingSaved.StateRead("Form", "Dialog", &dialog, {soPosition, soSize}, nullptr, &main.window);
       },
       true, true},
      {"owned by the tree at the window's left edge",
       [](MainWindow &main, QDialog &dialog) {
         dialog.setFixedSize(300, 150);
         CenterOnOwner(&dialog, main.tree);
       },
       false, true},
      {"saved half beyond the screen's edge",
       [](MainWindow &main, QDialog &dialog) {
         const QRect screen = QGuiApplication::screenAt(main.window.frameGeometry().center())->availableGeometry();
         TIniFile32 ini;
         ini.IntegerWrite("Form", "Dialog.Left", screen.right() - 200);
         ini.IntegerWrite("Form", "Dialog.Top", screen.bottom() - 100);
         ini.StateRead("Form", "Dialog", &dialog, {soPosition, soSize}, nullptr, &main.window);
       },
       false, false},
  };
  for (int screenIndex : {0, 1})
    for (char edge : {'L', 'R', 'T', 'B'})
      for (const Opening &opening : openings) {
        const QRect screen = screenRect(screenIndex);
        MainWindow main;
        main.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window));
        main.window.move(nearEdge(screen, main.window.frameGeometry().size(), edge));
        const QRect owner = main.window.frameGeometry();
        ASSERT_TRUE(screen.contains(owner));

        std::unique_ptr<QDialog> dialog =
            opening.grows ? std::make_unique<GrowingDialog>() : std::make_unique<QDialog>();
        opening.prepare(main, *dialog);
        dialog->show();
        const QRect frame = dialog->frameGeometry();
        const std::string where =
            std::string(opening.name) + ", screen " + std::to_string(screenIndex) + ", edge " + edge;
        const QRect inner = screen.adjusted(10, 10, -10, -10);
        EXPECT_TRUE(inner.contains(frame)) << where;
        if (opening.grows)
          EXPECT_EQ(dialog->width(), 820) << where;
        if (opening.centred) {
          const QPoint expected = centredInside(owner, frame.size(), inner);
          EXPECT_NEAR(frame.left(), expected.x(), 1) << where;
          EXPECT_NEAR(frame.top(), expected.y(), 1) << where;
        }
        dialog->hide();
      }
}
