/*
 * Turns PCM, from a reader or from memory, into one peak per waveform step. Each request takes its
 * number first and then waits for FLoadLock; the load opens a reader, sizes the steps from the
 * duration and fills them block by block. A load stops once FAbortUpTo has reached its number, a
 * mark that each new request raises over its predecessors. FSamplesLock is held just to store a
 * finished peak, so copies can be taken beside a load. It is not recursive: Clear, SetLastError
 * and SetupSamples must be called without it, and FLoadLock is taken before it.
 */
#include "audio/AudioAnalyzer.h"
#include "audio/BassDll.h"
#include "audio/BassFileReader.h"
#include "audio/DirectShowFileReader.h"
#include "foundation/Thread_Functions.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Steps of one waveform at most, whatever rate was asked for (4 bytes each).
constexpr std::int64_t MaxSteps = std::int64_t(1) << 27;

}  // namespace

TAudioAnalyzer::TAudioAnalyzer() { Clear(); }

TAudioAnalyzer::~TAudioAnalyzer() {
  Abort();
  {
    // FPending is raised before a worker is started, so this wait also covers loads that have not
    // begun to run. The abort has to come first, or a long file would be read to its end here.
    std::unique_lock<std::mutex> lock(FPendingLock);
    FPendingDone.wait(lock, [this] { return FPending == 0; });
  }
  const std::lock_guard<std::mutex> load(FLoadLock);  // a load called directly on another thread
  CloseFile();
}

void TAudioAnalyzer::Abort() {
  std::int64_t upTo = FAbortUpTo.load();
  const std::int64_t latest = FRequest.load();
  // The mark only rises. A failed exchange reloads upTo, so the loop ends as soon as another
  // thread has raised the mark to latest or beyond.
  while (upTo < latest && !FAbortUpTo.compare_exchange_weak(upTo, latest)) {
  }
}

std::int64_t TAudioAnalyzer::NewRequest() {
  const std::int64_t request = ++FRequest;
  std::int64_t upTo = FAbortUpTo.load();
  // With four requests made, the fifth gets number 5 and lifts the mark to 4: loads 1 to 4 stop,
  // and 5 runs until a later Abort or request. An Abort that has already seen number 5 is not
  // undone, since a higher mark stays.
  while (upTo < request - 1 && !FAbortUpTo.compare_exchange_weak(upTo, request - 1)) {
  }
  return request;
}

// Leaves the requested rate and FLastError alone. RunLoad depends on that: it clears after a
// failure, and the message must still be there for the caller.
void TAudioAnalyzer::Clear() {
  const std::lock_guard<std::mutex> lock(FSamplesLock);
  FFileName.clear();
  FSamples.Clear();
  FStepCount = 0;
  FStartTimeMs = FStopTimeMs = -1;
  FFrame.Clear();
}

void TAudioAnalyzer::CloseFile() {
  FBuffer = {};
  FReader.reset();
}

QString TAudioAnalyzer::LastError() const {
  const std::lock_guard<std::mutex> lock(FSamplesLock);
  return FLastError;
}

void TAudioAnalyzer::SetLastError(const QString &AText) {
  const std::lock_guard<std::mutex> lock(FSamplesLock);
  FLastError = AText;
}

void TAudioAnalyzer::SetSamples(const TAudioSamples &AValue) {
  const std::lock_guard<std::mutex> lock(FSamplesLock);
  FSamples = AValue;
  // Taken as it is, without the lower bound of 20 that SetSamplesPerSecond applies, so the rate
  // can be 0 here; StepTime checks for that before it divides.
  FSamplesPerSecond = AValue.SamplesPerSecond;
  FStepCount = AValue.Count();
}

TAudioSamples TAudioAnalyzer::CopySamples() const {
  const std::lock_guard<std::mutex> lock(FSamplesLock);
  TAudioSamples copy;
  copy.DurationMs = FSamples.DurationMs;
  copy.SamplesPerSecond = FSamples.SamplesPerSecond;
  copy.LastSampleIndex = FSamples.LastSampleIndex;
  // Duration and rate are copied whole but only the filled steps: with 1200 steps and
  // LastSampleIndex 299 the copy holds 300, which a view can still place on the full duration.
  const int filled = FSamples.IsEmpty() ? 0 : std::min(FSamples.Count(), FSamples.LastSampleIndex + 1);
  copy.Samples.assign(FSamples.Samples.begin(), FSamples.Samples.begin() + filled);
  return copy;
}

void TAudioAnalyzer::SetSamplesPerSecond(int AValue) { FSamplesPerSecond = std::max(AValue, 20); }

