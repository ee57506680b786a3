/*
 * Turns byte-based reads and seeks into whole-frame calls of the decoder's `ReadFrames` and
 * `SeekFrame`. `GetData` loops over `ReadBuffered`, which copies from the frames decoded ahead or,
 * for large reads, lets the decoder write straight into the caller's buffer. The position counts
 * delivered frames, so the decoder may be further on than `GetPosition` tells.
 */
#include "audio/BassStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// One per thread: a failure must be asked for on the thread whose call failed.
thread_local int LastError = BASS_OK;
// Reads below this many frames are served from frames decoded ahead in blocks of AheadFrames.
constexpr std::int64_t SmallRead = 2048;
constexpr std::int64_t AheadFrames = 16384;
}  // namespace

int BassErrorGetCode() { return LastError; }
void BassSetError(int ACode) { LastError = ACode; }

TBassStream::~TBassStream() = default;

int TBassStream::BlockAlign() const { return int(FInfo.chans) * ((FInfo.flags & BASS_SAMPLE_8BITS) ? 1 : 2); }

std::int64_t TBassStream::GetLength() const {
  if (FLengthFrames < 0) {
    BassSetError(BASS_ERROR_NOTAVAIL);
    return -1;
  }
  return FLengthFrames * BlockAlign();
}

std::int64_t TBassStream::GetPosition() const { return FPositionFrames * BlockAlign(); }

bool TBassStream::SetPosition(std::int64_t ABytes) {
  const int align = BlockAlign();
  // With 4-byte frames, byte 10 gives frame 2. A negative position becomes -1 and is refused
  // below; the exact end is allowed.
  const std::int64_t frame = align > 0 && ABytes >= 0 ? ABytes / align : -1;
  if (frame < 0 || (FLengthFrames >= 0 && frame > FLengthFrames)) {
    BassSetError(BASS_ERROR_POSITION);
    return false;
  }
  if (!SeekFrame(frame))
    return false;
  // Dropped only after the seek succeeded, so a refused seek loses nothing; kept, these frames
  // would be delivered at the new position.
  FAhead.clear();
  FAheadPos = 0;
  FPositionFrames = frame;
  BassSetError(BASS_OK);
  return true;
}

int TBassStream::GetData(void *ABuffer, int ASize) {
  const int align = BlockAlign();
  if (!ABuffer || ASize < 0 || align <= 0) {
    BassSetError(BASS_ERROR_ILLPARAM);
    return -1;
  }
  auto *out = static_cast<char *>(ABuffer);
  const std::int64_t wanted = ASize / align;
  std::int64_t done = 0;
  while (done < wanted) {
    const std::int64_t got = ReadBuffered(out + done * align, wanted - done);
    if (got < 0)
      return done > 0 ? int(done * align) : -1;  // what was decoded is still delivered
    if (got == 0)
      break;
    done += got;
  }
  FPositionFrames += done;
  // A short last read still counts as a success; only a read that finds nothing reports the end.
  BassSetError(done == 0 && wanted > 0 ? BASS_ERROR_ENDED : BASS_OK);
  return int(done * align);
}

std::int64_t TBassStream::ReadBuffered(char *AOut, std::int64_t AFrames) {
  const std::size_t align = std::size_t(BlockAlign());
  if (FAheadPos >= FAhead.size()) {
    // Going past the buffer is right only when it is used up, otherwise frames would come out of
    // order.
    if (AFrames >= SmallRead)
      return ReadFrames(AOut, AFrames);
    FAhead.resize(std::size_t(AheadFrames) * align);
    const std::int64_t got = ReadFrames(FAhead.data(), AheadFrames);
    FAhead.resize(std::size_t(std::max<std::int64_t>(got, 0)) * align);
    FAheadPos = 0;
    if (got <= 0)
      return got;
  }
  // Reads of 1000 frames empty a full block after 16 rounds and 384 frames; `GetData` then calls
  // again for the other 616.
  const std::int64_t n = std::min<std::int64_t>(AFrames, std::int64_t((FAhead.size() - FAheadPos) / align));
  std::memcpy(AOut, FAhead.data() + FAheadPos, std::size_t(n) * align);
  FAheadPos += std::size_t(n) * align;
  return n;
}

double TBassStream::Bytes2Seconds(std::int64_t ABytes) const {
  const int align = BlockAlign();
  return align > 0 && FInfo.freq > 0 ? double(ABytes / align) / double(FInfo.freq) : 0.0;
}

std::int64_t TBassStream::Seconds2Bytes(double ASeconds) const {
  // Written as a negation so that NaN gives 0 too.
  if (!(ASeconds > 0) || !std::isfinite(ASeconds))
    return 0;
  // The small addend keeps a product such as 440.9999999999999 from being cut to 440 frames.
  return std::int64_t(std::floor(ASeconds * double(FInfo.freq) + 1e-9)) * BlockAlign();
}

QString TBassStream::GetTags(int) const { return {}; }
