#include "audio/player/Audio_Output.h"

#include "audio/Audio_MixerDevice.h"
#include "audio/PulseAudio.h"
#include "foundation/Thread_Functions.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int StreamOpenTimeoutMs = 3000;

void unrefOp(pa_operation *op) {
  if (op)
    pa_operation_unref(op);
}

[[noreturn]] void raisePulse(int ACode) {
  throw EAudioOutputError(
      QStringLiteral("PulseAudio error %1: %2").arg(ACode).arg(QString::fromUtf8(pa_strerror(ACode))), ACode);
}

}  // namespace

void PcmPeaks(const void *AData, int64_t ASize, const TWaveFormatEx &AFormat, int32_t &ALeft, int32_t &ARight) {
  ALeft = ARight = 0;
  const int channels = std::max<int>(AFormat.nChannels, 1);
  if (!AData || ASize <= 0)
    return;
  if (AFormat.wBitsPerSample == 8) {
    const auto *p = static_cast<const uint8_t *>(AData);
    for (int64_t i = 0; i < ASize; ++i) {
      const int32_t v = std::abs((int32_t(p[i]) - 128) * 256);
      int32_t &peak = (channels == 1 || (i % channels) == 0) ? ALeft : ARight;
      peak = std::max(peak, v);
      if (channels == 1)
        ARight = ALeft;
    }
    return;
  }
  if (AFormat.wBitsPerSample != 16)
    return;
  const auto *p = static_cast<const int16_t *>(AData);
  const int64_t n = ASize / 2;
  for (int64_t i = 0; i < n; ++i) {
    const int32_t v = std::abs(int32_t(p[i]));
    if (channels == 1) {
      ALeft = std::max(ALeft, v);
    } else if (i % channels == 0) {
      ALeft = std::max(ALeft, v);
    } else if (i % channels == 1) {
      ARight = std::max(ARight, v);
    }
  }
  if (channels == 1)
    ARight = ALeft;
}

TAudioOutput::TAudioOutput() = default;

TAudioOutput::~TAudioOutput() { Close(); }

void TAudioOutput::Open(const TMixerDevice *ADevice, const TWaveFormatEx &AFormat, int ABufferMs) {
  std::lock_guard lock(FLock);
  closeLocked();
  FFormat = AFormat;
  FCapacity = std::max<int64_t>(AFormat.MsToBytes(ABufferMs), AFormat.nBlockAlign);
  FWritten = 0;
  restartClockLocked(0);
  FBase = 0;
  FBaseKnown = true;  // a new stream's write index starts at 0
  FPaused = true;
  FMeters.clear();
  if (ADevice && ADevice->IsNullOutput()) {
    FNull = std::make_unique<TNullOutput>();
    FNull->Start(AFormat, ABufferMs);
    FNull->Pause();
    return;
  }
  TPulseAudio &pulse = TPulseAudio::Instance();
  if (!pulse.Connect())
    raisePulse(pulse.LastErrorCode() ? pulse.LastErrorCode() : PA_ERR_CONNECTIONREFUSED);
  pa_sample_spec spec{PulseSampleFormat(AFormat.wBitsPerSample), AFormat.nSamplesPerSec, uint8_t(AFormat.nChannels)};
  if (!pa_sample_spec_valid(&spec))
    raisePulse(PA_ERR_INVALID);
  TPulseWait wait;
  int err = 0;
  {
    TPulseLock plock(pulse);
    if (!pulse.Context())
      raisePulse(PA_ERR_CONNECTIONTERMINATED);
    FStream = pa_stream_new(pulse.Context(), "Talvenor player", &spec, nullptr);
    if (!FStream)
      raisePulse(pa_context_errno(pulse.Context()));
    pa_stream_set_state_callback(FStream, &PulseStreamStateFinish, &wait);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(FCapacity);
    // A small pre-buffer: a short last block of a file still starts to play.
    attr.prebuf = uint32_t(std::max<int64_t>(AFormat.MsToBytes(20), AFormat.nBlockAlign));
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const QByteArray sink = ADevice && ADevice->IsReal() ? ADevice->ID.toUtf8() : QByteArray();
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    pa_cvolume cv;
    pa_cvolume_set(&cv, spec.channels, pa_sw_volume_from_linear(double(FVolume.load()) / 100000.0));
    if (pa_stream_connect_playback(FStream, sink.isEmpty() ? nullptr : sink.constData(), &attr, flags, &cv, nullptr) <
        0)
      err = pa_context_errno(pulse.Context());
  }
  err = PulseAwaitStreamReady(FStream, wait, err, StreamOpenTimeoutMs);
  if (err != 0) {
    closeLocked();
    raisePulse(err);
  }
  // Corked once more by request: the interpolated clock then stands still until Resume (a stream
  // started corked by its flag alone lets it run).
  TPulseLock plock(pulse);
  unrefOp(pa_stream_cork(FStream, 1, nullptr, nullptr));
}

