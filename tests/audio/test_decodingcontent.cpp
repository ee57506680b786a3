// A file under a name that is not its kind decodes to its true length through both readers and
// the length query: the content picks the decoder, never a search for MPEG frame headers in the
// bytes of another codec.

#include "audio/AudioContent.h"
#include "audio/BassDll.h"
#include "audio/BassFileReader.h"
#include "audio/DirectShowFileReader.h"
#include "audiofixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

// Every fixture holds 3 s of audio (silence, tone, silence); a low bit rate may add a little.
constexpr qint64 kSourceMs = 3000;
constexpr qint64 kEncoderSlackMs = 120;
// The decoders of one codec agree within a frame or two; a false MPEG parse is off by seconds.
constexpr qint64 kToleranceMs = 60;

struct Source {
  const char *file;
  const char *ownName;  // the extension the file would have
};

const Source kSources[] = {
    {"w16.wav", "wav"}, {"a.aiff", "aiff"},  {"f.flac", "flac"}, {"v.ogg", "ogg"},    {"low.ogg", "ogg"},
    {"cbr.mp3", "mp3"}, {"low.mp3", "mp3"},  {"low.mp2", "mp2"}, {"high.mp2", "mp2"}, {"aac.m4a", "m4a"},
    {"low.m4a", "m4a"}, {"adts.aac", "aac"}, {"low.aac", "aac"}, {"a.ac3", "ac3"},    {"low.ac3", "ac3"},
    {"w.wma", "wma"},   {"low.wma", "wma"},
};

const char *const kNames[] = {"mp3", "mp2", "wav", "aiff", "flac", "ogg", "aac", "m4a", "ac3", "wma"};

qint64 DecodedMs(TAudioReader &AReader) {
  QByteArray block(65536, '\0');
  qint64 bytes = 0;
  for (int got; (got = AReader.ReadBytes(block.data(), int(block.size()))) > 0;)
    bytes += got;
  return AReader.WaveFormat().BytesToMs(bytes);
}

double HeldFileSeconds(const QString &APath) {
  const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  const double seconds = GetBassFileSeconds(APath, fd, QFile(APath).size());
  ::close(fd);
  return seconds;
}

QByteArray Le(quint32 AValue, int ABytes) {
  QByteArray b;
  for (int i = 0; i < ABytes; ++i)
    b.append(char(AValue >> (8 * i)));
  return b;
}

