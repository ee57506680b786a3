// The file properties window over thirteen reference tables of 10,000 rows on the test server and a
// ten-minute MP3 (ID3v2.3 with a large picture): Execute_File until the window's first paint, for
// a new and for the reused window, with its parts apart (waveform fetch, tags, combos, tag pages,
// paint), then the same with the waveform also in the waveform cache; beside them the `mariadb`
// client fetching the same Wave_Form and TagLib reading the file. Without a stored waveform: until
// the analysed waveform is shown, beside ffmpeg decoding the file to nothing. The window's save of
// a title, of an artist stored already and of a new artist, with the statements each sends.
//   source the env file of tools/test-db.sh, then: bench_fileprops
#include "base/BaseFileStore.h"
#include "bench_musicbase.h"

#include "audio/AudioSampleCache.h"
#include "base/BaseSession.h"
#include "baseui/gui/Class_Base_Editors.h"
#include "components/gui/DataComboBox.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "media/Fade.h"
#include "media/gui/Frame_VisualFade.h"
#include "media/gui/TagPages.h"
#include "ui/Class_Base_ComboAdapter.h"
#include "ui/Form_Base_File.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <taglib/fileref.h>

#include <functional>
#include <memory>

namespace {

constexpr int kRows = 10'000;
const QString kBase = QStringLiteral("bench_fileprops");

std::unique_ptr<QTemporaryDir> home;
QString audioFile;
int fileWithWave = 0, fileWithoutWave = 0;
std::unique_ptr<TFormBaseFile> reused;

TBaseSession &Session() { return *Data().BaseSession; }

bool run(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

/// Ten minutes of noise as MP3 with an ID3v2.3 tag holding a picture of about 200 KB.
QString makeAudio() {
  const QString dir = home->path();
  const QString wav = dir + QStringLiteral("/src.wav"), plain = dir + QStringLiteral("/plain.mp3");
  const QString picture = dir + QStringLiteral("/cover.png"), out = dir + QStringLiteral("/ten-minutes.mp3");
  run(QStringLiteral("sox"),
      {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
       QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"), QStringLiteral("600"),
       QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.5")});
  run(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, plain});
  // Random pixels do not compress: 260 x 260 RGB is about 200 KB as PNG.
  run(QStringLiteral("ffmpeg"),
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
       QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-s"), QStringLiteral("260x260"),
       QStringLiteral("-i"), QStringLiteral("/dev/urandom"), QStringLiteral("-frames:v"), QStringLiteral("1"),
       QStringLiteral("-y"), picture});
  run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"),
                                 QStringLiteral("error"),
                                 QStringLiteral("-i"),
                                 plain,
                                 QStringLiteral("-i"),
                                 picture,
                                 QStringLiteral("-map"),
                                 QStringLiteral("0"),
                                 QStringLiteral("-map"),
                                 QStringLiteral("1"),
                                 QStringLiteral("-c"),
                                 QStringLiteral("copy"),
                                 QStringLiteral("-id3v2_version"),
                                 QStringLiteral("3"),
                                 QStringLiteral("-metadata"),
                                 QStringLiteral("title=Десять минут"),
                                 QStringLiteral("-metadata"),
                                 QStringLiteral("artist=Artist 00001"),
                                 QStringLiteral("-y"),
                                 out});
  QFile::remove(wav);
  std::fprintf(stderr, "audio %lld bytes, picture %lld bytes\n", QFileInfo(out).size(), QFileInfo(picture).size());
  return out;
}

/// Runs Execute_File; `whenShown` runs in the window's event loop once it shows and closes it.
bool executeFile(TFormBaseFile &form, int id, const std::function<void(TFormBaseFile &)> &whenShown) {
  TBaseFile file;
  TBaseFileStore(Session()).FillFile(id, file);
  QTimer::singleShot(0, &form, [&form, &whenShown] { whenShown(form); });
  return form.Execute_File(nullptr, &file, nullptr, false);
}

