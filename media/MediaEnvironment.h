#pragma once

#include "media/MediaReadMode.h"

#include <QString>

#include <functional>

class QObject;
class TMedia;

/// What media items and lists take from the program's settings and data object. The media model
/// links no configuration: the settings fill this at start-up (main thread) and whenever they
/// change; media only read it.
struct TMediaEnvironment {
  /// What playing an item reads (durations from bracketed times in file names, ...).
  TMediaReadMode Mode_MediaPlay;
  /// Waveform steps per second stored with a file.
  int SamplesPerSecondLow = 100;
  /// The music base look-up of a file; none (the default) answers false.
  std::function<bool(const QString &FilePath, TMedia &Media)> GetBaseMedia;
  /// A yes/no question with the question icon; none (unattended) answers No.
  std::function<bool(QObject *Owner, const QString &Text)> YesNo;
  /// The folder import's question: 0 with subfolders, 1 without, 2 skip. None: the caller's choice.
  std::function<int(QObject *Owner, const QString &Folder)> FolderRecurse;
};

/// The process-wide media environment.
TMediaEnvironment &MediaEnvironment();
