/*
 * Talks to the sound server through libpulse's asynchronous API and turns its callbacks into
 * blocking calls. Device lists, server info, volume and mute requests go through Run, which
 * connects if needed, starts the operation under the main-loop lock, then sleeps on a TPulseWait
 * until a callback finishes it. Callbacks fill a query struct on the caller's stack, so Run must
 * cancel or see the end of an operation before it returns. FConnectMutex guards the making and
 * dropping of the context and is taken before the main-loop lock. The remaining functions convert
 * volumes and sample formats and start the volume control program.
 */
#include "audio/PulseAudio.h"

#include "foundation/Process_Functions.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// A steady clock, so that setting the system time can neither stretch nor cut short the retry
// pause in Connect.
int64_t monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A missing list, a missing key and a value that is not text all give an empty string. The text is
// copied, as the pointer belongs to the property list.
QString propText(pa_proplist *AProps, const char *AKey) {
  const char *v = AProps ? pa_proplist_gets(AProps, AKey) : nullptr;
  return v ? QString::fromUtf8(v) : QString();
}

/// What a device list request collects (main-loop thread only while it runs).
struct TDeviceQuery {
  TPulseWait *Wait = nullptr;  ///< the request's wait (owned by TPulseAudio::Run)
  std::vector<TPulseDevice> Devices;
};

// A template because pa_sink_info and pa_source_info share these field names but no base type.
// Strings are copied since libpulse's structure lives only as long as the callback.
template <typename Info>
void takeCommon(TPulseDevice &d, const Info *i) {
  d.Name = QString::fromUtf8(i->name);
  d.Description = QString::fromUtf8(i->description ? i->description : i->name);
  d.Index = i->index;
  d.Card = i->card;
  d.FormFactor = propText(i->proplist, PA_PROP_DEVICE_FORM_FACTOR);
  d.AlsaCard = propText(i->proplist, "alsa.card");
  d.Volume = i->volume;
  d.ChannelMap = i->channel_map;
  d.Mute = i->mute != 0;
}

void sinkInfo(pa_context *, const pa_sink_info *i, int eol, void *userdata) {
  auto *q = static_cast<TDeviceQuery *>(userdata);
  // libpulse calls once per device with eol 0, then a last time with a positive eol at the end of
  // the list or a negative one on an error. That last call carries no device, so `i` must not be
  // read before this test.
  if (eol != 0)
    return q->Wait->Finish(eol > 0);
  TPulseDevice d;
  takeCommon(d, i);
  q->Devices.push_back(std::move(d));
}

void sourceInfo(pa_context *, const pa_source_info *i, int eol, void *userdata) {
  auto *q = static_cast<TDeviceQuery *>(userdata);
  if (eol != 0)
    return q->Wait->Finish(eol > 0);
  TPulseDevice d;
  takeCommon(d, i);
  // For an ordinary source the server gives PA_INVALID_INDEX here; a monitor source names the sink
  // it mirrors.
  d.IsMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
  q->Devices.push_back(std::move(d));
}

// Card indexes with their display names, which Devices matches against TPulseDevice::Card.
struct TCardQuery {
  TPulseWait *Wait = nullptr;
  std::vector<std::pair<uint32_t, QString>> Cards;
};

void cardInfo(pa_context *, const pa_card_info *i, int eol, void *userdata) {
  auto *q = static_cast<TCardQuery *>(userdata);
  if (eol != 0)
    return q->Wait->Finish(eol > 0);
  QString name = propText(i->proplist, PA_PROP_DEVICE_DESCRIPTION);
  q->Cards.emplace_back(i->index, name.isEmpty() ? QString::fromUtf8(i->name) : name);
}

// For requests that return no data: here the userdata is the wait itself, not a query struct.
void successCb(pa_context *, int success, void *userdata) { static_cast<TPulseWait *>(userdata)->Finish(success != 0); }

}  // namespace

// ---------------------------------------------------------------------------------------------

void TPulseWait::Finish(bool AOk) {
  std::lock_guard lock(FMutex);
  FDone = true;
  FOk = AOk;
  // Notifying under the mutex matters: the waiter cannot leave WaitFor, and perhaps destroy this
  // object, until the lock is released.
  FCond.notify_all();
}

bool TPulseWait::WaitFor(int ATimeoutMs) {
  std::unique_lock lock(FMutex);
  // The predicate covers a Finish that came before the wait began as well as spurious wake-ups.
  return FCond.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [this] { return FDone; });
}

