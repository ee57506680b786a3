#pragma once

// Shared by the file list's sources only.

/// Reloads the data object's ini-backed lists after files were added or edited.
void ReloadFileListData();
/// Reads again from the base the lists the file window offers (every table a file refers to), as
/// another workstation left them.
void ReloadReferenceLists();
