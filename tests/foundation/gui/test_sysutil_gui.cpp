/*
 * Checks SysUtil's wait cursor, work areas and dark style against Qt's own answers, once the GUI
 * hooks are installed.
 */
#include "foundation/System_Functions.h"
#include "foundation/gui/SysUtil_Gui.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

TEST(SysUtilGui, HourglassWhileBusyAndWorkAreas) {
  InstallSysUtilGuiHooks();
  SysUtil.SetWait();
  SysUtil.SetWait();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Waits are counted: after two calls of SetWait the first release keeps the hourglass.
  SysUtil.ReleaseWait();
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  SysUtil.ReleaseWait();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(SysUtil.GetWorkAreaRect(), primary);
  QWidget window;
  EXPECT_EQ(SysUtil.GetWorkAreaRect(&window), window.screen()->availableGeometry());
  EXPECT_EQ(SysUtil.IsDarkStyle(), QApplication::style()->name().contains("dark", Qt::CaseInsensitive));
  // Removes the hooks, which would otherwise outlive this test.
  SysUtil.SetGuiHooks({});
}