void PulseStreamStateFinish(pa_stream *AStream, void *AWait) {
  auto *wait = static_cast<TPulseWait *>(AWait);
  // A stream still being created is good but not ready, so it matches neither branch and the wait
  // goes on.
  const pa_stream_state_t state = pa_stream_get_state(AStream);
  if (state == PA_STREAM_READY)
    wait->Finish(true);
  else if (!PA_STREAM_IS_GOOD(state))
    wait->Finish(false);
}

int PulseAwaitStreamReady(pa_stream *AStream, TPulseWait &AWait, int AConnectError, int ATimeoutMs) {
  int err = AConnectError;
  // The order of the tests counts: a failed connect call skips the wait, and Ok is read only once
  // WaitFor has seen the request finished.
  const bool ready = err == 0 && AWait.WaitFor(ATimeoutMs) && AWait.Ok();
  TPulseAudio &pulse = TPulseAudio::Instance();
  // Callbacks run with this lock held, so once the callback is detached under it none can still
  // touch AWait, and the caller may let AWait go.
  TPulseLock lock(pulse);
  if (AStream)
    pa_stream_set_state_callback(AStream, nullptr, nullptr);
  if (!ready && err == 0)
    err = pulse.Context() ? pa_context_errno(pulse.Context()) : PA_ERR_CONNECTIONTERMINATED;
  return ready ? 0 : (err ? err : PA_ERR_TIMEOUT);
}

// ---------------------------------------------------------------------------------------------

TPulseLock::TPulseLock(TPulseAudio &APulse) : FLoop(APulse.MainLoop()) {
  // Before the first Connect there is no loop; the lock then does nothing, and the destructor
  // skips the unlock by the same stored pointer.
  if (FLoop)
    pa_threaded_mainloop_lock(FLoop);
}

TPulseLock::~TPulseLock() {
  if (FLoop)
    pa_threaded_mainloop_unlock(FLoop);
}

// ---------------------------------------------------------------------------------------------

TPulseAudio &TPulseAudio::Instance() {
  static TPulseAudio instance;
  return instance;
}

TPulseAudio::~TPulseAudio() {
  std::lock_guard guard(FConnectMutex);
  if (!FLoop)
    return;
  {
    TPulseLock lock(*this);
    disconnectLocked();
  }
  // The loop thread needs the lock to finish, so stopping it while holding the lock would
  // deadlock; hence the inner block above.
  pa_threaded_mainloop_stop(FLoop);
  pa_threaded_mainloop_free(FLoop);
  FLoop = nullptr;
}

void TPulseAudio::contextState(pa_context *c, void *userdata) {
  auto *self = static_cast<TPulseAudio *>(userdata);
  (void)c;
  // Only wakes Connect, which reads the state itself. No state is stored here.
  std::lock_guard lock(self->FStateMutex);
  self->FStateCond.notify_all();
}

void TPulseAudio::disconnectLocked() {
  if (!FContext)
    return;
  // Detached first, so that the state change caused by the disconnect does not call contextState.
  pa_context_set_state_callback(FContext, nullptr, nullptr);
  pa_context_disconnect(FContext);
  pa_context_unref(FContext);
  FContext = nullptr;
}

// The code is atomic, so LastErrorCode can read it from another thread without a lock.
void TPulseAudio::setError(int ACode) { FErrorCode = ACode; }

bool TPulseAudio::IsConnected() const {
  if (!FLoop)
    return false;
  TPulseLock lock(const_cast<TPulseAudio &>(*this));
  return FContext && pa_context_get_state(FContext) == PA_CONTEXT_READY;
}

