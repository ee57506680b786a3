#pragma once

// The contract between the preview player and its back ends. The player holds one back end at a
// time as std::shared_ptr<IMixerInterface> and picks it by the media name.
//
// Units: positions and durations in TDurationMs (the largest value means endless); volumes
// 0..100000 linear unless a back end says otherwise; meter levels 0..32768; buffers in ms.

#include "audio/Audio_PlayStatus.h"
#include "foundation/LockedValue.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Values.h"
#include "foundation/WaveFormat.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

class TMixerDevice;
class TMixerDevices;

/// The "endless" duration of a source without an end (a stream, a live line).
inline constexpr TDurationMs EndlessDurationMs = TDurationMs::Max();

/// Called with every block of decoded audio before it is played, on the back end's audio thread.
/// The result is ignored.
using TAudioBufferCallBack = std::function<int32_t(const void *AData, int32_t ASize, TWaveFormatEx AWaveFormat)>;

/// Stream meta data of one back end. Owned and written by its back end; read by the player on
/// the same thread that drives the back end.
class TMixerMeta : public QHash<QString, QString> {
public:
  /// The value under the key; empty when absent.
  QString GetParam(const QString &AParamName) const { return value(AParamName); }
  /// The last write wins.
  void SetParam(const QString &AParamName, const QString &AValue) { insert(AParamName, AValue); }

  QString Info_Codec() const { return GetParam(QStringLiteral("CodecInfo")); }
  void SetInfo_Codec(const QString &AValue) { SetParam(QStringLiteral("CodecInfo"), AValue); }
  QString Info_Error() const { return GetParam(QStringLiteral("Error")); }
  void SetInfo_Error(const QString &AValue) { SetParam(QStringLiteral("Error"), AValue); }
  QString Info_StreamTitle() const { return GetParam(QStringLiteral("StreamTitle")); }
  void SetInfo_StreamTitle(const QString &AValue) { SetParam(QStringLiteral("StreamTitle"), AValue); }
};

/// A back end of the preview player. The player calls every operation from its own threads (its
/// public operations and its timers, never two at once); a back end says which of its own threads
/// call the audio-buffer callback.
class IMixerInterface {
public:
  virtual ~IMixerInterface() = default;

  /// Releases the media; the media name becomes empty.
  virtual void CloseMedia() = 0;
  virtual int32_t GetBufferMs() = 0;
  /// 0..100; 100 when the back end does not buffer.
  virtual int32_t GetBufferPercent() = 0;
  /// The list this back end picks its device from (owned by the back end or its unit; copy it).
  virtual TMixerDevices &GetDevices() = 0;
  /// The device currently requested; may be null.
  virtual TMixerDevice *GetDevice() = 0;
  /// 0 when unknown, EndlessDurationMs when endless.
  virtual TDurationMs GetDurationMs() = 0;
  /// The name last given to LoadMedia.
  virtual QString GetMediaName() = 0;
  /// Peak levels 0..32768; 0 and 0 when nothing plays.
  virtual void GetMeter(int32_t &ALeft, int32_t &ARight) = 0;
  virtual TAudioBufferCallBack GetOnAudioBuffer() = 0;
  virtual TDurationMs GetPositionMs() = 0;
  virtual TThreadPriority GetPriority() = 0;
  virtual TPlayStatus GetStatus() = 0;
  virtual int32_t GetVolume() = 0;
  virtual TWaveFormatEx GetWaveFormat() = 0;
  /// Opens the media; may raise an Exception with a text for the user.
  virtual void LoadMedia(const QString &AValue) = 0;
  /// The back end's meta data (owned by it).
  virtual TMixerMeta &Meta() = 0;
  virtual void Pause() = 0;
  /// Starts, or resumes after Pause.
  virtual void Play() = 0;
  /// Seeks when APositionMs > 0 and fills the buffer ahead of Play.
  virtual void Prepare(TDurationMs APositionMs) = 0;
  virtual void RestartCapture() = 0;
  virtual void RestartMedia() = 0;
  virtual void SetBufferMs(int32_t AValue) = 0;
  /// The back end looks the device up in its own list.
  virtual void SetDevice(TMixerDevice *AValue) = 0;
  virtual void SetOnAudioBuffer(TAudioBufferCallBack AValue) = 0;
  virtual void SetPositionMs(TDurationMs AMSec) = 0;
  virtual void SetPriority(TThreadPriority AValue) = 0;
  virtual void SetVolume(int32_t AValue) = 0;
  virtual void SetWaveFormat(const TWaveFormatEx &AValue) = 0;
  virtual void Stop() = 0;
};
