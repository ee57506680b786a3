/*
 * Checks what TInfoData reports about audio files against files made on the spot by sox, lame,
 * oggenc, flac and ffmpeg. A list of command steps becomes a fixture, LoadFromFile fills the
 * common part and the part of the detected format, and the result is compared with the expected
 * values, with the decoded length and with GetMediaFileSeconds. Other tests write the record as
 * "Info_" lines and read it back, where the type must come before the keys that depend on it. The
 * last test skips files and gives damaged headers straight to the WAV and MPEG readers.
 */
#include "media/Class_InfoData.h"

#include "audio/AudioLengthProbe.h"
#include "audio/MPEGFrame.h"
#include "audio/WAVFile.h"
#include "foundation/Exceptions.h"

#include "tests/media/audiofixtures.h"
#include "tests/support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace talvenor::test;

namespace {

// In the steps, %t is the intermediate WAV that the first command writes and the next one reads,
// and %o is the finished fixture.
QStringList lame(const QStringList &options) {
  return QStringList{QStringLiteral("lame"), QStringLiteral("--quiet")} + options +
         QStringList{QStringLiteral("%t"), QStringLiteral("%o")};
}

QStringList oggenc() {
  return {QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("2"),
          QStringLiteral("-o"),     QStringLiteral("%o"), QStringLiteral("%t")};
}

// The codec options stand between input and output because ffmpeg applies options to the file
// named after them. Without -nostdin it could read from the test run's terminal, and without -y it
// would refuse to overwrite a file.
QStringList ffmpegTo(const QStringList &codec) {
  return QStringList{QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                     QStringLiteral("error"),  QStringLiteral("-y"),       QStringLiteral("-i"),
                     QStringLiteral("%t")} +
         codec + QStringList{QStringLiteral("%o")};
}

// For a WAV fixture the sox signal is itself the result, so its output goes to %o and no second
// step is needed. The signal command must contain "%t" as an argument of its own, or there is
// nothing to replace.
QStringList wavOut(int rate, int channels, double seconds, const QStringList &format = {}) {
  QStringList s = soxSignal(rate, channels, seconds, format);
  s.replace(s.indexOf(QStringLiteral("%t")), QStringLiteral("%o"));
  return s;
}

// One generated file and what must be read from it. Version and layer stay empty for everything
// but MPEG audio, and an empty bitRateText matches any text.
struct InfoCase {
  const char *name;
  QList<QStringList> steps;
  TInfoType type;
  TChannelType channels;
  int sampleRate;
  int bitRate;          // kbit/s; -1: not checked
  QString bitRateText;  // a prefix
  QString version, layer;
  bool vbr;
};

}  // namespace

