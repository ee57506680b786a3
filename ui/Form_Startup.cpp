#include "ui/Form_Startup.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QPointer<TStartupForm> StartupForm;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;

}  // namespace

QPixmap TStartupForm::Picture() {
  QPixmap pixmap(kWidth, kHeight);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor(0x1d, 0x2b, 0x4f));
  sky.setColorAt(1, QColor(0x0b, 0x10, 0x22));
  p.fillRect(pixmap.rect(), sky);
  // A waveform across the lower half: the program's subject in one picture.
  QPainterPath wave;
  // One point every 2 pixels, both edges included. The envelope grows from 0.35 at the edges to 1
  // at x = 200, so the wave swings at most 22 pixels around y = 130 and stays between 108 and 152,
  // above the strip that starts at 176.
  for (int x = 0; x <= kWidth; x += 2) {
    const double t = x / double(kWidth);
    const double envelope = 0.35 + 0.65 * std::sin(t * 3.14159);
    const double y = 130 + envelope * 22 * std::sin(x * 0.21) * std::cos(x * 0.047);
    if (x == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  p.setPen(QPen(QColor(0x5f, 0xc8, 0xff, 200), 1.6));
  p.drawPath(wave);
  p.fillRect(QRect(0, 176, kWidth, 24), QColor(0, 0, 0, 90));
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(34);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(95, 18, 300, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Talvenor 3"));
  // The mark left of the title: a note head in a ring.
  p.setPen(QPen(QColor(0x5f, 0xc8, 0xff), 3));
  // Drawn before the brush is set, so the ring stays hollow.
  p.drawEllipse(QRect(22, 16, 56, 56));
  p.setBrush(QColor(0x5f, 0xc8, 0xff));
  p.drawEllipse(QRectF(36, 46, 16, 12));
  p.drawRect(QRectF(49, 27, 3, 25));
  return pixmap;
}

TStartupForm::TStartupForm() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen) {
  setObjectName(QStringLiteral("StartupForm"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setProperty("helpKeyword", QStringLiteral("Base.Startup"));
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);

  // The picture is made first: later children are stacked above it, so the labels stay visible.
  Image = new QLabel(this);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setGeometry(0, 0, kWidth, kHeight);
  Image->setPixmap(Picture());

  const auto label = [this](const char *name) {
    auto *l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    // Light and transparent over the dark picture.
    l->setStyleSheet(QStringLiteral("color: #dde6f5; background: transparent;"));
    return l;
  };
  Label_Version = label("Label_Version");
  Label_Version->move(97, 67);
  Label_Status = label("Label_Status");
  Label_Status->setGeometry(5, 183, 270, 13);
  Label_Status->setText(QStringLiteral("Loading ..."));
  Label_Status->hide();
  Label_Copyright = label("Label_Copyright");
  Label_Copyright->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TStartupForm::fillLabels() {
  const TSettings *settings = SettingsPtr();
  Label_Copyright->setText(settings ? settings->Info_Copyright : QString());
  Label_Version->setText(QStringLiteral("v. ") + (settings ? settings->Info_Version_Build : QString()));
  Label_Version->adjustSize();
  Label_Copyright->adjustSize();
  // Right-aligned: its right edge stays at 392 whatever the text's width.
  Label_Copyright->setGeometry(392 - Label_Copyright->width(), 183, Label_Copyright->width(), 13);
}

void TStartupForm::Execute() {
  if (!StartupForm)
    StartupForm = new TStartupForm();
  StartupForm->fillLabels();
  CenterOnScreen(StartupForm);
  StartupForm->show();
}

void TStartupForm::SetStatus(const QString &Status) {
  if (!StartupForm)
    return;
  StartupForm->Label_Status->setVisible(true);
  StartupForm->Label_Status->setText(Status);
  // The caller is about to keep the main thread busy: paint now, not when the loop comes back.
  StartupForm->Label_Status->repaint();
}

void TStartupForm::FreeForm() {
  TStartupForm *form = StartupForm.data();
  // The pointer is empty before the destructor runs, so a call arriving meanwhile finds no
  // half-destroyed window.
  StartupForm = nullptr;
  delete form;
}

void TStartupForm::HideForm() {
  if (StartupForm)
    StartupForm->hide();
}

void TStartupForm::closeEvent(QCloseEvent *event) {
  event->accept();
  // Cleared now, since deleteLater leaves the object alive until the event loop runs; an Execute
  // in between makes a new window instead of reviving this one.
  if (StartupForm == this)
    StartupForm = nullptr;
  deleteLater();
}
