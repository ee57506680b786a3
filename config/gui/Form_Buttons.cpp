/*
 * Builds the button row that a window adds to its own layout; nothing is connected here, so the
 * caller connects both buttons itself.
 */
#include "config/gui/Form_Buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

TOkCancelPanel MakeOkCancelPanel(QWidget *Parent, const QString &OkCaption) {
  TOkCancelPanel p;
  p.Panel = new QWidget(Parent);
  p.Panel->setObjectName(QStringLiteral("Panel_Buttons"));
  auto *layout = new QHBoxLayout(p.Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  // The stretch takes the spare width, which pushes both buttons to the right.
  layout->addStretch();
  p.Ok = new QPushButton(OkCaption, p.Panel);
  p.Ok->setObjectName(QStringLiteral("Button_Ok"));
  p.Ok->setDefault(true);
  p.Cancel = new QPushButton(QStringLiteral("Cancel"), p.Panel);
  p.Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  layout->addWidget(p.Ok);
  layout->addWidget(p.Cancel);
  return p;
}
