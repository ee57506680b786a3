#pragma once

// The base-folder rules of the desktop for this process's environment.

/// A relative XDG_*_HOME is ignored, and so is every relative entry of an XDG_*_DIRS list: they
/// leave this process's environment, so that its standard folders, its child processes and the
/// lines it writes for cron agree wherever it was started from. Main thread, before other threads
/// start.
void DropRelativeXdgFolders();
