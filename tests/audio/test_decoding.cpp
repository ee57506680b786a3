/*
 * Runs the same audio fixtures through two readers, the engine's TBassFileReader and the fallback
 * TDirectShowFileReader, and compares formats, lengths, samples and seeks. A table states for each
 * file how exact the results must be: lossless sources have to match byte for byte, lossy ones
 * within tolerances. Other tests cover switching the engine off, choosing by file name, damaged
 * input and the details of the reading calls. The engine has to be initialised before it is used,
 * which the fixture does ahead of each test.
 */
#include "audio/AudioSamples.h"
#include "audio/BassDll.h"
#include "audio/BassFileReader.h"
#include "audio/DirectShowFileReader.h"
#include "audiofixtures.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of expectations per fixture file. The engine and the fallback need separate notions of
// exactness, because a lossy file can be exact in one and only approximate in the other.
struct Format {
  const char *file;
  bool engine;        // the engine decodes it (else the fallback)
  const char *codec;  // the engine's codec text, or a piece of the fallback's codec list
  int channels;
  // The width the engine delivers, not the width of the source: the 24-bit and float files come
  // out as 16 bits, the 8-bit file stays at 8.
  int engineBits;
  bool exact;  // lossless: lengths and seeks exact in both readers
  // Also decides whether the engine's stated size must equal the decoded bytes. It is true for the
  // MP3 rows although they are lossy.
  bool exactSeekEngine;
};

// The codec text is compared in full for engine files, so the trailing space in the lossy rows is
// significant. The last row has an .mp3 name but must be reported as MP4: the content decides, not
// the extension.
const Format kFormats[] = {
    {"w16.wav", true, "WAV PCM 44100Hz Stereo 16 bps", 2, 16, true, true},
    {"w8.wav", true, "WAV PCM 44100Hz Stereo 8 bps", 2, 8, true, true},
    {"w24.wav", true, "WAV PCM 44100Hz Stereo 24 bps", 2, 16, true, true},
    {"wf.wav", true, "WAV FLOAT 44100Hz Stereo 32 bps", 2, 16, true, true},
    {"a.aiff", true, "AIFF 44100Hz Stereo 16 bps", 2, 16, true, true},
    {"f.flac", true, "FLAC 44100Hz Stereo 16 bps", 2, 16, true, true},
    {"v.ogg", true, "OGG 44100Hz Stereo ", 2, 16, false, false},
    {"cbr.mp3", true, "MP3 44100Hz Stereo ", 2, 16, false, true},
    {"vbr.mp3", true, "MP3 44100Hz Stereo ", 2, 16, false, true},
    {"mono.mp3", true, "MP3 44100Hz Mono ", 1, 16, false, true},
    {"adts.aac", true, "AAC 44100Hz Stereo ", 2, 16, false, false},
    {"a.ac3", true, "AC3 44100Hz Stereo ", 2, 16, false, false},
    {"w.wma", true, "WMA 44100Hz Stereo ", 2, 16, false, false},
    {"aac.m4a", true, "MP4 44100Hz Stereo ", 2, 16, false, false},
    {"aacinside.mp3", true, "MP4 44100Hz Stereo ", 2, 16, false, false},
};

// One MPEG frame at 44.1 kHz in milliseconds, rounded up.
constexpr qint64 kMp3FrameMs = 27;

// Returns everything from the current position to the end. A block that comes back shorter than
// requested is accepted and reading goes on; zero ends the loop, and a negative count ends it as a
// test failure.
QByteArray ReadAll(TAudioReader &AReader) {
  QByteArray all;
  QByteArray block(4096 * 4 + 4, '\0');  // not a whole number of blocks of every format on purpose
  for (;;) {
    const int got = AReader.ReadBytes(block.data(), int(block.size()));
    EXPECT_GE(got, 0);
    if (got <= 0)
      break;
    all.append(block.constData(), got);
  }
  return all;
}

// SetFileName throws EAudioReadError when the file cannot be read. The unique_ptr then frees the
// reader, and callers see only the exception.
std::unique_ptr<TAudioReader> Open(bool AEngine, const QString &AFile) {
  std::unique_ptr<TAudioReader> reader;
  if (AEngine)
    reader = std::make_unique<TBassFileReader>();
  else
    reader = std::make_unique<TDirectShowFileReader>();
  reader->SetFileName(AFile);
  return reader;
}

