#include "audio/MPEGAudio.h"

#include "audio/ID3v2Size.h"
#include "audio/MPEGFrame.h"
#include "audio/PreadBuffer.h"

#include <QFile>

#include <mpg123.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A window [start, end) of an open file, read by the decoder through our callbacks.
struct Window {
  int fd = -1;
  qint64 start = 0;
  qint64 end = 0;
  qint64 pos = 0;  // relative to start
  TPreadBuffer buffer;
};

ssize_t windowRead(void *handle, void *buffer, size_t count) {
  auto *w = static_cast<Window *>(handle);
  const qint64 left = w->end - w->start - w->pos;
  if (left <= 0)
    return 0;
  const ssize_t n =
      w->buffer.ReadAt(w->fd, off_t(w->start + w->pos), buffer, size_t(std::min<qint64>(qint64(count), left)));
  if (n > 0)
    w->pos += n;
  return n;
}

off_t windowSeek(void *handle, off_t offset, int whence) {
  auto *w = static_cast<Window *>(handle);
  const qint64 size = w->end - w->start;
  qint64 target = offset;
  if (whence == SEEK_CUR)
    target += w->pos;
  else if (whence == SEEK_END)
    target += size;
  if (target < 0 || target > size) {
    errno = EINVAL;
    return -1;
  }
  w->pos = target;
  return off_t(target);
}

struct HandleDeleter {
  void operator()(mpg123_handle *h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

int versionCode(mpg123_version v) { return v == MPG123_1_0 ? 10 : v == MPG123_2_0 ? 20 : 25; }

int modeCode(mpg123_mode m) {
  switch (m) {
  case MPG123_M_STEREO: return 0;
  case MPG123_M_JOINT: return 1;
  case MPG123_M_DUAL: return 2;
  default: return 3;
  }
}

}  // namespace

TMPEGAudioInfo ReadMPEGAudio(const QString &AFileName, qint64 AStart, qint64 ALength) {
  const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return {};
  return ReadMPEGAudio(fd, st.st_size, AStart, ALength);
}

TMPEGAudioInfo ReadMPEGAudio(int AFd, qint64 AFileSize, qint64 AStart, qint64 ALength) {
  TMPEGAudioInfo info;
  const int fd = AFd;
  if (AStart < 0 || AStart > AFileSize)
    return info;
  Window window{fd, AStart, ALength < 0 ? AFileSize : std::min<qint64>(AFileSize, AStart + ALength), 0, {}};

  // Our look at the first frame, after any ID3v2 tag.
  QByteArray head(qsizetype(std::min<qint64>(window.end - window.start, 10)), Qt::Uninitialized);
  if (::pread(fd, head.data(), size_t(head.size()), window.start) != head.size())
    return info;
  const qint64 tagSize = ID3v2TagSize(head.constData(), head.size(), window.end - window.start);
  QByteArray probe(qsizetype(std::min<qint64>(window.end - window.start - tagSize, 65536 + 8192)), Qt::Uninitialized);
  const ssize_t got = ::pread(fd, probe.data(), size_t(probe.size()), window.start + tagSize);
  if (got <= 0)
    return info;
  probe.truncate(got);
  const TMPEGFirstFrame first = FindFirstMPEGFrame(probe);
  if (!first.Found)
    return info;

  initialiseOnce();
  std::unique_ptr<mpg123_handle, HandleDeleter> mh(mpg123_new(nullptr, nullptr));
  if (!mh)
    return info;
  mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // A frame count the bytes cannot hold (no frame is smaller than 24 bytes) is not believed: the
  // library then ignores the header and the frames are counted.
  quint32 frames = first.Frames;
  if (frames > 0 && qint64(frames) > (window.end - window.start - tagSize) / 24) {
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0);
    frames = 0;
  }
  // The library starts at the frame we found, so both agree on the stream.
  window.start += tagSize + first.Offset;
  if (mpg123_replace_reader_handle(mh.get(), windowRead, windowSeek, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh.get(), &window) != MPG123_OK)
    return info;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
    return info;
  mpg123_frameinfo frame{};
  if (mpg123_info(mh.get(), &frame) != MPG123_OK)
    return info;
  // Without a frame count the library only estimates the length: count the frames.
  if (frames == 0 && mpg123_scan(mh.get()) != MPG123_OK)
    return info;
  const off_t samples = mpg123_length(mh.get());
  if (samples <= 0)
    return info;

  info.Valid = true;
  info.Version = MPEGVersionText(versionCode(mpg123_version(frame.version)));
  info.Layer = MPEGLayerText(frame.layer);
  info.ChannelMode = MPEGChannelModeText(modeCode(mpg123_mode(frame.mode)));
  info.SampleRate = int(frame.rate);
  info.VBR = first.HasVBRHeader();
  info.Encoder = first.Encoder;
  info.Samples = samples;
  info.Duration = double(samples) / double(rate);
  const qint64 audioBytes = window.end - window.start;
  const double average = info.Duration > 0 ? double(audioBytes) * 8 / info.Duration / 1000 : 0;
  // An "Info" header says constant; so does a stream whose size fits its first frame's rate is constant: report that rate, not an
  // average that tags and the last frame bend by a kbit/s.
  const bool constant =
      first.Info || (!info.VBR && frame.bitrate > 0 && std::abs(average - frame.bitrate) <= frame.bitrate * 0.02);
  info.BitRate = constant ? frame.bitrate : int(std::lround(average));
  return info;
}
