#pragma once

// The output of the playing back ends: a PulseAudio playback stream on a device's sink, or the
// built-in null output. Pause corks the stream, a seek flushes it, the played position comes from
// the stream's timing; the volume is the stream's server-side volume, so it is heard at once
// rather than a buffer later. The meters are the peaks of what was written, read at the play
// position.
//
// TAudioFeeder is the thread that keeps an output filled: it decodes on its own thread (never
// on the sound server's thread) by calling the back end's fill step again and again. Between
// fills it sleeps until the output has played enough to take the next chunk (MsUntilWritable)
// or until it is woken (play, seek, stop), so a playing file costs a few wake-ups a second.
//
// Threads: every method of TAudioOutput may be called from any thread (one lock); it must not be
// called from the sound server's main-loop thread.

#include "audio/Audio_NullOutput.h"
#include "foundation/Exceptions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/WaveFormat.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TMixerDevice;
struct pa_stream;

/// An output that could not be opened: the sound server's error code and text.
class EAudioOutputError : public Exception {
public:
  EAudioOutputError(const QString &AMsg, int ACode) : Exception(AMsg), FCode(ACode) {}
  const char *className() const noexcept override { return "EAudioOutputError"; }
  int Code() const { return FCode; }

private:
  int FCode;
};

class TAudioOutput {
public:
  TAudioOutput();
  ~TAudioOutput();
  TAudioOutput(const TAudioOutput &) = delete;
  TAudioOutput &operator=(const TAudioOutput &) = delete;

  /// Opens a stream of AFormat holding ABufferMs on the device: the null output for it, the
  /// device's sink for a real device, the server's default sink (followed when it changes) for a
  /// device without identifier or none. Starts corked (paused). Raises EAudioOutputError.
  void Open(const TMixerDevice *ADevice, const TWaveFormatEx &AFormat, int ABufferMs);
  void Close();
  bool IsOpen() const;
  bool IsNull() const;
  TWaveFormatEx Format() const;

  /// Bytes the output takes now (whole blocks).
  int64_t WritableBytes();
  /// Milliseconds of playing until WritableBytes reaches ABytes (capped at the buffer): 0 when
  /// it does now; -1 when closed, or paused without that room (only a call here can make it).
  int64_t MsUntilWritable(int64_t ABytes);
  /// Takes up to WritableBytes of ASize; the count taken.
  int64_t Write(const void *AData, int64_t ASize);
  /// Bytes written and not yet played.
  int64_t QueuedBytes();
  /// Bytes played since Open or the last Flush.
  int64_t PlayedBytes();
  int64_t PlayedMs();

  void Pause();
  void Resume();
  bool Paused() const;
  /// Drops what is queued; the played count starts again at 0.
  void Flush();

  /// 0..100000, linear. The same value again sends nothing to the sound server.
  void SetVolume(int32_t AValue);
  int32_t Volume() const { return FVolume.load(); }
  /// Peaks 0..32768 of the block written at the play position; 0 and 0 when nothing plays.
  void GetMeter(int32_t &ALeft, int32_t &ARight);

private:
  void closeLocked();
  void applyVolumeLocked();
  int64_t playedLocked();
  /// Bytes the server says were heard of what was written since Open or Flush (not aligned,
  /// negative while the sink still plays what it held before); none while unknown.
  std::optional<double> serverHeardLocked();
  /// The played count is APlayed now, and the time since now bounds how far it moves on.
  void restartClockLocked(int64_t APlayed);
  int64_t queuedLocked();

  mutable std::mutex FLock;
  TWaveFormatEx FFormat;
  std::unique_ptr<TNullOutput> FNull;
  pa_stream *FStream = nullptr;
  int64_t FCapacity = 0;
  int64_t FWritten = 0;        ///< bytes written since Open or Flush
  int64_t FPlayed = 0;         ///< the count last told: it never goes back, and stands while paused
  int64_t FResumedPlayed = 0;  ///< the count at the last Resume or Flush, at FResumedAt
  std::chrono::steady_clock::time_point FResumedAt;
  double FBase = 0;        ///< the server's write index where FWritten was 0
  bool FBaseKnown = true;  ///< false from a Flush until the server's answer to it
  bool FPaused = true;
  std::atomic<int32_t> FVolume{100000};

  struct TMeterBlock {
    int64_t End;  ///< FWritten after the block
    int32_t Left, Right;
  };
  std::deque<TMeterBlock> FMeters;
};

/// Peak magnitudes 0..32768 of the left and right channel of PCM (8 or 16 bits; mono counts for
/// both).
void PcmPeaks(const void *AData, int64_t ASize, const TWaveFormatEx &AFormat, int32_t &ALeft, int32_t &ARight);

/// One thread that calls a step until stopped. Each Start runs a thread of its own.
class TAudioFeeder {
public:
  /// Milliseconds to wait before the next step: 0 at once, -1 until Wake or Stop.
  using TTimedStep = std::function<int()>;

  ~TAudioFeeder() { Stop(); }
  /// Starts a thread unless one runs. AStep returns false when it has nothing to do, and the
  /// thread then waits AIdleMs (or until Wake).
  void Start(std::function<bool()> AStep, const QString &AName, int AIdleMs = 5,
             TThreadPriority APriority = TThreadPriority::tpNormal);
  /// Starts a thread unless one runs; AStep says how long the thread may sleep (Wake and Stop
  /// cut the sleep short).
  void StartTimed(TTimedStep AStep, const QString &AName, TThreadPriority APriority = TThreadPriority::tpNormal);
  /// Ends the thread. With AWait it waits for it (never from AStep itself); without, a step under
  /// way (a read blocked on the network) finishes by itself later and the thread then ends, so
  /// AStep must then keep alive what it uses.
  void Stop(bool AWait = true);
  bool Running() const { return FThread.joinable(); }
  void Wake();

private:
  struct TState {
    std::mutex Mutex;
    std::condition_variable Cond;
    bool Stop = false;
    bool Wake = false;
  };
  std::thread FThread;
  std::shared_ptr<TState> FState;
};
