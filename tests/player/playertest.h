#pragma once

// Helpers of the player tests: the null output device, files made by sox, and a player that
// plays on the null output.

#include "audio/Audio_Clock.h"
#include "audio/Audio_MixerDevice.h"
#include "audio/player/Audio_UniPlayer.h"
#include "tests/audio/audiofixtures.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace talvenor::test {

inline TMixerDevice *nullOutputDevice() { return BassPlayDevices().DeviceByID(QLatin1String(NullOutputID)); }

/// Runs sox with the arguments in AFolder; empty on success, else the error text.
inline QString runTool(const QString &AProgram, const QStringList &AArgs, const QString &AFolder) {
  QProcess p;
  p.setWorkingDirectory(AFolder);
  p.start(AProgram, AArgs);
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    return AProgram + QLatin1Char(' ') + AArgs.join(QLatin1Char(' ')) + QStringLiteral(": ") +
           QString::fromLocal8Bit(p.readAllStandardError());
  return {};
}

/// The manual audio clock for the lifetime of the object.
class ManualClock {
public:
  ManualClock() { SetAudioManualClock(true); }
  ~ManualClock() { SetAudioManualClock(false); }
  ManualClock(const ManualClock &) = delete;
  ManualClock &operator=(const ManualClock &) = delete;
};

}  // namespace talvenor::test
