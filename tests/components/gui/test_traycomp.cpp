// The notification-area icon on a real window; the offscreen platform has no notification area.
#include "components/gui/TrayComp.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

TEST(TrayComp, WorksWithoutNotificationArea) {
  QWidget form;
  TTrayComp tray(&form);
  EXPECT_TRUE(tray.ShowForm());
  EXPECT_TRUE(tray.ShowInTaskBar());
  EXPECT_FALSE(tray.ShowIcon());
  tray.SetToolTip(QString(70, QLatin1Char('x')));
  EXPECT_EQ(tray.ToolTip().size(), 62);
  tray.SetShowIcon(true);
  EXPECT_TRUE(tray.ShowIcon());
  EXPECT_EQ(tray.PlaceIcon(), QSystemTrayIcon::isSystemTrayAvailable());
  tray.SetShowIcon(false);
  EXPECT_EQ(tray.TrayIcon(), nullptr);
}

TEST(TrayComp, ClicksRestoreAndMinimise) {
  QWidget form;
  form.resize(200, 100);
  TTrayComp tray(&form);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  tray.SetShowInTaskBar(false);
  tray.SetShowInTaskBar(false);  // unchanged: nothing happens

  tray.IconClicked(Qt::RightButton);  // the default right click minimises; without a taskbar button it hides
  QApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  tray.IconClicked(Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMinimized());

  QMenu menu;
  menu.addAction(QStringLiteral("Exit"));
  tray.SetPopupMenu(&menu);
  int rightClicks = 0;
  tray.OnRightClick = [&rightClicks](TTrayComp &, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++rightClicks; };
  tray.IconClicked(Qt::RightButton);
  EXPECT_EQ(rightClicks, 1);
  EXPECT_TRUE(form.isVisible());  // a handler replaces the default
  EXPECT_TRUE(menu.isVisible());
  menu.close();
}
