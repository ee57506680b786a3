#pragma once

/// What a decoder or a container tells of an audio stream besides its samples.
struct TAudioFacts {
  /// Length; 0 when not known.
  double Seconds = 0;
  /// 0 when not known.
  int Channels = 0;
  /// Hz; 0 when not known.
  int SampleRate = 0;
  /// bit/s as the stream or its container states it; 0 when it states none (FLAC never does).
  long long BitRate = 0;
};
