#pragma once

#include "audio/AudioReader.h"
#include "audio/AudioSamples.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/// Reduces an audio file to a waveform (`TAudioSamples`) of a chosen number of steps per second,
/// and finds the near-silence at both ends of a file (trim marks).
///
/// Threads: one owner (normally the main thread) makes, configures and destroys the analyzer
/// and reads `Samples` when no load runs. A load runs on a worker thread (`LoadFromFileAsync…`)
/// or on the calling thread (`LoadFromFile`, `FindTrimMarks`); loads and searches never overlap:
/// each waits until the one before has ended. `Abort`, `IsAborted`, `IsRunning` and
/// `CopySamples` may be called from any thread at any time. Destroying the analyzer aborts a
/// running load and waits for it to end.
class TAudioAnalyzer {
public:
  /// Raised on the main thread after a complete load, the file already closed.
  using TOnFinished = std::function<void(TAudioAnalyzer *ASender)>;

  TAudioAnalyzer();
  ~TAudioAnalyzer();
  TAudioAnalyzer(const TAudioAnalyzer &) = delete;
  TAudioAnalyzer &operator=(const TAudioAnalyzer &) = delete;

  /// Empties the file name and the waveform's steps and rate; start and stop time -1.
  void Clear();
  /// Frees the read buffer and the reader.
  void CloseFile();
  /// Every load or search asked for so far stops before its next step (or does not start).
  void Abort();
  /// The latest load or search asked for was aborted.
  bool IsAborted() const { return FAbortUpTo.load() >= FRequest.load(); }
  bool IsRunning() const { return FRunning; }
  /// Message of the failure that ended the last load ("" after a success).
  QString LastError() const;

  /// Sets the waveform's duration and its zeroed steps at the requested rate (at least 512
  /// steps: a short file raises the requested rate). Raises EAudioReadError for more than
  /// 24 hours of audio.
  void SetupSamples(TDurationMs ADurationMs);

  /// The load itself, on the calling thread: steps from AStartMs to AStopMs (-1: whole file).
  /// False when the file cannot be read or the load was aborted (nothing is kept then).
  bool LoadFromFile(const QString &AFileName, TDurationMs AStartMs = -1, TDurationMs AStopMs = -1);
  /// `LoadFromFile` on a worker thread while the caller serves its events; at the caller's
  /// (normal) priority, since the caller waits for it.
  bool LoadFromFileAsyncWait(const QString &AFileName);
  /// `LoadFromFile` on a worker thread; returns at once (`OnFinshed` tells of success).
  void LoadFromFileAsync(const QString &AFileName);
  /// Told on the main thread that an asynchronous load ended (ASuccess: complete peaks).
  using TOnLoadEnded = std::function<void(bool ASuccess)>;
  /// `LoadFromFile` on a worker thread at idle priority; returns at once. AOnEnded runs on the
  /// main thread after the load ended, successful or not, unless it was aborted or a later load
  /// or search was asked for meanwhile: a caller that starts a new read never sees an old end.
  /// Call it from the main thread.
  void LoadFromFileAsync(const QString &AFileName, TOnLoadEnded AOnEnded);
  /// Analyses PCM already in memory (ASize bytes of AWaveFormat).
  void LoadFromBuffer(const void *ABuffer, std::int64_t ASize, const TWaveFormatEx &AWaveFormat);

  /// ATrimStart: what to cut at the start; ATrimEnd: what to cut at the end (a length), both ms.
  /// Uses the steps held, else reads at most AAnalyserLengthMs of each end of the file. A file
  /// that nowhere rises above the level gets no trim (0 and 0): a trim never covers a whole file.
  /// ATresholdPercent: a level as a fraction (0.15) or a percentage (15). Marks stay as passed
  /// when the file cannot be opened or the search is aborted. May raise EAudioReadError.
  void FindTrimMarks(const QString &AFileName, TDurationMs &ATrimStart, TDurationMs &ATrimEnd, double ATresholdPercent,
                     TDurationMs AAnalyserLengthMs);

  QString FileName() const { return FFileName; }
  void SetFileName(const QString &AValue) { FFileName = AValue; }
  bool PrefereBass() const { return FPrefereBass; }
  void SetPrefereBass(bool AValue) { FPrefereBass = AValue; }
  /// The waveform; read it only while no load runs.
  const TAudioSamples &Samples() const { return FSamples; }
  /// Takes a copy, and its rate as the requested rate.
  void SetSamples(const TAudioSamples &AValue);
  /// A copy of the steps filled so far; safe while a load runs (a view draws peaks as they come).
  TAudioSamples CopySamples() const;
  int SamplesPerSecond() const { return FSamplesPerSecond; }
  /// Stores at least 20.
  void SetSamplesPerSecond(int AValue);
  TDurationMs StartTimeMs() const { return FStartTimeMs; }
  TDurationMs StopTimeMs() const { return FStopTimeMs; }
  TOnFinished OnFinshed;

  /// The step peak of a block of PCM: `TAudioFrame::FromBytes` (gain 1.0) and its `MaxVolume`,
  /// in one pass without the per-frame copy for 8- and 16-bit data (what the readers deliver).
  static TAudioSample PeakOf(TAudioFrame &AFrame, const void *ABuffer, std::size_t ASize,
                             const TWaveFormatEx &AWaveFormat);

  /// Longest audio analysed.
  static constexpr TDurationMs MaxDurationMs = 24LL * 3600 * 1000;

private:
  std::vector<std::uint8_t> FBuffer;
  QString FFileName;
  TAudioFrame FFrame;
  bool FPrefereBass = true;
  std::unique_ptr<TAudioReader> FReader;
  int FSampleBufferSize = 0;
  TAudioSamples FSamples;
  int FSamplesPerSecond = 20;
  TDurationMs FStartTimeMs = -1;
  TDurationMs FStopTimeMs = -1;
  TWaveFormatEx FWaveFormat;
  int FStepCount = 0;
  // Loads and searches are numbered as they are asked for; those up to FAbortUpTo stop. A new
  // request aborts the ones before it, never itself, so each starts with the abort cleared.
  std::atomic<std::int64_t> FRequest{0};
  std::atomic<std::int64_t> FAbortUpTo{0};
  std::int64_t FCurrent = 0;  // number of the load running (its own thread, under FLoadLock)
  std::atomic<bool> FRunning{false};
  QString FLastError;

  mutable std::mutex FSamplesLock;  // guards FSamples (its steps and count) and FLastError
  std::mutex FLoadLock;             // one load or search at a time
  std::mutex FPendingLock;
  std::condition_variable FPendingDone;
  int FPending = 0;                                        // loads started on worker threads that have not ended yet
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);  // queued events check it

  bool OpenFile(const QString &AFileName, bool APrefereBass);
  void ReadSteps(TDurationMs AStartMs, TDurationMs AStopMs);
  TDurationMs StepTime(int AIndex) const;
  void ReadWindow(TDurationMs AStartMs, TDurationMs AStopMs);
  bool SearchForward(int ALevel, int &AIndex) const;
  bool SearchBackward(int ALevel, int &AIndex) const;
  bool AnyAbove(int ALevel) const;
  void SetLastError(const QString &AText);
  void StartPending();
  void EndPending();
  std::int64_t NewRequest();
  bool Aborted() const { return FAbortUpTo.load() >= FCurrent; }
  bool RunLoad(std::int64_t ARequest, const QString &AFileName, TDurationMs AStartMs, TDurationMs AStopMs);
};
