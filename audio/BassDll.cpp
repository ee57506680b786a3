/*
 * Chooses a decoder for a file or URL and answers questions about names, formats, lengths and
 * error codes. A file is opened by what its first bytes show, with its name consulted only when
 * they show no known signature; a URL goes to FFmpeg after its scheme is checked. Two process-wide
 * flags gate the openers and the name tests, and both must be true. Failures return a null stream
 * and leave the reason in the engine error, while the length functions return 0.
 */
#include "audio/BassDll.h"
#include "audio/AudioContent.h"
#include "audio/BassDecoders.h"
#include "foundation/Extension_Functions.h"

#include <QFileInfo>
#include <QUrl>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> Initialised{true};  // linked decoders: usable before InitBass
// Independent of Initialised: InitBass doesn't set it, so an engine switched off stays off through
// a new initialisation.
std::atomic<bool> Enabled{true};

// Used by IsBassFile to judge names; CreateBassFileStream doesn't consult it, so a file outside
// these masks can still open.
constexpr const char *BassFileMasks = "*.wav;*.mp3;*.ape;*.flac;*.ac3;*.aac;*.wma;*.aac;*.ogg;*.aiff";

// Demuxers each codec's decoder may use.
constexpr const char *AacFormats = "aac,mov";
constexpr const char *Ac3Formats = "ac3,eac3";
constexpr const char *ApeFormats = "ape";
constexpr const char *WmaFormats = "asf";

// Accepts the codec after a dot or a "#", so both "song.FLAC" and "stream#flac" match "flac", but
// the bare word "flac" doesn't. AExt must be lower case, since only the name is lowered.
bool EndsWithCodec(const QString &AName, const char *AExt) {
  const QString lower = AName.toLower();
  const QString ext = QLatin1String(AExt);
  return lower.endsWith(QLatin1Char('.') + ext) || lower.endsWith(QLatin1Char('#') + ext);
}

// What the file holds by its first bytes; Unknown (and the engine error set) when it cannot be
// opened as a regular file.
TAudioContent ContentOfFile(const QString &AFileName) {
  const int fd = OpenRegularFile(AFileName);
  if (fd < 0)
    return TAudioContent::Unknown;
  // OpenRegularFile leaves an older error in place when it succeeds. CreateBassFileStream reads
  // the code to tell "no signature" from "could not open", so a stale error would make it give up
  // on a readable MPEG file.
  BassSetError(BASS_OK);
  struct stat st {};
  const TAudioContent content = ::fstat(fd, &st) == 0 ? ReadAudioContent(fd, st.st_size) : TAudioContent::Unknown;
  ::close(fd);
  return content;
}

// The decoder that owns a container found by its signature, whatever the file is called.
TBassStreamPtr OpenByContent(const QString &AFileName, TAudioContent AContent) {
  // The decoders get the name, not a descriptor, and open the file again themselves.
  switch (AContent) {
  case TAudioContent::Wav:
  case TAudioContent::Aiff:
  case TAudioContent::Ogg: return OpenSndfileStream(AFileName, TSndfileKind::Core);
  // The WAV container already says that the data is MPEG audio, so the layer found needs no
  // support from the file name.
  case TAudioContent::WavMpeg: return OpenMpg123Stream(AFileName, AnyMpegLayer);
  case TAudioContent::Flac: return OpenSndfileStream(AFileName, TSndfileKind::Flac);
  case TAudioContent::Mp4:
  case TAudioContent::Adts: return OpenFFmpegFileStream(AFileName, AacFormats);
  case TAudioContent::Asf: return OpenFFmpegFileStream(AFileName, WmaFormats);
  case TAudioContent::Ac3: return OpenFFmpegFileStream(AFileName, Ac3Formats);
  case TAudioContent::Ape: return OpenFFmpegFileStream(AFileName, ApeFormats);
  case TAudioContent::Unknown: break;
  }
  // No signature: MPEG audio, which has none, by its frames and the layer its name promises.
  return OpenMpg123Stream(AFileName, MpegLayerOfName(AFileName));
}

