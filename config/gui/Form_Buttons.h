#pragma once

#include <QString>

class QPushButton;
class QWidget;

/// The button row at the foot of a window.
struct TOkCancelPanel {
  QWidget *Panel = nullptr;
  QPushButton *Ok = nullptr;
  QPushButton *Cancel = nullptr;
};

/// "Panel_Buttons" holding "Button_Ok" (the default button, with OkCaption) and "Button_Cancel",
/// right-aligned; children of Parent. Main thread.
TOkCancelPanel MakeOkCancelPanel(QWidget *Parent, const QString &OkCaption);