void TAudioAnalyzer::SetupSamples(TDurationMs ADurationMs) {
  if (ADurationMs > MaxDurationMs)
    throw EAudioReadError(QStringLiteral("The audio is too long to analyse (%1 hours, at most %2): %3")
                              .arg(ADurationMs / 3600000)
                              .arg(MaxDurationMs / 3600000)
                              .arg(FFileName),
                          BASS_ERROR_FILEFORM);
  const std::lock_guard<std::mutex> lock(FSamplesLock);
  FSamples.DurationMs = ADurationMs;
  if (ADurationMs <= 0)
    return;
  const double seconds = FSamples.DurationSec();
  std::int64_t count = std::int64_t(std::trunc(seconds * FSamplesPerSecond));
  // Ten seconds at 20 per second would give 200 steps, so the rate becomes 51 (512 / 10, rounded)
  // and the count 512. The cap of 1e9 keeps the conversion to int in range for tiny durations. The
  // raised rate stays in force for later loads.
  if (count < 512) {
    SetSamplesPerSecond(int(std::min(std::nearbyint(512.0 / seconds), 1e9)));
    count = 512;
  }
  // Checked before the allocation; it also guarantees that the count fits the int of FStepCount. A
  // full 24 hours passes at 1553 steps per second (134179200) and fails at 1554.
  if (count > MaxSteps)
    throw EAudioReadError(
        QStringLiteral("Too many waveform steps (%1 per second): %2").arg(FSamplesPerSecond).arg(FFileName),
        BASS_ERROR_ILLPARAM);
  FSamples.Samples.assign(std::size_t(count), TAudioSample{});
  FSamples.SamplesPerSecond = FSamplesPerSecond;
  FStepCount = int(count);
}

bool TAudioAnalyzer::OpenFile(const QString &AFileName, bool APrefereBass) {
  Clear();
  FFileName = AFileName;
  if (!QFileInfo(AFileName).isFile()) {
    SetLastError(QStringLiteral("File not found: ") + AFileName);
    return false;
  }
  const bool useBass = APrefereBass && IsBassFile(AFileName);
  std::unique_ptr<TAudioReader> reader;
  if (useBass)
    reader = std::make_unique<TBassFileReader>();
  else
    reader = std::make_unique<TDirectShowFileReader>();
  try {
    reader->SetFileName(AFileName);
    FWaveFormat = reader->WaveFormat();
  } catch (const Exception &E) {
    SetLastError(E.message());  // kept for the caller when no reader opens the file
  }
  FReader = std::move(reader);
  if (FReader->DurationMs() <= 0 || FWaveFormat.nBlockAlign == 0) {
    CloseFile();
    // Passing false makes useBass false in the second call, so the fallback happens once. An error
    // text from the first reader is kept and is reported if the second reader fails without one of
    // its own.
    if (useBass)
      return OpenFile(AFileName, false);
    if (LastError().isEmpty())
      SetLastError(QStringLiteral("File does not contain audio: ") + AFileName);
    return false;
  }
  // Drops the message a failed first reader may have left, now that the fallback has opened the
  // file.
  SetLastError({});
  SetupSamples(FReader->DurationMs());
  if (FSamplesPerSecond <= 0)
    return false;
  // One step's bytes: 1000 / rate milliseconds in whole frames (at least one).
  const double bytes = double(FWaveFormat.nAvgBytesPerSec) / FSamplesPerSecond;
  // At 176400 bytes per second, 4 bytes per frame and 20 steps per second, a step is 8820 bytes or
  // 2205 frames. At very high rates the aligned size can reach 0, hence the minimum of one frame.
  FSampleBufferSize =
      int(std::max<std::int64_t>(FWaveFormat.AlignBytes(std::int64_t(std::nearbyint(bytes))), FWaveFormat.nBlockAlign));
  FBuffer.assign(std::size_t(FSampleBufferSize), 0);
  return true;
}

TDurationMs TAudioAnalyzer::StepTime(int AIndex) const {
  if (FSamplesPerSecond <= 0)
    return 0;
  // Counted from the start of the range read, so a step found in a later window gives a time in
  // the file: step 30 at 20 per second, with the start at 5000, is 6500 ms.
  return FStartTimeMs + TDurationMs(std::nearbyint(double(AIndex) * 1000.0 / FSamplesPerSecond));
}