bool TPulseAudio::Connect(int ATimeoutMs) {
  std::lock_guard guard(FConnectMutex);
  // The loop is made once and kept across reconnects; only the context is replaced. A failure here
  // does not start the retry pause.
  if (!FLoop) {
    FLoop = pa_threaded_mainloop_new();
    if (!FLoop || pa_threaded_mainloop_start(FLoop) < 0) {
      if (FLoop)
        pa_threaded_mainloop_free(FLoop);
      FLoop = nullptr;
      setError(PA_ERR_INTERNAL);
      return false;
    }
  }
  {
    TPulseLock lock(*this);
    if (FContext && pa_context_get_state(FContext) == PA_CONTEXT_READY)
      return true;
    disconnectLocked();
  }
  // A server that is gone stays gone for a while: callers polling every few hundred ms (the
  // player's device timer) must not each wait for a connect.
  if (FLastFailMs != 0 && monotonicMs() - FLastFailMs < RetryMs)
    return false;

  // With RetryMs at 1000, a failure at 5000 ms makes a call at 5400 return false with the old
  // error code kept, while one at 6000 gets here.
  pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
  {
    TPulseLock lock(*this);
    FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), "Talvenor");
    if (!FContext) {
      setError(PA_ERR_INTERNAL);
      FLastFailMs = monotonicMs();
      return false;
    }
    pa_context_set_state_callback(FContext, &TPulseAudio::contextState, this);
    // This only starts the connection; the outcome arrives later as state changes on the loop
    // thread.
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      setError(pa_context_errno(FContext));
      disconnectLocked();
      FLastFailMs = monotonicMs();
      return false;
    }
  }
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    {
      // The lock is held just for the look at the state. Keeping it during the wait below would
      // stop the loop thread from making progress.
      TPulseLock lock(*this);
      state = pa_context_get_state(FContext);
      if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
        break;
    }
    const qint64 left = ATimeoutMs - clock.elapsed();
    if (left <= 0)
      break;
    std::unique_lock lock(FStateMutex);
    // A state change between the check above and this wait sends its notification unheard. The 50
    // ms cap makes the loop look again soon instead of sleeping through the whole time-out.
    FStateCond.wait_for(lock, std::chrono::milliseconds(std::min<qint64>(left, 50)));
  }
  TPulseLock lock(*this);
  if (state == PA_CONTEXT_READY) {
    setError(0);
    FLastFailMs = 0;
    return true;
  }
  // A state that is still good means the connection was merely unfinished when time ran out;
  // otherwise the context holds the reason. Read it before disconnectLocked drops the context.
  const int err = PA_CONTEXT_IS_GOOD(state) ? PA_ERR_TIMEOUT : pa_context_errno(FContext);
  setError(err ? err : PA_ERR_CONNECTIONREFUSED);
  disconnectLocked();
  FLastFailMs = monotonicMs();
  return false;
}

int TPulseAudio::LastErrorCode() const { return FErrorCode.load(); }

QString TPulseAudio::LastError() const {
  const int code = LastErrorCode();
  return code ? QString::fromUtf8(pa_strerror(code)) : QString();
}

bool TPulseAudio::Run(const std::function<pa_operation *(pa_context *, TPulseWait *)> &AStart, int ATimeoutMs) {
  if (!Connect())
    return false;
  TPulseWait wait;
  pa_operation *op = nullptr;
  {
    TPulseLock lock(*this);
    // Another thread's timed-out request may have dropped the context since Connect returned.
    if (!FContext)
      return false;
    // No callback can run before `op` is assigned, because the lock is still held.
    op = AStart(FContext, &wait);
    if (!op) {
      setError(pa_context_errno(FContext));
      return false;
    }
  }
  // Waits without the lock, since the loop thread needs it to deliver the callbacks.
  const bool finished = wait.WaitFor(ATimeoutMs);
  {
    TPulseLock lock(*this);
    // After the cancel no callback of the operation runs any more, so the wait may go.
    if (!finished)
      pa_operation_cancel(op);
    pa_operation_unref(op);
    if (finished) {
      if (!wait.Ok())
        setError(FContext ? pa_context_errno(FContext) : PA_ERR_CONNECTIONTERMINATED);
      return wait.Ok();
    }
  }
  // A server that stopped answering is dropped, so that the next callers fail at once instead of
  // each waiting out its time-out; a later Connect tries again.
  std::lock_guard guard(FConnectMutex);
  // The block above has released the main-loop lock, so FConnectMutex could be taken first, in the
  // same order as in Connect.
  TPulseLock lock(*this);
  disconnectLocked();
  FLastFailMs = monotonicMs();
  setError(PA_ERR_TIMEOUT);
  return false;
}

std::vector<TPulseDevice> TPulseAudio::Devices(TPulseDirection ADirection) {
  TDeviceQuery query;
  const bool ok = Run([&](pa_context *c, TPulseWait *w) {
    query.Wait = w;
    return ADirection == TPulseDirection::pdSink ? pa_context_get_sink_info_list(c, sinkInfo, &query)
                                                 : pa_context_get_source_info_list(c, sourceInfo, &query);
  });
  if (!ok)
    return {};
  // Cards give the devices their adapter's name; a failed card query only leaves it empty.
  TCardQuery cards;
  // A second request, made after the first has ended. Virtual devices have no valid card index and
  // so match no card.
  if (Run([&](pa_context *c, TPulseWait *w) {
        cards.Wait = w;
        return pa_context_get_card_info_list(c, cardInfo, &cards);
      }))
    for (TPulseDevice &d : query.Devices)
      for (const auto &[index, name] : cards.Cards)
        if (index == d.Card)
          d.CardDescription = name;
  // The explicit move is needed: a member of a local object would otherwise be copied.
  return std::move(query.Devices);
}

