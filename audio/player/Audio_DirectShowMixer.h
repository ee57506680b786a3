#pragma once

// The fallback back end: a decoding reader (the fallback file reader, or the relay reader of a
// "relay://" line) refilled by half buffers into an output (Audio_OutputStream.h) by the channel's
// update thread. The volume unit is hundredths of a decibel (-10000 silent .. 0 full).
//
// Threads: the player's threads call the interface; the channel's update thread reads the
// reader and calls the audio callback. The channel's state is guarded by its lock, which is
// never held while the relay waits for its first buffer.

#include "audio/AudioReader.h"
#include "audio/Audio_MixerDevice.h"
#include "audio/Audio_MixerInterface.h"
#include "audio/player/Audio_Output.h"
#include "foundation/Exceptions.h"

#include <atomic>
#include <memory>
#include <mutex>

class TDirectShowAudioRelay;
class TDirectShowMixer;

/// A failure of the output: the sound server's error code and text.
class EDXError : public Exception {
public:
  explicit EDXError(int32_t AErrorCode);
  EDXError(int32_t AErrorCode, const QString &AMessage) : Exception(AMessage), FErrorCode(AErrorCode) {}
  const char *className() const noexcept override { return "EDXError"; }
  int32_t ErrorCode() const { return FErrorCode; }
  /// Raises EDXError(AValue) when AValue is not 0.
  static void Check(int32_t AValue);

private:
  int32_t FErrorCode;
};

/// "DirectSound error. " + the sound server's text of the code; 0 gives "The request completed
/// successfully."; an unknown code "DirectSound error. Code <code>.".
QString DSErrorString(int32_t ACode);

enum TacahBitsPerSample { bs8Bit, bs16Bit };

class TDirectShowChannel {
public:
  explicit TDirectShowChannel(TDirectShowMixer *AMixer);
  ~TDirectShowChannel();

  /// The longest wait for a relay line's first buffer.
  static constexpr int RelayWaitMs = 5000;

  QString MediaName();
  /// Opens the media (closes the previous one); raises the reader's or the output's error.
  void SetMediaName(const QString &AValue);
  void CloseMedia();
  TAudioReader *AudioReader() const { return FAudioReader.get(); }
  TMixerMeta &Meta() { return FMeta; }

  void Play();
  void Pause();
  void Stop();
  /// Fills the buffer once; for a relay line waits (at most RelayWaitMs) for a whole buffer.
  void PrepareBuffer(TDurationMs APositionMs);
  void SetPositionMs(TDurationMs AMSec);
  /// Media position of the frames played.
  TDurationMs GetPositionMs();
  TDurationMs GetDurationMs();
  TPlayStatus GetStatus() const { return FStatus.load(); }
  void GetMeter(int32_t &ALeft, int32_t &ARight);
  int32_t GetVolume() const { return FVolume.load(); }
  /// Hundredths of a decibel.
  void SetVolume(int32_t AValue);
  TWaveFormatEx GetWaveFormat();
  TThreadPriority Priority() const { return FPriority.load(); }
  void SetPriority(TThreadPriority AValue) { FPriority = AValue; }
  /// The text of the last failed write.
  QString LastBufferError();
  /// Frees the output (the device may have changed).
  void FreeBuffers();

private:
  void writeBlock(int64_t ASize);  // under FCritSect
  bool update();                   // the update thread's step
  void waitForRelay();             // outside FCritSect
  void resetState();               // under FCritSect
  void openOutput();               // under FCritSect

  TDirectShowMixer *FMixer;  ///< the owner, not owned
  std::unique_ptr<TAudioReader> FAudioReader;
  TDirectShowAudioRelay *FAudioRelay = nullptr;  ///< FAudioReader when it is a relay
  QString FMediaName;
  TMixerMeta FMeta;
  std::vector<char> FBuffer;
  bool FPrepared = false;
  TDurationMs FStartPositionMs = 0;
  std::atomic<TPlayStatus> FStatus{psStop};
  std::atomic<int32_t> FVolume{0};
  std::atomic<TThreadPriority> FPriority{TThreadPriority::tpNormal};
  QString FLastBufferError;
  std::recursive_mutex FCritSect;
  TAudioOutput FOutput;
  TAudioFeeder FUpdateTimer;
};

