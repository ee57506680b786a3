#include "audio/player/Audio_BassMixer.h"

#include "audio/Audio_Clock.h"
#include "audio/BassDll.h"
#include "audio/player/Audio_PlayerLog.h"
#include "audio/player/Audio_StreamMeta.h"
#include "media/MarkArithmetic.h"
#include "foundation/Language_Functions.h"

#include <condition_variable>
#include <thread>

namespace {

void debugOut(const QString &AText) { qCDebug(lcPlayer).noquote() << QStringLiteral("TBassMixer: ") + AText; }

}  // namespace

/// A stream being opened on the back end's opening thread; the waiting side may give up on it,
/// and the opening thread then frees what it made. Cancel ends the connecting soon.
struct TBassMixer::TPendingOpen {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;
  TBassStreamPtr Stream;
  std::shared_ptr<std::atomic<bool>> Cancel = std::make_shared<std::atomic<bool>>(false);
};

TBassMixer::TBassMixer() : FDevice(QString()) {
  FReconnectTimer = std::make_unique<TThreadTimer>(
      QStringLiteral("TBassMixer.ReconnectTimer"), false, 1000, [this](TThreadTimer *) { onReconnectTimer(); }, true);
}

TBassMixer::~TBassMixer() {
  FReconnectTimer->Stop();
  CloseMedia();
  endOpening();
  FReconnectTimer.reset();  // waits for a tick under way
}

bool TBassMixer::IsStreamName(const QString &AName) {
  return AName.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
}

int64_t TBassMixer::nowMs() const { return AudioClockMs(); }

bool TBassMixer::valid() { return IsBassLoaded() && FStream != nullptr; }

QString TBassMixer::GetMediaName() {
  std::lock_guard lock(FLock);
  return FMediaName;
}

void TBassMixer::CloseMedia() {
  FGeneration.fetch_add(1);  // a stream still connecting is dropped
  std::lock_guard op(FOpLock);
  FFeeder.Stop();
  std::lock_guard lock(FLock);
  FReconnectTimer->Stop();
  FMediaName.clear();
  FDurationMs = 0;
  FSeekBaseMs = 0;
  FLastBufferReadMs = 0;
  FStream.reset();
  FOutput.Close();
  FMeta.clear();
  FHasPendingMeta = false;
  FEnded = false;
  FStatus = psStop;
}

void TBassMixer::LoadMedia(const QString &AValue) {
  std::lock_guard op(FOpLock);
  loadMediaLocked(AValue);
}

void TBassMixer::loadMediaLocked(const QString &AValue) {
  if (!IsBassLoaded())
    return;
  CloseMedia();
  const uint64_t generation = FGeneration.load();
  debugOut(QStringLiteral("LoadMedia: ") + AValue);
  {
    std::lock_guard lock(FLock);
    FMediaName = AValue;
  }
  if (AValue.isEmpty())
    return;
  debugOut(QStringLiteral("Buffer: %1ms").arg(FBufferMs.load()));
  const bool isStream = IsStreamName(AValue);
  TBassStreamPtr stream;
  if (isStream)
    stream = openURL(AValue, generation);
  else
    ThreadUtil.RunWait([&] { stream = CreateBassFileStream(AValue, BASS_UNICODE); });
  if (!takeStream(AValue, generation, std::move(stream)))
    return;  // cleared or replaced meanwhile (Stop, CloseMedia, a newer load): this load is over
  bool opened;
  {
    std::lock_guard lock(FLock);
    opened = valid();
  }
  if (!opened) {
    refuseLoad(AValue, isStream);
    return;
  }
  UpdateCodecInfo();
  setUpStream(generation, isStream);
  if (isStream)
    UpdateMeta();
  UpdateRealDevice();
}

