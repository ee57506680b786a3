#pragma once

#include <atomic>
#include <memory>

// The decoding engine: the program's own decoders over libraries linked at build time
// (libmpg123 for MPEG audio; libsndfile for WAV, AIFF, FLAC and Ogg Vorbis; FFmpeg for AAC,
// MP4, AC3, APE, WMA and internet streams). Nothing is loaded at run time: the "add-ons" are
// the FFmpeg and libsndfile decoders of their formats and are present whenever the engine is.
//
// Threads: `InitBass`, `FreeBass` and `SetBassEngineEnabled` on the main thread at start-up,
// shut-down or in tests; everything else from any thread.

#include "audio/BassStream.h"
#include "foundation/WaveFormat.h"

#include <QString>

/// Makes the engine ready (network set-up once); true when it is usable. Run once at start-up; the
/// decoders are linked in, so files decode also before it.
bool InitBass();
/// Marks the engine unloaded; streams already made stay valid.
void FreeBass();
/// Tests turn the engine off (and on again) to exercise the fallback decoder; while off every
/// Is…Loaded answers false and every Create… fails with BASS_ERROR_INIT.
void SetBassEngineEnabled(bool AEnabled);

bool IsBassLoaded();
bool IsBassFlacLoaded();
bool IsBassAacLoaded();
bool IsBassAc3Loaded();
bool IsBassApeLoaded();
bool IsBassWmaLoaded();

/// The engine is loaded and the name's extension is one it plays (wav, mp3, ape, flac, ac3,
/// aac, wma, ogg, aiff; any case).
bool IsBassFile(const QString &AFileName);
/// The lower-cased name ends with "." or "#" and the codec's extension, and the decoder is
/// present ("stream#aac" names the codec of a URL).
bool IsBassFlacFile(const QString &AName);
bool IsBassAacFile(const QString &AName);
bool IsBassAc3File(const QString &AName);
bool IsBassApeFile(const QString &AName);
bool IsBassWmaFile(const QString &AName);

/// Opens a file for decoding by its content, whatever its name: a signature at the start of its
/// audio (past an ID3v2 tag) picks the WAV, AIFF, Ogg Vorbis, FLAC, MP4/ADTS AAC, ASF (WMA), AC3
/// or APE decoder; a file without one is MPEG audio, taken when its layer is the one the name
/// promises (".mp3" Layer III, ".mp2" Layer II, ".mp1" Layer I) or when its frames make up the
/// whole file. AFlags are accepted for the callers' sake (BASS_UNICODE, BASS_STREAM_DECODE);
/// every stream is a decoding stream.
/// Null on failure, with `BassErrorGetCode` telling why. The caller owns the stream.
TBassStreamPtr CreateBassFileStream(const QString &AFileName, std::uint32_t AFlags);
/// Opens an internet stream over http or https (other schemes: BASS_ERROR_PROTOCOL). The part
/// from the first "#" on is not sent (it may name the codec); characters outside ASCII are sent
/// as percent-encoded UTF-8. The agent text is "WinampMPEG/5.60"; certificates are checked
/// (also after redirects); connecting and every read have a time limit. The stream's meta text
/// is `GetTags(BASS_TAG_META)`, and `SetMetaSync` hears of its changes. Blocks while it connects:
/// call it on a worker thread. Null on failure (error code set). The caller owns the stream.
TBassStreamPtr CreateBassURLStream(const QString &AUrl, std::uint32_t AFlags);
/// The same, ended soon (null, or a stream whose reads fail) once ACancel turns true: a back end
/// that goes need not wait for a connection's time limit.
TBassStreamPtr CreateBassURLStream(const QString &AUrl, std::uint32_t AFlags,
                                   std::shared_ptr<const std::atomic<bool>> ACancel);

/// The stream's output format (PCM; 8 bits when the stream is 8-bit, else 16); zero without a stream.
TWaveFormatEx GetBassChannelFormat(const TBassStream *AStream);
/// "MP3 44100Hz Stereo 16 bps": codec type, rate, channels and source resolution (empty for
/// lossy codecs, so the text then ends with a blank).
QString GetBassCodecInfo(const TBassStream *AStream);
/// The English text of an engine failure code.
QString BassErrorText(int ACode);
/// The decoded length of a file in seconds through the engine; 0 when it cannot open the file.
double GetBassFileSeconds(const QString &AFileName);
/// The same for a file its caller holds open (`AFd`, `ASize` bytes; read with pread, its offset
/// untouched): an MPEG file through the held descriptor, any other kind opened by its name.
double GetBassFileSeconds(const QString &AFileName, int AFd, qint64 ASize);
