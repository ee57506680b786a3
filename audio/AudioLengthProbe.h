#pragma once

#include "audio/AudioFacts.h"

#include <QString>

/// The length of an audio file as the decoders see it: the decoding engine's length query
/// (`GetBassFileSeconds`: libsndfile, libmpg123, FFmpeg by format), and FFmpeg's container probe
/// of the fallback reader as the last resort. Every call opens its own decoder objects and closes
/// them again, so any thread may call any method at any time. Nothing throws: 0 means "not known".
class TAudioLengthProbe {
public:
  /// The decoding engine takes the file by its name (`IsBassFile`).
  static bool IsEngineFile(const QString &AFileName);
  /// Seconds of audio by the decoding engine; 0 when it cannot open the file.
  static double EngineSeconds(const QString &AFileName);
  /// The same for a file the caller holds open (`AFd`, `ASize` bytes; its offset untouched).
  static double EngineSeconds(const QString &AFileName, int AFd, qint64 ASize);
  /// Seconds of the longest stream that FFmpeg's probe finds in any media file (also video);
  /// 0 when none, never negative.
  static double DetectorSeconds(const QString &AFileName);
  /// EngineSeconds with the channels and rate of the stream the engine opens (a FLAC file's
  /// STREAMINFO); no bit rate. All 0 when it cannot open the file.
  static TAudioFacts EngineFacts(const QString &AFileName);
  /// DetectorSeconds with the channels, rate and stated bit rate of the best audio stream.
  static TAudioFacts DetectorFacts(const QString &AFileName);
};