TBassStreamPtr TBassMixer::openURL(const QString &AUrl, uint64_t AGeneration) {
  // The connection may hang: it runs on the opening thread, the wait has a time limit, and Stop,
  // CloseMedia or a newer load end the wait. The late stream is then freed on that thread.
  endOpening();
  auto pending = std::make_shared<TPendingOpen>();
  FOpening = pending;
  FOpeningThread = std::thread([pending, url = AUrl] {
    TBassStreamPtr s = CreateBassURLStream(url, 0x900000, pending->Cancel);
    std::lock_guard lock(pending->Lock);
    if (!pending->Abandoned)
      pending->Stream = std::move(s);
    pending->Finished = true;
    pending->Done.notify_all();
  });
  TBassStreamPtr stream;
  ThreadUtil.RunWait([&] { stream = waitForOpening(*pending, AGeneration); });
  return stream;
}

TBassStreamPtr TBassMixer::waitForOpening(TPendingOpen &APending, uint64_t AGeneration) {
  std::unique_lock lock(APending.Lock);
  const int64_t deadline = AudioClockMs() + StreamOpenTimeoutMs.load();
  while (!APending.Finished && FGeneration.load() == AGeneration && AudioClockMs() < deadline)
    APending.Done.wait_for(lock, std::chrono::milliseconds(10));
  if (!APending.Finished) {
    APending.Abandoned = true;
    *APending.Cancel = true;  // the connection ends soon instead of at its own time limit
  }
  return std::move(APending.Stream);
}

void TBassMixer::endOpening() {
  // FFmpeg checks the cancel flag while it connects and reads; only a name lookup under way
  // finishes first.
  if (FOpening)
    *FOpening->Cancel = true;
  if (FOpeningThread.joinable())
    FOpeningThread.join();
  FOpening.reset();
}

bool TBassMixer::takeStream(const QString &AValue, uint64_t AGeneration, TBassStreamPtr AStream) {
  if (FGeneration.load() != AGeneration)
    return false;
  std::lock_guard lock(FLock);
  if (FMediaName != AValue)
    return false;
  FStream = std::move(AStream);
  FReadLock = std::make_shared<std::mutex>();
  if (IsStreamName(AValue))
    FDurationMs = EndlessDurationMs;
  else if (FStream)
    FDurationMs = TDurationMs(qint64(std::nearbyint(FStream->Bytes2Seconds(FStream->GetLength()) * 1000.0)));
  else
    FDurationMs = 0;
  return true;
}

void TBassMixer::refuseLoad(const QString &AValue, bool AIsStream) {
  if (AIsStream) {
    FMeta.SetInfo_Error(LangFormat(QStringLiteral("Error.StreamIsNotSupported"), AValue));
    return;
  }
  {
    // Nothing is loaded: the player must not take the name for a loaded medium.
    std::lock_guard lock(FLock);
    FMediaName.clear();
  }
  throw Exception(LangFormat(QStringLiteral("Error.FileIsNotSupported"), AValue));
}

void TBassMixer::setUpStream(uint64_t AGeneration, bool AIsStream) {
  std::lock_guard lock(FLock);
  FWaveFormat = GetBassChannelFormat(FStream.get());
  if (!AIsStream)
    return;
  // Called inside the stream's read on the feeder thread, which keeps this back end alive.
  TBassStream *raw = FStream.get();
  FStream->SetMetaSync([this, raw, AGeneration] {
    if (FGeneration.load() != AGeneration)
      return;
    const QString text = raw->GetTags(BASS_TAG_META);
    std::lock_guard lock(FLock);
    FPendingMeta = text;
    FHasPendingMeta = true;
  });
}

void TBassMixer::UpdateCodecInfo() {
  std::lock_guard lock(FLock);
  if (FStream)
    FMeta.SetInfo_Codec(GetBassCodecInfo(FStream.get()));
}

void TBassMixer::UpdateMeta() {
  // Not while the feeder reads: at load, before it starts.
  std::lock_guard op(FOpLock);
  std::lock_guard read(*FReadLock);
  std::lock_guard lock(FLock);
  if (FStream)
    ParseStreamMeta(FStream->GetTags(BASS_TAG_META), FMeta);
}

