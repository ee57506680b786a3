#pragma once

// Start-up timing for the debug log: one line per step, in milliseconds since the program began.
// Main thread.

#include <QString>

/// Marks the moment the program began (the entry point, first thing).
void StartupClockStart();
/// Milliseconds since then.
qint64 StartupElapsed();
/// Logs "Startup: <step> at <ms> ms" (with " (<rows> rows)" when rows >= 0) to the debug log.
void StartupStep(const QString &AStep, qint64 ARows = -1);
