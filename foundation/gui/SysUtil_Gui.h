#pragma once

/// Lends the system utility the widget services it cannot reach itself: the hourglass cursor of
/// `SetWait`/`ReleaseWait`, monitor work areas and the style name. Call once on the main thread
/// after the QApplication exists.
void InstallSysUtilGuiHooks();
