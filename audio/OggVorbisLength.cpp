// The length the libsndfile decoder reports for an Ogg Vorbis file, worked out the way it does
// (the same libogg page and packet calls, libvorbis for the block sizes) but without setting up
// a decoder, which costs many times more than reading the few pages involved. Whatever is not a
// plain, single Vorbis stream is left to the decoder itself.
#include "audio/BassDecoders.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr long kReadSize = 4096;
/// How far back from the end the decoder first looks for the last page.
constexpr qint64 kTailSize = 65536;
constexpr std::int64_t kMaxFrames = std::int64_t(1) << 40;

/// Pages of a file read forward from an offset with pread, the descriptor's offset untouched.
class TPageReader {
public:
  TPageReader(int AFd, qint64 AFrom, qint64 AEnd) : FFd(AFd), FPos(AFrom), FEnd(AEnd) { ogg_sync_init(&FSync); }
  ~TPageReader() { ogg_sync_clear(&FSync); }
  TPageReader(const TPageReader &) = delete;
  TPageReader &operator=(const TPageReader &) = delete;

  /// Bytes read that hold no whole page (a cut page or junk at the end).
  long Unused() const { return FSync.fill - FSync.returned; }
  /// 1: a page; 0: the end; -1: bytes skipped before a page (a hole) or a read error.
  int Next(ogg_page &APage) {
    for (;;) {
      const long synced = ogg_sync_pageseek(&FSync, &APage);
      if (synced > 0)
        return 1;
      if (synced < 0)
        return -1;
      if (FPos >= FEnd)
        return 0;
      const long want = long(std::min<qint64>(kReadSize, FEnd - FPos));
      char *buffer = ogg_sync_buffer(&FSync, want);
      if (!buffer)
        return -1;
      ssize_t got;
      do
        got = ::pread(FFd, buffer, size_t(want), off_t(FPos));
      while (got < 0 && errno == EINTR);
      if (got <= 0)
        return got == 0 ? 0 : -1;
      ogg_sync_wrote(&FSync, long(got));
      FPos += got;
    }
  }

private:
  int FFd;
  qint64 FPos;
  qint64 FEnd;
  ogg_sync_state FSync;
};

struct TVorbisHeaders {
  vorbis_info Info;
  vorbis_comment Comment;
  ogg_stream_state Stream;
  bool StreamMade = false;
  TVorbisHeaders() {
    vorbis_info_init(&Info);
    vorbis_comment_init(&Comment);
  }
  ~TVorbisHeaders() {
    if (StreamMade)
      ogg_stream_clear(&Stream);
    vorbis_comment_clear(&Comment);
    vorbis_info_clear(&Info);
  }
  TVorbisHeaders(const TVorbisHeaders &) = delete;
  TVorbisHeaders &operator=(const TVorbisHeaders &) = delete;
};

/// The next page of the stream into it; false at the end, on a hole or a page of another stream.
bool nextStreamPage(TPageReader &AReader, TVorbisHeaders &AHeaders) {
  ogg_page page;
  if (AReader.Next(page) != 1 || ogg_page_serialno(&page) != AHeaders.Stream.serialno)
    return false;
  return ogg_stream_pagein(&AHeaders.Stream, &page) == 0;
}

/// The granule offset of the stream's first sample: the first audio page's granule less the
/// samples its packets give; -1 when it cannot be told for sure.
std::int64_t pcmStart(TPageReader &AReader, TVorbisHeaders &AHeaders) {
  ogg_packet packet;
  int got = ogg_stream_packetout(&AHeaders.Stream, &packet);
  if (got == 0) {
    if (!nextStreamPage(AReader, AHeaders))
      return -1;
    got = ogg_stream_packetout(&AHeaders.Stream, &packet);
  }
  if (got != 1)
    return -1;
  std::int64_t duration = 0;
  long last = -1;
  ogg_int64_t granule = -1;
  for (; got == 1; got = ogg_stream_packetout(&AHeaders.Stream, &packet)) {
    const long block = vorbis_packet_blocksize(&AHeaders.Info, &packet);
    if (block >= 0) {
      if (last != -1)
        duration += (last + block) >> 2;
      last = block;
    }
    granule = packet.granulepos;
  }
  if (got != 0 || granule < 0)
    return -1;
  return duration < granule ? granule - duration : 0;
}

/// The granule of the stream's last page that has one, searched in the file's tail; -1 when not
/// found there, when another stream shares the tail or when the file does not end with a page.
std::int64_t pcmEnd(int AFd, qint64 ASize, int ASerial) {
  TPageReader reader(AFd, std::max<qint64>(0, ASize - kTailSize), ASize);
  ogg_page page;
  std::int64_t granule = -1;
  for (;;) {
    const int got = reader.Next(page);
    if (got == 0)  // a cut last page or junk after it: the decoder gives no length then
      return reader.Unused() == 0 ? granule : -1;
    if (got < 0) {
      // Landing inside a page is expected at the start of the tail, not after a page was found.
      if (granule >= 0)
        return -1;
      continue;
    }
    if (ogg_page_serialno(&page) != ASerial)
      return -1;
    const ogg_int64_t pageGranule = ogg_page_granulepos(&page);
    if (pageGranule != -1)
      granule = pageGranule;
  }
}

}  // namespace

double OggVorbisFileSeconds(int AFd, qint64 ASize) {
  if (AFd < 0 || ASize <= 0)
    return -1;
  TPageReader reader(AFd, 0, ASize);
  TVorbisHeaders headers;
  ogg_page page;
  // The identification header alone on a first page at the very start of the file.
  if (reader.Next(page) != 1 || !ogg_page_bos(&page))
    return -1;
  ogg_stream_init(&headers.Stream, ogg_page_serialno(&page));
  headers.StreamMade = true;
  ogg_packet packet;
  if (ogg_stream_pagein(&headers.Stream, &page) != 0 || ogg_stream_packetout(&headers.Stream, &packet) != 1 ||
      !packet.b_o_s || ogg_stream_packetpeek(&headers.Stream, nullptr) != 0 ||
      vorbis_synthesis_headerin(&headers.Info, &headers.Comment, &packet) != 0)
    return -1;
  // The comment and setup headers, then whatever else their last page holds.
  for (int i = 0; i < 2;) {
    const int got = ogg_stream_packetout(&headers.Stream, &packet);
    if (got == 0) {
      if (!nextStreamPage(reader, headers))
        return -1;
      continue;
    }
    if (got != 1 || vorbis_synthesis_headerin(&headers.Info, &headers.Comment, &packet) != 0)
      return -1;
    ++i;
  }
  int extra;
  while ((extra = ogg_stream_packetout(&headers.Stream, &packet)) == 1) {
  }
  if (extra != 0)
    return -1;
  const std::int64_t start = pcmStart(reader, headers);
  if (start < 0)
    return -1;
  const std::int64_t end = pcmEnd(AFd, ASize, headers.Stream.serialno);
  if (end < start)
    return -1;
  const std::int64_t frames = end - start;
  const long rate = headers.Info.rate;
  const int channels = headers.Info.channels;
  if (frames <= 0 || frames > kMaxFrames || rate <= 0 || channels <= 0 || channels > 64)
    return -1;
  return double(frames) / double(rate);
}
