#pragma once

#include "audio/AudioFacts.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct AVPacket;

/// How an FFmpeg input is opened.
struct TFFmpegOpenOptions {
  /// What FFmpeg opens: "file:" + an absolute path, or an http(s) URL.
  QByteArray Url;
  /// Protocols FFmpeg may use, also for what the input opens itself ("file", or "http,https,tls,tcp").
  QByteArray ProtocolWhitelist = "file";
  /// Demuxers FFmpeg may choose ("mp3,aac,…"); never empty, so that no playlist, image sequence
  /// or concatenation demuxer follows names found inside a file.
  QByteArray FormatWhitelist;
  /// Network inputs: agent text sent, certificates checked, time limits, ICY meta data asked for.
  bool Network = false;
  QByteArray UserAgent;
  /// More than two channels are mixed down to stereo (mono stays mono).
  bool DownmixToStereo = false;
  /// Optional: once true, a connect or read under way ends with AVERROR_EXIT.
  std::shared_ptr<const std::atomic<bool>> Cancel;
};

/// One audio stream of a file or URL decoded by FFmpeg into interleaved signed 16-bit PCM at the
/// source's rate. Positions are frames of that output counted from its first decoded frame;
/// seeks are exact. One thread at a time.
class TFFmpegDecoder {
public:
  TFFmpegDecoder();
  ~TFFmpegDecoder();
  TFFmpegDecoder(const TFFmpegDecoder &) = delete;
  TFFmpegDecoder &operator=(const TFFmpegDecoder &) = delete;

  /// Opens the input and decodes its first frame; 0, or an AVERROR code with its text in AError.
  int Open(const TFFmpegOpenOptions &AOptions, QString *AError);
  int SampleRate() const { return FRate; }
  /// Channels of the output.
  int Channels() const { return FOutChannels; }
  /// Frames of the whole stream as the container tells them; -1 when unknown.
  std::int64_t LengthFrames() const { return FLengthFrames; }
  /// Up to AFrames frames; 0 at the end, a negative AVERROR code on a failure.
  std::int64_t ReadFrames(std::int16_t *ABuffer, std::int64_t AFrames);
  /// Positions exactly on AFrame: seeks a little before it, decodes and drops up to it.
  int SeekFrame(std::int64_t AFrame);

  /// Demuxer short name ("mp3", "mov,mp4,m4a,3gp,3g2,mj2").
  QString FormatName() const;
  QString FormatLongName() const;
  /// Decoder short name ("aac", "wmav2").
  QString CodecName() const;
  QString CodecLongName() const;
  /// Bits per sample of a lossless source; 0 for lossy codecs.
  int SourceBits() const;
  /// The latest ICY meta text of a network input ("StreamTitle='…';"); empty without.
  QString IcyMeta() const;
  /// Seconds of the input's container, else of its longest stream (any kind); 0 when not known.
  static double ContainerSeconds(const TFFmpegOpenOptions &AOptions);
  /// ContainerSeconds, with the channels, rate and stated bit rate of the best audio stream as
  /// the container describes it (nothing decoded); all 0 when the input does not open.
  static TAudioFacts ContainerFacts(const TFFmpegOpenOptions &AOptions);
  /// The text of an AVERROR code.
  static QString ErrorText(int ACode);
  /// Library versions for codec lists: "libavformat 59.27.100" etc.
  static QString FormatVersion();
  static QString CodecVersion();
  static QString ResamplerVersion();

private:
  struct Private;
  std::unique_ptr<Private> d;
  int FRate = 0;
  int FOutChannels = 0;
  std::int64_t FLengthFrames = -1;

  /// Opens the input with the options' limits into d->Format (AVERROR code on failure).
  int OpenInput(const TFFmpegOpenOptions &AOptions);
  int DecodeNext();
  /// How the length of what decodes is found.
  enum class TLengthCount { Stated, Packets, Decoding };
  TLengthCount HowToCount() const;
  /// Frames the decoder delivers, counted from all packets; -1 when packets lack durations, -2
  /// when the input could not be rewound.
  std::int64_t CountFrames();
  /// The same, counted by decoding the whole stream.
  std::int64_t CountDecodedFrames();
  /// Back to the first frame after a count; false when the input cannot be read again.
  bool Rewind();
  /// The demuxer at the stream's first packet.
  bool SeekToStart();
  /// The length the container states, from the first decoded frame; -1 when unknown.
  std::int64_t StatedLengthFrames() const;
  /// Frames a packet decodes to: its duration less what it tells the decoder to drop.
  std::int64_t PacketFrames(const AVPacket *APacket) const;
  int ConvertFrame();
};
