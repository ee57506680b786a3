/*
 * Turns a live capture into a reader that its consumer polls: SetFileName picks the device, Start
 * begins capturing, and ReadRaw takes no more than has already arrived.
 */
#include "audio/player/Audio_DirectShowAudioRelay.h"

#include "audio/Audio_Clock.h"

#include <algorithm>

TDirectShowAudioRelay::TDirectShowAudioRelay(int AChannels, int ABit, int ARate)
    : FLine(std::make_unique<TMixerLine>(mltRelay)), FCapture(std::make_unique<TDSCapture>(AChannels, ABit, ARate)) {}

TDirectShowAudioRelay::~TDirectShowAudioRelay() { FCapture->Stop(); }

void TDirectShowAudioRelay::SetFileName(const QString &AFileName) {
  FLine->SetFullID(AFileName);
  const TMixerDevice &capture = FLine->Capture();
  FCapture->SetDevice(capture.FullID(), capture.ID, capture.Name);
}

void TDirectShowAudioRelay::Start() {
  FStartTimeMs = AudioClockMs();
  FCapture->Start(false);
}

void TDirectShowAudioRelay::Stop() {
  FStartTimeMs = 0;
  FCapture->Stop();
}

TDurationMs TDirectShowAudioRelay::PositionMs() const {
  // Zero marks a stopped line, so the position is 0 until Start.
  const int64_t start = FStartTimeMs.load();
  return start == 0 ? 0 : AudioClockMs() - start;
}

int TDirectShowAudioRelay::ReadRaw(void *ABuffer, int ASize) {
  if (!ABuffer || ASize <= 0)
    return 0;
  // Silencing the whole buffer first covers a short read: with 1000 bytes asked and 400 waiting,
  // the last 600 stay silent.
  FCapture->WaveFormat.FillSilence(ABuffer, size_t(ASize));
  const int32_t n = int32_t(std::min<int64_t>(ASize, FCapture->CanReadBytes()));
  return n > 0 ? FCapture->ReadBuffer(ABuffer, n) : 0;
}