// PCM rates follow from the format: 44100 × 2 × 16 bits is 1411.2, reported as 1411 kbit/s, and
// 96000 × 2 × 24 is 4608. MPEG audio inside a RIFF file counts as MP3, since the content decides.
// A variable-rate file made without the Xing header (-t) is reported as CBR, and six channels have
// no channel type of their own.
TEST(InfoData, ReadsTheTechnicalDataOfEveryFormat) {
  // clang-format off
  const InfoCase cases[] = {
      {"pcm16.wav", {wavOut(44100, 2, 3)}, infoWav, TChannelType::ctStereo, 44100, 1411, "1411 Kbit/s", {}, {}, false},
      {"pcm24-96k.wav", {wavOut(96000, 2, 2, {"-b", "24"})}, infoWav, TChannelType::ctStereo, 96000, 4608, "4608 Kbit/s", {}, {}, false},
      {"float.wav", {wavOut(48000, 1, 2, {"-e", "floating-point", "-b", "32"})}, infoWav, TChannelType::ctMono, 48000, 1536, "1536", {}, {}, false},
      {"mpeg-in-riff.wav", {soxSignal(44100, 2, 3), ffmpegTo({"-c:a", "libmp3lame", "-b:a", "128k", "-f", "wav"})},
       infoMP3, TChannelType::ctJointStereo, 44100, 128, "CBR 128 Kbit/s", "MPEG 1", "Layer III", false},
      {"cbr.mp3", {soxSignal(44100, 2, 4), lame({"-b", "128"})}, infoMP3, TChannelType::ctJointStereo, 44100, 128, "CBR 128 Kbit/s", "MPEG 1", "Layer III", false},
      {"xing.mp3", {soxSignal(44100, 2, 4), lame({"-V", "2"})}, infoMP3, TChannelType::ctJointStereo, 44100, -1, "VBR ", "MPEG 1", "Layer III", true},
      {"vbr-noheader.mp3", {soxSignal(44100, 2, 4), lame({"-V", "2", "-t"})}, infoMP3, TChannelType::ctJointStereo, 44100, -1, "CBR ", "MPEG 1", "Layer III", false},
      {"mpeg2.mp3", {soxSignal(22050, 2, 3), lame({"-b", "64"})}, infoMP3, TChannelType::ctJointStereo, 22050, 64, "CBR 64", "MPEG 2", "Layer III", false},
      {"mpeg25.mp3", {soxSignal(11025, 1, 3), lame({"-b", "32"})}, infoMP3, TChannelType::ctMono, 11025, 32, "CBR 32", "MPEG 2.5", "Layer III", false},
      {"dual.mp3", {soxSignal(44100, 2, 3), lame({"-m", "d", "-b", "192"})}, infoMP3, TChannelType::ctDualChannel, 44100, 192, "CBR 192", "MPEG 1", "Layer III", false},
      {"stereo.mp3", {soxSignal(44100, 2, 3), lame({"-m", "s", "-b", "192"})}, infoMP3, TChannelType::ctStereo, 44100, 192, "CBR 192", "MPEG 1", "Layer III", false},
      {"layer2.mp3", {soxSignal(48000, 1, 3), ffmpegTo({"-c:a", "mp2", "-b:a", "96k", "-f", "mp2"})}, infoMP3, TChannelType::ctMono, 48000, 96, "CBR 96", "MPEG 1", "Layer II", false},
      {"96k.ogg", {soxSignal(96000, 2, 3), oggenc()}, infoOGG, TChannelType::ctStereo, 96000, -1, "", {}, {}, false},
      {"6ch.ogg", {soxSignal(48000, 6, 3), oggenc()}, infoOGG, TChannelType::ctUnknown, 48000, -1, "", {}, {}, false},
      {"audio.wma", {soxSignal(44100, 2, 3), ffmpegTo({"-c:a", "wmav2", "-b:a", "128k"})}, infoWMA, TChannelType::ctStereo, 44100, -1, "", {}, {}, false},
      // The stream the decoder opens for the length; FLAC states no bit rate: size over time.
      {"stereo.flac", {soxSignal(44100, 2, 3), {"flac", "-s", "-o", "%o", "%t"}}, infoFlac, TChannelType::ctStereo, 44100, -1, "", {}, {}, false},
      {"mono-48k.flac", {soxSignal(48000, 1, 3), {"flac", "-s", "-o", "%o", "%t"}}, infoFlac, TChannelType::ctMono, 48000, -1, "", {}, {}, false},
      {"aac.m4a", {soxSignal(44100, 2, 3), ffmpegTo({"-c:a", "aac", "-b:a", "96k"})}, infoM4A, TChannelType::ctStereo, 44100, -1, "", {}, {}, false},
  };
  // clang-format on
  for (const InfoCase &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = fixture(QString::fromLatin1(c.name), c.steps);
    ASSERT_FALSE(file.isEmpty());
    TInfoData info;
    info.LoadFromFile(file);
    EXPECT_TRUE(info.IsLoaded);
    EXPECT_TRUE(info.LastError.isEmpty()) << info.LastError.toStdString();
    EXPECT_EQ(info.FileSize, QFile(file).size());
    EXPECT_EQ(info.InfoType, c.type);
    EXPECT_EQ(info.Common.ChannelType, c.channels);
    EXPECT_EQ(info.Common.SampleRate, c.sampleRate);
    // For encoders that choose the rate themselves the exact number can change, so it only has to
    // be positive.
    if (c.bitRate >= 0)
      EXPECT_EQ(info.Common.BitRate, c.bitRate);
    else
      EXPECT_GT(info.Common.BitRate, 0);
    EXPECT_TRUE(info.GetBitRate().startsWith(c.bitRateText)) << info.GetBitRate().toStdString();
    EXPECT_EQ(info.MP3.Exists, c.type == infoMP3);
    EXPECT_EQ(info.MP3.Version, c.version);
    EXPECT_EQ(info.MP3.Layer, c.layer);
    EXPECT_EQ(info.MP3.VBR, c.vbr);
    EXPECT_EQ(info.OGG.Exists, c.type == infoOGG);
    if (c.type == infoOGG)
      EXPECT_TRUE(info.OGG.Vendor.startsWith("Xiph.Org")) << info.OGG.Vendor.toStdString();
    // The length of every reader is the decoded one, and the duration routine agrees.
    const double decoded = decodedSeconds(file);
    // The decoder serves as the independent measure. The tolerance of 0.1 s leaves room for the
    // samples that lossy encoders add at the start and end.
    EXPECT_NEAR(info.Common.DurationSec, decoded, 0.1);
    // Only the media detector knows an M4A file's length.
    EXPECT_NEAR(GetMediaFileSeconds(file, c.type == infoM4A), decoded, 0.1);
    // The average includes everything in the file, not just audio data, so it is computed from the
    // file size: bytes × 8 / seconds / 1000.
    if (c.type == infoFlac) {
      EXPECT_NEAR(info.Common.BitRate, QFile(file).size() * 8 / decoded / 1000, 1);
    } else if (c.type == infoM4A) {
      // The encoder aims at 96 kbit/s but does not hit it exactly on a short signal, hence the
      // wide margin.
      EXPECT_NEAR(info.Common.BitRate, 96, 16);
    }
    // The open-file read gives the same, and the length without a second decoder.
    QFile open(file);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    // A fresh object is needed here, because one that is already loaded would keep its old values
    // and the comparison would prove nothing.
    TInfoData held;
    double seconds = 0;
    held.LoadFromFile(open, &seconds);
    EXPECT_EQ(held.InfoType, info.InfoType);
    EXPECT_EQ(held.Common.SampleRate, info.Common.SampleRate);
    EXPECT_EQ(held.Common.BitRate, info.Common.BitRate);
    EXPECT_NEAR(seconds, GetMediaFileSeconds(file, true), 0.001);
  }
}

