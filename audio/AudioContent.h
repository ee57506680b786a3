#pragma once

// What a file holds, told by its bytes rather than its name: a file saved under the wrong name
// must reach the decoder that owns its container, never a decoder that searches for MPEG frame
// headers and takes noise for audio. Functions over a device or bytes, so that tests and the
// fuzzer need no file, plus the reads of a file's audio and frames.

#include <QByteArray>
#include <QString>

class QIODevice;

/// Containers and raw streams recognised by a signature at the start of the audio (after any
/// ID3v2 tag). Unknown: no signature; MPEG audio has none and is tried by its frames.
enum class TAudioContent { Unknown, Wav, WavMpeg, Aiff, Ogg, Flac, Mp4, Asf, Adts, Ac3, Ape };

/// The container of the audio a device holds from its start. WavMpeg is a RIFF WAVE whose
/// format chunk, wherever it lies among the chunks, names MPEG audio; Mp4 is a chain of boxes
/// that reaches "ftyp" or "moov" (other boxes may come first). Reads a head and what the chunk
/// and box sizes lead to, never the whole file.
TAudioContent SniffAudioContent(QIODevice &AAudio);
TAudioContent SniffAudioContent(const QByteArray &AAudio);

/// The MPEG layer a file's name promises: 3 for ".mp3", 2 for ".mp2", 1 for ".mp1", else 0.
int MpegLayerOfName(const QString &AFileName);

/// Sniffs a file's audio, which begins past an ID3v2 tag; Unknown when the file cannot be read. Reads with pread: the descriptor's offset stays.
TAudioContent ReadAudioContent(int AFd, qint64 ASize);

/// Whether consecutive MPEG frames of one layer and rate run from right after the ID3v2 tag to
/// the end of the file before its trailing tags (ID3v1, APEv2); a cut last frame counts. Reads
/// with pread.
bool MpegFramesCoverFile(int AFd, qint64 ASize);