/// Until the first paint: the whole window painted at the first turn of its loop.
void paintAndClose(TFormBaseFile &form) {
  benchmark::DoNotOptimize(form.grab());
  form.reject();
}

/// The analysed waveform of the file without one, stored as the file list would store it.
void storeAnalysedWaveform() {
  TBaseFile file;
  TBaseFileStore(Session()).FillFile(fileWithoutWave, file);
  TFormBaseFile form(nullptr, true);
  QTimer::singleShot(0, &form, [&form] {
    while (form.FrameFade->GetFade(true).AudioSamples.IsEmpty())
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    form.accept();
  });
  if (!form.Execute_File(nullptr, &file, nullptr, false))
    return;
  // A second row over a copy of the file takes the peaks; the first stays without.
  QFile::copy(audioFile, home->path() + QStringLiteral("/with-wave.mp3"));
  file.Name = QStringLiteral("with-wave.mp3");
  file.DBID.SetNull();
  TBaseFileStore(Session()).SaveBaseFile(file);
  fileWithWave = file.DBID.AsInteger();
}

void setUp() {
  home = bench::openNewBase(kBase);
  InstallBaseEditors();
  bench::fillReferenceTables(kRows);
  Data().LoadAllTables();
  audioFile = makeAudio();
  TBaseFile file;
  file.SetFullFileName(audioFile);
  file.InfoFromFile(TBaseFileInfoTypes{bfiInfo, bfiTag});
  TBaseFileStore(Session()).SaveBaseFile(file);
  fileWithoutWave = file.DBID.AsInteger();
  storeAnalysedWaveform();
  std::fprintf(stderr, "stored waveform %lld characters\n", [] {
    auto lock = Session().Lock();
    Session().ExecuteQuery(
        QStringLiteral("SELECT LENGTH(`Wave_Form`) FROM `File` WHERE `File_Id` = %1").arg(fileWithWave), QString());
    return Session().Query().Value(0).toLongLong();
  }());
  reused = std::make_unique<TFormBaseFile>(nullptr, true);
  executeFile(*reused, fileWithWave, paintAndClose);  // the reused window has been used once
}

void tearDown() {
  reused.reset();
  Session().Connect(QString());
  Session().DropSchema(kBase);
  FreeGlobals();
}

void firstWindow(benchmark::State &state) {
  for (auto _ : state) {
    TFormBaseFile form(nullptr, true);
    executeFile(form, fileWithWave, paintAndClose);
    state.PauseTiming();
    // the window is freed outside the timing, as the file list keeps it
    state.ResumeTiming();
  }
}

void reusedWindow(benchmark::State &state) {
  for (auto _ : state)
    executeFile(*reused, fileWithWave, paintAndClose);
}

void BM_ExecuteFileFirstWindow(benchmark::State &state) { firstWindow(state); }
BENCHMARK(BM_ExecuteFileFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExecuteFileReusedWindow(benchmark::State &state) { reusedWindow(state); }
BENCHMARK(BM_ExecuteFileReusedWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PartWaveformFetch(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    TBaseFile file;
    TBaseFileStore(Session()).FillFile(fileWithWave, file);
    state.ResumeTiming();
    TBaseFileStore(Session()).LoadWaveForm(file);
  }
}
BENCHMARK(BM_PartWaveformFetch)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PartTags(benchmark::State &state) {
  TBaseFile file;
  TBaseFileStore(Session()).FillFile(fileWithWave, file);
  for (auto _ : state)
    file.InfoFromFile(TBaseFileInfoTypes{bfiInfo, bfiTagRead, bfiReload});
}
BENCHMARK(BM_PartTags)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PartCombosUnchanged(benchmark::State &state) {
  for (auto _ : state)
    reused->Adapters().UpdateData();
}
BENCHMARK(BM_PartCombosUnchanged)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PartCombosAfterAListChanged(benchmark::State &state) {
  TBaseData *artist = Data().BaseArtistList->Items(0);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    artist->Name = QStringLiteral("renamed %1").arg(++n);
    state.ResumeTiming();
    reused->Adapters().UpdateData();
  }
}
BENCHMARK(BM_PartCombosAfterAListChanged)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PartTagPages(benchmark::State &state) {
  TBaseFile file;
  TBaseFileStore(Session()).FillFile(fileWithWave, file);
  file.InfoFromFile(TBaseFileInfoTypes{bfiTagRead});
  QTabWidget pages;
  for (auto _ : state) {
    TTagPages tagPages(file.TagData(), &pages);
    tagPages.CreatePageControl();
    tagPages.ToEditors(audioFile);
  }
}
BENCHMARK(BM_PartTagPages)->Unit(benchmark::kMillisecond)->Iterations(10);