TEST(InfoData, EncoderAndHintOfALameFile) {
  const QString file = fixture("xing.mp3", {soxSignal(44100, 2, 4), lame({"-V", "2"})});
  TInfoData info;
  info.LoadFromFile(file);
  EXPECT_TRUE(info.MP3.Encoder.startsWith("LAME")) << info.MP3.Encoder.toStdString();
  // The hint has three parts divided by CR LF: the path, the sound data, then version and layer
  // with the encoder in brackets.
  const QStringList lines = info.GetHint().split("\r\n");
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], file);
  EXPECT_TRUE(lines[1].startsWith("44100 Hz, ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(", VBR ")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "MPEG 1 Layer III (" + info.MP3.Encoder + ")");
}

TEST(InfoData, FilesNoReaderTakes) {
  const QString empty = fixtureDir().filePath("empty.mp3");
  ASSERT_TRUE(writeFile(empty, {}));
  const QString text = fixtureDir().filePath("text.wav");
  // Starts with "RIFF" but has no "WAVE" behind the size, so the first four bytes alone must not
  // be enough to accept a file.
  ASSERT_TRUE(writeFile(text, QByteArray("RIFF but not a wave file at all, nor MPEG audio").repeated(50)));
  const QString cut = fixtureDir().filePath("cut.mp3");
  const QString cbr = fixture("cbr.mp3", {soxSignal(44100, 2, 4), lame({"-b", "128"})});
  // At 128 kbit/s and 44100 Hz a frame takes 417 bytes, so 300 bytes hold a valid header but not
  // one complete frame.
  ASSERT_TRUE(writeFile(cut, readFile(cbr).left(300)));  // the header frame and a bit
  for (const QString &file : {empty, text, cut}) {
    SCOPED_TRACE(file.toStdString());
    TInfoData info;
    info.LoadFromFile(file);
    EXPECT_EQ(info.InfoType, infoUnknown);
    // The size is filled in even when no reader recognises the content; the duration stays 0 and
    // nothing is thrown.
    EXPECT_EQ(info.FileSize, QFile(file).size());
    EXPECT_EQ(info.Common.DurationSec, 0);
    EXPECT_EQ(GetMediaFileSeconds(file, true), 0);
  }
  EXPECT_EQ(GetMediaFileSeconds(fixtureDir().filePath("missing.mp3"), true), 0);
}

TEST(InfoData, WavDataPastTheEndCountsWhatIsThere) {
  const QString full = fixture("pcm16.wav", {wavOut(44100, 2, 3)});
  QByteArray bytes = readFile(full);
  // 44 header bytes plus 44100 samples of 4 bytes make 176,444 bytes, while the data chunk still
  // claims 529,200. The length has to come from the 176,400 data bytes present; trusting the
  // header would give three seconds.
  bytes.truncate(44 + 44100 * 4);  // one second of the three the header claims
  const QString cut = fixtureDir().filePath("cut.wav");
  ASSERT_TRUE(writeFile(cut, bytes));
  TInfoData info;
  info.LoadFromFile(cut);
  EXPECT_EQ(info.InfoType, infoWav);
  EXPECT_NEAR(info.Common.DurationSec, 1.0, 0.001);
  EXPECT_NEAR(GetMediaFileSeconds(cut, false), 1.0, 0.001);
}

TEST(InfoData, MediaDetectorAndEngineFormats) {
  const QString flac = fixture("a.flac", {soxSignal(44100, 2, 2.5), {"sox", "%t", "%o"}});
  EXPECT_NEAR(GetMediaFileSeconds(flac, false), 2.5, 0.01);
  const QString mkv = fixture("a.mkv", {soxSignal(44100, 2, 2), ffmpegTo({"-c:a", "flac"})});
  EXPECT_EQ(GetMediaFileSeconds(mkv, false), 0);  // no engine file: only the detector knows it
  EXPECT_NEAR(GetMediaFileSeconds(mkv, true), 2.0, 0.05);
  // This function returns a fraction of a day, so the value is multiplied by the 86,400 seconds of
  // a day.
  EXPECT_NEAR(GetMediaFileDuration(mkv, true) * 86400, 2.0, 0.05);
}

TEST(InfoData, InfoKeysRoundTripAndGuardTheType) {
  TInfoData mp3;
  mp3.FileSize = 1234567;
  mp3.InfoType = infoMP3;
  // More than three decimals on purpose: the duration is written as "183,257", rounded and with a
  // decimal comma.
  mp3.Common = {192, 183.2566, TChannelType::ctJointStereo, 44100};
  mp3.MP3 = {true, "MPEG 1", "Layer III", true, "LAME3.100"};
  QStringList lines;
  mp3.Write(lines);
  EXPECT_EQ(lines,
            QStringList({"Info_FileSize=1234567", "Info_Type=mp3", "Info_Duration=183,257",
                         "Info_Channels=Joint Stereo", "Info_SampleRate=44100", "Info_Bitrate=192",
                         "Info_Version=MPEG 1", "Info_Layer=Layer III", "Info_VBR=True", "Info_Encoder=LAME3.100"}));
  TInfoData back;
  // The keys are passed in lower case to show that case does not matter. The lines go in as
  // written, which works because Info_Type precedes the keys that are refused without a known
  // type.
  for (const QString &line : lines)
    EXPECT_TRUE(back.Read(line.section('=', 0, 0).toLower(), line.section('=', 1)));
  EXPECT_EQ(back.InfoType, infoMP3);
  // No line carries this flag, so reading has to set it from the others.
  EXPECT_TRUE(back.MP3.Exists);
  // The rounded value comes back, not the 183.2566 that was set; one trip through the text costs
  // the fourth decimal.
  EXPECT_DOUBLE_EQ(back.Common.DurationSec, 183.257);
  EXPECT_EQ(back.Common.ChannelType, TChannelType::ctJointStereo);
  EXPECT_EQ(back.MP3.Encoder, "LAME3.100");
  EXPECT_TRUE(back.MP3.VBR);

  TInfoData ogg;
  ogg.InfoType = infoOGG;
  ogg.OGG = {true, "Xiph"};
  // A leftover in another format's part must not reach the text. The common values are still unset
  // here, and no lines appear for them either.
  ogg.MP3.Version = "not written";
  lines.clear();
  ogg.Write(lines);
  EXPECT_EQ(lines, QStringList({"Info_Type=ogg", "Info_Vendor=Xiph"}));

  TInfoData unknown;
  unknown.FileSize = 10;
  unknown.Common.DurationSec = 5;
  lines.clear();
  // Without a known type only the file size is written, so the 5 seconds set above are dropped.
  unknown.Write(lines);
  EXPECT_EQ(lines, QStringList({"Info_FileSize=10"}));
  EXPECT_FALSE(unknown.Read("Info_Duration", "12,5"));  // before "Info_Type": refused
  EXPECT_TRUE(unknown.Read("Info_Type", "WAV"));
  // The same key is taken now that the type is known. A point is accepted as well as the comma
  // that Write uses.
  EXPECT_TRUE(unknown.Read("Info_Duration", "12.5"));
  EXPECT_EQ(unknown.Common.DurationSec, 12.5);
  EXPECT_FALSE(unknown.Read("Info_Vendor", "x"));  // not an Ogg record

  // The two directions treat bad input differently: an enumerator out of range is an error in the
  // program and throws, while unknown text from a file becomes ctUnknown.
  EXPECT_THROW(InfoTypeToString(TInfoType(9)), ERangeError);
  EXPECT_THROW(ChannelTypeToString(TChannelType(-1)), ERangeError);
  EXPECT_EQ(ChannelTypeFromString("dual channel"), TChannelType::ctDualChannel);
  EXPECT_EQ(ChannelTypeFromString("Quad"), TChannelType::ctUnknown);
  EXPECT_EQ(GetChannelTypeCaption(TChannelType::ctUnknown), "");
  EXPECT_FALSE(GetChannelTypeCaption(TChannelType::ctMono).isEmpty());

  QVariant value;
  // The second "Info" is the prefix expected before the field name. With an empty prefix, as
  // below, the bare name is matched.
  EXPECT_TRUE(mp3.ReportValue("Info.MP3.Layer", value, "Info"));
  EXPECT_EQ(value.toString(), "Layer III");
  EXPECT_TRUE(mp3.ReportValue("FileSizeStr", value, ""));
  // 1,234,567 / 1,048,576 is 1.177, shown with two decimals and a comma.
  EXPECT_EQ(value.toString(), "1,18 MB");
  QStringList fields;
  mp3.ReportFields(fields, "Info");
  // The count is fixed, so a field added to the report has to be added here as well.
  EXPECT_EQ(fields.size(), 12);
  EXPECT_EQ(fields.first(), "Info.FileSize");
}

TEST(InfoData, SetFileNameAndReload) {
  TInfoData info;
  // The type is taken from the extension alone, in either case; these paths need not exist.
  info.SetFileName("/music/A.MP3");
  EXPECT_EQ(info.InfoType, infoMP3);
  info.SetFileName("/music/a.aiff");
  EXPECT_EQ(info.InfoType, infoMP3);  // other extensions keep the type
  info.SetFileName("/music/a.FLAC");
  EXPECT_EQ(info.InfoType, infoFlac);
  info.SetFileName("/music/a.m4a");
  EXPECT_EQ(info.InfoType, infoM4A);

  const QString wav = fixture("pcm16.wav", {wavOut(44100, 2, 3)});
  info.LoadFromFile(wav);
  // A value no file would give, used as a mark: it survives the second load because the object
  // counts as loaded, and disappears only when the reload is forced.
  info.Common.SampleRate = 1;
  info.LoadFromFile(wav);
  EXPECT_EQ(info.Common.SampleRate, 1);  // loaded already
  info.LoadFromFile(wav, true);
  EXPECT_EQ(info.Common.SampleRate, 44100);
}

// The time in brackets is minutes.seconds or hours.minutes.seconds, so "1.02.30" is 3600 + 120 +
// 30 = 3750. A number without a point is no time, and a bracket that does not parse is passed over
// whether it stands before or after the one that does.
TEST(InfoData, DurationFromFileNames) {
  const struct {
    const char *name;
    double seconds;
  } cases[] = {
      {"Jingle [0.15].mp3", 15}, {"Song [3.25]", 205},         {"Show [1.02.30].wav", 3750},
      {"Song [325].mp3", 0},     {"Song [1.30] [v2].mp3", 90}, {"Song [v2] [2.05].mp3", 125},
      {"Song [1.xx].mp3", 0},    {"No brackets 1.30.mp3", 0},  {"Only [ one.mp3", 0},
  };
  for (const auto &c : cases)
    EXPECT_NEAR(DurationFromFileName(QString::fromUtf8(c.name)) * 86400, c.seconds, 1e-6) << c.name;
}

TEST(HeaderReaders, HostileBytesGiveErrorsNotCrashes) {
  // RIFF sizes are stored low byte first, whatever the byte order of the machine.
  auto le32 = [](quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
      b[i] = char(v >> (8 * i));
    return b;
  };
  QByteArray fmt = QByteArray("fmt ") + le32(16) + QByteArray::fromHex("0100020044ac000010b1020004001000");
  const QByteArray hugeData =
      QByteArray("RIFF") + le32(0xFFFFFFFF) + "WAVE" + fmt + "data" + le32(0xFFFFFFFF) + QByteArray(400, 'x');
  TWAVFile wav;
  // The data chunk claims almost 4 GB, and the size is cut to the 400 bytes that follow it. A
  // format chunk with such a claim is refused instead, as its fields cannot be read.
  EXPECT_TRUE(wav.ReadFromBytes(hugeData));
  EXPECT_EQ(wav.DataSize(), 400);
  const QByteArray hugeFmt = QByteArray("RIFF") + le32(100) + "WAVE" + "fmt " + le32(0xFFFFFFFF) + QByteArray(8, '\1');
  EXPECT_FALSE(wav.ReadFromBytes(hugeFmt));
  // RF64 keeps the real data size as 64 bits in the ds64 chunk. The one given here would be -16 as
  // a signed number, so it too must be limited to the bytes present.
  const QByteArray rf64 = QByteArray("RF64") + le32(0xFFFFFFFF) + "WAVE" + "ds64" + le32(28) + le32(0) + le32(0) +
                          le32(0xFFFFFFF0) + le32(0xFFFFFFFF) + QByteArray(12, '\0') + fmt + "data" + le32(0xFFFFFFFF) +
                          QByteArray(4000, '\0');
  EXPECT_TRUE(wav.ReadFromBytes(rf64));
  EXPECT_EQ(wav.DataSize(), 4000);
  // 4000 bytes at 4 bytes per stereo sample pair are 1000 samples, so the length follows from the
  // limited size and not from the claimed one.
  EXPECT_NEAR(wav.Duration(), 1000.0 / 44100, 1e-9);
  EXPECT_FALSE(wav.ReadFromBytes(QByteArray("RIFF")));

  // Sync patterns in noise and a header that claims more frames than there are bytes.
  QByteArray noise(20000, '\xFF');
  // Every position in the run of FF has the sync bits set, but the bit rate and sample rate fields
  // then hold values that no valid header may have.
  EXPECT_FALSE(FindFirstMPEGFrame(noise).Found);
  QByteArray xing(417 * 3, '\0');
  const QByteArray header = QByteArray::fromHex("fffb9064");
  // Three headers spaced 417 bytes apart, the frame length this header stands for, so a reader
  // that looks for the next frame finds it where it should be.
  for (int i = 0; i < 3; ++i)
    xing.replace(i * 417, 4, header);
  // The Xing block begins after the 4-byte header and 32 bytes of side information. Twelve bytes
  // replace twelve, so the later frames do not move.
  xing.replace(36, 12, QByteArray("Xing") + QByteArray::fromHex("0000000f") + QByteArray::fromHex("ffffffff"));
  const TMPEGFirstFrame first = FindFirstMPEGFrame(xing);
  ASSERT_TRUE(first.Found);
  EXPECT_TRUE(first.Xing);
  // The count is passed on as the file states it, not limited to the three frames present, so a
  // caller has to check it before using it for a length.
  EXPECT_EQ(first.Frames, 0xFFFFFFFFu);
  // Twenty bytes contain the complete header but only the start of its frame, which is not enough
  // to count as found.
  EXPECT_FALSE(FindFirstMPEGFrame(xing.left(20)).Found);
}
