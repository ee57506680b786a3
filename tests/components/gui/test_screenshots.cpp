// Saves pictures of the program's standard windows into the build folder ("screenshots/") for a
// person to look at; nothing is compared.

#include "components/gui/Dialog_Message.h"
#include "components/gui/MessageBox_Functions.h"
#include "foundation/Exception_Functions.h"
#include "foundation/gui/Form_Exception.h"
#include "foundation/gui/Form_ProcessDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString shotPath(const QString &name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

TEST(Screenshots, MessageBoxProgressAndErrorWindows) {
  QCheckBox remember(QStringLiteral("Do not ask again"));
  bool saved = false;
  QTimer::singleShot(50, [&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<TDialogMessage *>(w); d && d->isVisible()) {
        saved = d->grab().save(shotPath(QStringLiteral("message-box")));
        d->DefaultButton()->click();
      }
  });
  TMessageBox::YesNoCancel(nullptr,
                           QStringLiteral("The partition \"Jingles\" holds 12 files.\nDelete it with all its files?"),
                           TMessageBox::Checks({&remember}), mbiQuestion);
  EXPECT_TRUE(saved);

  TFormProcessDisplay progress(nullptr, QStringLiteral("Adding files"), false, true);
  progress.ProcessStart();
  progress.ProcessMax(40);
  progress.ProcessPosition(17);
  progress.ProcessName(QStringLiteral("/music/jingles/morning-show-intro.flac"));
  progress.ProcessUpdate();
  EXPECT_TRUE(progress.grab().save(shotPath(QStringLiteral("progress-window"))));
  progress.ProcessStop();

  ExceptionUtil.OnDebugSettings = [](QObject *) {};
  TFormSmartException *error = TFormSmartException::ShowNow(
      nullptr, QStringLiteral("Access denied for user 'editor'@'localhost'"),
      QStringLiteral("[EDatabaseError]\r\nAccess denied for user 'editor'@'localhost'\r\n\r\nDEBUG: NO\r\n"
                     "EXE: talvenor v.3.1.0\r\nCMD: talvenor\r\nOS: Debian GNU/Linux 12\r\n\r\n"
                     "LOG FILE: /home/editor/talvenor-error.log"),
      false);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->grab().save(shotPath(QStringLiteral("error-window"))));
  error->DetailsButton()->click();
  EXPECT_TRUE(error->grab().save(shotPath(QStringLiteral("error-window-details"))));
  error->close();
  ExceptionUtil.OnDebugSettings = nullptr;
}

}  // namespace