void paintOnly(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    double ms = 0;
    state.ResumeTiming();
    executeFile(*reused, fileWithWave, [&ms](TFormBaseFile &form) {
      QElapsedTimer t;
      t.start();
      benchmark::DoNotOptimize(form.grab());
      ms = t.nsecsElapsed() / 1e6;
      form.reject();
    });
    state.SetIterationTime(ms / 1000.0);
  }
}

void BM_PartPaint(benchmark::State &state) { paintOnly(state); }
BENCHMARK(BM_PartPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

/// The stored waveform text into the file's fade (parsed, kept inline with the cache off).
void waveformToFade(benchmark::State &state) {
  TBaseFile file;
  TBaseFileStore(Session()).FillFile(fileWithWave, file);
  TBaseFileStore(Session()).LoadWaveForm(file);
  for (auto _ : state)
    file.ToFade();
  // 1 when the fade holds a link to the cache instead of the peaks
  state.counters["cache_link"] = file.BaseFade.Fade.IsCacheLink() ? 1 : 0;
}

void BM_PartWaveformToFade(benchmark::State &state) { waveformToFade(state); }
BENCHMARK(BM_PartWaveformToFade)->Unit(benchmark::kMillisecond)->Iterations(10);

// --- The window's save of what the user changed (SaveBaseFileChanges), each with the statements
// it sends (counter "statements", per save): a title alone, an artist typed that is stored
// already, a new artist typed.

/// The statements this session has sent so far, the one asking left out.
qint64 sentStatements() {
  auto lock = Session().Lock();
  Session().ExecuteQuery(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"), QString());
  return Session().Query().Value(1).toLongLong() + 1;
}

/// Saves of the file without a waveform, each changed by Edit (given the save's number).
void saveChanges(benchmark::State &state, const std::function<void(TBaseFile &, int)> &Edit) {
  qint64 statements = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TBaseFile original, edited;
    TBaseFileStore(Session()).FillFile(fileWithoutWave, original);
    edited.Assign(original);
    Edit(edited, ++n);
    const qint64 before = sentStatements();
    state.ResumeTiming();
    TBaseFileStore(Session()).SaveBaseFileChanges(original, edited, {});
    state.PauseTiming();
    statements += sentStatements() - before - 1;
    state.ResumeTiming();
  }
  state.counters["statements"] = benchmark::Counter(double(statements), benchmark::Counter::kAvgIterations);
}

void BM_SaveTitle(benchmark::State &state) {
  saveChanges(state, [](TBaseFile &File, int N) { File.Title = QStringLiteral("Title %1").arg(N); });
}
BENCHMARK(BM_SaveTitle)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SaveStoredArtist(benchmark::State &state) {
  // Two stored artists in turn, so that each save changes the file.
  saveChanges(state, [](TBaseFile &File, int N) {
    const QString name = Data().BaseArtistList->Items(1 + N % 2)->Name.AsString();
    File.Artist.Clear();
    File.Artist.Name = name;
  });
}
BENCHMARK(BM_SaveStoredArtist)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SaveNewArtist(benchmark::State &state) {
  saveChanges(state, [](TBaseFile &File, int N) {
    File.Artist.Clear();
    File.Artist.Name = QStringLiteral("New Artist %1").arg(N);
  });
}
BENCHMARK(BM_SaveNewArtist)->Unit(benchmark::kMillisecond)->Iterations(20);

// --- The waveform stored and also in the waveform cache ("WaveFormCache" on): the fade holds a
// link and the view reads the peaks back from the cache's file. Tags, combos and tag pages do not
// touch the cache: their parts above hold for these cases too.

/// The cache on, as the setting turns it on at start-up, with the file's waveform already in it.
class CacheOn {
public:
  CacheOn() : FWas(FadeEnvironment().WaveFormCache) {
    if (!AudioSampleCache().Enabled())
      AudioSampleCache().Initialize(home->path() + QStringLiteral("/WaveFormCache/"));
    FadeEnvironment().WaveFormCache = true;
    executeFile(*reused, fileWithWave, paintAndClose);
  }
  ~CacheOn() { FadeEnvironment().WaveFormCache = FWas; }

private:
  bool FWas;
};

void BM_CachedExecuteFileFirstWindow(benchmark::State &state) {
  CacheOn cache;
  firstWindow(state);
}
BENCHMARK(BM_CachedExecuteFileFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CachedExecuteFileReusedWindow(benchmark::State &state) {
  CacheOn cache;
  reusedWindow(state);
}
BENCHMARK(BM_CachedExecuteFileReusedWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CachedPartWaveformToFade(benchmark::State &state) {
  CacheOn cache;
  waveformToFade(state);
}
BENCHMARK(BM_CachedPartWaveformToFade)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CachedPartWaveformFromCache(benchmark::State &state) {
  CacheOn cache;
  TBaseFile file;
  TBaseFileStore(Session()).FillFile(fileWithWave, file);
  TBaseFileStore(Session()).LoadWaveForm(file);
  file.ToFade();
  const TFade &fade = file.BaseFade.Fade;
  if (!fade.IsCacheLink())
    state.SkipWithError("the fade holds no link to the cache");
  for (auto _ : state) {
    TAudioSamples peaks;
    benchmark::DoNotOptimize(fade.LoadWaveFormData(peaks));
  }
}
BENCHMARK(BM_CachedPartWaveformFromCache)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CachedPartPaint(benchmark::State &state) {
  CacheOn cache;
  paintOnly(state);
}
BENCHMARK(BM_CachedPartPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void BM_BesideMariadbClientWaveForm(benchmark::State &state) {
  const QString select = QStringLiteral("SELECT `Wave_Form` FROM `File` WHERE `File_Id` = %1").arg(fileWithWave);
  for (auto _ : state) {
    const QByteArray error = bench::runClient(kBase, {QStringLiteral("-e"), select});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}
BENCHMARK(BM_BesideMariadbClientWaveForm)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BesideTagLibRead(benchmark::State &state) {
  for (auto _ : state) {
    TagLib::FileRef ref(QFile::encodeName(audioFile).constData(), true, TagLib::AudioProperties::Average);
    benchmark::DoNotOptimize(ref.tag()->title());
  }
}
BENCHMARK(BM_BesideTagLibRead)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_NoStoredWaveformUntilShown(benchmark::State &state) {
  for (auto _ : state) {
    executeFile(*reused, fileWithoutWave, [](TFormBaseFile &form) {
      while (form.FrameFade->GetFade(true).AudioSamples.IsEmpty())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
      benchmark::DoNotOptimize(form.grab());
      form.reject();
    });
  }
}
BENCHMARK(BM_NoStoredWaveformUntilShown)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BesideFfmpegDecodeToNull(benchmark::State &state) {
  for (auto _ : state)
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), audioFile,
                                   QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
}
BENCHMARK(BM_BesideFfmpegDecodeToNull)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithServer(argc, argv, setUp, tearDown, true);
}
