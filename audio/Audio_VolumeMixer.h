#pragma once

// The player's back end for a "mixer://" line: playing it means controlling the volume of a
// system-mixer source while a capture of the same input feeds the meters and the audio callback.
//
// Threads: the player's threads call the interface; the capture's timer thread delivers the
// blocks (OnBufferFilled), which update the meter frame and call the audio callback; both are
// guarded.

#include "audio/Audio_DSCapture.h"
#include "audio/Audio_MixerInterface.h"
#include "audio/Audio_MixerLine.h"
#include "audio/Audio_SystemMixer.h"
#include "audio/AudioSamples.h"

#include <atomic>
#include <memory>
#include <mutex>

class TAudioVolumeMixer : public IMixerInterface {
public:
  /// Reads the system mixer at once; the capture records Channels, Bit, Rate.
  TAudioVolumeMixer(int AChannels, int ABit, int ARate);
  ~TAudioVolumeMixer() override;

  /// Kept, never raised.
  std::function<void()> OnRestartNeeded;

  /// The text of the last failed LoadMedia.
  QString LastError() const { return FLastError; }
  TMixerLine &Line() { return FLine; }
  TDSCapture &Capture() { return *FCapture; }
  TSystemMixers &Mixers() { return *FMixers; }
  /// The line's source, owned by Mixers(); null when none was found.
  TAudioSource *Source() const { return FSource; }
  /// round(MixerVolumePercent / 100 x AValue).
  int32_t CalcVolume(int32_t AValue) const;

  void CloseMedia() override {}
  int32_t GetBufferMs() override { return 0; }
  int32_t GetBufferPercent() override { return 100; }
  TMixerDevices &GetDevices() override;
  TMixerDevice *GetDevice() override { return FCapture->Device(); }
  TDurationMs GetDurationMs() override { return EndlessDurationMs; }
  QString GetMediaName() override { return FMediaName; }
  void GetMeter(int32_t &ALeft, int32_t &ARight) override;
  TAudioBufferCallBack GetOnAudioBuffer() override;
  TDurationMs GetPositionMs() override;
  TThreadPriority GetPriority() override { return TThreadPriority::tpNormal; }
  TPlayStatus GetStatus() override { return FStatus.load(); }
  int32_t GetVolume() override;
  TWaveFormatEx GetWaveFormat() override;
  /// Raises the text of "Error.MixerNotFound", a line break and the name when the line's source
  /// is not in the system mixer.
  void LoadMedia(const QString &AValue) override;
  TMixerMeta &Meta() override { return FMeta; }
  void Pause() override { Stop(); }
  void Play() override;
  void Prepare(TDurationMs) override {}
  void RestartCapture() override;
  void RestartMedia() override {}
  void SetBufferMs(int32_t) override {}
  void SetDevice(TMixerDevice *AValue) override;
  void SetOnAudioBuffer(TAudioBufferCallBack AValue) override;
  void SetPositionMs(TDurationMs) override {}
  void SetPriority(TThreadPriority) override {}
  /// The source's volume; muted as well for 0 when the line asks for it.
  void SetVolume(int32_t AValue) override;
  void SetWaveFormat(const TWaveFormatEx &AValue) override;
  /// Stops the capture and turns the source down to 0.
  void Stop() override;

private:
  void OnBufferFilled(const void *ABuffer, int32_t ASize);

  QString FLastError;
  QString FMediaName;
  TMixerLine FLine{mltMixer};
  TMixerMeta FMeta;
  std::atomic<int32_t> FMeterBytes{0};
  std::unique_ptr<TSystemMixers> FMixers;
  TAudioSource *FSource = nullptr;
  std::atomic<int64_t> FStartMs{0};
  std::atomic<TPlayStatus> FStatus{psStop};

  /// What a captured block is handed on with: read as one, so that a block never pairs the
  /// callback with a format set for another.
  struct TDelivery {
    TWaveFormatEx Format;
    TAudioBufferCallBack Callback;
  };
  TLockedValue<TDelivery> FDelivery;
  std::mutex FFrameLock;  ///< the meter frame
  TAudioFrame FVolumeFrame;

  std::unique_ptr<TDSCapture> FCapture;  ///< last: its timer calls back into the fields above
};