class Decoding : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_AUDIO_FIXTURES();
    ASSERT_TRUE(InitBass());
  }
  // Turns the engine back on even if a test stopped early while it was off, so later tests do not
  // inherit that state.
  void TearDown() override { SetBassEngineEnabled(true); }
};

}  // namespace

TEST_F(Decoding, FormatsDecodeAlikeThroughEngineAndFallback) {
  for (const Format &f : kFormats) {
    SCOPED_TRACE(f.file);
    const QString path = fixtures::Path(QString::fromLatin1(f.file));
    // IsBassFile does not claim .m4a names, yet the engine is still expected to open those files.
    EXPECT_TRUE(IsBassFile(path) || QString::fromLatin1(f.file).endsWith(".m4a"));
    TBassStreamPtr stream = CreateBassFileStream(path, BASS_UNICODE);
    ASSERT_EQ(stream != nullptr, f.engine) << BassErrorText(BassErrorGetCode()).toStdString();

    auto fallback = Open(false, path);
    const TWaveFormatEx fb = fallback->WaveFormat();
    EXPECT_EQ(fb.nChannels, f.channels);
    EXPECT_EQ(fb.wBitsPerSample, 16);
    EXPECT_EQ(fb.nSamplesPerSec, 44100u);
    const QByteArray fallbackPcm = ReadAll(*fallback);
    // Computed from the bytes actually decoded, so it is independent of the duration the reader
    // reports.
    const qint64 fallbackDecodedMs = fb.BytesToMs(fallbackPcm.size());
    if (!f.engine) {
      EXPECT_TRUE(static_cast<TDirectShowFileReader &>(*fallback).CodecInfo().contains(QLatin1String(f.codec)))
          << static_cast<TDirectShowFileReader &>(*fallback).CodecInfo().toStdString();
      EXPECT_NEAR(double(fallback->DurationMs()), 3000, 60);
      EXPECT_NEAR(double(fallbackDecodedMs), 3000, 60);
      continue;
    }
    EXPECT_EQ(GetBassCodecInfo(stream.get()), QString::fromLatin1(f.codec));
    auto engine = Open(true, path);
    const TWaveFormatEx ef = engine->WaveFormat();
    EXPECT_EQ(ef.nChannels, f.channels);
    EXPECT_EQ(ef.wBitsPerSample, f.engineBits);
    const QByteArray enginePcm = ReadAll(*engine);
    // Where the length is exact, the reported size must match to the byte. Elsewhere the two
    // durations may differ by up to 60 ms.
    if (f.exact || f.exactSeekEngine)
      EXPECT_EQ(enginePcm.size(), engine->SizeBytes()) << "the engine's length is what it decodes";
    else  // lossy containers: the length the container states, near what decodes
      EXPECT_NEAR(double(engine->DurationMs()), double(ef.BytesToMs(enginePcm.size())), 60);
    if (f.exact) {
      EXPECT_EQ(engine->DurationMs(), 3000);
      EXPECT_EQ(fallback->DurationMs(), 3000);
      EXPECT_EQ(fallbackDecodedMs, 3000);
      // The engine delivers the 8-bit file as 8-bit samples while the fallback delivers 16 bits,
      // so their bytes cannot be compared directly.
      if (f.engineBits == 16) {
        EXPECT_TRUE(enginePcm == fallbackPcm) << "lossless sources decode to the same samples";
      }
    } else if (QString::fromLatin1(f.codec).startsWith("MP3")) {
      EXPECT_EQ(engine->DurationMs(), 3000) << "encoder delay and padding removed";
      // An MPEG-1 Layer III frame has 1152 samples, about 26.1 ms at 44.1 kHz. The fallback's
      // stated length may be off by that much, although the audio it decodes must still last 3000
      // ms.
      EXPECT_LE(std::abs(fallback->DurationMs() - engine->DurationMs()), kMp3FrameMs);
      EXPECT_EQ(fallbackDecodedMs, 3000);
    } else {
      EXPECT_NEAR(double(engine->DurationMs()), 3000, 80);
      EXPECT_NEAR(double(fallback->DurationMs()), double(engine->DurationMs()), 60);
    }
    // Asking by file name must give the same seconds as the length of an open stream.
    EXPECT_EQ(GetBassFileSeconds(path), stream->Bytes2Seconds(stream->GetLength()));
  }
}

