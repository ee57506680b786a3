#pragma once

// The engine's decoders behind `CreateBassFileStream` and `CreateBassURLStream`; each returns
// null with the thread's engine error set when it cannot open its input.

#include "audio/BassStream.h"

#include <QByteArray>
#include <QString>

/// Which container kinds the libsndfile decoder accepts.
enum class TSndfileKind { Core, Flac };

/// Core: WAV (PCM, float), AIFF, Ogg Vorbis by content; Flac: FLAC only.
TBassStreamPtr OpenSndfileStream(const QString &AFileName, TSndfileKind AKind);
/// A promised layer that any layer meets: the container says the data is MPEG audio.
constexpr int AnyMpegLayer = -1;
/// MPEG audio layers 1 to 3, gapless (encoder delay and padding removed), exact seeks. The
/// layer found must be APromisedLayer (what the name or the container promises; 0 for none)
/// unless consecutive frames make up the whole file (`MpegFramesCoverFile`).
TBassStreamPtr OpenMpg123Stream(const QString &AFileName, int APromisedLayer);
/// The length in seconds OpenMpg123Stream's stream reports for a file its caller holds open
/// (`AFd`, `ASize` bytes; read with pread, its offset untouched); -1 when it would not open.
double Mpg123FileSeconds(int AFd, qint64 ASize, int APromisedLayer);
/// The length in seconds OpenSndfileStream's stream reports for an Ogg Vorbis file its caller
/// holds open (read with pread); -1 for anything but a plain single Vorbis stream.
double OggVorbisFileSeconds(int AFd, qint64 ASize);
/// A file through FFmpeg limited to the demuxers named, reported as the codec type given.
TBassStreamPtr OpenFFmpegFileStream(const QString &AFileName, const QByteArray &AFormats);
/// An http(s) URL (already cut at "#" and percent-encoded) through FFmpeg's HTTP input; ACancel
/// (may be null) turning true interrupts it.
TBassStreamPtr OpenFFmpegURLStream(const QByteArray &AUrl, std::shared_ptr<const std::atomic<bool>> ACancel);

/// Opens a regular file for reading (close-on-exec); -1 with the engine error set when the
/// path is no regular file or cannot be opened.
int OpenRegularFile(const QString &AFileName);
