#pragma once

#include <QString>

/// What the technical file information and the duration routines know of an MPEG audio stream.
struct TMPEGAudioInfo {
  bool Valid = false;
  /// "MPEG 1", "MPEG 2", "MPEG 2.5".
  QString Version;
  /// "Layer I", "Layer II", "Layer III".
  QString Layer;
  /// "Stereo", "Joint Stereo", "Dual Channel", "Mono".
  QString ChannelMode;
  int SampleRate = 0;
  /// kbit/s: the frames' rate for constant bit rate, else the average over the stream.
  int BitRate = 0;
  /// A Xing or VBRI header marks the stream as variable bit rate ("Info" is its CBR form).
  bool VBR = false;
  /// The encoder text of a LAME tag, else empty.
  QString Encoder;
  /// Decoded samples per channel (encoder delay and padding of a LAME tag left out).
  qint64 Samples = 0;
  /// Seconds.
  double Duration = 0;
};

/// Reads the MPEG audio stream of bytes [AStart, AStart + ALength) of a file (ALength -1: to the
/// end; an ID3v2 tag at AStart is skipped): libmpg123 for the stream and its exact length (the
/// whole stream is scanned when no header gives the frame count), our first-frame look for what
/// the library does not report. A stream is valid only when its first frame lies within the
/// first 64 KiB. Never throws; one decoder object per call, so any thread may call it.
TMPEGAudioInfo ReadMPEGAudio(const QString &AFileName, qint64 AStart = 0, qint64 ALength = -1);
/// The same for a file its caller holds open (`AFd`, `AFileSize` bytes; read with pread, its
/// offset untouched).
TMPEGAudioInfo ReadMPEGAudio(int AFd, qint64 AFileSize, qint64 AStart = 0, qint64 ALength = -1);