TAudioSample TAudioAnalyzer::PeakOf(TAudioFrame &AFrame, const void *ABuffer, std::size_t ASize,
                                    const TWaveFormatEx &AWaveFormat) {
  const int bits = AWaveFormat.wBitsPerSample;
  const int channels = AWaveFormat.nChannels;
  const std::size_t align = AWaveFormat.nBlockAlign;
  // Anything the fast loop cannot handle goes through the frame class. The alignment test ensures
  // that both bytes of a 16-bit sample lie within their frame.
  if (!ABuffer || (bits != 8 && bits != 16) || channels <= 0 || align < std::size_t(channels * bits / 8)) {
    AFrame.FromBytes(ABuffer, ASize, AWaveFormat, 1.0);
    return AFrame.MaxVolume;
  }
  const auto *data = static_cast<const std::uint8_t *>(ABuffer);
  const std::size_t step = align / std::size_t(channels);
  // The division drops an incomplete frame at the end: 10 bytes of 4-byte frames count as 2
  // frames.
  const std::size_t frames = ASize / align;
  int peak[2] = {0, 0};
  for (std::size_t f = 0; f < frames; ++f) {
    const std::uint8_t *p = data + f * align;
    for (int c = 0; c < std::min(channels, 2); ++c) {
      const std::uint8_t *q = p + std::size_t(c) * step;
      // 8-bit PCM is unsigned around 128, so 255 becomes 32512 and 0 becomes -32768. The magnitude
      // is capped at 32767 because 32768 would not fit the int16 result.
      const int v = bits == 16 ? int(std::int16_t(std::uint16_t(q[0] | q[1] << 8))) : (int(q[0]) - 128) * 256;
      peak[c] = std::max(peak[c], v < 0 ? std::min(-v, 32767) : v);
    }
  }
  if (channels == 1)
    peak[1] = peak[0];  // a mono block has equal channels
  TAudioSample result;
  result.Channel[0] = std::int16_t(peak[0]);
  result.Channel[1] = std::int16_t(peak[1]);
  return result;
}

void TAudioAnalyzer::ReadSteps(TDurationMs AStartMs, TDurationMs AStopMs) {
  const qint64 duration = FSamples.DurationMs;
  FStartTimeMs = AStartMs >= 0 ? std::clamp<qint64>(AStartMs, 0, duration) : 0;
  FStopTimeMs = AStopMs >= 0 ? std::clamp<qint64>(AStopMs, FStartTimeMs, duration) : duration;
  FReader->SetPositionMs(std::max<qint64>(AStartMs, 0));
  const int count = FSamples.Count();  // only this thread changes it
  for (int i = 0; i < count && !Aborted(); ++i) {
    const int got = FReader->ReadBytes(FBuffer.data(), FSampleBufferSize);
    if (got <= 0)
      break;
    const TAudioSample peak = PeakOf(FFrame, FBuffer.data(), std::size_t(got), FWaveFormat);
    // Locked after the read and the peak calculation, so CopySamples does not wait for file
    // access.
    const std::lock_guard<std::mutex> lock(FSamplesLock);
    FSamples.Samples[std::size_t(i)] = peak;
    FSamples.LastSampleIndex = i;
    // The first step that starts past the stop time is still kept: from 0 to 1000 ms at 20 per
    // second, step 21 (1050 ms) ends the loop with 22 steps. FStepCount keeps the full count, from
    // which ReadWindow rebuilds the steps for its next window.
    if (FStopTimeMs > 0 && StepTime(i) > FStopTimeMs) {
      FSamples.SetCount(i + 1);
      break;
    }
  }
}

void TAudioAnalyzer::StartPending() {
  const std::lock_guard<std::mutex> lock(FPendingLock);
  ++FPending;
}

void TAudioAnalyzer::EndPending() {
  // Notified under the lock: a destructor waiting for it cannot finish before this returns.
  const std::lock_guard<std::mutex> lock(FPendingLock);
  --FPending;
  FPendingDone.notify_all();
}

bool TAudioAnalyzer::LoadFromFile(const QString &AFileName, TDurationMs AStartMs, TDurationMs AStopMs) {
  return RunLoad(NewRequest(), AFileName, AStartMs, AStopMs);
}

bool TAudioAnalyzer::RunLoad(std::int64_t ARequest, const QString &AFileName, TDurationMs AStartMs,
                             TDurationMs AStopMs) {
  const std::lock_guard<std::mutex> load(FLoadLock);  // waits for the end of the load before
  // Set before the first call of Aborted, which compares this number with the mark.
  FCurrent = ARequest;
  if (Aborted())
    return false;  // aborted before it began: nothing of it is kept
  FRunning = true;
  SetLastError({});
  bool result = false;
  try {
    if (OpenFile(AFileName, FPrefereBass)) {
      ReadSteps(AStartMs, AStopMs);
      const std::lock_guard<std::mutex> lock(FSamplesLock);
      // Cuts off the steps the reader had no data for, when the audio ends before its stated
      // duration.
      FSamples.SetCount(FSamples.LastSampleIndex + 1);
      result = !Aborted();
    }
  } catch (const Exception &E) {
    SetLastError(E.message());
  } catch (...) {
    CloseFile();
    Clear();
    FRunning = false;
    throw;
  }
  CloseFile();
  if (!result) {
    // Failed or aborted: nothing half-read is kept (the duration stays, as after Clear).
    Clear();
  }
  FRunning = false;
  if (result && OnFinshed) {
    const std::weak_ptr<int> alive = FAlive;
    // The target is tested again when the call runs, as it may have been cleared since it was
    // queued.
    ThreadUtil.Queue([this, alive] {
      if (alive.lock() && OnFinshed)
        OnFinshed(this);
    });
  }
  return result;
}

