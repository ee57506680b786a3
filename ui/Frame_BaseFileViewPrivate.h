#pragma once

// Shared by the file list's sources only.

/// Reloads the data object's ini-backed lists after files were added or edited.
void ReloadFileListData();