void TAudioOutput::Close() {
  std::lock_guard lock(FLock);
  closeLocked();
}

void TAudioOutput::closeLocked() {
  FNull.reset();
  if (FStream) {
    TPulseLock plock;
    pa_stream_set_state_callback(FStream, nullptr, nullptr);
    pa_stream_disconnect(FStream);
    pa_stream_unref(FStream);
    FStream = nullptr;
  }
  FWritten = 0;
  restartClockLocked(0);
  FMeters.clear();
  FPaused = true;
}

bool TAudioOutput::IsOpen() const {
  std::lock_guard lock(FLock);
  return FNull || FStream;
}

bool TAudioOutput::IsNull() const {
  std::lock_guard lock(FLock);
  return bool(FNull);
}

TWaveFormatEx TAudioOutput::Format() const {
  std::lock_guard lock(FLock);
  return FFormat;
}

std::optional<double> TAudioOutput::serverHeardLocked() {
  // What libpulse would call the stream's time, computed here without its floor (which holds the
  // time a corked stream ran up while it waited) and without taking the read index alone (the
  // sink's buffer is taken, not yet heard): the read index less the sink's latency, plus the wall
  // time since that timing while the stream plays. Counted on the server's write index.
  TPulseLock plock;
  const pa_timing_info *ti = pa_stream_get_timing_info(FStream);
  if (!ti || ti->read_index_corrupt)
    return std::nullopt;
  if (!ti->write_index_corrupt) {
    FBase = double(ti->write_index - FWritten);
    FBaseKnown = true;
  }
  if (!FBaseKnown)
    return std::nullopt;  // a flush not yet answered: where the new audio starts is unknown
  const double rate = double(FFormat.nAvgBytesPerSec) / 1e6;
  const double taken = double(ti->read_index);
  double heard = taken - double(ti->sink_usec) * rate;
  if (!FPaused) {
    timeval now{};
    pa_gettimeofday(&now);
    heard += double(pa_timeval_diff(&now, &ti->timestamp)) * rate;
    // A stream that ran dry (or the timing of before the uncork) plays out what the sink took.
    if (!ti->playing)
      heard = std::min(heard, taken);
  }
  return heard - FBase;
}

int64_t TAudioOutput::playedLocked() {
  if (FNull)
    return FNull->PlayedBytes();
  if (!FStream)
    return 0;
  // Paused, the count stands where it was when the cork was asked for: the server's clock and
  // read index still move while the cork takes effect and what the sink held is taken back.
  if (FPaused)
    return FPlayed;
  const std::optional<double> heard = serverHeardLocked();
  if (!heard)
    return FPlayed;
  // Never more than the time since Resume or Flush allows, never back.
  const double sinceResume =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - FResumedAt).count() * FFormat.nAvgBytesPerSec;
  const double count = std::min(*heard, double(FResumedPlayed) + sinceResume);
  FPlayed = std::clamp<int64_t>(FFormat.AlignBytes(int64_t(std::max(count, 0.0))), FPlayed, FWritten);
  return FPlayed;
}

void TAudioOutput::restartClockLocked(int64_t APlayed) {
  FPlayed = FResumedPlayed = APlayed;
  FResumedAt = std::chrono::steady_clock::now();
}

