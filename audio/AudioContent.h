#pragma once

// What a file holds, told by its first bytes rather than its name: a file saved under the
// wrong name must reach the decoder that owns its container, never a decoder that searches for
// MPEG frame headers and takes noise for audio. Pure functions over bytes, so that tests and
// the fuzzer need no file, plus the reads of a file's head and frames.

#include <QByteArray>
#include <QString>

/// Containers and raw streams recognised by a signature at the start of the audio (after any
/// ID3v2 tag). Unknown: no signature; MPEG audio has none and is tried by its frames.
enum class TAudioContent { Unknown, Wav, WavMpeg, Aiff, Ogg, Flac, Mp4, Asf, Adts, Ac3, Ape };

/// Bytes of a file's head that SniffAudioContent needs.
constexpr int AudioContentHeadBytes = 4096;

/// The container of the bytes at the start of a file's audio. WavMpeg is a RIFF WAVE whose
/// format is MPEG audio.
TAudioContent SniffAudioContent(const QByteArray &AHead);

/// The MPEG layer a file's name promises: 3 for ".mp3", 2 for ".mp2", 1 for ".mp1", else 0.
int MpegLayerOfName(const QString &AFileName);

/// Reads where a file's audio begins (past an ID3v2 tag) and sniffs it; Unknown when the file
/// cannot be read. Reads with pread: the descriptor's offset stays.
TAudioContent ReadAudioContent(int AFd, qint64 ASize);

/// Whether consecutive MPEG frames of one layer and rate run from right after the ID3v2 tag to
/// the end of the file before its trailing tags (ID3v1, APEv2); a cut last frame counts. Reads
/// with pread.
bool MpegFramesCoverFile(int AFd, qint64 ASize);
