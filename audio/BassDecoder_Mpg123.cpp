#include "audio/AudioContent.h"
#include "audio/BassDecoders.h"
#include "audio/PreadBuffer.h"

#include <mpg123.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The file as libmpg123 reads it: through a 64 KB buffer, so that the frame scan and the
// decoding (a few hundred bytes per frame, header and body apart) cost few system calls.
struct TBufferedFile {
  int Fd = -1;
  std::vector<unsigned char> Data = std::vector<unsigned char>(65536);
  std::size_t Begin = 0, End = 0;  // unread bytes of Data
  off_t FilePos = 0;               // file offset of Data[End]

  static mpg123_ssize_t Read(void *AHandle, void *ABuffer, std::size_t ACount) {
    auto *f = static_cast<TBufferedFile *>(AHandle);
    auto *out = static_cast<unsigned char *>(ABuffer);
    std::size_t done = 0;
    while (done < ACount) {
      if (f->Begin == f->End) {
        const ssize_t got = ::read(f->Fd, f->Data.data(), f->Data.size());
        if (got < 0)
          return done > 0 ? mpg123_ssize_t(done) : -1;
        if (got == 0)
          break;
        f->Begin = 0;
        f->End = std::size_t(got);
        f->FilePos += got;
      }
      const std::size_t n = std::min(ACount - done, f->End - f->Begin);
      std::memcpy(out + done, f->Data.data() + f->Begin, n);
      f->Begin += n;
      done += n;
    }
    return mpg123_ssize_t(done);
  }

  static off_t Seek(void *AHandle, off_t AOffset, int AWhence) {
    auto *f = static_cast<TBufferedFile *>(AHandle);
    const off_t current = f->FilePos - off_t(f->End - f->Begin);
    off_t target = AOffset;
    if (AWhence == SEEK_CUR)
      target = current + AOffset;
    else if (AWhence == SEEK_END)
      target = ::lseek(f->Fd, AOffset, SEEK_END);
    if (target < 0)
      return -1;
    const off_t bufferStart = f->FilePos - off_t(f->End);
    if (AWhence != SEEK_END && target >= bufferStart && target <= f->FilePos) {
      f->Begin = std::size_t(target - bufferStart);  // inside what is buffered
      return target;
    }
    f->Begin = f->End = 0;
    f->FilePos = ::lseek(f->Fd, target, SEEK_SET);
    return f->FilePos;
  }
};

// Bytes of garbage searched for the next frame header: enough for tags and damaged spots,
// little enough that random bytes are not taken for audio.
constexpr long ResyncLimit = 16384;

