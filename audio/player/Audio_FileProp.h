#pragma once

// The play state of the media loaded in the preview player: length, position, the fade in its
// stored and resolved forms, the volume envelope built from it, the mix and stop positions, and
// the real start and stop times.
//
// Threads: owned by TUniPlayer, which touches it only under its own lock. IsUpdating is kept for
// the envelope's readers and is atomic.

#include "foundation/Values.h"
#include "media/SimpleFade.h"
#include "media/WaveMarks.h"

#include <atomic>
#include <memory>

class TAudioFileProp {
public:
  TAudioFileProp();
  TAudioFileProp(const TAudioFileProp &) = delete;
  TAudioFileProp &operator=(const TAudioFileProp &) = delete;

  /// Length used for the envelope; TDurationMs::Max() for endless media.
  TDurationMs DurationMs = 0;
  /// True while the envelope or the mix values are rebuilt or read.
  std::atomic<bool> IsUpdating{false};
  /// The fade as the caller gave it (stored form: end positions count back from the end).
  TSimpleFade SimpleFade;
  /// SimpleFade resolved against DurationMs; changed by a manual fade-out.
  TSimpleFade MixFade;
  TDurationMs PositionMs = 0;
  TDurationMs MixPositionMs = 0;
  TDurationMs StopPositionMs = 0;
  /// Wall-clock start and end of the current playback (date-times); 0 = not set.
  TDateTime RealStartTime = 0;
  TDateTime RealStopTime = 0;
  /// The monotonic instant (AudioClockMs) that corresponds to position 0; 0 = not set. The
  /// player's clock position is now - StartTime_Stored.
  int64_t StartTime_Stored = 0;
  /// The volume envelope: marks of type wmNone, position in ms, value 0..100000.
  TWaveMarkList VolumeMarks;

  void Clear();
  /// The envelope for normal playback; ADuration -1 means endless.
  void CreatePlayMarks(TDurationMs CurPosition, TDurationMs ADuration, bool SkipOnUpdating);
  /// The envelope of a manual fade-out from CurPosition with the fade's stop values.
  void CreateFadeOutMarks(TDurationMs CurrentVolume, TDurationMs CurPosition);
  void SetRealStartNow();
  void SetRealStopNow();
};