QByteArray RiffChunk(const char *AId, const QByteArray &AData) {
  return QByteArray(AId, 4) + Le(quint32(AData.size()), 4) + AData +
         (AData.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// A RIFF WAVE of MPEG audio as broadcast systems write it: their own chunks (more than 4 KiB)
// before the format chunk.
QByteArray BroadcastWave(const QByteArray &AMpeg) {
  const QByteArray format = Le(0x55, 2) + Le(2, 2) + Le(44100, 4) + Le(16000, 4) + Le(1, 2) + Le(0, 2) + Le(12, 2) +
                            Le(1, 2) + Le(0, 4) + Le(417, 2) + Le(1, 2) + Le(1393, 2);
  const QByteArray body = "WAVE" + RiffChunk("bext", QByteArray(2602, '\0')) +
                          RiffChunk("cart", QByteArray(2048, ' ')) + RiffChunk("fmt ", format) +
                          RiffChunk("fact", Le(132300, 4)) + RiffChunk("data", AMpeg);
  return "RIFF" + Le(quint32(body.size()), 4) + body;
}

// An MP4 whose "free" box comes before "ftyp": ffmpeg writes ftyp, an 8-byte free box, mdat and
// moov; the two first boxes change places, so the media offsets stay true.
QByteArray FreeBoxFirst(const QByteArray &AMp4) {
  const int ftypSize = int(quint8(AMp4[2]) << 8 | quint8(AMp4[3]));
  if (AMp4.mid(4, 4) != "ftyp" || AMp4.mid(ftypSize, 8) != QByteArray("\0\0\0\x08"
                                                                      "free",
                                                                      8))
    return {};
  return AMp4.mid(ftypSize, 8) + AMp4.left(ftypSize) + AMp4.mid(ftypSize + 8);
}

}  // namespace

TEST(DecodingByContent, EveryKindUnderEveryWrongNameDecodesToItsTrueLength) {
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Source &s : kSources) {
    // The true length: what the file decodes to under its own name (FFmpeg, which probes).
    TDirectShowFileReader own;
    ASSERT_NO_THROW(own.SetFileName(fixtures::Path(QString::fromLatin1(s.file)))) << s.file;
    const qint64 kTrueMs = DecodedMs(own);
    ASSERT_NEAR(double(kTrueMs), double(kSourceMs), double(kEncoderSlackMs)) << s.file;
    for (const char *ext : kNames) {
      if (qstrcmp(ext, s.ownName) == 0)
        continue;
      const QString path = dir.filePath(QStringLiteral("%1.%2").arg(QString::fromLatin1(s.file), QLatin1String(ext)));
      SCOPED_TRACE(path.toStdString());
      ASSERT_TRUE(QFile::copy(fixtures::Path(QString::fromLatin1(s.file)), path));

      TBassFileReader engine;
      try {
        engine.SetFileName(path);
      } catch (const EAudioReadError &e) {
        ADD_FAILURE() << "the engine refused it: " << e.what();
        continue;
      }
      const qint64 engineMs = DecodedMs(engine);
      EXPECT_NEAR(double(engineMs), double(kTrueMs), double(kToleranceMs)) << "engine decoded";
      EXPECT_NEAR(double(engine.DurationMs()), double(engineMs), double(kToleranceMs)) << "engine reported";
      EXPECT_NEAR(HeldFileSeconds(path) * 1000.0, double(kTrueMs), double(kToleranceMs)) << "length query";

      TDirectShowFileReader fallback;
      ASSERT_NO_THROW(fallback.SetFileName(path));
      EXPECT_NEAR(double(DecodedMs(fallback)), double(kTrueMs), double(kToleranceMs)) << "fallback decoded";
      QFile::remove(path);
    }
  }
}