void TBassMixer::UpdateRealDevice() {
  std::lock_guard op(FOpLock);
  TMixerDevice *device = BassPlayDevices().FindDevice(&FDevice, false, false);
  std::lock_guard read(*FReadLock);
  std::lock_guard lock(FLock);
  if (!FStream)
    return;
  // Moving to another device: the queued audio is dropped, the position kept.
  const bool wasOpen = FOutput.IsOpen();
  const bool running = wasOpen && !FOutput.Paused();
  const TDurationMs position = wasOpen ? TDurationMs(FSeekBaseMs + FOutput.PlayedMs()) : FSeekBaseMs;
  FFeeder.Stop(false);
  FOutput.Open(device, FWaveFormat, FBufferMs.load());
  FOutput.SetVolume(FVolume.load());
  if (wasOpen && !IsStreamName(FMediaName) && FStream->SetPosition(FStream->Seconds2Bytes(double(position) / 1000.0)))
    FSeekBaseMs = position;
  if (running)
    FOutput.Resume();
  FFeeder.StartTimed(
      [weak = weak_from_this()] {
        const std::shared_ptr<TBassMixer> self = weak.lock();
        return self ? self->feed() : -1;
      },
      QStringLiteral("TBassMixer.Feeder"));
}

int TBassMixer::feed() {
  std::shared_ptr<TBassStream> stream;
  std::shared_ptr<std::mutex> readLock;
  uint64_t generation, seeks;
  int64_t want, blockBytes;
  bool isStream;
  TWaveFormatEx format;
  {
    std::lock_guard lock(FLock);
    if (!FStream || FEnded.load())
      return -1;  // a load, seek or replay wakes the feeder
    format = FWaveFormat;
    isStream = IsStreamName(FMediaName);
    // Decoded in blocks of 50 ms: each goes to the audio callback as it comes.
    blockBytes = std::max<int64_t>(format.MsToBytes(50), format.nBlockAlign);
    // A file's output is refilled a chunk at a time, and the feeder sleeps until it has played
    // enough to take the next one: a few wake-ups a second instead of a poll. A stream keeps its
    // small steps (20 ms of room, blocks of up to 50 ms), so that what it read before a stall is
    // handed on, not held back in a read waiting for the network.
    const int64_t chunk = std::max<int64_t>(format.MsToBytes(isStream ? 20 : std::clamp(FBufferMs.load() / 2, 20, 500)),
                                            format.nBlockAlign);
    // Woken a little early (the sound server's clock is interpolated), the feeder takes what
    // there is room for rather than sleeping once more.
    const int64_t waitMs = FOutput.MsUntilWritable(isStream ? chunk : chunk - chunk / 8);
    if (waitMs != 0) {
      // The tests' manual clock moves by steps: the feeder looks again soon.
      if (AudioManualClock())
        return 5;
      return waitMs < 0 ? -1 : int(std::min<int64_t>(waitMs, 1000));
    }
    // A file is decoded a whole chunk per write (the sound server's thread then wakes once for
    // it); an output that runs (nearly) empty, at a start or after a seek, gets a first block at
    // once.
    const int64_t writable = FOutput.WritableBytes();
    if (isStream)
      want = std::min(writable, blockBytes);
    else
      want = std::min(FOutput.QueuedBytes() < chunk ? blockBytes : chunk, writable);
    if (want <= 0)
      return 5;
    stream = FStream;
    readLock = FReadLock;
    generation = FGeneration.load();
    seeks = FSeeks;
  }
  std::vector<char> data(static_cast<size_t>(want));
  int64_t have = 0;
  bool ended = false;
  while (have < want) {
    const int n = int(std::min(blockBytes, want - have));
    int got;
    {
      std::lock_guard read(*readLock);
      got = stream->GetData(data.data() + have, n);
    }
    TAudioBufferCallBack callback;
    {
      std::lock_guard lock(FLock);
      if (FGeneration.load() != generation || FStream != stream || FSeeks != seeks)
        return 0;  // closed, stopped, replaced or moved meanwhile: what was read is dropped
      if (got == 0 && !isStream)
        ended = true;
      if (got <= 0)
        break;
      FLastBufferReadMs = nowMs();
      callback = FOnAudioBuffer.Get();
    }
    if (callback) {
      try {
        callback(data.data() + have, got, format);
      } catch (...) {
      }
    }
    have += got;
    if (isStream || got < n)
      break;
  }
  std::lock_guard lock(FLock);
  if (FGeneration.load() != generation || FStream != stream || FSeeks != seeks)
    return 0;
  if (have > 0)
    FOutput.Write(data.data(), have);
  if (ended) {
    FEnded = true;
    return -1;
  }
  return have > 0 ? 0 : 5;  // a stream without data yet: look again soon
}

