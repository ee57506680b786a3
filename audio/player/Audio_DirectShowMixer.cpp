/*
 * Plays a file or a live line by pulling sound from a reader and writing it into an output.
 * SetMediaName picks the reader and opens the output, PrepareBuffer fills it once, and Play
 * resumes it and starts the update timer, whose steps refill it through writeBlock. FPrepared
 * tells whether the first fill was done; a seek clears it so that the buffer is filled afresh. The
 * channel's lock is recursive because its methods call one another while holding it. Stop and
 * CloseMedia stop the timer before locking, since its step takes the same lock.
 */
#include "audio/player/Audio_DirectShowMixer.h"

#include "audio/DirectShowFileReader.h"
#include "audio/player/Audio_DirectShowAudioRelay.h"
#include "audio/Audio_Clock.h"
#include "media/MarkArithmetic.h"

#include <QFileInfo>

#include <pulse/def.h>
#include <pulse/error.h>

#include <cmath>
#include <thread>

QString DSErrorString(int32_t ACode) {
  if (ACode == 0)
    return QStringLiteral("The request completed successfully.");
  // Only codes in PulseAudio's own range go to pa_strerror; a negative or larger one is shown as a
  // number, so -5 ends in "Code -5.".
  if (ACode > 0 && ACode < PA_ERR_MAX)
    return QStringLiteral("DirectSound error. ") + QString::fromUtf8(pa_strerror(ACode));
  return QStringLiteral("DirectSound error. Code %1.").arg(ACode);
}

EDXError::EDXError(int32_t AErrorCode) : Exception(DSErrorString(AErrorCode)), FErrorCode(AErrorCode) {}

void EDXError::Check(int32_t AValue) {
  if (AValue != 0)
    throw EDXError(AValue);
}

// ---------------------------------------------------------------------------------------------

TDirectShowChannel::TDirectShowChannel(TDirectShowMixer *AMixer) : FMixer(AMixer) {}

TDirectShowChannel::~TDirectShowChannel() {
  FUpdateTimer.Stop();
  CloseMedia();
}

QString TDirectShowChannel::MediaName() {
  std::lock_guard lock(FCritSect);
  return FMediaName;
}

void TDirectShowChannel::resetState() {
  FStatus = psStop;
  FPrepared = false;
  FStartPositionMs = 0;
  // Zero is full volume in hundredths of a decibel and matches 100000 on the output's linear
  // scale. Stop and CloseMedia both end up here, so either puts the volume back to full.
  FVolume = 0;
  FOutput.SetVolume(100000);
}

void TDirectShowChannel::CloseMedia() {
  FUpdateTimer.Stop();
  std::lock_guard lock(FCritSect);
  if (FAudioReader)
    FAudioReader->Stop();
  FOutput.Close();
  // Points into the reader, so it is cleared before the reader is destroyed.
  FAudioRelay = nullptr;
  FAudioReader.reset();
  FBuffer.clear();
  resetState();
  FMediaName.clear();
}

void TDirectShowChannel::FreeBuffers() {
  // Only the output goes; the reader and the media name stay, and Play opens a new output.
  std::lock_guard lock(FCritSect);
  FOutput.Close();
}

void TDirectShowChannel::openOutput() {
  TMixerDevice *device = FMixer->Device();
  if (!device)
    throw Exception(QStringLiteral("Audio_DirectShowMixer. Output device is not selected"));
  try {
    FOutput.Open(device, FAudioReader->WaveFormat(), FMixer->GetBufferMs());
  } catch (const EAudioOutputError &E) {
    // Callers of the channel get the sound server's code as an EDXError, whichever method opened
    // the output.
    throw EDXError(E.Code());
  }
}