class TDirectShowMixer : public IMixerInterface {
public:
  TDirectShowMixer();
  ~TDirectShowMixer() override;

  TMixerDevice *Device() const { return FDevice; }
  TacahBitsPerSample BitsPerSample() const { return FBitsPerSample; }
  int32_t Frequency() const { return FSamplesPerSec; }
  void SetFrequency(int32_t AValue) { FSamplesPerSec = std::clamp<int32_t>(AValue, 100, 100000); }
  int32_t TimerMs() const { return FTimerMs.load(); }
  void SetTimerMs(int32_t AValue) { FTimerMs = std::clamp<int32_t>(AValue, 10, 1000); }
  TDirectShowChannel &Channel() { return *FChannel; }
  /// Kept, never raised.
  std::function<void()> OnRestartNeeded;

  void CloseMedia() override { FChannel->CloseMedia(); }
  int32_t GetBufferMs() override { return FBufferMs.load(); }
  int32_t GetBufferPercent() override { return 100; }
  TMixerDevices &GetDevices() override { return DirectShowRenderDevices(); }
  TMixerDevice *GetDevice() override { return FDevice; }
  TDurationMs GetDurationMs() override { return FChannel->GetDurationMs(); }
  QString GetMediaName() override { return FChannel->MediaName(); }
  void GetMeter(int32_t &ALeft, int32_t &ARight) override { FChannel->GetMeter(ALeft, ARight); }
  TAudioBufferCallBack GetOnAudioBuffer() override;
  TDurationMs GetPositionMs() override { return FChannel->GetPositionMs(); }
  TThreadPriority GetPriority() override { return FChannel->Priority(); }
  TPlayStatus GetStatus() override { return FChannel->GetStatus(); }
  int32_t GetVolume() override { return FChannel->GetVolume(); }
  TWaveFormatEx GetWaveFormat() override { return FChannel->GetWaveFormat(); }
  void LoadMedia(const QString &AValue) override { FChannel->SetMediaName(AValue); }
  TMixerMeta &Meta() override { return FChannel->Meta(); }
  void Pause() override { FChannel->Pause(); }
  void Play() override { FChannel->Play(); }
  void Prepare(TDurationMs APositionMs) override;
  void RestartCapture() override {}
  void RestartMedia() override;
  void SetBufferMs(int32_t AValue) override { FBufferMs = std::clamp<int32_t>(AValue, 100, 100000); }
  /// A device of the render list (a real one); a change while playing restarts the media.
  void SetDevice(TMixerDevice *AValue) override;
  void SetOnAudioBuffer(TAudioBufferCallBack AValue) override;
  void SetPositionMs(TDurationMs AMSec) override { FChannel->SetPositionMs(AMSec); }
  void SetPriority(TThreadPriority AValue) override { FChannel->SetPriority(AValue); }
  void SetVolume(int32_t AValue) override { FChannel->SetVolume(AValue); }
  void SetWaveFormat(const TWaveFormatEx &) override {}
  void Stop() override { FChannel->Stop(); }

  /// Calls the audio callback (the channel's update thread).
  void DoAudioBuffer(const void *AData, int32_t ASize, const TWaveFormatEx &AFormat);

private:
  TMixerDevice *FDevice = nullptr;  ///< an entry of DirectShowRenderDevices, not owned
  TacahBitsPerSample FBitsPerSample = bs16Bit;
  int32_t FSamplesPerSec = 44100;
  std::atomic<int32_t> FBufferMs{1000};
  std::atomic<int32_t> FTimerMs{50};
  TLockedValue<TAudioBufferCallBack> FOnAudioBuffer;
  std::unique_ptr<TDirectShowChannel> FChannel;  ///< last: its thread calls back into the mixer
};
