// TrayComp.h on its own: nothing comes before it and this file never includes <QMenu>, as a unit
// that only keeps a pointer to the tray component would.
#include "components/gui/TrayComp.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(TrayCompHeader, CompilesAndServesWithoutTheMenuHeader) {
  QWidget form;
  TTrayComp tray(&form);
  EXPECT_EQ(tray.PopupMenu(), nullptr);
  tray.SetPopupMenu(nullptr);
  EXPECT_EQ(tray.PopupMenu(), nullptr);
  tray.SetToolTip(QStringLiteral("Talvenor 3"));
  EXPECT_EQ(tray.ToolTip(), QStringLiteral("Talvenor 3"));
}