TEST(DecodingByContent, SignaturesAndPromisedLayers) {
  const auto bytes = [](std::initializer_list<int> AList) {
    QByteArray b;
    for (int v : AList)
      b.append(char(v));
    return b;
  };
  // clang-format off
  const QByteArray adts = bytes({0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC});  // 16-byte frame
  const struct {
    const char *what;
    QByteArray head;
    TAudioContent content;
  } cases[] = {
      {"wave", QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22), TAudioContent::Wav},
      {"MPEG in a wave", QByteArray("RIFF\x24\0\0\0WAVEfmt \x1e\0\0\0\x55\0", 22) + QByteArray(28, '\0'),
       TAudioContent::WavMpeg},
      {"MPEG in a wave, format after 4 KiB of chunks", BroadcastWave(QByteArray(64, '\0')), TAudioContent::WavMpeg},
      {"wave, a chunk size past the end", QByteArray("RIFF\x24\0\0\0WAVEbext\xff\xff\xff\x7f\x55\0", 22),
       TAudioContent::Wav},
      {"aiff", QByteArray("FORM\0\0\0\0AIFF", 12), TAudioContent::Aiff},
      {"ogg", QByteArray("OggS\0\x02"), TAudioContent::Ogg},
      {"flac", QByteArray("fLaC\0\0\0\x22"), TAudioContent::Flac},
      {"mp4", QByteArray("\0\0\0\x20" "ftypM4A ", 12), TAudioContent::Mp4},
      {"mp4, boxes before ftyp", QByteArray("\0\0\0\x08" "free\0\0\0\x0c" "wide\0\0\0\0\0\0\0\x10" "ftypM4A ", 32),
       TAudioContent::Mp4},
      {"mp4, a 64-bit box size before moov", QByteArray("\0\0\0\x01" "skip\0\0\0\0\0\0\0\x10\0\0\0\x08" "moov", 24),
       TAudioContent::Mp4},
      {"boxes that never reach ftyp", QByteArray("\0\0\0\x08" "free\0\0\0\x08" "skip", 16), TAudioContent::Unknown},
      {"a box size past the end", QByteArray("\0\0\0\x40" "free\0\0\0\x10" "ftypM4A ", 20), TAudioContent::Unknown},
      {"a box of no printable type", QByteArray("\0\0\0\x08" "\x01\x02\x03\x04\0\0\0\x10" "ftypM4A ", 20),
       TAudioContent::Unknown},
      {"asf", bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}),
       TAudioContent::Asf},
      {"ape", QByteArray("MAC \x96\x0f"), TAudioContent::Ape},
      {"ac3", bytes({0x0B, 0x77, 0x12, 0x34}), TAudioContent::Ac3},
      {"adts, two frames", adts + QByteArray(9, '\0') + adts, TAudioContent::Adts},
      {"adts, a second header missing", adts + QByteArray(9, '\0') + QByteArray(7, '\x11'), TAudioContent::Unknown},
      {"MPEG layer III header", bytes({0xFF, 0xFB, 0x90, 0x64}), TAudioContent::Unknown},
      {"MPEG layer I header", bytes({0xFF, 0xFF, 0x90, 0x64, 0, 0, 0, 0}), TAudioContent::Unknown},
      {"text", QByteArray("RIFF but no wave"), TAudioContent::Unknown},
      {"nothing", QByteArray(), TAudioContent::Unknown},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SniffAudioContent(c.head), c.content);
  }
  EXPECT_EQ(MpegLayerOfName("/a/b.MP3"), 3);
  EXPECT_EQ(MpegLayerOfName("b.mp2"), 2);
  EXPECT_EQ(MpegLayerOfName("b.mp1"), 1);
  EXPECT_EQ(MpegLayerOfName("b.mp3.wav"), 0);
  EXPECT_EQ(MpegLayerOfName("mp3"), 0);
}

// Broadcast systems write large chunks before a WAVE's format chunk, and some MP4 writers a box
// before "ftyp": both are found by walking the chunks and boxes, and play with their length.
TEST(DecodingByContent, ChunksAndBoxesBeforeTheFormatAreWalked) {
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto fixture = [](const char *AName) {
    QFile f(fixtures::Path(QString::fromLatin1(AName)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray mp3 = fixture("cbr.mp3"), mp4 = FreeBoxFirst(fixture("aac.m4a"));
  ASSERT_FALSE(mp4.isEmpty()) << "ffmpeg's box layout changed";
  const struct {
    const char *name;
    QByteArray bytes;
    const char *source;  // the same audio in its plain form
  } cases[] = {{"bwf.wav", BroadcastWave(mp3), "cbr.mp3"},
               {"bwf.mp3", BroadcastWave(mp3), "cbr.mp3"},
               {"free.m4a", mp4, "aac.m4a"},
               {"free.mp3", mp4, "aac.m4a"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(c.bytes) == c.bytes.size());
    out.close();
    TBassFileReader source;
    ASSERT_NO_THROW(source.SetFileName(fixtures::Path(QString::fromLatin1(c.source))));
    const qint64 kTrueMs = DecodedMs(source);

    TBassFileReader engine;
    ASSERT_NO_THROW(engine.SetFileName(path));
    EXPECT_NEAR(double(DecodedMs(engine)), double(kTrueMs), double(kToleranceMs)) << "engine decoded";
    EXPECT_NEAR(double(engine.DurationMs()), double(kTrueMs), double(kToleranceMs)) << "engine reported";
    EXPECT_NEAR(HeldFileSeconds(path) * 1000.0, double(kTrueMs), double(kToleranceMs)) << "length query";
  }
}