// Called from InitBass and also before each URL is opened, because the engine counts as
// initialised from the start and InitBass may never have run. The once flag makes the repeated
// calls harmless.
void InitNetwork() {
  static std::once_flag once;
  std::call_once(once, [] { avformat_network_init(); });
}

}  // namespace

// Returns false when the engine is disabled, even though the initialisation itself has been done.
bool InitBass() {
  InitNetwork();
  Initialised = true;
  return IsBassLoaded();
}

// Only the flag changes: later opens are refused, but streams already handed out are not touched
// here.
void FreeBass() { Initialised = false; }
void SetBassEngineEnabled(bool AEnabled) { Enabled = AEnabled; }

bool IsBassLoaded() { return Initialised && Enabled; }
// The codec queries share one answer because the decoders are linked in and have no separate
// plugins to load.
bool IsBassFlacLoaded() { return IsBassLoaded(); }
bool IsBassAacLoaded() { return IsBassLoaded(); }
bool IsBassAc3Loaded() { return IsBassLoaded(); }
bool IsBassApeLoaded() { return IsBassLoaded(); }
bool IsBassWmaLoaded() { return IsBassLoaded(); }

bool IsBassFile(const QString &AFileName) {
  return IsBassLoaded() && TExtension::FileIn(AFileName, QLatin1String(BassFileMasks));
}
bool IsBassFlacFile(const QString &AName) { return EndsWithCodec(AName, "flac") && IsBassFlacLoaded(); }
bool IsBassAacFile(const QString &AName) { return EndsWithCodec(AName, "aac") && IsBassAacLoaded(); }
bool IsBassAc3File(const QString &AName) { return EndsWithCodec(AName, "ac3") && IsBassAc3Loaded(); }
bool IsBassApeFile(const QString &AName) { return EndsWithCodec(AName, "ape") && IsBassApeLoaded(); }
bool IsBassWmaFile(const QString &AName) { return EndsWithCodec(AName, "wma") && IsBassWmaLoaded(); }

// The second parameter is ignored. A null result comes with the engine error set, BASS_ERROR_INIT
// if the engine is off.
TBassStreamPtr CreateBassFileStream(const QString &AFileName, std::uint32_t) {
  if (!IsBassLoaded()) {
    BassSetError(BASS_ERROR_INIT);
    return nullptr;
  }
  // The content decides: a name only tells which MPEG layer a file without signature promises.
  const TAudioContent content = ContentOfFile(AFileName);
  // Unknown alone is no failure: an MP3 without a signature also gives it, with the error at
  // BASS_OK, and goes on to the MPEG decoder.
  if (content == TAudioContent::Unknown && BassErrorGetCode() != BASS_OK)
    return nullptr;  // no regular file, or not readable
  return OpenByContent(AFileName, content);
}

TBassStreamPtr CreateBassURLStream(const QString &AUrl, std::uint32_t AFlags) {
  return CreateBassURLStream(AUrl, AFlags, nullptr);
}

// The flags are ignored. ACancel may be null; it is passed on to the decoder, which can be
// interrupted through it.
TBassStreamPtr CreateBassURLStream(const QString &AUrl, std::uint32_t,
                                   std::shared_ptr<const std::atomic<bool>> ACancel) {
  if (!IsBassLoaded()) {
    BassSetError(BASS_ERROR_INIT);
    return nullptr;
  }
  // The part from "#" on is a local hint, such as the codec suffix that EndsWithCodec accepts, and
  // must not reach the server: "a.mp3#mp3" is requested as "a.mp3".
  const QString url = AUrl.section(QLatin1Char('#'), 0, 0);
  const QString scheme = url.section(QLatin1Char(':'), 0, 0).toLower();
  // The colon needs its own test, since section returns the whole string when the separator is
  // absent and the bare word "http" would pass as a scheme.
  if (!url.contains(QLatin1Char(':')) || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    BassSetError(BASS_ERROR_PROTOCOL);
    return nullptr;
  }
  InitNetwork();
  // Only what may not stand in a request line is encoded; the caller's own escapes stay.
  const QByteArray encoded = QUrl::toPercentEncoding(url, "!$&'()*+,;=:/?@[]~%-._");
  // A space arrives here as %20 and "ä" as %C3%A4, while a %20 written by the caller is not
  // encoded a second time, because "%" is among the characters kept.
  return OpenFFmpegURLStream(encoded, std::move(ACancel));
}