int64_t TAudioOutput::queuedLocked() {
  if (FNull)
    return FNull->QueuedBytes();
  return FStream ? std::max<int64_t>(FWritten - playedLocked(), 0) : 0;
}

int64_t TAudioOutput::WritableBytes() {
  std::lock_guard lock(FLock);
  if (FNull)
    return FNull->WritableBytes();
  if (!FStream)
    return 0;
  // Our own count, not the server's request: a corked stream requests nothing, yet a line's
  // relay queues into it while it waits.
  return FFormat.AlignBytes(std::max<int64_t>(FCapacity - queuedLocked(), 0));
}

int64_t TAudioOutput::MsUntilWritable(int64_t ABytes) {
  std::lock_guard lock(FLock);
  if (!FNull && !FStream)
    return -1;
  const int64_t want = std::min(ABytes, FCapacity);
  const int64_t queued = queuedLocked();
  const int64_t missing = want - std::max<int64_t>(FCapacity - queued, 0);
  if (missing <= 0)
    return 0;
  if (FPaused)
    return -1;
  // Rounded up, so that a wake-up finds the room there and not a byte short.
  return (missing * 1000 + FFormat.nAvgBytesPerSec - 1) / std::max<int64_t>(FFormat.nAvgBytesPerSec, 1) + 1;
}

int64_t TAudioOutput::Write(const void *AData, int64_t ASize) {
  std::lock_guard lock(FLock);
  int64_t taken = 0;
  if (FNull) {
    taken = FNull->Write(AData, ASize);
  } else if (FStream && ASize > 0) {
    const int64_t room = std::max<int64_t>(FCapacity - queuedLocked(), 0);
    TPulseLock plock;
    taken = FFormat.AlignBytes(std::min<int64_t>(room, ASize));
    if (taken > 0 && pa_stream_write(FStream, AData, size_t(taken), nullptr, 0, PA_SEEK_RELATIVE) < 0)
      taken = 0;
  }
  // The meters keep one peak per 50 ms written, read later at the play position.
  const int64_t step = std::max<int64_t>(FFormat.MsToBytes(50), FFormat.nBlockAlign);
  for (int64_t done = 0; done < taken; done += step) {
    const int64_t n = std::min(step, taken - done);
    TMeterBlock block{FWritten + n, 0, 0};
    PcmPeaks(static_cast<const char *>(AData) + done, n, FFormat, block.Left, block.Right);
    FWritten += n;
    FMeters.push_back(block);
  }
  return taken;
}

int64_t TAudioOutput::QueuedBytes() {
  std::lock_guard lock(FLock);
  return queuedLocked();
}

int64_t TAudioOutput::PlayedBytes() {
  std::lock_guard lock(FLock);
  return playedLocked();
}

int64_t TAudioOutput::PlayedMs() {
  std::lock_guard lock(FLock);
  return FFormat.BytesToMs(playedLocked());
}

void TAudioOutput::Pause() {
  std::lock_guard lock(FLock);
  if (!FPaused)
    playedLocked();  // the count stands where it is now
  FPaused = true;
  if (FNull)
    FNull->Pause();
  else if (FStream) {
    TPulseLock plock;
    unrefOp(pa_stream_cork(FStream, 1, nullptr, nullptr));
  }
}

void TAudioOutput::Resume() {
  std::lock_guard lock(FLock);
  if (FPaused && FStream)
    restartClockLocked(FPlayed);
  FPaused = false;
  if (FNull)
    FNull->Resume();
  else if (FStream) {
    TPulseLock plock;
    unrefOp(pa_stream_cork(FStream, 0, nullptr, nullptr));
  }
}

bool TAudioOutput::Paused() const {
  std::lock_guard lock(FLock);
  return FPaused;
}

