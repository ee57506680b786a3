/*
 * Carries live sound from a capture device to an output device, with about one buffer of it queued
 * in between. LoadMedia builds the capture and opens the output, and Play starts the capture. From
 * then on each captured block reaches recordProc, which hands it to the audio callback, queues it
 * and lets RelayOutputAction decide whether the output pauses or resumes. Play itself does not
 * resume the output; the queue has to fill first. FStatus holds the state the player set, so the
 * output may be paused for lack of data while FStatus is psPlay.
 */
#include "audio/player/Audio_BassRelayMixer.h"

#include "audio/Audio_Clock.h"
#include "audio/Audio_MixerLine.h"
#include "audio/BassDll.h"
#include "foundation/Language_Functions.h"

// The gap between the two thresholds keeps the output from switching back and forth at each block.
// With a 1000 ms buffer a waiting output starts at 950 ms queued and a playing one pauses under
// 800 ms. With 200 ms or less the pause threshold is zero or negative, so only an empty queue
// pauses it.
TRelayAction RelayOutputAction(bool AOutputPlaying, int64_t AQueuedBytes, int64_t ABufferBytes,
                               const TWaveFormatEx &AFormat) {
  const int64_t available = AFormat.AlignBytes(AQueuedBytes);
  if (AOutputPlaying) {
    if (available == 0 || available < ABufferBytes - AFormat.MsToBytes(200))
      return TRelayAction::raPause;
  } else if (available >= ABufferBytes - AFormat.MsToBytes(50)) {
    return TRelayAction::raPlay;
  }
  return TRelayAction::raKeep;
}

TBassRelayMixer::TBassRelayMixer(int AChannels, int ABit, int ARate) : FPlayDevice(QString()) {
  TWaveFormatEx format;
  format.Init(AChannels, ABit, ARate);
  FWaveFormat.Set(format);
}

TBassRelayMixer::~TBassRelayMixer() { CloseMedia(); }

QString TBassRelayMixer::GetMediaName() {
  std::lock_guard lock(FLock);
  return FMediaName;
}

void TBassRelayMixer::CloseMedia() {
  // The capture goes before the output because its timer runs recordProc, which writes into the
  // output.
  if (FRecord)
    FRecord->Stop();
  FRecord.reset();
  FOutput.Close();
  FStatus = psStop;
  FStartTimeMs = 0;
  std::lock_guard lock(FLock);
  FMediaName.clear();
}

void TBassRelayMixer::LoadMedia(const QString &AValue) {
  if (!IsBassLoaded())
    return;
  CloseMedia();
  {
    std::lock_guard lock(FLock);
    FMediaName = AValue;
  }
  if (AValue.isEmpty())
    return;
  const TWaveFormatEx format = GetWaveFormat();
  FRecord = std::make_unique<TDSCapture>(format.nChannels, format.wBitsPerSample, int(format.nSamplesPerSec));
  FRecord->SetBufferMs(FBufferMs.load() + 1000);
  FRecord->SetTimerMs(20);
  FRecord->OnBufferFilled = [this](const void *ABuffer, int32_t ASize) { recordProc(ABuffer, ASize); };
  UpdateRealDevice();
  // Locked only now: UpdateRealDevice reads the name through GetMediaName, which takes this same
  // non-recursive mutex, so holding it earlier would deadlock.
  std::lock_guard lock(FLock);
  FRecordWaveFormat = FRecord->WaveFormat;
  FPlayWaveFormat = FOutput.Format();
  if (!FRecordWaveFormat.SameFormat(FPlayWaveFormat))
    throw Exception(QStringLiteral("Play format mismatch!\r\nPlay format: ") + FPlayWaveFormat.ToString() +
                    QStringLiteral("\r\nRecord format: = ") + FRecordWaveFormat.ToString());
}

void TBassRelayMixer::UpdateRealDevice() {
  const QString name = GetMediaName();
  if (!FRecord || name.isEmpty())
    return;
  TMixerDevice *play = BassPlayDevices().FindDevice(&FPlayDevice, false, false);
  TMixerLine line(mltRelay);
  line.SetFullID(name);
  const TMixerDevice &capture = line.Capture();
  TMixerDevice *record = BassRecordDevices().FindDevice(capture.FullID(), capture.ID, capture.Name, false, false);
  if (!record)
    throw Exception(LangText(QStringLiteral("Error.MixerNotFound")) + QLatin1Char('\n') + name);
  // Moving the output drops what it had queued; the rule starts it again once refilled.
  const bool wasRecording = FRecord->Active();
  // The output takes the capture's format because recordProc queues the blocks unconverted.
  FOutput.Open(play, FRecord->WaveFormat, FBufferMs.load() + 1000);
  FOutput.SetVolume(FOutput.Volume());
  if (FRecord->Device() != record) {
    FRecord->SetDevice(record);
    if (wasRecording) {
      FRecord->Stop();
      FRecord->Start(true);
    }
  }
}

