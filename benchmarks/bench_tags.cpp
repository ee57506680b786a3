// Tag loading beside TagLib's FileRef on 1,000 generated files (MP3 with ID3v2.3, with ID3v2.4,
// Ogg Vorbis, FLAC; 250 each), and an ID3v2 save of a 10 MB MP3 beside a plain synced copy.
#include "benchmarks/bench_files.h"
#include "media/Class_TagData.h"
#include "media/ID3Tags.h"
#include "tests/media/audiofixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using talvenor::test::runTool;

// Made on the first call and kept until the process ends, when the files in it are removed.
// makeFiles() and all benchmarks share it.
QTemporaryDir &folder() {
  static QTemporaryDir dir;
  return dir;
}
QString path(const QString &name) { return folder().filePath(name); }

// The benchmarks address a format by its index here, and `sources` in makeFiles() follows the same
// order.
const char *const kFormats[] = {"v23", "v24", "ogg", "flac"};
constexpr int kPerFormat = 250;

// Both ID3 versions are MP3 files, told apart by the prefix alone: "v23" and 7 give v23-7.mp3,
// "ogg" and 7 give ogg-7.ogg.
QString fileName(const char *format, int i) {
  const QString ext = QString::fromLatin1(format).startsWith('v') ? QStringLiteral("mp3") : QString::fromLatin1(format);
  return path(QStringLiteral("%1-%2.%3").arg(QString::fromLatin1(format)).arg(i).arg(ext));
}

// Opens the file without reading its audio properties and creates the ID3v2 tag if there is none.
// On saving, other kinds of tag are stripped, so that a loader finds only the version asked for: 3
// gives ID3v2.3, anything else ID3v2.4.
void tagMp3(const QString &file, int version) {
  TagLib::MPEG::File mp3(QFile::encodeName(file).constData(), false);
  TagLib::ID3v2::Tag *tag = mp3.ID3v2Tag(true);
  tag->setTitle("Bench title");
  // TagLib takes a plain char string as Latin-1, so the Cyrillic text has to be declared UTF-8.
  tag->setArtist(TagLib::String("Исполнитель", TagLib::String::UTF8));
  tag->setAlbum("Album");
  tag->setYear(2001);
  tag->setTrack(3);
  tag->setGenre("Jazz");
  tag->setComment("Comment");
  mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
}

// Has to run before any benchmark, as they only open files by name. It needs sox, lame, oggenc and
// flac.
void makeFiles() {
  const QString wav = path("one.wav");
  runTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "pinknoise", "vol", "0.5"});
  runTool("lame", {"--quiet", "-b", "128", wav, path("src.mp3")});
  const QStringList comments{"-c", "TITLE=Bench title", "-c", "ARTIST=Исполнитель", "-c", "ALBUM=Album",
                             "-c", "DATE=2001",         "-c", "GENRE=Jazz"};
  runTool("oggenc", QStringList{"-Q"} + comments + QStringList{"-o", path("src.ogg"), wav});
  runTool("flac",
          {"-s", "-T", "TITLE=Bench title", "-T", "ARTIST=Artist", "-T", "DATE=2001", "-o", path("src.flac"), wav});
  // Each version is tagged once on a source and then copied, so the 250 files of a format are
  // identical.
  QFile::copy(path("src.mp3"), path("src-v23.mp3"));
  QFile::copy(path("src.mp3"), path("src-v24.mp3"));
  tagMp3(path("src-v23.mp3"), 3);
  tagMp3(path("src-v24.mp3"), 4);
  // The index f picks both the source here and the name from kFormats, so the two lists must keep
  // one order.
  const QString sources[] = {path("src-v23.mp3"), path("src-v24.mp3"), path("src.ogg"), path("src.flac")};
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < kPerFormat; ++i)
      QFile::copy(sources[f], fileName(kFormats[f], i));

  // 10 MB of MP3 behind a small tag read without padding (so every change outgrows it), and the
  // same behind a tag with room to spare.
  const QString noise = path("noise.wav");
  // 330 seconds at 256 kbit/s come to about 10.5 million bytes.
  runTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", "330", "whitenoise", "vol", "0.5"});
  runTool("lame", {"--quiet", "-b", "256", noise, path("ten-mb.mp3")});
  // Copied before the handmade tag goes in front of the other file, so that both carry the same
  // audio.
  QFile::copy(path("ten-mb.mp3"), path("ten-mb-padded.mp3"));
  {
    // "ID3" 2.3, one title frame of 6 bytes, no padding.
    QFile mp3(path("ten-mb.mp3"));
    mp3.open(QIODevice::ReadOnly);
    const QByteArray audio = mp3.readAll();
    mp3.close();
    // The length is given because the text holds zero bytes. The 16 bytes are a frame header of 10
    // (name, size 6, two flag bytes) and 6 of content: an encoding byte of 0 for Latin-1 and
    // "start".
    const QByteArray frame("TIT2\0\0\0\x06\0\0\0start", 16);
    // Nine bytes are written out and the tenth is the literal's own closing zero, which the next
    // line replaces with the size.
    QByteArray tag("ID3\3\0\0\0\0\0", 10);
    // ID3v2 stores the tag size as four bytes of 7 bits each. 16 is below 128, so the last byte
    // alone holds it; a longer frame would need the size spread over the others.
    tag[9] = char(frame.size());
    mp3.open(QIODevice::WriteOnly | QIODevice::Truncate);
    mp3.write(tag + frame + audio);
  }
  // The WAV files are no longer needed, and the long one alone takes about 58 MB.
  QFile::remove(noise);
  QFile::remove(wav);
  TID3v2Tag tag;
  tag.SetTitle(QStringLiteral("start"));
  tag.WriteToFile(path("ten-mb-padded.mp3"));
  std::printf("ten-mb.mp3 %lld bytes\n", static_cast<long long>(QFile(path("ten-mb.mp3")).size()));
}