void TAudioOutput::Flush() {
  std::lock_guard lock(FLock);
  FMeters.clear();
  if (FNull) {
    const bool paused = FPaused;
    FNull->Stop();
    FNull->Start(FFormat, int(FFormat.BytesToMs(FCapacity)));
    if (paused)
      FNull->Pause();
    FWritten = 0;
    return;
  }
  if (!FStream)
    return;
  {
    TPulseLock plock;
    unrefOp(pa_stream_flush(FStream, nullptr, nullptr));
  }
  // The count starts again at 0 where the next write lands, which the answer to the flush tells.
  restartClockLocked(0);
  FBaseKnown = false;
  FWritten = 0;
}

void TAudioOutput::SetVolume(int32_t AValue) {
  const int32_t value = std::clamp<int32_t>(AValue, 0, 100000);
  std::lock_guard lock(FLock);
  // The player sets its envelope's volume at every position step: an unchanged value would
  // cost the sound server a request and its thread a wake-up each time. A stream is opened
  // with the current value, so an unchanged one is already in place.
  if (FVolume.exchange(value) == value)
    return;
  applyVolumeLocked();
}

void TAudioOutput::applyVolumeLocked() {
  if (!FStream)
    return;
  TPulseAudio &pulse = TPulseAudio::Instance();
  TPulseLock plock(pulse);
  if (!pulse.Context() || pa_stream_get_state(FStream) != PA_STREAM_READY)
    return;
  pa_cvolume cv;
  pa_cvolume_set(&cv, FFormat.nChannels, pa_sw_volume_from_linear(double(FVolume.load()) / 100000.0));
  unrefOp(pa_context_set_sink_input_volume(pulse.Context(), pa_stream_get_index(FStream), &cv, nullptr, nullptr));
}

void TAudioOutput::GetMeter(int32_t &ALeft, int32_t &ARight) {
  std::lock_guard lock(FLock);
  ALeft = ARight = 0;
  if (FPaused || (!FNull && !FStream))
    return;
  const int64_t played = playedLocked();
  while (!FMeters.empty() && FMeters.front().End <= played)
    FMeters.pop_front();
  if (FMeters.empty())
    return;
  ALeft = FMeters.front().Left;
  ARight = FMeters.front().Right;
}

void TAudioFeeder::Start(std::function<bool()> AStep, const QString &AName, int AIdleMs, TThreadPriority APriority) {
  const int idle = std::max(AIdleMs, 1);
  StartTimed(
      [step = std::move(AStep), idle] {
        try {
          return step() ? 0 : idle;
        } catch (...) {
          return idle;  // a failing decode leaves the output to run dry
        }
      },
      AName, APriority);
}

void TAudioFeeder::StartTimed(TTimedStep AStep, const QString &AName, TThreadPriority APriority) {
  if (FThread.joinable())
    return;
  auto state = std::make_shared<TState>();
  FState = state;
  FThread = std::thread([state, step = std::move(AStep), name = AName, APriority] {
    SetCurrentThreadSystemName(name);
    SetCurrentThreadPriority(APriority);
    for (;;) {
      {
        std::lock_guard lock(state->Mutex);
        if (state->Stop)
          return;
      }
      int waitMs = 0;
      try {
        waitMs = step();
      } catch (...) {
        waitMs = 5;  // a failing decode leaves the output to run dry
      }
      if (waitMs != 0) {
        std::unique_lock lock(state->Mutex);
        const auto woken = [&] { return state->Stop || state->Wake; };
        if (waitMs < 0)
          state->Cond.wait(lock, woken);
        else
          state->Cond.wait_for(lock, std::chrono::milliseconds(waitMs), woken);
        state->Wake = false;
      }
    }
  });
}

void TAudioFeeder::Stop(bool AWait) {
  if (!FThread.joinable())
    return;
  {
    std::lock_guard lock(FState->Mutex);
    FState->Stop = true;
  }
  FState->Cond.notify_all();
  if (!AWait || FThread.get_id() == std::this_thread::get_id())
    FThread.detach();
  else
    FThread.join();
  FState.reset();
}

void TAudioFeeder::Wake() {
  if (!FState)
    return;
  {
    std::lock_guard lock(FState->Mutex);
    FState->Wake = true;
  }
  FState->Cond.notify_all();
}