void TBassMixer::internalPlay() {
  FLastBufferReadMs = nowMs();
  debugOut(QStringLiteral("Play"));
  {
    std::lock_guard lock(FLock);
    if (!FOutput.IsOpen()) {
      debugOut(QStringLiteral("InternalPlay.Error: ") + BassErrorText(BASS_ERROR_INIT));
      FStatus = psStop;
      return;
    }
    FOutput.Resume();
  }
  FFeeder.Wake();
  FStatus = psPlay;
  UpdateCodecInfo();
}

void TBassMixer::internalStop() {
  std::lock_guard lock(FLock);
  FOutput.Pause();
  FLastBufferReadMs = 0;
}

void TBassMixer::Play() {
  std::lock_guard op(FOpLock);
  FReconnectTimer->Start();
  FLastBufferReadMs = nowMs();
  bool isValid;
  {
    std::lock_guard lock(FLock);
    isValid = valid();
  }
  if (isValid) {
    if (FEnded.load() && FOutput.QueuedBytes() == 0) {  // played to the end: again from the start
      std::lock_guard read(*FReadLock);
      std::lock_guard lock(FLock);
      FStream->SetPosition(0);
      FOutput.Flush();
      ++FSeeks;
      FSeekBaseMs = 0;
      FEnded = false;
    }
    FStatus = psLoad;
    internalPlay();
  } else if (IsStreamName(GetMediaName())) {
    FStatus = psPlay;  // no sound yet: the reconnect timer keeps trying
  }
}

void TBassMixer::Pause() {
  std::lock_guard op(FOpLock);
  std::lock_guard lock(FLock);
  if (valid()) {
    FOutput.Pause();
    FStatus = psPause;
  }
}

void TBassMixer::Stop() {
  FGeneration.fetch_add(1);  // a reconnect under way gives up
  std::lock_guard op(FOpLock);
  FStatus = psStop;
  FReconnectTimer->Stop();
  std::lock_guard lock(FLock);
  if (valid()) {
    FOutput.Pause();
    FLastBufferReadMs = 0;
  }
}

void TBassMixer::Prepare(TDurationMs APositionMs) {
  if (APositionMs > 0)
    SetPositionMs(APositionMs);
  // The feeder fills the output ahead of Play by itself; give it a moment to do so.
  FFeeder.Wake();
}

void TBassMixer::RestartMedia() {
  std::lock_guard op(FOpLock);
  FIsRestartingMedia = true;
  FLastBufferReadMs = 0;
  FReconnectTimer->Start();
  const uint64_t generation = FGeneration.load();
  const QString name = GetMediaName();
  if (IsStreamName(name)) {
    try {
      internalStop();
      loadMediaLocked(name);
      if (FGeneration.load() == generation + 1) {  // our own load only, no Stop meanwhile
        FLastBufferReadMs = nowMs();
        bool opened;
        {
          std::lock_guard lock(FLock);
          opened = FStream != nullptr;
        }
        if (opened)
          internalPlay();
      }
    } catch (...) {
    }
  } else {
    internalStop();
    internalPlay();
  }
  FIsRestartingMedia = false;
}

void TBassMixer::onReconnectTimer() {
  FReconnectTimer->Stop();
  try {
    const int64_t last = FLastBufferReadMs.load();
    if (IsStreamName(GetMediaName()) && last != 0 && !FIsRestartingMedia.load() && FStatus.load() != psStop &&
        nowMs() - last > StallTimeoutMs) {
      FIsRestartingMedia = true;  // the timer does not wait for the restart
      std::weak_ptr<TBassMixer> weak = weak_from_this();
      ThreadUtil.Run([weak] {
        if (auto self = weak.lock())
          self->RestartMedia();
      });
    }
  } catch (...) {
  }
  if (FStatus.load() != psStop)
    FReconnectTimer->Start();
}

