#include "audio/BassDecoders.h"

#include <mpg123.h>

#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

// Bytes of garbage searched for the next frame header: enough for tags and damaged spots,
// little enough that random bytes are not taken for audio.
constexpr long ResyncLimit = 16384;

class TMpg123Stream final : public TBassStream {
public:
  TMpg123Stream(mpg123_handle *AHandle, int AFd) : FHandle(AHandle), FFd(AFd) {}
  ~TMpg123Stream() override {
    mpg123_close(FHandle);
    mpg123_delete(FHandle);
    ::close(FFd);
  }

  bool Init() {
    long rate = 0;
    int channels = 0, encoding = 0;
    // A full scan of the frame headers gives the exact length (whatever a header claims) and
    // the frame index that makes seeks exact.
    if (mpg123_scan(FHandle) != MPG123_OK || mpg123_getformat(FHandle, &rate, &channels, &encoding) != MPG123_OK)
      return false;
    mpg123_format_none(FHandle);
    if (mpg123_format(FHandle, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
      return false;
    mpg123_frameinfo2 frame{};
    if (mpg123_info2(FHandle, &frame) != MPG123_OK)
      return false;
    const off_t length = mpg123_length(FHandle);
    if (rate <= 0 || channels <= 0 || length < 0)
      return false;
    FInfo.freq = std::uint32_t(rate);
    FInfo.chans = std::uint32_t(channels);
    FInfo.ctype = frame.layer == 1   ? BASS_CTYPE_STREAM_MP1
                  : frame.layer == 2 ? BASS_CTYPE_STREAM_MP2
                                     : BASS_CTYPE_STREAM_MP3;
    FLengthFrames = length;
    off_t *offsets = nullptr;
    off_t step = 0;
    std::size_t fill = 0;
    if (mpg123_index(FHandle, &offsets, &step, &fill) == MPG123_OK && offsets) {
      FIndex.assign(offsets, offsets + fill);
      FIndexStep = step;
    }
    return true;
  }

protected:
  std::int64_t ReadFrames(void *ABuffer, std::int64_t AFrames) override {
    const std::size_t want = std::size_t(AFrames) * FInfo.chans * 2;
    for (;;) {
      std::size_t done = 0;
      const int r = mpg123_read(FHandle, ABuffer, want, &done);
      if (done > 0) {
        FDecoded += std::int64_t(done / (FInfo.chans * 2));
        return std::int64_t(done / (FInfo.chans * 2));
      }
      if (r == MPG123_DONE)
        return 0;
      if (r == MPG123_NEW_FORMAT || r == MPG123_OK)
        continue;  // a frame with no output yet (the decoder's start); read on
      BassSetError(BASS_ERROR_FILEFORM);
      return -1;
    }
  }
  bool SeekFrame(std::int64_t AFrame) override {
    // Going back, the decoder keeps bits of the later frames it had read (bit reservoir) that
    // spoil a few samples after the target: it starts afresh on the same file and frame index.
    if (AFrame < FDecoded && !Reopen()) {
      BassSetError(BASS_ERROR_POSITION);
      return false;
    }
    FDecoded = AFrame;
    if (mpg123_seek(FHandle, off_t(AFrame), SEEK_SET) < 0) {
      BassSetError(BASS_ERROR_POSITION);
      return false;
    }
    return true;
  }

private:
  mpg123_handle *FHandle;
  int FFd;
  std::vector<off_t> FIndex;  // byte offset of every FIndexStep-th frame, from the scan
  off_t FIndexStep = 0;
  std::int64_t FDecoded = 0;  // output frame the next read delivers

  bool Reopen() {
    mpg123_close(FHandle);
    if (::lseek(FFd, 0, SEEK_SET) != 0 || mpg123_open_fd(FHandle, FFd) != MPG123_OK)
      return false;
    return FIndex.empty() || mpg123_set_index(FHandle, FIndex.data(), FIndexStep, FIndex.size()) == MPG123_OK;
  }
};

}  // namespace

TBassStreamPtr OpenMpg123Stream(const QString &AFileName) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  const int fd = OpenRegularFile(AFileName);
  if (fd < 0)
    return nullptr;
  int error = MPG123_OK;
  mpg123_handle *handle = mpg123_new(nullptr, &error);
  if (!handle) {
    ::close(fd);
    BassSetError(BASS_ERROR_MEM);
    return nullptr;
  }
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  mpg123_param(handle, MPG123_RESYNC_LIMIT, ResyncLimit, 0);
  // Frames decoded ahead of a seek target, so that the bit reservoir and the overlap of the
  // first delivered frame are whole and a seek delivers what reading through delivers.
  mpg123_param(handle, MPG123_PREFRAMES, 16, 0);
  auto stream = std::make_unique<TMpg123Stream>(handle, fd);  // owns handle and fd from here
  if (mpg123_open_fd(handle, fd) != MPG123_OK || !stream->Init()) {
    BassSetError(BASS_ERROR_FILEFORM);
    return nullptr;
  }
  BassSetError(BASS_OK);
  return stream;
}