std::optional<TPulseDevice> TPulseAudio::Device(TPulseDirection ADirection, const QString &AName) {
  // Fetches the whole list, cards included, for one name, so a call costs two server requests.
  for (TPulseDevice &d : Devices(ADirection))
    if (d.Name == AName)
      return std::move(d);
  return std::nullopt;
}

std::optional<TPulseServerInfo> TPulseAudio::ServerInfo() {
  struct TQuery {
    TPulseWait *Wait = nullptr;
    TPulseServerInfo Info;
  } query;
  const bool ok = Run([&](pa_context *c, TPulseWait *w) {
    query.Wait = w;
    return pa_context_get_server_info(
        c,
        [](pa_context *, const pa_server_info *i, void *userdata) {
          auto *q = static_cast<TQuery *>(userdata);
          if (i) {
            q->Info.ServerName = QString::fromUtf8(i->server_name ? i->server_name : "");
            q->Info.DefaultSink = QString::fromUtf8(i->default_sink_name ? i->default_sink_name : "");
            q->Info.DefaultSource = QString::fromUtf8(i->default_source_name ? i->default_source_name : "");
          }
          // Server info comes in a single call without an end marker; a null pointer is the
          // failure.
          q->Wait->Finish(i != nullptr);
        },
        &query);
  });
  if (!ok)
    return std::nullopt;
  return query.Info;
}

bool TPulseAudio::SetVolume(TPulseDirection ADirection, const QString &AName, const pa_cvolume &AVolume) {
  // Keeps the UTF-8 bytes alive while the lambda uses their pointer.
  const QByteArray name = AName.toUtf8();
  return Run([&](pa_context *c, TPulseWait *w) {
    return ADirection == TPulseDirection::pdSink
               ? pa_context_set_sink_volume_by_name(c, name.constData(), &AVolume, successCb, w)
               : pa_context_set_source_volume_by_name(c, name.constData(), &AVolume, successCb, w);
  });
}

bool TPulseAudio::SetMute(TPulseDirection ADirection, const QString &AName, bool AMute) {
  const QByteArray name = AName.toUtf8();
  return Run([&](pa_context *c, TPulseWait *w) {
    return ADirection == TPulseDirection::pdSink
               ? pa_context_set_sink_mute_by_name(c, name.constData(), AMute, successCb, w)
               : pa_context_set_source_mute_by_name(c, name.constData(), AMute, successCb, w);
  });
}

// ---------------------------------------------------------------------------------------------

int PulseVolumeToScale(const pa_cvolume &AVolume) {
  if (!pa_cvolume_valid(&AVolume))
    return 0;
  // Half of PA_VOLUME_NORM gives 50000; 150 % gives 150000, which the clamp turns into 100000.
  const double v = std::nearbyint(double(pa_cvolume_max(&AVolume)) / PA_VOLUME_NORM * 100000.0);
  return int(std::clamp(v, 0.0, 100000.0));
}

pa_cvolume PulseScaleVolume(const pa_cvolume &AVolume, int AValue) {
  pa_cvolume v = AVolume;
  // An unusable volume is replaced by two channels at the normal level, so the scaling has
  // something valid to work on.
  if (!pa_cvolume_valid(&v))
    pa_cvolume_set(&v, 2, PA_VOLUME_NORM);
  const double raw = std::nearbyint(std::clamp(AValue, 0, 100000) / 100000.0 * PA_VOLUME_NORM);
  // Channels at 100 % and 50 % with AValue 50000 become 50 % and 25 %: the loudest hits the target
  // and the others keep their ratio to it.
  pa_cvolume_scale(&v, pa_volume_t(raw));
  return v;
}

pa_sample_format_t PulseSampleFormat(int ABitsPerSample) {
  switch (ABitsPerSample) {
  case 8: return PA_SAMPLE_U8;
  case 16: return PA_SAMPLE_S16LE;
  // Packed samples of three bytes each, not 24 bits in a four-byte word.
  case 24: return PA_SAMPLE_S24LE;
  case 32: return PA_SAMPLE_S32LE;
  default: return PA_SAMPLE_INVALID;
  }
}

bool OpenPulseControl(const QStringList &AParams) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
  // An empty path means the program was not found, and then nothing is started.
  return !program.isEmpty() && ExecuteFile(program, AParams);
}