int32_t TBassMixer::GetBufferPercent() {
  std::lock_guard lock(FLock);
  if (IsStreamName(FMediaName) && (!FStream || stalledLocked()))
    return 0;
  return 100;
}

bool TBassMixer::stalledLocked() {
  return FStatus.load() == psPlay && FOutput.IsOpen() && !FOutput.Paused() && !FEnded.load() &&
         FOutput.QueuedBytes() == 0;
}

bool TBassMixer::IsStalled() {
  std::lock_guard lock(FLock);
  return stalledLocked();
}

void TBassMixer::GetMeter(int32_t &ALeft, int32_t &ARight) {
  ALeft = ARight = 0;
  std::lock_guard lock(FLock);
  if (!valid())
    return;
  if (IsStreamName(FMediaName) && (FStatus.load() != psPlay || stalledLocked()))
    return;
  FOutput.GetMeter(ALeft, ARight);
}

TAudioBufferCallBack TBassMixer::GetOnAudioBuffer() { return FOnAudioBuffer.Get(); }

void TBassMixer::SetOnAudioBuffer(TAudioBufferCallBack AValue) { FOnAudioBuffer.Set(std::move(AValue)); }

TDurationMs TBassMixer::GetPositionMs() {
  std::lock_guard lock(FLock);
  if (!valid())
    return 0;
  return markmath::Add(FSeekBaseMs, FOutput.PlayedMs());
}

TPlayStatus TBassMixer::GetStatus() {
  std::lock_guard lock(FLock);
  if (!valid() || !FOutput.IsOpen() || FOutput.Paused() || stalledLocked())
    return psStop;
  if (FEnded.load() && FOutput.QueuedBytes() == 0)
    return psStop;
  return FStatus.load();
}

int32_t TBassMixer::GetVolume() {
  std::lock_guard lock(FLock);
  return valid() ? FOutput.Volume() : 0;
}

void TBassMixer::SetVolume(int32_t AValue) {
  std::lock_guard lock(FLock);
  FVolume = std::clamp<int32_t>(AValue, 0, 100000);
  if (valid())
    FOutput.SetVolume(FVolume.load());
}

TWaveFormatEx TBassMixer::GetWaveFormat() {
  std::lock_guard lock(FLock);
  return FWaveFormat;
}

void TBassMixer::SetBufferMs(int32_t AValue) {
  if (IsBassLoaded())
    FBufferMs = std::clamp<int32_t>(AValue, 100, 10000);
}

void TBassMixer::SetDevice(TMixerDevice *AValue) {
  std::lock_guard op(FOpLock);
  if (AValue)
    FDevice.Assign(*AValue);
  else
    FDevice.Clear();
  if (FStatus.load() != psStop)
    UpdateRealDevice();
}

void TBassMixer::SetPositionMs(TDurationMs AMSec) {
  std::lock_guard op(FOpLock);
  std::lock_guard read(*FReadLock);
  std::lock_guard lock(FLock);
  if (!valid() || IsStreamName(FMediaName))
    return;
  const TDurationMs current = markmath::Add(FSeekBaseMs, FOutput.PlayedMs());
  if (AMSec == current)
    return;
  int64_t bytes = FStream->Seconds2Bytes(double(std::max<qint64>(AMSec, 0)) / 1000.0);
  if (FStream->GetLength() >= 0)
    bytes = std::min(bytes, FStream->GetLength());
  if (!FStream->SetPosition(bytes))
    bytes = 0, FStream->SetPosition(0);
  FOutput.Flush();
  ++FSeeks;
  FSeekBaseMs = TDurationMs(qint64(std::nearbyint(FStream->Bytes2Seconds(bytes) * 1000.0)));
  FEnded = false;
  FFeeder.Wake();  // refills at once: the feeder may be asleep for a chunk's time
}

TMixerMeta &TBassMixer::Meta() {
  std::lock_guard lock(FLock);
  if (FHasPendingMeta) {
    ParseStreamMeta(FPendingMeta, FMeta);
    FHasPendingMeta = false;
  }
  return FMeta;
}
