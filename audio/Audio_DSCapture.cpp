/*
 * Records from the sound server into a byte ring and hands the bytes on by polling or by timer. A
 * fresh Start resolves the device, sizes the buffers, opens the stream and only then starts the
 * timer. From there streamRead fills the ring through pushRing on the main-loop thread, while
 * onTimer or the owner empties it through ReadBuffer. FRingLock guards the ring and its two
 * counters; it is not held while the main-loop lock is being taken, because streamRead already
 * runs under that lock when it takes FRingLock, and the opposite order could deadlock.
 */
#include "audio/Audio_DSCapture.h"

#include "audio/PulseAudio.h"

#include <algorithm>
#include <cstring>

namespace {
/// How long a record stream may take to open.
constexpr int StreamOpenTimeoutMs = 3000;
/// The server hands data in blocks of about this length.
constexpr int FragmentMs = 20;
}  // namespace

TDSCapture::TDSCapture(int AChannels, int ABits, int ARate) {
  FTimer = std::make_unique<TThreadTimer>(
      QStringLiteral("TDSCapture.FTimer"), false, 100, [this](TThreadTimer *) { onTimer(); }, true);
  WaveFormat.Init(AChannels, ABits, ARate);
  SetDefaultDevice();
}

TDSCapture::~TDSCapture() {
  // The timer first: its handler reads the ring and the buffers.
  FTimer.reset();
  closeStream();
}

void TDSCapture::SetSamplesPerSec(int AValue) {
  WaveFormat.nSamplesPerSec = uint32_t(AValue);
  WaveFormat.Update();
}

int TDSCapture::DeviceIndex() const { return DSCaptureDevices().IndexOf(FDevice); }

void TDSCapture::SetDeviceIndex(int AValue) {
  if (TMixerDevice *d = DSCaptureDevices().ByIndex(AValue))
    FDevice = d;
}

void TDSCapture::SetDefaultDevice() {
  if (!FDevice && DSCaptureDevices().Count() > 0)
    FDevice = DSCaptureDevices().First();
}

void TDSCapture::SetDevice(const QString &AFullID, const QString &AID, const QString &AName) {
  FDevice = DSCaptureDevices().FindDevice(AFullID, AID, AName, true, false);
}

QString TDSCapture::ErrorText(int32_t ACode) {
  const QString text = ACode == DSERR_NODRIVER ? QStringLiteral("No sound driver is available for use")
                                               : QString::fromUtf8(pa_strerror(ACode));
  return u'(' + QString::number(ACode) + QStringLiteral(") ") + text;
}

void TDSCapture::setError(int32_t ACode) { FLastError = ACode ? ErrorText(ACode) : QString(); }

bool TDSCapture::CreateDirectCapture() {
  TMixerDevices &list = DSCaptureDevices();
  list.UpdateDefaultDevice();
  const TMixerDevice *d = list.FindDevice(FDevice, true, false);
  if (!d || !TPulseAudio::Instance().Connect()) {
    setError(DSERR_NODRIVER);
    return false;
  }
  FStreamDevice = d->ID;
  setError(0);
  return true;
}

void TDSCapture::streamRead(pa_stream *s, size_t, void *userdata) {
  auto *self = static_cast<TDSCapture *>(userdata);
  while (pa_stream_readable_size(s) > 0) {
    const void *data = nullptr;
    size_t n = 0;
    if (pa_stream_peek(s, &data, &n) < 0 || n == 0)
      return;
    if (data)  // a hole (no data) is skipped
      self->pushRing(static_cast<const uint8_t *>(data), n);
    // A hole must be dropped too, or the next peek would return it again.
    pa_stream_drop(s);
  }
}

// The write position is not stored but follows from FReadPos and FUnread. With a ring of 10 bytes,
// FReadPos 0, FUnread 7 and 5 new bytes, 2 old ones are dropped (FReadPos 2, FUnread 5), writing
// starts at 7, puts 3 bytes at the end and 2 at the start, and FUnread ends at 10.
void TDSCapture::pushRing(const uint8_t *AData, size_t ASize) {
  std::lock_guard lock(FRingLock);
  const size_t cap = FRing.size();
  if (cap == 0)
    return;
  if (ASize > cap) {  // only the newest ring's worth survives
    AData += ASize - cap;
    ASize = cap;
  }
  // An overrun drops the oldest unread data, never the new.
  if (FUnread + ASize > cap) {
    const size_t drop = FUnread + ASize - cap;
    FReadPos = (FReadPos + drop) % cap;
    FUnread -= drop;
  }
  size_t writePos = (FReadPos + FUnread) % cap;
  for (size_t left = ASize; left > 0;) {
    const size_t n = std::min(left, cap - writePos);
    std::memcpy(FRing.data() + writePos, AData, n);
    AData += n;
    left -= n;
    writePos = (writePos + n) % cap;
  }
  FUnread += ASize;
}