void TDirectShowChannel::SetMediaName(const QString &AValue) {
  // Closed before the lock is taken here, because closing stops the timer, whose step needs the
  // lock.
  CloseMedia();
  std::lock_guard lock(FCritSect);
  if (AValue.isEmpty())
    return;
  FMeta.clear();
  try {
    if (QFileInfo(AValue).isFile()) {
      auto reader = std::make_unique<TDirectShowFileReader>();
      reader->SetFileName(AValue);
      FMeta.SetInfo_Codec(reader->CodecInfo());
      FAudioReader = std::move(reader);
    } else if (AValue.startsWith(QLatin1String("relay://"), Qt::CaseInsensitive)) {
      const TWaveFormatEx f = FMixer->Device() ? FMixer->Device()->GetAudioFormat() : TMixerDevice().GetAudioFormat();
      auto relay = std::make_unique<TDirectShowAudioRelay>(f.nChannels, f.wBitsPerSample, int(f.nSamplesPerSec));
      // The ring is asked for a second more than the output buffer, so that the whole buffer
      // waitForRelay waits for fits into it.
      relay->SetBufferMs(FMixer->GetBufferMs() + 1000);
      relay->SetFileName(AValue);
      FAudioRelay = relay.get();
      FAudioReader = std::move(relay);
    }
    // A name that is neither an existing file nor a relay line is kept without an error, but no
    // reader is made and Play then does nothing.
    FMediaName = AValue;
    if (FAudioReader) {
      const TWaveFormatEx f = FAudioReader->WaveFormat();
      // At least one whole frame, so the buffer is not empty. At 1000 ms, 16-bit stereo at 44100
      // Hz takes 176400 bytes.
      FBuffer.assign(size_t(std::max<int64_t>(f.MsToBytes(FMixer->GetBufferMs()), f.nBlockAlign)), 0);
      f.FillSilence(FBuffer.data(), FBuffer.size());
      openOutput();
      SetVolume(FVolume.load());
    }
  } catch (...) {
    // A failed load leaves no reader, output or name behind, and the caller still gets the error.
    FOutput.Close();
    FAudioRelay = nullptr;
    FAudioReader.reset();
    FMediaName.clear();
    throw;
  }
}

void TDirectShowChannel::writeBlock(int64_t ASize) {
  try {
    const TWaveFormatEx f = FAudioReader->WaveFormat();
    // Cut to the buffer's size and then to whole frames; less than one frame writes nothing.
    ASize = f.AlignBytes(std::min<int64_t>(ASize, int64_t(FBuffer.size())));
    if (ASize <= 0)
      return;
    f.FillSilence(FBuffer.data(), size_t(ASize));
    const int got = FAudioReader->ReadBytes(FBuffer.data(), int(ASize));
    // At the end of the data nothing is written and the status does not change.
    if (got <= 0)
      return;
    FMixer->DoAudioBuffer(FBuffer.data(), got, f);
    if (FOutput.Write(FBuffer.data(), got) < got)
      FLastBufferError = DSErrorString(PA_ERR_TOOLARGE);
  } catch (const std::exception &E) {
    // Reader and callback errors stop here and are kept as text for LastBufferError, so that they
    // do not escape into the update thread.
    FLastBufferError = QString::fromUtf8(E.what());
  }
}