TEST_F(Decoding, ReportedLengthIsWhatIsDelivered) {
  // Stop and mix positions come from the reported length: past the last sample delivered, the
  // player waits on for audio that never comes.
  for (const char *file :
       {"cbr.mp3", "vbr.mp3", "mono.mp3", "low.mp3", "low.mp2", "w.wma", "low.wma", "adts.aac", "a.ac3"}) {
    for (const bool useEngine : {true, false}) {
      SCOPED_TRACE(std::string(file) + (useEngine ? " engine" : " fallback"));
      auto reader = Open(useEngine, fixtures::Path(QString::fromLatin1(file)));
      // Size and duration are taken before the first read, so they are what a player would plan
      // with, not something learned while decoding.
      const qint64 size = reader->SizeBytes();
      const qint64 ms = reader->DurationMs();
      const QByteArray pcm = ReadAll(*reader);
      EXPECT_EQ(size, pcm.size());
      EXPECT_EQ(ms, reader->WaveFormat().BytesToMs(pcm.size()));
    }
  }
}

// One complete decode serves as the reference. A new reader then seeks to each position and reads
// up to 2000 blocks, which are compared with the same stretch of the reference.
TEST_F(Decoding, ReadingAfterASeekEqualsReadingThrough) {
  for (const Format &f : kFormats) {
    for (const bool useEngine : {true, false}) {
      if (useEngine && !f.engine)
        continue;
      SCOPED_TRACE(std::string(f.file) + (useEngine ? " engine" : " fallback"));
      const QString path = fixtures::Path(QString::fromLatin1(f.file));
      auto through = Open(useEngine, path);
      const QByteArray all = ReadAll(*through);
      const TWaveFormatEx wf = through->WaveFormat();
      // The engine and the fallback follow different columns: MP3 files must seek exactly in the
      // engine, but only match by peak in the fallback.
      const bool exact = useEngine ? f.exactSeekEngine : f.exact;
      // 2999 ms lies close enough to the end to force a short read: at 44100 Hz it is sample
      // 132255 of 132300, leaving 45 blocks instead of 2000.
      for (const qint64 ms : {1234LL, 2999LL, 17LL, 1500LL, 1501LL}) {
        if (ms == 2999 && !exact)
          continue;  // where a lossy stream ends differs by a few frames between its decoders
        auto reader = Open(useEngine, path);
        if (ms == 1501) {  // a seek backwards after reading on
          QByteArray skip(int(wf.MsToBytes(2500)), '\0');
          reader->ReadBytes(skip.data(), int(skip.size()));
        }
        reader->SetPositionMs(ms);
        // The position must come back as the very millisecond requested, even where it falls
        // between two samples.
        EXPECT_EQ(reader->PositionMs(), ms);
        QByteArray part(int(wf.nBlockAlign) * 2000, '\0');
        // Shrinks the buffer to the bytes delivered, so the comparison ignores the unused rest.
        part.resize(reader->ReadBytes(part.data(), int(part.size())));
        // The division comes before the multiplication by the block size, so the offset always
        // falls on a whole block. For 17 ms, 17 * 44100 / 1000 is 749, which is byte 2996 in
        // 16-bit stereo.
        const qint64 offset = qint64(ms) * wf.nSamplesPerSec / 1000 * wf.nBlockAlign;
        const QByteArray expected = all.mid(offset, part.size());
        ASSERT_EQ(part.size(), std::min<qint64>(wf.nBlockAlign * 2000, all.size() - offset));
        if (exact) {
          // Finding the first differing byte keeps a failure message to one number instead of two
          // long buffers.
          int firstDiff = -1;
          for (int i = 0; i < part.size() && firstDiff < 0; ++i)
            if (part[i] != expected[i])
              firstDiff = i;
          EXPECT_EQ(firstDiff, -1) << "at " << ms << " ms";
        } else {
          // Lossy codecs restart their decoder state after a seek: the peaks agree, not every bit.
          TAudioFrame a, b;
          a.FromBytes(part.constData(), part.size(), wf, 1.0);
          b.FromBytes(expected.constData(), expected.size(), wf, 1.0);
          EXPECT_NEAR(a.MaxVolume.Left(), b.MaxVolume.Left(), 1200) << "at " << ms << " ms";
        }
      }
    }
  }
}

