/*
 * Decodes WAV, AIFF, Ogg Vorbis and FLAC through libsndfile and holds the check for regular files
 * that other decoders share. Opening goes from path to descriptor to SNDFILE, then the format is
 * matched against the requested kind before a stream object takes over the SNDFILE. Samples come
 * out as 16-bit, except that 8-bit sources stay 8-bit.
 */
#include "audio/BassDecoders.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

// On success the caller owns the descriptor and must close it or pass it on; the engine error is
// then left as it was.
int OpenRegularFile(const QString &AFileName) {
  const QByteArray path = AFileName.toLocal8Bit();
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    BassSetError(errno == EACCES ? BASS_ERROR_DENIED : BASS_ERROR_FILEOPEN);
    return -1;
  }
  struct stat st {};
  // Opening a directory for reading can succeed, so the type is checked on the descriptor itself.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    BassSetError(BASS_ERROR_FILEOPEN);
    return -1;
  }
  return fd;
}

namespace {

// Owns the SNDFILE and closes it on destruction. FFloat and FEightBit are never both set and
// choose one of three read paths.
class TSndfileStream final : public TBassStream {
public:
  TSndfileStream(SNDFILE *AFile, const SF_INFO &AInfo, std::uint32_t ACodec, std::uint32_t ABits)
      : FFile(AFile),
        FEightBit(ABits == 8),
        FFloat((AInfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ||
               (AInfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE) {
    FInfo.freq = std::uint32_t(AInfo.samplerate);
    FInfo.chans = std::uint32_t(AInfo.channels);
    FInfo.flags = FEightBit ? BASS_SAMPLE_8BITS : 0;
    FInfo.ctype = ACodec;
    FInfo.origres = ABits;
    FLengthFrames = AInfo.frames;
  }
  ~TSndfileStream() override { sf_close(FFile); }

protected:
  std::int64_t ReadFrames(void *ABuffer, std::int64_t AFrames) override {
    if (FFloat) {
      // Float data: ±1.0 is full scale; rounded and clipped as FFmpeg does, so both decoders agree.
      FFloats.resize(std::size_t(AFrames) * FInfo.chans);
      const sf_count_t got = sf_readf_float(FFile, FFloats.data(), AFrames);
      auto *out = static_cast<std::int16_t *>(ABuffer);
      // With this scale 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 would be 32768 and is
      // clipped to 32767. A negative count is raised to 0 first, as it would turn into a huge
      // unsigned loop limit.
      for (std::size_t i = 0; i < std::size_t(std::max<sf_count_t>(got, 0)) * FInfo.chans; ++i)
        out[i] = std::int16_t(std::clamp(std::lrint(FFloats[i] * 32768.0f), -32768L, 32767L));
      return ReportRead(got);
    }
    if (!FEightBit) {
      const sf_count_t got = sf_readf_short(FFile, static_cast<short *>(ABuffer), AFrames);
      return ReportRead(got);
    }
    // 8-bit sources are delivered as unsigned 8-bit, as they are stored.
    FShorts.resize(std::size_t(AFrames) * FInfo.chans);
    const sf_count_t got = sf_readf_short(FFile, FShorts.data(), AFrames);
    auto *out = static_cast<std::uint8_t *>(ABuffer);
    // libsndfile puts an 8-bit sample in the high byte of a short: a stored unsigned 200 is read
    // as 72 * 256 = 18432, and 18432 >> 8 is 72, plus 128 gives 200 again.
    for (std::size_t i = 0; i < std::size_t(std::max<sf_count_t>(got, 0)) * FInfo.chans; ++i)
      out[i] = std::uint8_t((FShorts[i] >> 8) + 128);
    return ReportRead(got);
  }
  bool SeekFrame(std::int64_t AFrame) override {
    if (sf_seek(FFile, AFrame, SEEK_SET) < 0) {
      BassSetError(BASS_ERROR_POSITION);
      return false;
    }
    return true;
  }

private:
  SNDFILE *FFile;
  bool FEightBit;
  bool FFloat;
  // Scratch buffers kept between reads, so that reads of the same size don't allocate again.
  std::vector<short> FShorts;
  std::vector<float> FFloats;

  // A count of 0 means either the end or a failure, and only sf_error tells them apart. Frames
  // already read are delivered even if an error is pending.
  std::int64_t ReportRead(sf_count_t AGot) {
    if (AGot > 0 || sf_error(FFile) == SF_ERR_NO_ERROR)
      return AGot;
    BassSetError(BASS_ERROR_FILEFORM);
    return -1;
  }
};

// Codec type and source bits of the formats each kind takes; codec 0 means "not ours".
std::uint32_t CodecOf(int AFormat, TSndfileKind AKind, std::uint32_t &ABits) {
  const int major = AFormat & SF_FORMAT_TYPEMASK;
  const int sub = AFormat & SF_FORMAT_SUBMASK;
  ABits = 0;
  switch (sub) {
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8: ABits = 8; break;
  case SF_FORMAT_PCM_16: ABits = 16; break;
  case SF_FORMAT_PCM_24: ABits = 24; break;
  case SF_FORMAT_PCM_32:
  case SF_FORMAT_FLOAT: ABits = 32; break;
  case SF_FORMAT_DOUBLE: ABits = 64; break;
  default: break;
  }
  if (AKind == TSndfileKind::Flac)
    return major == SF_FORMAT_FLAC ? std::uint32_t(BASS_CTYPE_STREAM_FLAC) : 0u;
  switch (major) {
  case SF_FORMAT_WAV:
  case SF_FORMAT_WAVEX:
  case SF_FORMAT_RF64:
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE)
      return BASS_CTYPE_STREAM_WAV_FLOAT;
    // Encodings without a bit count above, such as A-law, leave ABits at 0 and are refused here.
    return ABits ? std::uint32_t(BASS_CTYPE_STREAM_WAV_PCM) : 0u;
  case SF_FORMAT_AIFF: return ABits ? std::uint32_t(BASS_CTYPE_STREAM_AIFF) : 0u;
  case SF_FORMAT_OGG: ABits = 0; return sub == SF_FORMAT_VORBIS ? std::uint32_t(BASS_CTYPE_STREAM_OGG) : 0u;
  default: return 0;
  }
}

}  // namespace

TBassStreamPtr OpenSndfileStream(const QString &AFileName, TSndfileKind AKind) {
  const int fd = OpenRegularFile(AFileName);
  if (fd < 0)
    return nullptr;
  // libsndfile expects the format field to be zero when a file is opened for reading.
  SF_INFO info{};
  SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd, also on failure
  if (!file) {
    BassSetError(BASS_ERROR_FILEFORM);
    return nullptr;
  }
  std::uint32_t bits = 0;
  const std::uint32_t codec = CodecOf(info.format, AKind, bits);
  // A frame count past about 290 days at 44.1 kHz is a broken header, not a length.
  if (!codec || info.channels <= 0 || info.channels > 64 || info.samplerate <= 0 || info.frames < 0 ||
      info.frames > (sf_count_t(1) << 40)) {
    // No stream object owns the file yet, so it is closed by hand; this closes the descriptor too.
    sf_close(file);
    BassSetError(BASS_ERROR_FILEFORM);
    return nullptr;
  }
  BassSetError(BASS_OK);
  return std::make_unique<TSndfileStream>(file, info, codec, bits);
}