void TDirectShowChannel::waitForRelay() {
  TDirectShowAudioRelay *relay;
  int64_t need;
  {
    std::lock_guard lock(FCritSect);
    relay = FAudioRelay;
    // Nothing to wait for with a file, or with a line whose first buffer was already filled.
    if (!relay || FPrepared)
      return;
    if (!relay->Active())
      relay->Start();
    need = relay->WaveFormat().MsToBytes(FMixer->GetBufferMs());
  }
  // The line fills its ring on the sound server's thread; the lock stays free meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RelayWaitMs);
  while (relay->CanReadBytes() < need) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw Exception(
          QStringLiteral("The line \"%1\" delivered no sound within %2 ms").arg(MediaName()).arg(RelayWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void TDirectShowChannel::PrepareBuffer(TDurationMs APositionMs) {
  // Comes before the lock, because the wait may take seconds. FPrepared is tested again once the
  // lock is held, as another thread may have done the fill meanwhile.
  waitForRelay();
  std::lock_guard lock(FCritSect);
  if (FPrepared || !FAudioReader)
    return;
  try {
    if (APositionMs > 0)
      FAudioReader->SetPositionMs(APositionMs);
    writeBlock(FOutput.WritableBytes());
  } catch (...) {
    // Marked as prepared even on failure, or each step of the update thread would try the fill
    // again. A relay timeout is thrown earlier and leaves the mark unset, so that wait is
    // repeated.
    FPrepared = true;
    throw;
  }
  FPrepared = true;
}

bool TDirectShowChannel::update() {
  std::unique_lock lock(FCritSect);
  if (FStatus.load() != psPlay || !FAudioReader)
    return false;
  if (!FPrepared) {
    // PrepareBuffer may wait for a relay line, and the lock must be free for that.
    lock.unlock();
    try {
      PrepareBuffer(0);
    } catch (...) {
    }
    return true;
  }
  // With a buffer of 176400 bytes the refill waits until 88200 are free, then writes all the free
  // space in one go.
  const int64_t free = FOutput.WritableBytes();
  // Refilled in chunks of at least half the buffer.
  if (free * 2 < int64_t(FBuffer.size()) || free <= 0)
    return false;
  writeBlock(free);
  return true;
}

void TDirectShowChannel::Play() {
  {
    std::lock_guard lock(FCritSect);
    if (!FAudioReader)
      return;
    if (!FOutput.IsOpen())  // dropped by a device change while stopped
      openOutput();
  }
  // Called between the two locked sections so that a relay wait blocks nobody, and before Resume
  // so that the output starts with data queued.
  PrepareBuffer(0);
  std::lock_guard lock(FCritSect);
  if (FStatus.load() == psPlay)
    return;
  FOutput.Resume();
  FStatus = psPlay;
  FUpdateTimer.Start([this] { return update(); }, QStringLiteral("TDirectShowChannel.FUpdateTimer"), FMixer->TimerMs(),
                     FPriority.load());
}

void TDirectShowChannel::Pause() {
  std::lock_guard lock(FCritSect);
  if (FStatus.load() != psPlay)
    return;
  // The timer is left running; its steps do nothing until the status is psPlay again.
  FOutput.Pause();
  FStatus = psPause;
}

void TDirectShowChannel::Stop() {
  FUpdateTimer.Stop();
  std::lock_guard lock(FCritSect);
  if (!FOutput.IsOpen())
    return;
  FOutput.Pause();
  FOutput.Flush();
  if (FAudioReader)
    FAudioReader->Stop();
  resetState();
}

void TDirectShowChannel::SetPositionMs(TDurationMs AMSec) {
  std::unique_lock lock(FCritSect);
  if (!FAudioReader)
    return;
  const TDurationMs target = std::clamp<qint64>(AMSec, 0, FAudioReader->DurationMs());
  // Skipped only if nothing was played since a seek to the same place. After a seek to 5000 ms and
  // 2000 ms of playing the position is 7000, so a second seek to 5000 does go through.
  if (target == GetPositionMs() && target == FStartPositionMs)
    return;
  FStartPositionMs = target;
  if (FAudioRelay)
    return;  // a live line has no position to go to
  FAudioReader->SetPositionMs(target);
  // Drops the sound queued from the old position; clearing FPrepared then lets the buffer be
  // filled from the new one.
  FOutput.Flush();
  FPrepared = false;
  if (FStatus.load() == psPlay) {
    try {
      // Runs under the lock without waiting, because a relay line has already returned above.
      PrepareBuffer(0);
    } catch (...) {
    }
  }
}

TDurationMs TDirectShowChannel::GetPositionMs() {
  std::lock_guard lock(FCritSect);
  if (!FAudioReader || !FOutput.IsOpen())
    return 0;
  // The frames really played: no jump back after Pause and Play.
  return markmath::Add(FStartPositionMs, FOutput.PlayedMs());
}

TDurationMs TDirectShowChannel::GetDurationMs() {
  std::lock_guard lock(FCritSect);
  return FAudioReader ? FAudioReader->DurationMs() : TDurationMs(0);
}

void TDirectShowChannel::GetMeter(int32_t &ALeft, int32_t &ARight) {
  std::lock_guard lock(FCritSect);
  FOutput.GetMeter(ALeft, ARight);
}

void TDirectShowChannel::SetVolume(int32_t AValue) {
  FVolume = AValue;
  // Hundredths of a decibel become an amplitude factor: 0 gives 100000, -2000 gives 10000, and
  // -10000 or less gives 0. Values above 0 play at full volume, though FVolume keeps the number as
  // given.
  const double linear = AValue <= -10000 ? 0.0 : std::pow(10.0, double(std::min(AValue, 0)) / 2000.0);
  FOutput.SetVolume(int32_t(std::lround(linear * 100000.0)));
}

TWaveFormatEx TDirectShowChannel::GetWaveFormat() {
  std::lock_guard lock(FCritSect);
  return FAudioReader ? FAudioReader->WaveFormat() : TWaveFormatEx();
}

QString TDirectShowChannel::LastBufferError() {
  std::lock_guard lock(FCritSect);
  return FLastBufferError;
}

// ---------------------------------------------------------------------------------------------

TDirectShowMixer::TDirectShowMixer() {
  FDevice = DirectShowRenderDevices().First();
  // With no render device the check is skipped and the mixer is still built; opening the output
  // raises the error later.
  if (FDevice && FDevice->GetAudioFormat().wBitsPerSample != 16)
    throw Exception(QStringLiteral("Unsupported bit %1").arg(FDevice->GetAudioFormat().wBitsPerSample));
  FChannel = std::make_unique<TDirectShowChannel>(this);
}

TDirectShowMixer::~TDirectShowMixer() { FChannel.reset(); }

TAudioBufferCallBack TDirectShowMixer::GetOnAudioBuffer() { return FOnAudioBuffer.Get(); }

void TDirectShowMixer::SetOnAudioBuffer(TAudioBufferCallBack AValue) { FOnAudioBuffer.Set(std::move(AValue)); }

void TDirectShowMixer::DoAudioBuffer(const void *AData, int32_t ASize, const TWaveFormatEx &AFormat) {
  // Calls its own copy, so SetOnAudioBuffer on another thread cannot change it during the call.
  TAudioBufferCallBack callback = GetOnAudioBuffer();
  if (callback)
    callback(AData, ASize, AFormat);
}

void TDirectShowMixer::Prepare(TDurationMs APositionMs) {
  // The seek goes through SetPositionMs, which also records the start position. Given to
  // PrepareBuffer instead, it would move the reader while GetPositionMs still counted from the old
  // start.
  if (APositionMs > 0)
    FChannel->SetPositionMs(APositionMs);
  FChannel->PrepareBuffer(0);
}

void TDirectShowMixer::RestartMedia() {
  // Position and name are read first because CloseMedia clears both.
  const TDurationMs position = FChannel->GetPositionMs();
  const QString name = FChannel->MediaName();
  FChannel->CloseMedia();
  FChannel->SetMediaName(name);
  FChannel->SetPositionMs(position);
  FChannel->Play();
}

void TDirectShowMixer::SetDevice(TMixerDevice *AValue) {
  TMixerDevice *device = DirectShowRenderDevices().FindDevice(AValue, true, false);
  if (!device || device == FDevice)
    return;
  FDevice = device;
  // An open output stays on the device it was opened with, so active media is reloaded. Stopped
  // media only loses its output, and Play opens one on the new device.
  if (FChannel->GetStatus() != psStop)
    RestartMedia();
  else
    FChannel->FreeBuffers();
}