// With the engine off, its functions behave as if it were not loaded: name tests fail even for
// extensions it handles, streams are null and lengths are zero.
TEST_F(Decoding, EngineOffLeavesOnlyTheFallback) {
  SetBassEngineEnabled(false);
  EXPECT_FALSE(IsBassLoaded());
  EXPECT_FALSE(IsBassFile(fixtures::Path("w16.wav")));
  EXPECT_FALSE(IsBassAacFile("x.aac"));
  EXPECT_EQ(CreateBassFileStream(fixtures::Path("w16.wav"), 0), nullptr);
  EXPECT_EQ(BassErrorGetCode(), BASS_ERROR_INIT);
  EXPECT_EQ(GetBassFileSeconds(fixtures::Path("w16.wav")), 0.0);
  TBassFileReader reader;
  // The engine's reader does not switch to the fallback by itself; choosing another reader is left
  // to the caller.
  EXPECT_THROW(reader.SetFileName(fixtures::Path("w16.wav")), EAudioReadError);
  // Switching back on is enough to use the engine again, with no further InitBass call in this
  // test.
  SetBassEngineEnabled(true);
  EXPECT_EQ(GetBassFileSeconds(fixtures::Path("w16.wav")), 3.0);
}

// Extensions are matched without regard to case. The stream address ending in "#aac" passes the
// AAC test alone and is not a file for the engine, and a bare "aac" without a dot matches nothing.
TEST_F(Decoding, NameTestsAndTexts) {
  struct NameCase {
    const char *name;
    bool bass, flac, aac, ac3, ape, wma;
  };
  const NameCase cases[] = {
      {"x.AAC", true, false, true, false, false, false},
      {"http://radio/stream#aac", false, false, true, false, false, false},
      {"song.FLAC", true, true, false, false, false, false},
      {"a.ac3", true, false, false, true, false, false},
      {"a.ape", true, false, false, false, true, false},
      {"a.wma", true, false, false, false, false, true},
      {"a.m4a", false, false, false, false, false, false},
      {"a.aiff", true, false, false, false, false, false},
      {"aac", false, false, false, false, false, false},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsBassFile(c.name), c.bass);
    EXPECT_EQ(IsBassFlacFile(c.name), c.flac);
    EXPECT_EQ(IsBassAacFile(c.name), c.aac);
    EXPECT_EQ(IsBassAc3File(c.name), c.ac3);
    EXPECT_EQ(IsBassApeFile(c.name), c.ape);
    EXPECT_EQ(IsBassWmaFile(c.name), c.wma);
  }
  EXPECT_EQ(BassErrorText(0), "All is OK");
  EXPECT_EQ(BassErrorText(38), "The channel is/isn't a \"decoding channel\"");
  EXPECT_EQ(BassErrorText(-1), "Some other mystery problem");
  // A code without a text of its own still produces a message, with the number in it.
  EXPECT_EQ(BassErrorText(10), "Unknown error (10)");
  // A null stream gives an empty format with no channels, while the format tag stays 1, the value
  // for PCM.
  EXPECT_EQ(GetBassChannelFormat(nullptr).nChannels, 0);
  EXPECT_EQ(GetBassChannelFormat(nullptr).wFormatTag, 1);
}