bool TAudioAnalyzer::LoadFromFileAsyncWait(const QString &AFileName) {
  bool result = false;
  // Numbered on the calling thread, so the order of the calls decides which load is the latest,
  // not the order in which the workers start.
  const std::int64_t request = NewRequest();
  StartPending();
  ThreadUtil.RunWait(
      [this, request, AFileName, &result] {
        try {
          result = RunLoad(request, AFileName, -1, -1);
        } catch (...) {
          // The count must drop on the exception path too, or the destructor would wait forever.
          EndPending();
          throw;
        }
        EndPending();
      },
      // The caller waits for it: at idle priority a busy machine would starve the load, and the
      // waiting caller with it (Linux's idle class is never raised for a thread kept waiting).
      TThreadPriority::tpNormal);
  return result;
}

void TAudioAnalyzer::LoadFromFileAsync(const QString &AFileName) {
  const std::int64_t request = NewRequest();
  StartPending();
  ThreadUtil.Run([this, request, AFileName] {
    try {
      RunLoad(request, AFileName, -1, -1);
    } catch (...) {
      EndPending();
      throw;
    }
    EndPending();
  });
}

void TAudioAnalyzer::LoadFromFileAsync(const QString &AFileName, TOnLoadEnded AOnEnded) {
  const std::int64_t request = NewRequest();
  StartPending();
  ThreadUtil.Run(
      [this, request, AFileName, onEnded = std::move(AOnEnded)] {
        bool result = false;
        try {
          result = RunLoad(request, AFileName, -1, -1);
        } catch (...) {
          EndPending();
          throw;
        }
        const std::weak_ptr<int> alive = FAlive;
        // Queued before the pending count drops: a destructor waiting for it makes FAlive expire
        // only after this, and the queued call checks it on the main thread.
        ThreadUtil.Queue([this, alive, request, result, onEnded] {
          // The alive test has to stand first: the other conditions read members, which are gone
          // once it fails.
          if (alive.lock() && onEnded && FRequest.load() == request && !IsAborted())
            onEnded(result);
        });
        EndPending();
      },
      false, 0, {}, TThreadPriority::tpIdle);
}

void TAudioAnalyzer::LoadFromBuffer(const void *ABuffer, std::int64_t ASize, const TWaveFormatEx &AWaveFormat) {
  const std::int64_t request = NewRequest();
  const std::lock_guard<std::mutex> load(FLoadLock);
  FCurrent = request;
  Clear();
  if (!ABuffer || ASize <= 0 || AWaveFormat.nBlockAlign == 0)
    return;
  FWaveFormat = AWaveFormat;
  // No handler here: an EAudioReadError for too long a buffer or too many steps goes straight to
  // the caller.
  SetupSamples(AWaveFormat.BytesToMs(ASize));
  const int count = FSamples.Count();
  if (count == 0)
    return;
  // Steps start on whole frames, so that no step reads a frame from its middle.
  const std::int64_t step = std::max<std::int64_t>(
      AWaveFormat.AlignBytes(std::int64_t(AWaveFormat.nAvgBytesPerSec) / FSamplesPerSecond), AWaveFormat.nBlockAlign);
  const auto *data = static_cast<const std::uint8_t *>(ABuffer);
  FStartTimeMs = 0;
  FStopTimeMs = FSamples.DurationMs;
  for (int i = 0; i < count; ++i) {
    const std::int64_t offset = std::int64_t(i) * step;
    // Rounded rates can give more steps than the data fills; those left over stay zero.
    if (offset >= ASize)
      break;
    // The last step takes the whole remainder. 1323000 bytes at 22050 per second, one byte per
    // frame, make 1200 steps of 1102 bytes, and the last one covers 1702.
    const std::int64_t size = i == count - 1 ? ASize - offset : std::min(step, ASize - offset);
    const TAudioSample peak = PeakOf(FFrame, data + offset, std::size_t(size), AWaveFormat);
    const std::lock_guard<std::mutex> lock(FSamplesLock);
    FSamples.Samples[std::size_t(i)] = peak;
    FSamples.LastSampleIndex = i;
  }
}