bool TDSCapture::CreateDirectCaptureBuffer(int32_t ABufferSize) {
  closeStream();
  pa_sample_spec format{PulseSampleFormat(WaveFormat.wBitsPerSample), WaveFormat.nSamplesPerSec,
                        uint8_t(WaveFormat.nChannels)};
  if (!pa_sample_spec_valid(&format) || ABufferSize <= 0) {
    setError(PA_ERR_INVALID);
    return false;
  }
  {
    // The ring is ready before the stream connects, since the read callback may fire as soon as
    // data arrives.
    std::lock_guard lock(FRingLock);
    FRing.assign(size_t(ABufferSize), 0);
    FReadPos = FUnread = 0;
  }
  TPulseAudio &pulse = TPulseAudio::Instance();
  TPulseWait wait;
  int err = 0;
  {
    TPulseLock lock(pulse);
    if (!pulse.Context()) {
      setError(DSERR_NODRIVER);
      return false;
    }
    FStream = pa_stream_new(pulse.Context(), "Talvenor line", &format, nullptr);
    if (!FStream) {
      setError(pa_context_errno(pulse.Context()));
      return false;
    }
    pa_stream_set_state_callback(FStream, &PulseStreamStateFinish, &wait);
    pa_stream_set_read_callback(FStream, &TDSCapture::streamRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // For 44100 Hz, 16-bit stereo this is 176400 bytes/s * 20 ms = 3528 bytes; one block is the
    // minimum.
    attr.fragsize = uint32_t(std::max<int64_t>(WaveFormat.MsToBytes(FragmentMs), WaveFormat.nBlockAlign));
    const QByteArray device = FStreamDevice.toUtf8();
    if (pa_stream_connect_record(FStream, device.isEmpty() ? nullptr : device.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
      err = pa_context_errno(pulse.Context());
  }
  err = PulseAwaitStreamReady(FStream, wait, err, StreamOpenTimeoutMs);
  if (err != 0) {
    closeStream();
    setError(err);
    return false;
  }
  setError(0);
  return true;
}

void TDSCapture::closeStream() {
  if (FStream) {
    TPulseLock lock;
    // With the callbacks removed under the lock, disconnecting cannot call back into this object.
    pa_stream_set_read_callback(FStream, nullptr, nullptr);
    pa_stream_set_state_callback(FStream, nullptr, nullptr);
    pa_stream_disconnect(FStream);
    pa_stream_unref(FStream);
    FStream = nullptr;
  }
  std::lock_guard lock(FRingLock);
  FReadPos = FUnread = 0;
}

void TDSCapture::FreeBuffers() {
  FBuffer.clear();
  FMonoBuffer.clear();
}

bool TDSCapture::Start(bool AWithCallBack) {
  // An active capture keeps its stream and buffers: another Start only applies the timer interval
  // and, with AWithCallBack, resumes after Pause.
  if (FActive) {
    FTimer->SetInterval(FTimerMs);
    if (AWithCallBack)
      FTimer->Start();
    return true;
  }
  bool ok = CreateDirectCapture();
  if (ok) {
    FreeBuffers();
    FBuffer.assign(size_t(BufferSizeBytes()), 0);
    FMonoBuffer.assign(size_t(BufferSizeBytes()), 0);
    ok = CreateDirectCaptureBuffer(BufferSizeBytes());
  }
  if (ok) {
    FTimer->SetInterval(FTimerMs);
    if (AWithCallBack)
      FTimer->Start();
    FActive = true;
  }
  // A successful open has emptied FLastError, so the device lines are added to failures only.
  if (!FLastError.isEmpty())
    FLastError += QStringLiteral("\r\nDevice: ") + (FDevice ? FDevice->GetCaption() : QString()) +
                  QStringLiteral("\r\nGUID: ") + (FDevice ? FDevice->ID : QString());
  return ok;
}

// Unread bytes are discarded by closeStream, so a consumer that wants the tail must read it first.
void TDSCapture::Stop() {
  FActive = false;
  FTimer->Stop();
  closeStream();
}

// The stream goes on recording; once the ring is full, the oldest unread bytes are lost.
void TDSCapture::Pause() { FTimer->Stop(); }

int32_t TDSCapture::CanReadBytes() const {
  std::lock_guard lock(FRingLock);
  return int32_t(FUnread);
}

// ABuffer must have room for ASize bytes even when one channel is wanted, since both channels are
// copied in before the reduction. Ask for whole blocks then.
int32_t TDSCapture::ReadBuffer(void *ABuffer, int32_t ASize) {
  if (ASize <= 0)
    return 0;
  size_t n = 0;
  {
    std::lock_guard lock(FRingLock);
    const size_t cap = FRing.size();
    if (cap == 0)
      return 0;
    n = std::min(size_t(ASize), FUnread);
    auto *out = static_cast<uint8_t *>(ABuffer);
    // Data that wraps takes two copies: with a ring of 10 bytes, FReadPos 7 and n 5, 3 bytes come
    // from the end and 2 from the start, and FReadPos becomes 2.
    const size_t first = std::min(n, cap - FReadPos);
    std::memcpy(out, FRing.data() + FReadPos, first);
    std::memcpy(out + first, FRing.data(), n - first);
    FReadPos = (FReadPos + n) % cap;
    FUnread -= n;
  }
  // One channel of a stereo recording as mono data.
  if ((Channels == ccLeft || Channels == ccRight) && WaveFormat.nChannels == 2) {
    const size_t sample = WaveFormat.nBlockAlign / 2;
    const size_t frames = n / WaveFormat.nBlockAlign;
    const size_t offset = Channels == ccRight ? sample : 0;
    auto *data = static_cast<uint8_t *>(ABuffer);
    // Packing in place works because the target never runs ahead of the source. For 16-bit
    // ccRight, the 8 bytes L0 R0 L1 R1 become the 4 bytes R0 R1.
    for (size_t f = 0; f < frames; ++f)
      std::memmove(data + f * sample, data + f * WaveFormat.nBlockAlign + offset, sample);
    n = frames * sample;
  }
  return int32_t(n);
}

void TDSCapture::PerformCallBack(const void *ABuffer, int32_t ASize) {
  // One try covers both handlers: a throw from the first skips the second, and neither reaches the
  // timer thread.
  try {
    if (OnBufferFilled)
      OnBufferFilled(ABuffer, ASize);
    if (OnBufferFilled2) {
      // QBuffer refuses setData while open, and a handler that threw last time has left it open.
      FTempMemStream.close();
      FTempMemStream.setData(static_cast<const char *>(ABuffer), ASize);
      FTempMemStream.open(QIODevice::ReadOnly);
      OnBufferFilled2(FTempMemStream);
      FTempMemStream.close();
      FTempMemStream.setData(QByteArray());
    }
  } catch (...) {
  }
}

void TDSCapture::onTimer() {
  try {
    const int32_t n = std::min<int32_t>(CanReadBytes(), int32_t(FBuffer.size()));
    if (n <= 0)
      return;
    const int32_t got = ReadBuffer(FBuffer.data(), n);
    if (got > 0)
      PerformCallBack(FBuffer.data(), got);
  } catch (...) {
  }
}

// Tests the format by really opening a stream with a ring of one second. Call it only while no
// capture runs, since it closes the current stream first.
bool TDSCapture::CheckFormat() {
  closeStream();
  const bool ok = CreateDirectCapture() && CreateDirectCaptureBuffer(int32_t(WaveFormat.nAvgBytesPerSec));
  closeStream();
  return ok;
}

// WaveFormat serves as the probe's scratch and is left at 8000 Hz, so a caller sets its own format
// again afterwards.
void TDSCapture::FillSampleRates(QStringList &ASampleRateList, int AChannels, int ABitsPerSample) {
  for (int rate : {192000, 96000, 48000, 44100, 32000, 22050, 16000, 11025, 8000}) {
    WaveFormat.Init(AChannels, ABitsPerSample, rate);
    if (CheckFormat())
      ASampleRateList << QString::number(rate);
  }
}

bool TDSCapture::OpenSystemMixer() { return OpenPulseControl({QStringLiteral("--tab=4")}); }