TEST_F(Decoding, HostileFilesGiveErrorsNotCrashes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray mp3 = [] {
    QFile f(fixtures::Path("cbr.mp3"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  QByteArray random(8192, '\0');
  // The fixed seed makes the noise identical on each run. Unsigned arithmetic wraps by definition,
  // and the top byte of each state becomes the output.
  quint32 seed = 12345;
  for (char &c : random)
    c = char((seed = seed * 1103515245u + 12345u) >> 24);
  // A WAV header that claims 4 GB of data in front of 1 s of it.
  QByteArray bigWav(
      "RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\xf0\xff\xff\xff",
      44);
  // 44100 samples * 2 channels * 2 bytes = 176400 bytes, one second, although the header announces
  // 0xFFFFFFF0.
  bigWav += QByteArray(176400, '\x10');
  // The flag opens permits success but does not demand it. A file without it must be refused by
  // both readers, while one with it may be decoded or refused.
  const struct {
    const char *name;
    QByteArray bytes;
    bool opens;  // a reader may open it (what is there is decoded)
  } files[] = {
      {"empty.mp3", {}, false},           {"empty.wav", {}, false},
      {"trunc.mp3", mp3.left(600), true}, {"header.wav", bigWav.left(30), false},
      {"random.mp3", random, false},      {"random.wav", random, false},
      {"random.flac", random, false},     {"random.ogg", random, false},
      {"random.m4a", random, false},      {"random.wma", random, false},
      {"random.aac", random, false},      {"big.wav", bigWav, true},
  };
  for (const auto &f : files) {
    SCOPED_TRACE(f.name);
    const QString path = dir.filePath(QString::fromLatin1(f.name));
    ASSERT_TRUE(talvenor::test::writeFile(path, f.bytes));
    for (const bool useEngine : {true, false}) {
      try {
        auto reader = Open(useEngine, path);
        const QByteArray pcm = ReadAll(*reader);
        EXPECT_TRUE(f.opens) << (useEngine ? "engine" : "fallback") << " opened it";
        // Allows four seconds of CD-quality audio. A reader that believed the large header and
        // filled in the missing data would exceed this by far.
        EXPECT_LE(pcm.size(), 4 * 176400);
      } catch (const EAudioReadError &e) {
        // A refusal has to carry a message.
        EXPECT_FALSE(QString(e.message()).isEmpty());
      }
    }
  }
  // Not files: a folder, a missing name, names FFmpeg would take for protocols.
  for (const QString &name : {dir.path(), dir.filePath("missing.mp3"), QStringLiteral("concat:a.mp3|b.mp3"),
                              QStringLiteral("http://127.0.0.1:9/x.mp3"), QStringLiteral("http:x.mp3")}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(CreateBassFileStream(name, 0), nullptr);
    EXPECT_THROW(Open(false, name), EAudioReadError);
    EXPECT_THROW(Open(true, name), EAudioReadError);
  }
  // A file really named "http:x.mp3" is a file.
  ASSERT_TRUE(QFile::copy(fixtures::Path("cbr.mp3"), dir.filePath("http:x.mp3")));
  const QString cwd = QDir::currentPath();
  // The name begins with "http:" only when it is given relative to the folder, hence the change of
  // directory. The setting applies to the whole process, so it is put back afterwards.
  QDir::setCurrent(dir.path());
  EXPECT_EQ(Open(false, "http:x.mp3")->WaveFormat().nChannels, 2);
  EXPECT_EQ(Open(true, "http:x.mp3")->WaveFormat().nChannels, 2);
  QDir::setCurrent(cwd);
  // Root can read a file whatever its permission bits say, so the check would prove nothing there.
  if (geteuid() != 0) {
    const QString locked = dir.filePath("locked.mp3");
    ASSERT_TRUE(QFile::copy(fixtures::Path("cbr.mp3"), locked));
    // An empty permission set takes away all access, including the owner's.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    EXPECT_EQ(CreateBassFileStream(locked, 0), nullptr);
    EXPECT_EQ(BassErrorGetCode(), BASS_ERROR_DENIED);
    EXPECT_THROW(Open(false, locked), EAudioReadError);
  }
}

TEST_F(Decoding, FallbackReaderContract) {
  TDirectShowFileReader reader;
  reader.SetFileName(fixtures::Path("f.flac"));
  char byte = 0;
  // Catching the exception by hand gives access to its message and code, which EXPECT_THROW does
  // not offer.
  try {
    reader.ReadRaw(&byte, 0);
    FAIL() << "no error for size 0";
  } catch (const EAudioReadError &e) {
    EXPECT_EQ(e.message(), "Invalid buffer size.");
    EXPECT_EQ(e.ErrorCode(), 0x08000001);
  }
  // A null buffer passed to ReadBytes gives 0 instead of an exception, unlike the zero size passed
  // to ReadRaw above.
  EXPECT_EQ(reader.ReadBytes(nullptr, 100), 0);
  int events = 0;
  // The callback must stay silent when nothing was read, and fire once for the read that delivers
  // data.
  reader.OnReadBytes = [&](const void *, int) { ++events; };
  EXPECT_EQ(reader.ReadBytes(nullptr, 100), 0);
  EXPECT_EQ(events, 0);
  reader.SetPositionMs(2990);
  QByteArray rest(100000, '\0');
  // 10 ms remain after 2990 of 3000 ms: 441 blocks of 4 bytes, far less than the buffer could
  // take.
  EXPECT_EQ(reader.ReadBytes(rest.data(), int(rest.size())), 441 * 4);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(reader.ReadBytes(rest.data(), int(rest.size())), 0) << "0 at the end, no error";
  EXPECT_EQ(reader.PositionMs(), 3000);
  // Stop also rewinds, so the position returns from the end to 0.
  reader.Stop();
  EXPECT_EQ(reader.PositionMs(), 0);
  // One line each for the container, decoder and resampler libraries. Skipping empty parts keeps a
  // trailing line break from counting as a fourth line.
  const QStringList lines = reader.CodecInfo().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].contains("libavformat")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("FLAC") && lines[1].contains("libavcodec")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].contains("libswresample"));
}
