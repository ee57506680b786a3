#pragma once

// The program's one connection to the sound server (PulseAudio, or PipeWire's PulseAudio server):
// one threaded main loop and one context for the whole process, made on first use.
//
// - The server is the one libpulse finds by itself: PULSE_SERVER, then the client configuration.
//   A server is never spawned. A missing server fails at once, a hung one after the connect
//   time-out; a request the server does not answer in time drops the connection. A failed
//   connect is retried on a later call, at most once per RetryMs.
// - Every call here may be made from any thread except the main-loop thread (callbacks of
//   libpulse run there and must not call back into this class). Each waits at most the given
//   time-out.
// - Code that uses libpulse directly (record and playback streams) takes TPulseLock around every
//   pa_* call on the context or its streams; its callbacks run on the main-loop thread with the
//   lock held. Streams must be gone before the process ends (the connection is closed at exit).
//
// Volumes here are PulseAudio's own (pa_volume_t, PA_VOLUME_NORM = 100 %).

#include <QString>
#include <QStringList>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

/// A sink or a source as the server reports it.
struct TPulseDevice {
  QString Name;
  QString Description;
  uint32_t Index = PA_INVALID_INDEX;
  /// The card the device belongs to, PA_INVALID_INDEX for virtual devices.
  uint32_t Card = PA_INVALID_INDEX;
  /// The card's "device.description", empty without a card.
  QString CardDescription;
  /// A source that only mirrors a sink.
  bool IsMonitor = false;
  /// "device.form_factor" ("speaker", "headphone", "microphone", ...), often empty.
  QString FormFactor;
  /// "alsa.card": the ALSA card number of a hardware device, empty otherwise.
  QString AlsaCard;
  pa_cvolume Volume{};
  pa_channel_map ChannelMap{};
  bool Mute = false;
};

/// Names of the server's default sink and source.
struct TPulseServerInfo {
  QString ServerName;
  QString DefaultSink;
  QString DefaultSource;
};

/// Sinks are outputs, sources inputs.
enum class TPulseDirection { pdSink, pdSource };

/// One pending request: libpulse callbacks finish it on the main-loop thread, the caller waits.
class TPulseWait {
public:
  /// Marks the request done (main-loop thread).
  void Finish(bool AOk);
  /// True when finished within ATimeoutMs; Ok() then tells the outcome.
  bool WaitFor(int ATimeoutMs);
  bool Ok() const { return FOk; }

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FDone = false;
  bool FOk = false;
};

/// A stream's state callback; its userdata is a TPulseWait, finished ok once the stream is ready
/// and failed once it failed or ended.
void PulseStreamStateFinish(pa_stream *AStream, void *AWait);

/// After a stream's connect call (with PulseStreamStateFinish and AWait as its state callback):
/// waits up to ATimeoutMs for the stream to be ready, then detaches the callback. AConnectError
/// is the context's error of a failed connect call, else 0. Returns 0 when the stream is ready,
/// else the error code (PA_ERR_TIMEOUT when the server gave none). Call without TPulseLock.
int PulseAwaitStreamReady(pa_stream *AStream, TPulseWait &AWait, int AConnectError, int ATimeoutMs);

class TPulseAudio {
public:
  static constexpr int ConnectTimeoutMs = 3000;
  static constexpr int RequestTimeoutMs = 3000;
  static constexpr int RetryMs = 1000;

  /// The process's connection (not yet connected).
  static TPulseAudio &Instance();

  /// Connects unless connected; false when no server answers within ATimeoutMs.
  bool Connect(int ATimeoutMs = ConnectTimeoutMs);
  /// Connected and ready, without trying to connect.
  bool IsConnected() const;
  /// The last failure as libpulse's error number and text (0 and empty after a success).
  int LastErrorCode() const;
  QString LastError() const;

  /// The devices of a direction in the server's order; empty without a server.
  std::vector<TPulseDevice> Devices(TPulseDirection ADirection);
  std::optional<TPulseDevice> Device(TPulseDirection ADirection, const QString &AName);
  std::optional<TPulseServerInfo> ServerInfo();
  /// Sets the volume of every channel as given (AVolume holds one value per channel).
  bool SetVolume(TPulseDirection ADirection, const QString &AName, const pa_cvolume &AVolume);
  bool SetMute(TPulseDirection ADirection, const QString &AName, bool AMute);

  /// Starts an operation under the lock (AStart returns it, or nullptr when it could not start),
  /// waits for its callbacks to call Finish on the wait, and cancels it after ATimeoutMs.
  /// Connects first. False on any failure.
  bool Run(const std::function<pa_operation *(pa_context *, TPulseWait *)> &AStart, int ATimeoutMs = RequestTimeoutMs);

  /// The context; only while holding TPulseLock and only when IsConnected().
  pa_context *Context() const { return FContext; }
  pa_threaded_mainloop *MainLoop() const { return FLoop; }

  ~TPulseAudio();
  TPulseAudio(const TPulseAudio &) = delete;
  TPulseAudio &operator=(const TPulseAudio &) = delete;

private:
  TPulseAudio() = default;
  void disconnectLocked();
  void setError(int ACode);
  static void contextState(pa_context *c, void *userdata);

  mutable std::mutex FConnectMutex;  ///< serialises Connect; taken before the main-loop lock
  pa_threaded_mainloop *FLoop = nullptr;
  pa_context *FContext = nullptr;
  int64_t FLastFailMs = 0;
  std::atomic<int> FErrorCode{0};
  std::mutex FStateMutex;
  std::condition_variable FStateCond;
};

/// Holds the main-loop lock for its lifetime (never on the main-loop thread itself).
class TPulseLock {
public:
  explicit TPulseLock(TPulseAudio &APulse = TPulseAudio::Instance());
  ~TPulseLock();
  TPulseLock(const TPulseLock &) = delete;
  TPulseLock &operator=(const TPulseLock &) = delete;

private:
  pa_threaded_mainloop *FLoop;
};

/// 0..100000 for 0..100 % of the normal volume, from the loudest channel; louder reads 100000.
int PulseVolumeToScale(const pa_cvolume &AVolume);
/// AVolume scaled so that its loudest channel is AValue (0..100000, clamped); the balance stays.
pa_cvolume PulseScaleVolume(const pa_cvolume &AVolume, int AValue);
/// The libpulse sample format of a PCM bit depth (8, 16, 24, 32); PA_SAMPLE_INVALID otherwise.
pa_sample_format_t PulseSampleFormat(int ABitsPerSample);

/// Starts the desktop's PulseAudio volume control (pavucontrol, from the search path only) with
/// AParams; false when it is not installed or does not start.
bool OpenPulseControl(const QStringList &AParams = {});