// `format` is an index into kFormats, and a negative one means all four. So 2 runs the loop from 2
// to 2 and -1 from 0 to 3, and one iteration loads 250 or 1,000 files.
void BM_TagDataLoad(benchmark::State &state, int format) {
  for (auto _ : state)
    for (int f = format < 0 ? 0 : format; f <= (format < 0 ? 3 : format); ++f)
      for (int i = 0; i < kPerFormat; ++i) {
        // A new object per file, so nothing read from one is carried over to the next.
        TTagData data;
        data.LoadFromFile(fileName(kFormats[f], i));
        // Asks for the title so that the loaded data is used and the compiler cannot drop the
        // work. The TagLib benchmark asks for the same field.
        benchmark::DoNotOptimize(data.GetStrValue(tvTitle));
      }
}

void BM_TagLibFileRef(benchmark::State &state, int format) {
  for (auto _ : state)
    for (int f = format < 0 ? 0 : format; f <= (format < 0 ? 3 : format); ++f)
      for (int i = 0; i < kPerFormat; ++i) {
        // The false leaves out the audio properties, so only tags are read. A file that could not
        // be opened gives a null ref, which has no tag to ask for a title.
        TagLib::FileRef ref(QFile::encodeName(fileName(kFormats[f], i)).constData(), false);
        benchmark::DoNotOptimize(ref.isNull() ? TagLib::String() : ref.tag()->title());
      }
}

// An iteration reads the tag, changes the title and writes it back, all of it timed. Each one
// works on the file the previous one left.
void BM_ID3Save(benchmark::State &state, const char *name, bool outgrow) {
  const QString file = path(QString::fromLatin1(name));
  unsigned i = 0;
  for (auto _ : state) {
    TID3v2Tag tag;
    tag.ReadFromFile(file);
    // A tag read without padding is written back without padding: every change outgrows it.
    (void)outgrow;
    // The counter gives every save a new title, so no save finds its text already in the file.
    tag.SetTitle(QStringLiteral("title %1").arg(++i));
    benchmark::DoNotOptimize(tag.WriteToFile(file));
  }
}

// Copies the same 10 MB file to one target again and again, as the yardstick for the saves.
void BM_PlainCopySynced(benchmark::State &state) {
  const QString from = path("ten-mb.mp3"), to = path("copy.mp3");
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::copySynced(from, to));
}

}  // namespace

// The last argument is the index into kFormats, and each format is registered for both loaders in
// turn so that their results stand side by side.
BENCHMARK_CAPTURE(BM_TagDataLoad, mp3_v23, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagLibFileRef, mp3_v23, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagDataLoad, mp3_v24, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagLibFileRef, mp3_v24, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagDataLoad, ogg, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagLibFileRef, ogg, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagDataLoad, flac, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagLibFileRef, flac, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagDataLoad, all_1000, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TagLibFileRef, all_1000, -1)->Unit(benchmark::kMillisecond);
// The two files hold the same audio and differ in the room behind the tag, so the gap between
// these two results is the price of having no padding.
BENCHMARK_CAPTURE(BM_ID3Save, outgrowing_padding, "ten-mb.mp3", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ID3Save, within_padding, "ten-mb-padded.mp3", false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopySynced)->Unit(benchmark::kMillisecond);

// The files are made before the benchmark options are read, so the whole set is built even when a
// filter picks a single benchmark.
int main(int argc, char **argv) {
  makeFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
