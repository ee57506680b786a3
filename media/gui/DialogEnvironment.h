#pragma once

class TIniFile32;

/// What the media model's dialogs take from the configuration: the user's ini file, where they
/// keep position, size and options. The configuration layer sets it on the main thread once the
/// user's ini file exists; without one the dialogs neither restore nor store their state.
struct TDialogEnvironment {
  /// Not owned.
  TIniFile32 *UserIniFile = nullptr;
};

/// The process-wide dialog environment (main thread only).
TDialogEnvironment &DialogEnvironment();
