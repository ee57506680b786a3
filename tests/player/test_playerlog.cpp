// The player's back ends print nothing at a preview unless diagnostics are asked for.

#include "tests/player/playertest.h"

#include <QLoggingCategory>

#include <mutex>

using namespace talvenor::test;

namespace {

// Qt calls the handler on whichever thread logs, so the list is only touched under this lock.
std::mutex capturedLock;
QStringList captured;

void capture(QtMsgType, const QMessageLogContext &, const QString &AText) {
  std::lock_guard lock(capturedLock);
  captured << AText;
}

QStringList previewMessages() {
  {
    // Released before the player exists: capture takes the same lock, and a message logged from
    // this thread while it is held would deadlock.
    std::lock_guard lock(capturedLock);
    captured.clear();
  }
  TUniPlayer player;
  player.SetDevice(nullOutputDevice());
  player.LoadMedia(fixtures::Path("w16.wav"));
  player.Play();
  waitFor([&] { return player.PositionMs() >= 100; }, 3000);
  player.Stop();
  // Declared after the player, so it is released before the player's destructor runs, which may
  // log through capture again.
  std::lock_guard lock(capturedLock);
  return captured.filter(QStringLiteral("TBassMixer"));
}

}  // namespace

TEST(PlayerLog, APreviewPrintsOnlyWhenDiagnosticsAreOn) {
  REQUIRE_AUDIO_FIXTURES();
  const QtMessageHandler previous = qInstallMessageHandler(capture);
  const QStringList quiet = previewMessages();
  QLoggingCategory::setFilterRules(QStringLiteral("talvenor.*.debug=true"));  // what the debug switch sets
  const QStringList asked = previewMessages();
  // Filter rules and message handler are global to the process, so both are reset before the
  // checks report anything.
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(previous);
  EXPECT_EQ(quiet, QStringList());
  EXPECT_TRUE(asked.contains(QStringLiteral("TBassMixer: LoadMedia: ") + fixtures::Path("w16.wav")))
      << asked.join('\n').toStdString();
  EXPECT_TRUE(asked.contains(QStringLiteral("TBassMixer: Play"))) << asked.join('\n').toStdString();
}
