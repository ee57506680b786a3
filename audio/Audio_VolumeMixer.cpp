/*
 * Ties one system-mixer source to a capture of the same line. LoadMedia finds both from a single
 * name, Play and Stop run the capture, and SetVolume acts on the source, doing nothing until
 * LoadMedia has found one. Captured blocks reach OnBufferFilled, which measures the start of a
 * block for GetMeter and then passes the whole block to the callback.
 */
#include "audio/Audio_VolumeMixer.h"

#include "foundation/Language_Functions.h"

#include <chrono>
#include <cmath>

namespace {
int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TAudioVolumeMixer::TAudioVolumeMixer(int AChannels, int ABit, int ARate) : FMixers(std::make_unique<TSystemMixers>()) {
  TDelivery delivery;
  delivery.Format.Init(AChannels, ABit, ARate);
  FDelivery.Set(std::move(delivery));
  FCapture = std::make_unique<TDSCapture>(AChannels, ABit, ARate);
  FCapture->OnBufferFilled = [this](const void *b, int32_t n) { OnBufferFilled(b, n); };
}

TAudioVolumeMixer::~TAudioVolumeMixer() {
  // The capture's timer must be gone before the fields it reaches.
  FCapture.reset();
}

int32_t TAudioVolumeMixer::CalcVolume(int32_t AValue) const {
  // Under the default rounding mode ties go to the even number: at 50 percent, 3 gives 1.5 and so
  // 2, while 5 gives 2.5 and also 2.
  return int32_t(std::nearbyint(FLine.MixerVolumePercent / 100.0 * AValue));
}

TMixerDevices &TAudioVolumeMixer::GetDevices() { return DSCaptureDevices(); }

void TAudioVolumeMixer::GetMeter(int32_t &ALeft, int32_t &ARight) {
  std::lock_guard lock(FFrameLock);
  ALeft = FVolumeFrame.MaxVolume.Left();
  ARight = FVolumeFrame.MaxVolume.Right();
}

TAudioBufferCallBack TAudioVolumeMixer::GetOnAudioBuffer() { return FDelivery.Get().Callback; }

void TAudioVolumeMixer::SetOnAudioBuffer(TAudioBufferCallBack AValue) {
  FDelivery.Update([&](TDelivery &delivery) { delivery.Callback = std::move(AValue); });
}

TWaveFormatEx TAudioVolumeMixer::GetWaveFormat() { return FDelivery.Get().Format; }

void TAudioVolumeMixer::SetWaveFormat(const TWaveFormatEx &AValue) {
  FDelivery.Update([&](TDelivery &delivery) { delivery.Format = AValue; });
}

TDurationMs TAudioVolumeMixer::GetPositionMs() {
  // Zero means that Play has not run yet; a further Play restarts the count.
  const int64_t start = FStartMs.load();
  return start == 0 ? 0 : nowMs() - start;
}

int32_t TAudioVolumeMixer::GetVolume() { return FSource ? FSource->Volume() : 0; }

void TAudioVolumeMixer::LoadMedia(const QString &AValue) {
  FLastError.clear();
  FMediaName.clear();
  FLine.SetFullID(AValue);
  // On failure FSource is null and FMediaName stays empty, so later volume calls have no effect,
  // and the capture keeps its former device.
  FSource = FMixers->FindSource(FLine.Mixer().ID, FLine.Mixer().Name);
  if (!FSource) {
    FLastError = LangText(QStringLiteral("Error.MixerNotFound")) + QStringLiteral("\r\n") + AValue;
    throw Exception(FLastError);
  }
  FMediaName = AValue;
  FCapture->SetDevice(FLine.Capture().FullID(), FLine.Capture().ID, FLine.Capture().Name);
}

void TAudioVolumeMixer::Play() {
  // The meter looks at the first 50 ms of a block, which is 9600 bytes for 48000 Hz, 16 bits and
  // two channels. It is set before the capture starts, so that the first block is already
  // measured.
  FMeterBytes = int32_t(FCapture->WaveFormat.MsToBytes(50));
  FStartMs = nowMs();
  FStatus = psPlay;
  FCapture->Start(true);
}

void TAudioVolumeMixer::RestartCapture() {
  if (FStatus != psPlay)
    return;
  FCapture->Stop();
  FCapture->Start(true);
}

void TAudioVolumeMixer::SetDevice(TMixerDevice *AValue) {
  // The capture keeps an entry of the process's capture list, never the caller's object.
  FCapture->SetDevice(DSCaptureDevices().FindDevice(AValue, false, false));
}

void TAudioVolumeMixer::SetVolume(int32_t AValue) {
  if (!FSource)
    return;
  FSource->SetVolume(ClampVolume(AValue));
  // A positive value also lifts an earlier mute, because the condition is then false.
  FSource->SetMute(AValue == 0 && FLine.Mute);
}

void TAudioVolumeMixer::Stop() {
  FStatus = psStop;
  // Comes before the frame is cleared, since a block delivered afterwards would fill the meters
  // again.
  FCapture->Stop();
  {
    // Nothing plays: the meters read 0.
    std::lock_guard lock(FFrameLock);
    FVolumeFrame.Clear();
  }
  SetVolume(0);
}

void TAudioVolumeMixer::OnBufferFilled(const void *ABuffer, int32_t ASize) {
  try {
    const TDelivery delivery = FDelivery.Get();
    {
      std::lock_guard lock(FFrameLock);
      FVolumeFrame.FromBytes(ABuffer, size_t(std::min(FMeterBytes.load(), ASize)), delivery.Format, 1.0);
    }
    // Runs outside FFrameLock, so the callback may call GetMeter without a deadlock. What it
    // throws ends in the handler below and does not reach the capture's thread.
    if (delivery.Callback)
      delivery.Callback(ABuffer, ASize, delivery.Format);
  } catch (...) {
  }
}