// Describes the samples as delivered, not as stored: a 24-bit FLAC yields 16 bits here. Without a
// stream the format stays at zero channels, bits and rate.
TWaveFormatEx GetBassChannelFormat(const TBassStream *AStream) {
  TWaveFormatEx format;
  format.Init(0, 0, 0);
  if (AStream) {
    const TBassChannelInfo &info = AStream->Info();
    format.Init(int(info.chans), (info.flags & BASS_SAMPLE_8BITS) ? 8 : 16, int(info.freq));
  }
  return format;
}

// Builds a text such as "FLAC 44100Hz Stereo 24 bps". The bits are those of the source, unlike in
// GetBassChannelFormat, and are left out when origres is 0. A codec type without a case leaves the
// type empty.
QString GetBassCodecInfo(const TBassStream *AStream) {
  if (!AStream)
    return {};
  const TBassChannelInfo &info = AStream->Info();
  QString type;
  switch (info.ctype) {
  case BASS_CTYPE_STREAM_OGG: type = QStringLiteral("OGG"); break;
  case BASS_CTYPE_STREAM_MP1: type = QStringLiteral("MP1"); break;
  case BASS_CTYPE_STREAM_MP2: type = QStringLiteral("MP2"); break;
  case BASS_CTYPE_STREAM_MP3: type = QStringLiteral("MP3"); break;
  case BASS_CTYPE_STREAM_AIFF: type = QStringLiteral("AIFF"); break;
  case BASS_CTYPE_STREAM_WMA: type = QStringLiteral("WMA"); break;
  case BASS_CTYPE_STREAM_WMA_MP3: type = QStringLiteral("WMA MP3"); break;
  case BASS_CTYPE_STREAM_APE: type = QStringLiteral("APE"); break;
  case BASS_CTYPE_STREAM_FLAC: type = QStringLiteral("FLAC"); break;
  case BASS_CTYPE_STREAM_AAC: type = QStringLiteral("AAC"); break;
  case BASS_CTYPE_STREAM_MP4: type = QStringLiteral("MP4"); break;
  case BASS_CTYPE_STREAM_AC3: type = QStringLiteral("AC3"); break;
  case BASS_CTYPE_STREAM_WAV_PCM: type = QStringLiteral("WAV PCM"); break;
  case BASS_CTYPE_STREAM_WAV_FLOAT: type = QStringLiteral("WAV FLOAT"); break;
  default: break;
  }
  const QString channels = info.chans == 1   ? QStringLiteral("Mono")
                           : info.chans == 2 ? QStringLiteral("Stereo")
                                             : QStringLiteral("%1 Channels").arg(info.chans);
  const QString resolution = info.origres ? QStringLiteral("%1 bps").arg(info.origres) : QString();
  // The last call fills two places at once: after type and frequency have taken %1 and %2, the
  // channels go to %3 and the resolution to %4.
  return QStringLiteral("%1 %2Hz %3 %4").arg(type).arg(info.freq).arg(channels, resolution);
}

