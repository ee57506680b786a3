#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/// Flags of the decoding engine's stream routines (the values callers pass).
constexpr std::uint32_t BASS_SAMPLE_8BITS = 1;
constexpr std::uint32_t BASS_STREAM_DECODE = 0x200000;
constexpr std::uint32_t BASS_STREAM_BLOCK = 0x100000;
constexpr std::uint32_t BASS_STREAM_STATUS = 0x800000;
constexpr std::uint32_t BASS_UNICODE = 0x80000000;

/// Failure codes of the engine; `BassErrorText` gives their texts.
enum TBassErrorCode : int {
  BASS_OK = 0,
  BASS_ERROR_MEM = 1,
  BASS_ERROR_FILEOPEN = 2,
  BASS_ERROR_HANDLE = 5,
  BASS_ERROR_POSITION = 7,
  BASS_ERROR_INIT = 8,
  BASS_ERROR_NOTAUDIO = 17,
  BASS_ERROR_ILLPARAM = 20,
  BASS_ERROR_EMPTY = 31,
  BASS_ERROR_NONET = 32,
  BASS_ERROR_NOTAVAIL = 37,
  BASS_ERROR_TIMEOUT = 40,
  BASS_ERROR_FILEFORM = 41,
  BASS_ERROR_CODEC = 44,
  BASS_ERROR_ENDED = 45,
  BASS_ERROR_PROTOCOL = 48,
  BASS_ERROR_DENIED = 49,
  BASS_ERROR_UNKNOWN = -1,
};

/// Codec types a stream reports (`TBassChannelInfo::ctype`).
enum TBassCodecType : std::uint32_t {
  BASS_CTYPE_STREAM_OGG = 0x10002,
  BASS_CTYPE_STREAM_MP1 = 0x10003,
  BASS_CTYPE_STREAM_MP2 = 0x10004,
  BASS_CTYPE_STREAM_MP3 = 0x10005,
  BASS_CTYPE_STREAM_AIFF = 0x10006,
  BASS_CTYPE_STREAM_WMA = 0x10300,
  BASS_CTYPE_STREAM_WMA_MP3 = 0x10301,
  BASS_CTYPE_STREAM_APE = 0x10700,
  BASS_CTYPE_STREAM_FLAC = 0x10900,
  BASS_CTYPE_STREAM_AAC = 0x10B00,
  BASS_CTYPE_STREAM_MP4 = 0x10B01,
  BASS_CTYPE_STREAM_AC3 = 0x11000,
  BASS_CTYPE_STREAM_WAV_PCM = 0x50001,
  BASS_CTYPE_STREAM_WAV_FLOAT = 0x50003,
};

/// Tag types of `TBassStream::GetTags`.
constexpr int BASS_TAG_META = 5;    ///< the stream's meta text ("StreamTitle='…';…")
constexpr int BASS_TAG_CODEC = 13;  ///< the decoder's description

/// What a stream tells of itself.
struct TBassChannelInfo {
  std::uint32_t freq = 0;     ///< sample rate, Hz
  std::uint32_t chans = 0;    ///< channels of the output (all of the source's)
  std::uint32_t flags = 0;    ///< BASS_SAMPLE_8BITS when the output is unsigned 8-bit, else 16-bit signed
  std::uint32_t ctype = 0;    ///< a TBassCodecType
  std::uint32_t origres = 0;  ///< bits per sample of the source; 0 for lossy codecs
};

/// The last failure of an engine call on the calling thread (BASS_OK after a success).
int BassErrorGetCode();
/// Sets the calling thread's last failure; engine code only.
void BassSetError(int ACode);

/// An open decoding stream of the engine: interleaved PCM, 16-bit signed little-endian, or
/// unsigned 8-bit when the source is 8-bit. Made by `CreateBassFileStream`/`CreateBassURLStream`
/// (the caller owns it; destroying it frees the decoder and closes the file or connection).
/// One thread at a time may use a stream; it may move between threads. Positions and lengths
/// are bytes of the decoded output from its first frame.
class TBassStream {
public:
  virtual ~TBassStream();
  TBassStream(const TBassStream &) = delete;
  TBassStream &operator=(const TBassStream &) = delete;

  const TBassChannelInfo &Info() const { return FInfo; }
  /// Bytes per frame of the output (channels × bytes per sample).
  int BlockAlign() const;
  /// Decoded length in bytes; -1 when the stream has no end (internet streams).
  std::int64_t GetLength() const;
  /// Bytes delivered since the start (after a seek: from the seek position on).
  std::int64_t GetPosition() const;
  /// Seeks to a byte position (cut down to whole frames), sample-exact: the next read
  /// delivers what reading through would have delivered there. False (error set) when
  /// the stream cannot seek or the position lies past the end.
  bool SetPosition(std::int64_t ABytes);
  /// Reads up to ASize bytes (whole frames), filling the buffer unless the end comes first.
  /// Returns the byte count: 0 at the end, -1 on a failure (error set).
  int GetData(void *ABuffer, int ASize);
  /// Exact conversions at the output's rate and frame size.
  double Bytes2Seconds(std::int64_t ABytes) const;
  /// Whole frames at or before the time.
  std::int64_t Seconds2Bytes(double ASeconds) const;
  /// The text of a tag type, empty when the stream has none.
  virtual QString GetTags(int AType) const;
  /// Called on the reading thread (from inside `GetData`) whenever the meta text
  /// (BASS_TAG_META) changes; internet streams only.
  void SetMetaSync(std::function<void()> AProc) { FMetaSync = std::move(AProc); }

protected:
  TBassStream() = default;
  TBassChannelInfo FInfo;
  /// Frames of the whole stream; -1 when endless.
  std::int64_t FLengthFrames = -1;
  std::function<void()> FMetaSync;

  /// Up to AFrames whole frames into ABuffer; 0 at the end, -1 on a failure (error set).
  virtual std::int64_t ReadFrames(void *ABuffer, std::int64_t AFrames) = 0;
  /// Positions the decoder exactly on AFrame; false (error set) when it cannot.
  virtual bool SeekFrame(std::int64_t AFrame) = 0;

private:
  std::int64_t FPositionFrames = 0;
  // Frames decoded ahead for small reads (a waveform step may be a few dozen frames).
  std::vector<char> FAhead;
  std::size_t FAheadPos = 0;

  std::int64_t ReadBuffered(char *AOut, std::int64_t AFrames);
};

using TBassStreamPtr = std::unique_ptr<TBassStream>;
