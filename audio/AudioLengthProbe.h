#pragma once

#include <QString>

/// The length of an audio file as the decoding libraries see it: libsndfile for WAV, AIFF, FLAC
/// and Ogg, libmpg123 for MP3, FFmpeg for APE, AAC, AC3 and WMA, and FFmpeg's container probe as
/// the last resort for anything else. Every call opens its own decoder objects and closes them
/// again, so any thread may call any method at any time. Nothing throws: 0 means "not known".
class TAudioLengthProbe {
public:
  /// The file's extension is one the decoding engine opens ("wav", "mp3", "ape", "flac", "ac3",
  /// "aac", "wma", "ogg", "aiff", ignoring case).
  static bool IsEngineFile(const QString &AFileName);
  /// Seconds of audio by the engine's library for the file's extension; 0 when it cannot open it.
  static double EngineSeconds(const QString &AFileName);
  /// Seconds of the longest stream that FFmpeg's probe finds in any media file (also video);
  /// 0 when none, never negative.
  static double DetectorSeconds(const QString &AFileName);
};
