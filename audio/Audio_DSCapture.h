#pragma once

// Line capture: a record stream of the sound server into a ring of BufferMs milliseconds, handed
// out when a consumer pulls it (CanReadBytes, ReadBuffer) or pushed to the handlers by the timer
// "TDSCapture.FTimer" every TimerMs.
//
// Threads: the owner calls everything but the handlers; the server's main-loop thread fills the
// ring (guarded); with WithCallBack the timer's own thread pulls and calls OnBufferFilled and
// OnBufferFilled2 (which must not touch widgets). One consumer reads a capture: the timer or the
// owner, never both.

#include "audio/Audio_MixerDevice.h"
#include "foundation/ThreadTimer.h"
#include "foundation/WaveFormat.h"

#include <QBuffer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct pa_stream;

/// Which channel the capture hands out: both, or the left or right one as mono data.
enum TDSCaptureChannel { ccStereo, ccLeft, ccRight };

using TDSCaptureCallBackBuffer = std::function<void(const void *ABuffer, int32_t ASize)>;
using TDSCaptureCallBackStream = std::function<void(QBuffer &AStream)>;

/// The code the capture reports when no capture device exists.
inline constexpr int32_t DSERR_NODRIVER = int32_t(0x88780078);

class TDSCapture {
public:
  TDSCapture(int AChannels, int ABits, int ARate);
  ~TDSCapture();
  TDSCapture(const TDSCapture &) = delete;
  TDSCapture &operator=(const TDSCapture &) = delete;

  /// The capture format (PCM).
  TWaveFormatEx WaveFormat;
  TDSCaptureChannel Channels = ccStereo;
  TDSCaptureCallBackBuffer OnBufferFilled;
  TDSCaptureCallBackStream OnBufferFilled2;

  bool Active() const { return FActive; }
  /// The last failure as "(code) text", empty after a success.
  const QString &LastError() const { return FLastError; }
  int32_t BufferMs() const { return FBufferMs; }
  void SetBufferMs(int32_t AValue) { FBufferMs = AValue; }
  int32_t TimerMs() const { return FTimerMs; }
  void SetTimerMs(int32_t AValue) { FTimerMs = AValue; }
  int BitsPerSample() const { return WaveFormat.wBitsPerSample; }
  void SetBitsPerSample(int AValue) { WaveFormat.wBitsPerSample = uint16_t(AValue); }
  int SamplesPerSec() const { return int(WaveFormat.nSamplesPerSec); }
  /// Also recomputes block alignment and bytes per second.
  void SetSamplesPerSec(int AValue);
  /// The capture device: an entry of DSCaptureDevices (not owned), or null.
  TMixerDevice *Device() const { return FDevice; }
  void SetDevice(TMixerDevice *AValue) { FDevice = AValue; }
  /// Position of the device in the capture list; an index outside the list is ignored.
  int DeviceIndex() const;
  void SetDeviceIndex(int AValue);
  /// BufferMs of WaveFormat in whole blocks.
  int32_t BufferSizeBytes() const { return int32_t(WaveFormat.MsToBytes(FBufferMs)); }

  /// The first device of the capture list when none is set.
  void SetDefaultDevice();
  /// The device the list finds (a real device required), or none.
  void SetDevice(const QString &AFullID, const QString &AID, const QString &AName);
  /// Opens the record stream; with WithCallBack the timer pushes the data to the handlers.
  bool Start(bool AWithCallBack);
  void Stop();
  /// Stops the timer only.
  void Pause();
  /// Bytes captured and not yet handed out.
  int32_t CanReadBytes() const;
  /// Copies up to ASize captured bytes (for ccLeft and ccRight the one channel, half as many);
  /// the count written.
  int32_t ReadBuffer(void *ABuffer, int32_t ASize);
  /// Raises the handlers (their exceptions are swallowed).
  void PerformCallBack(const void *ABuffer, int32_t ASize);

  /// Resolves the device for the stream; false with LastError when there is none.
  bool CreateDirectCapture();
  /// Opens the record stream with a ring of ABufferSize bytes.
  bool CreateDirectCaptureBuffer(int32_t ABufferSize);
  /// The format can be captured from the device (the server converts any PCM format).
  bool CheckFormat();
  void FreeBuffers();
  /// Adds every rate of 192000..8000 Hz that CheckFormat passes.
  void FillSampleRates(QStringList &ASampleRateList, int AChannels, int ABitsPerSample);
  /// Opens the desktop's sound settings (pavucontrol) when installed; false otherwise.
  static bool OpenSystemMixer();

  /// "(code) text" of a failure code: the sound server's text, or the no-driver text.
  static QString ErrorText(int32_t ACode);

private:
  void setError(int32_t ACode);
  void closeStream();
  void onTimer();
  static void streamRead(pa_stream *s, size_t nbytes, void *userdata);
  void pushRing(const uint8_t *AData, size_t ASize);

  bool FActive = false;
  int32_t FBufferMs = 1000;
  int32_t FTimerMs = 100;
  TMixerDevice *FDevice = nullptr;  ///< not owned
  QString FStreamDevice;            ///< the server's name of the device being recorded
  QString FLastError;
  std::vector<uint8_t> FBuffer, FMonoBuffer;
  QBuffer FTempMemStream;
  pa_stream *FStream = nullptr;  ///< touched under the main-loop lock only

  // The ring: written on the main-loop thread, read by the consumer.
  mutable std::mutex FRingLock;
  std::vector<uint8_t> FRing;
  size_t FReadPos = 0;
  size_t FUnread = 0;

  std::unique_ptr<TThreadTimer> FTimer;
};