void TBassRelayMixer::recordProc(const void *ABuffer, int32_t ASize) {
  TAudioBufferCallBack callback = GetOnAudioBuffer();
  if (callback)
    callback(ABuffer, ASize, GetWaveFormat());
  FOutput.Write(ABuffer, ASize);
  // Without this check the buffering rule would resume an output that Pause had paused, since the
  // capture keeps filling the queue.
  if (FStatus.load() != psPlay)
    return;
  const TWaveFormatEx format = FOutput.Format();
  switch (RelayOutputAction(!FOutput.Paused(), FOutput.QueuedBytes(), format.MsToBytes(FBufferMs.load()), format)) {
  case TRelayAction::raPause: FOutput.Pause(); break;
  case TRelayAction::raPlay: FOutput.Resume(); break;
  case TRelayAction::raKeep: break;
  }
}

void TBassRelayMixer::Play() {
  if (valid() && FRecord) {
    try {
      // Picks up a device chosen while stopped, which SetDevice only stores. If the capture device
      // is not found, the throw comes before the output is touched, so the start goes on with the
      // existing set-up.
      if (FStatus.load() == psStop)
        UpdateRealDevice();
    } catch (...) {
    }
    if (!FRecord->Active() && !FRecord->Start(true)) {
      FStartTimeMs = 0;
      FStatus = psStop;
      return;
    }
    // Play after Pause keeps the first start time, so the position also counts the time spent
    // paused.
    if (FStartTimeMs.load() == 0)
      FStartTimeMs = AudioClockMs();
  }
  FStatus = psPlay;
}

void TBassRelayMixer::Pause() {
  if (!valid())
    return;
  FOutput.Pause();
  FStatus = psPause;
}

void TBassRelayMixer::Stop() {
  if (!valid())
    return;
  FStartTimeMs = 0;
  // Set before the output is paused, so that a record procedure reading the status from here on
  // leaves the output alone.
  FStatus = psStop;
  FOutput.Pause();
  FOutput.Flush();
  if (FRecord)
    FRecord->Stop();
}

TDurationMs TBassRelayMixer::GetPositionMs() {
  const int64_t start = FStartTimeMs.load();
  return start == 0 ? 0 : AudioClockMs() - start;
}

TPlayStatus TBassRelayMixer::GetRealStatus() {
  // Tells the output's state, not FStatus: a pause made by the buffering rule also gives psPause,
  // and GetMeter then reports zero levels.
  if (!valid())
    return psStop;
  return FOutput.Paused() ? psPause : psPlay;
}

void TBassRelayMixer::GetMeter(int32_t &ALeft, int32_t &ARight) {
  ALeft = ARight = 0;
  if (valid() && GetRealStatus() == psPlay)
    FOutput.GetMeter(ALeft, ARight);
}

TAudioBufferCallBack TBassRelayMixer::GetOnAudioBuffer() { return FOnAudioBuffer.Get(); }

void TBassRelayMixer::SetOnAudioBuffer(TAudioBufferCallBack AValue) { FOnAudioBuffer.Set(std::move(AValue)); }

int32_t TBassRelayMixer::GetVolume() { return valid() ? FOutput.Volume() : 0; }

void TBassRelayMixer::SetVolume(int32_t AValue) {
  if (valid())
    FOutput.SetVolume(AValue);
}

TWaveFormatEx TBassRelayMixer::GetWaveFormat() { return FWaveFormat.Get(); }

void TBassRelayMixer::SetWaveFormat(const TWaveFormatEx &AValue) { FWaveFormat.Set(AValue); }

void TBassRelayMixer::SetBufferMs(int32_t AValue) {
  if (IsBassLoaded())
    FBufferMs = std::clamp<int32_t>(AValue, 100, 10000);
}

void TBassRelayMixer::SetDevice(TMixerDevice *AValue) {
  if (AValue)
    FPlayDevice.Assign(*AValue);
  else
    FPlayDevice.Clear();
  if (FStatus.load() != psStop) {
    try {
      UpdateRealDevice();
    } catch (...) {
    }
  }
}

int64_t TBassRelayMixer::ByteToMsec(int64_t ABytes) { return valid() ? FOutput.Format().BytesToMs(ABytes) : 0; }

int64_t TBassRelayMixer::MsecToBytes(int64_t AMSec) { return valid() ? FOutput.Format().MsToBytes(AMSec) : 0; }
