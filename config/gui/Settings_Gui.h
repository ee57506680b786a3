#pragma once

/// Lets the configuration core ask the user through the program's message boxes, font dialog and
/// main window (close for a restart). Main thread, once at start-up after the application object.
void InstallSettingsGui();