void configure(mpg123_handle *AHandle) {
  mpg123_param(AHandle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  mpg123_param(AHandle, MPG123_RESYNC_LIMIT, ResyncLimit, 0);
  // Frames decoded ahead of a seek target, so that the bit reservoir and the overlap of the
  // first delivered frame are whole and a seek delivers what reading through delivers.
  mpg123_param(AHandle, MPG123_PREFRAMES, 16, 0);
}

struct TScanned {
  bool Ok = false;
  long Rate = 0;
  int Channels = 0;
  int Layer = 0;
  off_t Length = 0;
};

// What the stream is once opened: a full scan of the frame headers gives the exact length
// (whatever a header claims) and the frame index that makes seeks exact.
TScanned scanStream(mpg123_handle *AHandle) {
  TScanned result;
  int encoding = 0;
  if (mpg123_scan(AHandle) != MPG123_OK ||
      mpg123_getformat(AHandle, &result.Rate, &result.Channels, &encoding) != MPG123_OK)
    return result;
  mpg123_format_none(AHandle);
  if (mpg123_format(AHandle, result.Rate, result.Channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
    return result;
  mpg123_frameinfo2 frame{};
  if (mpg123_info2(AHandle, &frame) != MPG123_OK)
    return result;
  result.Layer = frame.layer;
  result.Length = mpg123_length(AHandle);
  result.Ok = result.Rate > 0 && result.Channels > 0 && result.Length >= 0;
  return result;
}

// libmpg123 takes any layer it finds within its search limit, also inside an AAC or a file of
// noise: its parse counts only when the layer is the one the name promises or when its frames,
// one after the other, make up the whole file.
bool layerAccepted(int ALayer, int APromisedLayer, int AFd, qint64 ASize) {
  if (APromisedLayer == AnyMpegLayer || ALayer == APromisedLayer)
    return true;
  return MpegFramesCoverFile(AFd, ASize);
}

qint64 fileSize(int AFd) {
  struct stat st {};
  return ::fstat(AFd, &st) == 0 ? qint64(st.st_size) : 0;
}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

// A file someone else holds open, read with pread (its offset stays where its holder left it)
// through a 64 KB buffer, as TBufferedFile reads its own.
struct TSharedFile {
  int Fd = -1;
  off_t Size = 0;
  off_t Pos = 0;
  TPreadBuffer Buffer;

  static mpg123_ssize_t Read(void *AHandle, void *ABuffer, std::size_t ACount) {
    auto *f = static_cast<TSharedFile *>(AHandle);
    const ssize_t got = f->Buffer.ReadAt(f->Fd, f->Pos, ABuffer, ACount);
    if (got > 0)
      f->Pos += off_t(got);
    return mpg123_ssize_t(got);
  }

  static off_t Seek(void *AHandle, off_t AOffset, int AWhence) {
    auto *f = static_cast<TSharedFile *>(AHandle);
    const off_t target = AWhence == SEEK_CUR ? f->Pos + AOffset : AWhence == SEEK_END ? f->Size + AOffset : AOffset;
    if (target < 0)
      return -1;
    f->Pos = target;
    return target;
  }
};

class TMpg123Stream final : public TBassStream {
public:
  TMpg123Stream(mpg123_handle *AHandle, int AFd) : FHandle(AHandle), FFd(AFd) { FFile.Fd = AFd; }
  ~TMpg123Stream() override {
    mpg123_close(FHandle);
    mpg123_delete(FHandle);
    ::close(FFd);
  }

  bool Init(int APromisedLayer) {
    const TScanned scanned = scanStream(FHandle);
    if (!scanned.Ok || !layerAccepted(scanned.Layer, APromisedLayer, FFd, fileSize(FFd)))
      return false;
    FInfo.freq = std::uint32_t(scanned.Rate);
    FInfo.chans = std::uint32_t(scanned.Channels);
    FInfo.ctype = scanned.Layer == 1   ? BASS_CTYPE_STREAM_MP1
                  : scanned.Layer == 2 ? BASS_CTYPE_STREAM_MP2
                                       : BASS_CTYPE_STREAM_MP3;
    FLengthFrames = scanned.Length;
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

public:
  TBufferedFile FFile;

private:
  std::vector<off_t> FIndex;  // byte offset of every FIndexStep-th frame, from the scan
  off_t FIndexStep = 0;
  std::int64_t FDecoded = 0;  // output frame the next read delivers

  bool Reopen() {
    mpg123_close(FHandle);
    if (TBufferedFile::Seek(&FFile, 0, SEEK_SET) != 0 || mpg123_open_handle(FHandle, &FFile) != MPG123_OK)
      return false;
    return FIndex.empty() || mpg123_set_index(FHandle, FIndex.data(), FIndexStep, FIndex.size()) == MPG123_OK;
  }
};

}  // namespace

TBassStreamPtr OpenMpg123Stream(const QString &AFileName, int APromisedLayer) {
  initialiseOnce();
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
  configure(handle);
  auto stream = std::make_unique<TMpg123Stream>(handle, fd);  // owns handle and fd from here
  if (mpg123_replace_reader_handle(handle, TBufferedFile::Read, TBufferedFile::Seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(handle, &stream->FFile) != MPG123_OK || !stream->Init(APromisedLayer)) {
    BassSetError(BASS_ERROR_FILEFORM);
    return nullptr;
  }
  BassSetError(BASS_OK);
  return stream;
}

double Mpg123FileSeconds(int AFd, qint64 ASize, int APromisedLayer) {
  initialiseOnce();
  std::unique_ptr<mpg123_handle, void (*)(mpg123_handle *)> handle(mpg123_new(nullptr, nullptr), [](mpg123_handle *h) {
    mpg123_close(h);
    mpg123_delete(h);
  });
  if (!handle)
    return -1;
  configure(handle.get());
  TSharedFile file{AFd, off_t(ASize), 0, {}};
  if (mpg123_replace_reader_handle(handle.get(), TSharedFile::Read, TSharedFile::Seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(handle.get(), &file) != MPG123_OK)
    return -1;
  const TScanned scanned = scanStream(handle.get());
  if (!scanned.Ok || !layerAccepted(scanned.Layer, APromisedLayer, AFd, ASize))
    return -1;
  // As the stream reports it: its length in bytes back to seconds.
  return scanned.Length > 0 ? double(scanned.Length) / double(scanned.Rate) : 0.0;
}