// The cases are plain numbers, so they have to be kept in step with the engine's error constants
// by hand. Numbers without a text, such as 10, appear in the default text.
QString BassErrorText(int ACode) {
  switch (ACode) {
  case 0: return QStringLiteral("All is OK");
  case 1: return QStringLiteral("Memory error");
  case 2: return QStringLiteral("Can't open the file");
  case 3: return QStringLiteral("Can't find a free sound driver");
  case 4: return QStringLiteral("The sample buffer was lost");
  case 5: return QStringLiteral("Invalid handle");
  case 6: return QStringLiteral("Unsupported sample format");
  case 7: return QStringLiteral("Invalid position");
  case 8: return QStringLiteral("BASS_Init has not been successfully called");
  case 9: return QStringLiteral("BASS_Start has not been successfully called");
  case 11: return QStringLiteral("Device needs to be reinitialized");
  case 14: return QStringLiteral("Already initialized/paused/whatever");
  case 17: return QStringLiteral("File does not contain audio");
  case 18: return QStringLiteral("Can't get a free channel");
  case 19: return QStringLiteral("An illegal type was specified");
  case 20: return QStringLiteral("An illegal parameter was specified");
  case 21: return QStringLiteral("No 3D support");
  case 22: return QStringLiteral("No EAX support");
  case 23: return QStringLiteral("Illegal device number");
  case 24: return QStringLiteral("Not playing");
  case 25: return QStringLiteral("Illegal sample rate");
  case 27: return QStringLiteral("The stream is not a file stream");
  case 29: return QStringLiteral("No hardware voices available");
  case 31: return QStringLiteral("The file has no sample data");
  case 32: return QStringLiteral("No internet connection could be opened");
  case 33: return QStringLiteral("Couldn't create the file");
  case 34: return QStringLiteral("Effects are not available");
  case 37: return QStringLiteral("Requested data/action is not available");
  case 38: return QStringLiteral("The channel is/isn't a \"decoding channel\"");
  case 39: return QStringLiteral("A sufficient DirectX version is not installed");
  case 40: return QStringLiteral("Connection timed out");
  case 41: return QStringLiteral("Unsupported file format");
  case 42: return QStringLiteral("Unavailable speaker");
  case 43: return QStringLiteral("Invalid BASS version (used by add-ons)");
  case 44: return QStringLiteral("Codec is not available/supported");
  case 45: return QStringLiteral("The channel/file has ended");
  case 46: return QStringLiteral("The device is busy");
  case 47: return QStringLiteral("Unstreamable file");
  case 48: return QStringLiteral("Unsupported protocol");
  case 49: return QStringLiteral("Access denied");
  case -1: return QStringLiteral("Some other mystery problem");
  default: return QStringLiteral("Unknown error (%1)").arg(ACode);
  }
}

// AFd stays open and belongs to the caller. Formats that can't be measured on it are opened a
// second time by name.
double GetBassFileSeconds(const QString &AFileName, int AFd, qint64 ASize) {
  // The same choice of decoder as CreateBassFileStream, on the descriptor the caller holds.
  if (IsBassLoaded()) {
    const TAudioContent content = ReadAudioContent(AFd, ASize);
    if (content == TAudioContent::Unknown || content == TAudioContent::WavMpeg) {
      // The same layer rule as in OpenByContent; if the two differed, a file could show a length
      // and then fail to play, or the reverse.
      const int layer = content == TAudioContent::WavMpeg ? AnyMpegLayer : MpegLayerOfName(AFileName);
      // The -1 of a refused file becomes 0. There is no second try by name, since the stream
      // opener applies the same checks.
      return std::max(Mpg123FileSeconds(AFd, ASize, layer), 0.0);
    }
    if (content == TAudioContent::Ogg) {
      // A plain Ogg Vorbis stream's length needs no decoder.
      const double seconds = OggVorbisFileSeconds(AFd, ASize);
      // A negative result means that the quick way doesn't apply, not that the file is bad, so the
      // full open below decides.
      if (seconds >= 0)
        return seconds;
    }
  }
  // Also reached when the engine is off; no stream is created then and the result is 0.
  return GetBassFileSeconds(AFileName);
}

// Opens a complete stream just to ask its length and frees it on return. The engine error is
// changed on the way.
double GetBassFileSeconds(const QString &AFileName) {
  const TBassStreamPtr stream = CreateBassFileStream(AFileName, BASS_UNICODE);
  if (!stream)
    return 0.0;
  const std::int64_t length = stream->GetLength();
  // The length is in bytes of delivered samples: 1764000 bytes of 16-bit stereo at 44100 Hz are 10
  // seconds. An unknown length, 0 or negative, gives 0.
  return length > 0 ? stream->Bytes2Seconds(length) : 0.0;
}
