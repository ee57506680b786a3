/*
 * Times the start-up against one shared clock; until StartupClockStart has run, the elapsed time
 * reads 0. Steps are logged only with debugging enabled, and a negative row count leaves the rows
 * out.
 */
#include "ui/Startup_Clock.h"

#include "config/Class_Debug.h"

#include <QElapsedTimer>

namespace {

QElapsedTimer &startClock() {
  static QElapsedTimer timer;
  return timer;
}

}  // namespace

void StartupClockStart() { startClock().start(); }

qint64 StartupElapsed() { return startClock().isValid() ? startClock().elapsed() : 0; }

void StartupStep(const QString &AStep, qint64 ARows) {
  if (!TDebug::DebugEnabled())
    return;
  QString line = QStringLiteral("Startup: %1 at %2 ms").arg(AStep).arg(StartupElapsed());
  if (ARows >= 0)
    line += QStringLiteral(" (%1 rows)").arg(ARows);
  TDebug::Log(line);
}
