#include "audio/BassStream.h"

#include <cmath>

namespace {
thread_local int LastError = BASS_OK;
}

int BassErrorGetCode() { return LastError; }
void BassSetError(int ACode) { LastError = ACode; }

TBassStream::~TBassStream() = default;

int TBassStream::BlockAlign() const {
  return int(FInfo.chans) * ((FInfo.flags & BASS_SAMPLE_8BITS) ? 1 : 2);
}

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
  const std::int64_t frame = align > 0 && ABytes >= 0 ? ABytes / align : -1;
  if (frame < 0 || (FLengthFrames >= 0 && frame > FLengthFrames)) {
    BassSetError(BASS_ERROR_POSITION);
    return false;
  }
  if (!SeekFrame(frame))
    return false;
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
    const std::int64_t got = ReadFrames(out + done * align, wanted - done);
    if (got < 0)
      return done > 0 ? int(done * align) : -1;  // what was decoded is still delivered
    if (got == 0)
      break;
    done += got;
  }
  FPositionFrames += done;
  BassSetError(done == 0 && wanted > 0 ? BASS_ERROR_ENDED : BASS_OK);
  return int(done * align);
}

double TBassStream::Bytes2Seconds(std::int64_t ABytes) const {
  const int align = BlockAlign();
  return align > 0 && FInfo.freq > 0 ? double(ABytes / align) / double(FInfo.freq) : 0.0;
}

std::int64_t TBassStream::Seconds2Bytes(double ASeconds) const {
  if (!(ASeconds > 0) || !std::isfinite(ASeconds))
    return 0;
  return std::int64_t(std::floor(ASeconds * double(FInfo.freq) + 1e-9)) * BlockAlign();
}

QString TBassStream::GetTags(int) const { return {}; }
