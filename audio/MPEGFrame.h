#pragma once

// Our own look at the first MPEG audio frame: what the decoding library does not report.
// Pure functions over bytes, so that tests and the fuzzer need no file.

#include <QByteArray>
#include <QString>

/// One MPEG audio frame header (4 bytes).
struct TMPEGFrameHeader {
  /// 10 for MPEG 1, 20 for MPEG 2, 25 for MPEG 2.5.
  int Version = 0;
  /// 1..3.
  int Layer = 0;
  /// kbit/s; 0 for the free format.
  int BitRate = 0;
  int SampleRate = 0;
  /// 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
  int ChannelMode = 0;
  bool Padding = false;
  /// Bytes of the whole frame; 0 for the free format.
  int FrameSize = 0;
  int SamplesPerFrame = 0;
};

/// Parses 4 bytes; false when they are no valid frame header.
bool ParseMPEGFrameHeader(const unsigned char *AHeader, TMPEGFrameHeader &AFrame);

/// The first frame of an MPEG audio stream and its information header, if any.
struct TMPEGFirstFrame {
  bool Found = false;
  /// Offset of the frame in the bytes searched.
  qint64 Offset = 0;
  TMPEGFrameHeader Header;
  /// A "Xing" header: variable bit rate. "Info" is the same header written for constant bit rate.
  bool Xing = false;
  bool Info = false;
  /// A Fraunhofer "VBRI" header: variable bit rate.
  bool VBRI = false;
  /// Frames and bytes of the stream as the header says; 0 when it does not.
  quint32 Frames = 0;
  quint32 Bytes = 0;
  /// The encoder's text of a LAME tag ("LAME3.100"), else empty.
  QString Encoder;

  bool HasVBRHeader() const { return Xing || VBRI; }
};

/// Finds the first frame in `AData` (which begins where the audio begins, after any ID3v2 tag):
/// a valid header whose next frame, where the bytes reach it, is one of the same stream.
/// Searches at most `AMaxSkip` bytes for it.
TMPEGFirstFrame FindFirstMPEGFrame(const QByteArray &AData, qint64 AMaxSkip = 65536);

/// "MPEG 1", "MPEG 2", "MPEG 2.5"; empty for 0.
QString MPEGVersionText(int AVersion);
/// "Layer I", "Layer II", "Layer III"; empty for 0.
QString MPEGLayerText(int ALayer);
/// "Stereo", "Joint Stereo", "Dual Channel", "Mono".
QString MPEGChannelModeText(int AMode);
