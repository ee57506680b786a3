// The file properties window on a created base of the private server, over audio files made by
// sox, lame and oggenc: a test host runs Execute_File and saves as the file list does, and the
// rows are read back with SQL; tags are read back by TagLib.
#include "audio/AudioSamples.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "audio/Audio_MixerDevice.h"
#include "audio/player/Audio_UniPlayer.h"
#include "base/BaseFileGroup.h"
#include "baseui/gui/BaseUi_Data.h"
#include "baseui/gui/Frame_BaseDataList.h"
#include "components/gui/DataComboBox.h"
#include "components/gui/JXHeadLabel.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZListView.h"
#include "components/gui/KZSpin.h"
#include "components/gui/KZTimeEdit.h"
#include "foundation/Language_Locale.h"
#include "tests/ui/gui/shared_pictures.h"
#include "media/gui/Form_TextView.h"
#include "media/gui/Frame_VisualFade.h"
#include "media/gui/WaveFormEdit.h"
#include "media/gui/WaveFormView.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/baseui/gui/text_limit_checks.h"
#include "tests/components/gui/gui_checks.h"
#include "tests/support/screenshot.h"
#include "tests/media/audiofixtures.h"
#include "ui/Class_Base_ComboAdapter.h"
#include "ui/Form_Base_File.h"
#include "ui/Frame_BaseFileView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <optional>

using namespace talvenor::test;

// A workstation's monitor: the windows here are remembered at sizes larger than the offscreen
// platform's own screen (800 x 600), on which they would be kept smaller to stay wholly on it.
extern const char *const talvenorTestScreens =
    R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})";

namespace {

// The first command of a fixture: sox synthesises a 440 Hz sine as 44.1 kHz, 16-bit stereo into
// `%t`, and the encoder command of mp3() or ogg() then reads `%t` and writes `%o`. The long WAV of
// the analysis test needs no encoder, so its sox command writes `%o` itself.
QStringList tone(double seconds) {
  return {QStringLiteral("sox"), QStringLiteral("-n"),    QStringLiteral("-r"),     QStringLiteral("44100"),
          QStringLiteral("-c"),  QStringLiteral("2"),     QStringLiteral("-b"),     QStringLiteral("16"),
          QStringLiteral("%t"),  QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
          QStringLiteral("440")};
}
// Three seconds unless told otherwise. The length matters to the waveform tests: at 100 peaks a
// second three seconds make 300 peaks, the count waveText() is mostly asked for. The playback test
// takes 20 seconds, so the tone does not run out while it watches the position.
QString mp3(const QString &name, double seconds = 3) {
  return fixture(
      name,
      {tone(seconds), {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("%t"), QStringLiteral("%o")}});
}
// The same tone in a second container: an Ogg file carries its tags as Vorbis comments where an
// MP3 carries ID3, so the tag commands are tried on two unlike writers.
QString ogg(const QString &name) {
  return fixture(name, {tone(3),
                        {QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-o"), QStringLiteral("%o"),
                         QStringLiteral("%t")}});
}
/// A working copy, so that tag writes never touch the shared fixture.
QString copyOf(const QString &source, const QString &name) {
  // QFile::copy refuses a target that exists, so a copy left by an earlier pass has to go first.
  // Tests that call this again with the same name rely on it to get the untouched content back
  // under the same path. A failed copy gives an empty string.
  const QString target = fixtureDir().filePath(name);
  QFile::remove(target);
  return QFile::copy(source, target) ? target : QString();
}
// Reads the title with TagLib straight from the disk, past the window and its own tag code. A file
// TagLib cannot open gives a marker text and not an empty string, so a check for a cleared title
// cannot pass on a damaged file.
QString tagLibTitle(const QString &file) {
  TagLib::FileRef ref(QFile::encodeName(file).constData());
  if (ref.isNull())
    return QStringLiteral("<unreadable>");
  // `to8Bit(true)` asks for UTF-8, which is what fromStdString decodes; with Latin-1 the Cyrillic
  // titles of these tests would not come through.
  return QString::fromStdString(ref.tag()->title().to8Bit(true));
}
/// A waveform text of `steps` peaks.
QString waveText(int steps, int seed) {
  // At 100 peaks a second `steps` is a length in hundredths of a second: 300 peaks fit the
  // three-second fixtures, and 50 peaks are half a second, which the F5 test uses to tell stored
  // peaks from freshly read ones.
  TAudioSamples samples;
  samples.SamplesPerSecond = 100;
  samples.SetCount(steps);
  // The remainders keep both values within int16_t and make the text repeatable. With seed 7 the
  // peaks begin {0, 7}, {7, 8}, {14, 9}; with seed 11 they begin {0, 11}, so two records with
  // different seeds already differ in their first peak.
  for (int i = 0; i < steps; ++i)
    samples.Samples[size_t(i)] = TAudioSample{{int16_t((i * seed) % 3001), int16_t((i + seed) % 2999)}};
  return samples.ToString(false);
}
// Saves a picture of the window when TALVENOR_SHOTS names a folder and does nothing otherwise. The
// result of the save is not looked at, so a folder that cannot be written does not fail a test.
void shot(QWidget *w, const QString &name) {
  if (const QByteArray dir = qgetenv("TALVENOR_SHOTS"); !dir.isEmpty())
    w->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Most tests follow one path: store() writes a row, load() reads it into a record, use() lets the
// window edit that record, the test saves it as the window's caller would, and col() reads the
// columns back. The window itself writes no file row on OK, which is why the save is a step of its
// own. One window object serves several uses within a test, so state left over from one use shows
// in the next.
class FilePropsTest : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns from that function alone, so this one
    // has to stop by itself before it uses a session that may not be there.
    if (HasFatalFailure() || IsSkipped())
      return;
    TBasePartition p;
    p.Name = QStringLiteral("Музыка");
    // The save puts the new row's id into the record, and store() needs that id to place its files
    // in the partition.
    TBaseRecords(Session()).SaveBaseData(p);
    partition_ = p.DBID.AsInteger();
    // The program's shared pictures, as at start-up.
    pictures_.emplace();
    // Made after the shared pictures and released before them in TearDown. Tests that switch the
    // language replace it with a new window, because this one was built with the captions of the
    // language set at that time.
    form_ = std::make_unique<TFormBaseFile>(nullptr, true);
  }
  void TearDown() override {
    // The reverse of SetUp: the window, then the pictures, then the base. The resets are explicit
    // because the members would otherwise outlive the base TearDown.
    form_.reset();
    pictures_.reset();
    RefTablesTest::TearDown();
  }

  /// A stored file of the audio file, filled further by `fill`.
  int store(const QString &path, const std::function<void(TBaseFile &)> &fill = {}) {
    // The path and the partition are set before `fill` runs, so a test can override them. The
    // group tests use this to store several records of one audio file under different names such
    // as g0.mp3 and g1.mp3. The id returned is the one the save put into the record.
    TBaseFile f;
    f.SetFullFileName(path);
    f.Partition.DBID = partition_;
    if (fill)
      fill(f);
    TBaseFileStore(Session()).SaveBaseFile(f);
    return f.DBID.AsInteger();
  }
  /// The file as the file list reads it.
  std::unique_ptr<TBaseFile> load(int id) {
    auto f = std::make_unique<TBaseFile>();
    TBaseFileStore(Session()).FillFile(id, *f);
    return f;
  }
  // `column` goes into the statement as it stands, so callers write the backticks themselves and
  // may pass an expression such as MD5(...) or CONCAT(...). A NULL comes back as an invalid
  // QVariant; the tests check isValid() for it, since toInt() would turn it into 0.
  QVariant col(int id, const QString &column) {
    return scalar(QStringLiteral("SELECT %1 FROM `File` WHERE `File_Id` = %2").arg(column).arg(id));
  }
  // One hash over the rows of `File`, taken before and after a use to show that nothing was
  // written. The ORDER BY makes it independent of the order in which the server reads the rows,
  // and hashing the waveform keeps each row's part short, because GROUP_CONCAT cuts its result at
  // a server limit.
  QString tableSum() {
    return scalar(QStringLiteral("SELECT MD5(GROUP_CONCAT(CONCAT_WS('|', `File_Id`, `File_Name`, "
                                 "`File_Path`, `File_Title`, `File_Year`, `Fade_Id`, MD5(`Wave_Form`), "
                                 "`Time_Change`) ORDER BY `File_Id`)) FROM `File`"))
        .toString();
  }
  // The table's name also makes the column names: "Artist" gives `Artist_Id` and `Artist_Name`.
  // Without a matching row the result is 0, which the tests take to mean that the record does not
  // exist.
  int idOf(const QString &table, const QString &name) {
    // The names of these tests hold no quote.
    return scalar(QStringLiteral("SELECT `%1_Id` FROM `%1` WHERE `%1_Name` = '%2'").arg(table, name)).toInt();
  }

  /// Runs a use of the window; `act` gets the shown window and must close it; `more` answers the
  /// windows that act opens. The window's answer.
  bool use(TBaseFile *file, TBaseFileGroup *group, const std::function<void(TFormBaseFile &)> &act,
           QList<ModalDriver::Step> more = {}) {
    // The window is the first step and the message boxes or editors it opens follow in the order
    // given. Holding `act` by reference is enough, because Execute_File returns only after the
    // window has closed and the steps have run within it.
    QList<ModalDriver::Step> steps{{"TFormBaseFile", [&act](QWidget *w) { act(*static_cast<TFormBaseFile *>(w)); }}};
    steps += more;
    ModalDriver driver(steps);
    // Callers pass either a file or a group and null for the other, which chooses the window's
    // mode. The last argument starts playback at once; the playback test sets it and therefore
    // calls Execute_File itself.
    const bool ok = form_->Execute_File(nullptr, file, group, false);
    // Fails when a step was left over, so each entry of `more` is also a check that its message
    // really appeared.
    EXPECT_TRUE(driver.done());
    return ok;
  }
  // Looks the row up in the current `form_` on each call, so it stays right after a test has
  // replaced the window.
  TDataComboBox *combo(TBaseTableType table) { return form_->Adapters().Hash.value(table)->FCombo; }

  // Set by SetUp and used by store(); the tests compare it with `Partition_Id` to see that an edit
  // did not move the file.
  int partition_ = 0;
  std::optional<TSharedPictures> pictures_;
  std::unique_ptr<TFormBaseFile> form_;
};

// A step that answers a message box with `result`, as if that button had been pressed. The text is
// copied before done(), while the box still has it, and `text` has to live until the use is over.
ModalDriver::Step answer(int result, QString *text = nullptr) {
  return {"TDialogMessage", [result, text](QWidget *w) {
            if (text)
              *text = messageText(w);
            static_cast<QDialog *>(w)->done(result);
          }};
}

}  // namespace

// Edits five fields, two of them to empty, then checks the changed columns and the ones nobody
// touched. A column the window forgot to carry over would come back empty or altered here.
TEST_F(FilePropsTest, FileModeWritesEachEditInItsColumnAndKeepsTheRest) {
  const QString wave = waveText(300, 7);
  const int id = store(mp3(QStringLiteral("edit.mp3")), [&](TBaseFile &f) {
    f.Title = QStringLiteral("Старое");
    f.Song = QStringLiteral("Песня");
    f.CD = QStringLiteral("CD1");
    f.Track = 4;
    f.Year = 1999;
    f.Artist.Name = QStringLiteral("Кино");
    f.WaveForm = wave;
    f.IntroMs = 1200;
  });
  // The artist was given by name alone and the save made its row, so the lists in memory are read
  // again before the window fills its combos from them.
  Data().LoadAllTables();
  // Taken from the row before the window opens and compared after the save, so an ordinary edit is
  // seen to leave the long waveform text alone.
  const QVariant waveMd5 = col(id, QStringLiteral("MD5(`Wave_Form`)"));
  std::unique_ptr<TBaseFile> file = load(id);
  const bool ok = use(file.get(), nullptr, [](TFormBaseFile &w) {
    shot(&w, QStringLiteral("file"));
    EXPECT_EQ(w.Edit_Title->text(), QStringLiteral("Старое"));
    // An emoji takes four bytes in UTF-8, and quotes and a backslash need escaping in SQL; the
    // column has to return all of them unchanged.
    w.Edit_Title->setText(QStringLiteral("Новое 🎵 \"x\" \\"));
    // An emptied number field means no value: track and year must be stored as NULL, which the
    // isValid() checks tell apart from a stored 0.
    w.Edit_Track->setText(QString());
    w.Edit_Year->setText(QString());
    // The name is in no list, so the save has to create the artist and put the new row's id into
    // the file's row.
    w.Adapters().Hash.value(tblArtist)->FCombo->setEditText(QStringLiteral("Новый артист"));
    w.Button_Ok->click();
  });
  ASSERT_TRUE(ok);
  TBaseFileStore(Session()).SaveBaseFile(*file);
  EXPECT_EQ(col(id, QStringLiteral("`File_Title`")).toString(), QStringLiteral("Новое 🎵 \"x\" \\"));
  EXPECT_FALSE(col(id, QStringLiteral("`File_Track`")).isValid());
  EXPECT_FALSE(col(id, QStringLiteral("`File_Year`")).isValid());
  EXPECT_EQ(col(id, QStringLiteral("`Artist_Id`")).toInt(),
            idOf(QStringLiteral("Artist"), QStringLiteral("Новый артист")));
  EXPECT_NE(idOf(QStringLiteral("Artist"), QStringLiteral("Кино")), 0);  // the old one stays
  EXPECT_EQ(col(id, QStringLiteral("`File_Song`")).toString(), QStringLiteral("Песня"));
  EXPECT_EQ(col(id, QStringLiteral("`File_CD`")).toString(), QStringLiteral("CD1"));
  EXPECT_EQ(col(id, QStringLiteral("`File_Intro_Time`")).toInt(), 1200);
  EXPECT_EQ(col(id, QStringLiteral("`Partition_Id`")).toInt(), partition_);
  EXPECT_EQ(col(id, QStringLiteral("MD5(`Wave_Form`)")), waveMd5);
}

// Each case starts from a stored file that has the default fade, waveform and a start mark of 300
// ms, changes the fade in one way and checks what the save wrote. A case has its own row, so the
// result of one does not reach the next.
TEST_F(FilePropsTest, FadeIsUnassignedPresetOrPersonal) {
  TBaseFade jingle;
  jingle.Name = QStringLiteral("Jingle");
  TBaseRecords(Session()).SaveBaseData(jingle);
  // The preset was saved behind the lists in memory; without this reload the window's combo would
  // have no "Jingle" to select.
  ReloadBaseData(tblFade);
  const int jingleId = jingle.DBID.AsInteger();
  struct Case {
    const char *name;
    std::function<void(TFormBaseFile &)> act;
    std::function<void(int id)> check;
  };
  const QString wave = waveText(300, 3);
  const Case cases[] = {
      {"unassigned keeps waveform and marks", [](TFormBaseFile &w) { w.Check_Fade->setChecked(false); },
       [&](int id) {
         // Taking the fade away empties the reference alone. The waveform and the trim mark belong
         // to the file's own row and have to survive it.
         EXPECT_FALSE(col(id, QStringLiteral("`Fade_Id`")).isValid());
         EXPECT_EQ(col(id, QStringLiteral("`Wave_Form`")).toString(), wave);
         EXPECT_EQ(col(id, QStringLiteral("`Trim_Start`")).toInt(), 300);
       }},
      {"preset",
       [](TFormBaseFile &w) { w.FrameFade->Combo_Fade->SetSelectedDataID(TDataID(QStringLiteral("Jingle"))); },
       [&](int id) { EXPECT_EQ(col(id, QStringLiteral("`Fade_Id`")).toInt(), jingleId); }},
      {"personal", [](TFormBaseFile &w) { w.FrameFade->MakePersonal(); },
       [&](int id) {
         // A personal fade is a row of its own: its id is neither 0 nor the preset's, and the row
         // carries the personal flag. Editing it therefore leaves the shared preset alone.
         const int fade = col(id, QStringLiteral("`Fade_Id`")).toInt();
         EXPECT_NE(fade, 0);
         EXPECT_NE(fade, jingleId);
         EXPECT_EQ(scalar(QStringLiteral("SELECT `Fade_Personal` FROM `Fade` WHERE `Fade_Id` = %1").arg(fade)).toInt(),
                   1);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int id = store(mp3(QStringLiteral("fade.mp3")), [&](TBaseFile &f) {
      f.WaveForm = wave;
      f.TrimStartMs = 300;
      // With a fade assigned the box starts ticked, which the first check in the window confirms.
      // The unassigned case needs that start, as unticking would otherwise change nothing.
      f.BaseFade.DBID = Data().BaseFadeList->GetDefaultFadeID();
      f.BaseFade.Name = QStringLiteral("Default");
    });
    std::unique_ptr<TBaseFile> file = load(id);
    ASSERT_TRUE(use(file.get(), nullptr, [&](TFormBaseFile &w) {
      EXPECT_TRUE(w.Check_Fade->isChecked());
      c.act(w);
      w.Button_Ok->click();
    }));
    TBaseFileStore(Session()).SaveBaseFile(*file);
    c.check(id);
  }
}

// Runs one command per pass on a fresh record, presses Cancel, and compares both the record in
// memory and the rows in the base with what they were. The record matters as much as the rows,
// because the caller keeps it and could save it later.
TEST_F(FilePropsTest, CancelAfterAnyCommandLeavesRecordAndRows) {
  const QString other = copyOf(mp3(QStringLiteral("other.mp3")), QStringLiteral("other-copy.mp3"));
  // The stored path is a working copy, since the list below holds tag and file commands that work
  // on the audio file itself.
  const int id = store(copyOf(mp3(QStringLiteral("cancel.mp3")), QStringLiteral("cancel-copy.mp3")), [](TBaseFile &f) {
    f.Title = QStringLiteral("Title");
    f.Year = 2000;
    f.WaveForm = waveText(300, 5);
  });
  const std::pair<const char *, std::function<void(TFormBaseFile &)>> commands[] = {
      {"edit", [](TFormBaseFile &w) { w.Edit_Title->setText(QStringLiteral("changed")); }},
      {"fill title", [](TFormBaseFile &w) { w.Button_FillTitle->click(); }},
      {"info from tag", [](TFormBaseFile &w) { w.Button_Info_LoadTag->click(); }},
      {"tag load", [](TFormBaseFile &w) { w.Button_Tag_Load->click(); }},
      {"read info", [](TFormBaseFile &w) { w.Button_ReadFileInfo->click(); }},
      {"pick a file", [&](TFormBaseFile &w) { w.Edit_FilenameAfterDialog(other); }},
      {"unassign fade", [](TFormBaseFile &w) { w.Check_Fade->setChecked(!w.Check_Fade->isChecked()); }},
  };
  for (const auto &[name, command] : commands) {
    SCOPED_TRACE(name);
    std::unique_ptr<TBaseFile> file = load(id);
    // Read before the snapshot, so the window is handed a record that already has its peaks and
    // the comparison covers it in that state.
    TBaseFileStore(Session()).LoadWaveForm(*file);
    const QString before = file->GetStateText() + file->FullFileName() + file->Title.AsString();
    const QString rows = tableSum();
    // The init-capture gives the structured binding a plain name, as compilers differ on whether a
    // lambda may capture such a binding directly. The result must be false: Cancel tells the
    // caller not to save.
    EXPECT_FALSE(use(file.get(), nullptr, [&, &run = command](TFormBaseFile &w) {
      run(w);
      w.Button_Cancel->click();
    }));
    EXPECT_EQ(file->GetStateText() + file->FullFileName() + file->Title.AsString(), before);
    EXPECT_EQ(tableSum(), rows);
  }
}

// Picking another audio file changes the name in the row that is being edited. It must neither
// create a second row nor lose the partition, so the id is checked in the window and the row count
// after the save.
TEST_F(FilePropsTest, APickedFileStaysInItsRowAndPartition) {
  const QString picked = copyOf(mp3(QStringLiteral("picked.mp3")), QStringLiteral("picked-copy.mp3"));
  const int id = store(mp3(QStringLiteral("first.mp3")));
  std::unique_ptr<TBaseFile> file = load(id);
  ASSERT_TRUE(use(file.get(), nullptr, [&](TFormBaseFile &w) {
    // Calls the step that follows the file dialog with a chosen path, so the test does not have to
    // drive a dialog of the platform.
    w.Edit_FilenameAfterDialog(picked);
    EXPECT_EQ(w.Edit_DBID->text(), QString::number(id));
    w.Button_Ok->click();
  }));
  TBaseFileStore(Session()).SaveBaseFile(*file);
  EXPECT_EQ(col(id, QStringLiteral("`File_Name`")).toString(), QStringLiteral("picked-copy.mp3"));
  EXPECT_EQ(col(id, QStringLiteral("`Partition_Id`")).toInt(), partition_);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File`")).toInt(), 1);
}

// Three records with different values go through group mode. The window may write a column to all
// of them when its box is ticked, and must leave each record's own value where it is not.
TEST_F(FilePropsTest, AGroupWritesOnlyTickedColumnsAndTheNextGroupStartsUnticked) {
  const QString audio = mp3(QStringLiteral("group.mp3"));
  // Two different years and one missing, so the common 2005 read back at the end proves that each
  // row was written, the empty one included.
  const QVariant years[] = {1999, 2001, QVariant()};
  std::vector<std::unique_ptr<TBaseFile>> files;
  QList<int> ids;
  for (int i = 0; i < 3; ++i) {
    ids << store(audio, [&](TBaseFile &f) {
      // The three rows share one audio file, and the distinct names show below whether a group
      // edit renamed any of them.
      f.Name = QStringLiteral("g%1.mp3").arg(i);
      if (years[i].isValid())
        f.Year = years[i].toInt();
      if (i == 0)
        f.CD = QStringLiteral("CD-A");
      f.Track = i + 1;
      f.Title = QStringLiteral("T%1").arg(i);
    });
    files.push_back(load(ids.last()));
  }
  TBaseFileGroup group;
  for (auto &f : files)
    group.AddFile(*f);
  ASSERT_TRUE(use(nullptr, &group, [](TFormBaseFile &w) {
    shot(&w, QStringLiteral("group"));
    EXPECT_FALSE(w.Edit_Year->isEnabled());
    w.Check_Group_Year->setChecked(true);
    EXPECT_TRUE(w.Edit_Year->isEnabled());
    w.Edit_Year->setText(QStringLiteral("2005"));
    // Ticks the file name's box and types a path, yet the names read back below are still g0.mp3
    // to g2.mp3: a group edit does not give several rows one file name.
    w.Check_FileName->setChecked(true);
    w.Edit_Filename->SetText(QStringLiteral("/elsewhere/renamed.mp3"));
    // A CD label typed in makes the track row usable, it never ticks the track's box.
    w.Edit_CD->setText(QStringLiteral("CD-B"));
    EXPECT_FALSE(w.Check_Group_Track->isChecked());
    EXPECT_TRUE(w.Check_Group_Track->isEnabled());
    // Typed with the track's box unticked, so 99 must reach no row; the tracks read back are still
    // 1, 2 and 3.
    w.Edit_Track->setText(QStringLiteral("99"));
    w.Button_Ok->click();
  }));
  TBaseFileStore(Session()).SaveBaseGroup(group);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(col(ids[i], QStringLiteral("`File_Year`")).toInt(), 2005);
    EXPECT_EQ(col(ids[i], QStringLiteral("`File_Name`")).toString(), QStringLiteral("g%1.mp3").arg(i));
    EXPECT_EQ(col(ids[i], QStringLiteral("`File_Track`")).toInt(), i + 1);
    EXPECT_EQ(col(ids[i], QStringLiteral("`File_Title`")).toString(), QStringLiteral("T%1").arg(i));
  }
  // The CD's box was not ticked either, so "CD-B" is dropped: the first row keeps its label and
  // the second stays NULL.
  EXPECT_EQ(col(ids[0], QStringLiteral("`File_CD`")).toString(), QStringLiteral("CD-A"));
  EXPECT_FALSE(col(ids[1], QStringLiteral("`File_CD`")).isValid());

  TBaseFileGroup next;
  for (auto &f : files)
    next.AddFile(*f);
  // A new group in the same window object. The ticks of the previous use must be gone, or the next
  // OK would write columns the user never chose for this group.
  EXPECT_FALSE(use(nullptr, &next, [](TFormBaseFile &w) {
    for (const TBaseComboAdapter *a : std::as_const(w.Adapters()))
      EXPECT_FALSE(a->FCheckBox->isChecked());
    EXPECT_FALSE(w.Edit_Year->isEnabled());
    w.Button_Cancel->click();
  }));
}

// Works on the adapters directly, without opening the window. Enabling has to follow the mode and
// the box at once and not wait for a show event, as program code may tick a box before the window
// appears.
TEST_F(FilePropsTest, RowsAreEnabledByTheGroupModeAndTheirBoxEvenWhileHidden) {
  TBaseComboAdapters &adapters = form_->Adapters();
  ASSERT_FALSE(form_->isVisible());
  adapters.SetGroupMode(false);
  for (const TBaseComboAdapter *a : std::as_const(adapters))
    EXPECT_TRUE(a->FEditor->isEnabled());
  adapters.SetGroupMode(true);
  for (const TBaseComboAdapter *a : std::as_const(adapters)) {
    EXPECT_FALSE(a->FEditor->isEnabled());
    // Not each row has the button for adding a record, so the pointer is tested first.
    if (a->FButtonAdd) {
      EXPECT_FALSE(a->FButtonAdd->isEnabled());
    }
  }
  // Ticked by program code on the hidden window: the row follows.
  const TBaseComboAdapter *style = adapters.Hash.value(tblStyle);
  style->FCheckBox->setChecked(true);
  EXPECT_TRUE(style->FEditor->isEnabled());
  EXPECT_TRUE(style->FButtonEdit->isEnabled());
  adapters.UpdateData();  // unticks the reference rows only
  EXPECT_FALSE(style->FCheckBox->isChecked());
  EXPECT_FALSE(style->FEditor->isEnabled());
  // The reference rows come in the window's order, one grid row each.
  const QList<TBaseTableType> order{tblArtist, tblAlbum,    tblMood,     tblTempo,      tblRate, tblStyle,
                                    tblType,   tblComposer, tblProducer, tblTextAuthor, tblInfo};
  // Starting at -1 lets the first reference stand in grid row 0. Each further combo has to be
  // strictly lower than the one before, which rules out both a wrong order and two references in
  // one grid row.
  int previousRow = -1;
  auto *grid = static_cast<QGridLayout *>(form_->GridPanel_Info_Tables->layout());
  for (const TBaseTableType t : order) {
    int row = 0, column = 0, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(adapters.Hash.value(t)->FCombo), &row, &column, &rs, &cs);
    EXPECT_GT(row, previousRow);
    EXPECT_EQ(column, 2);
    previousRow = row;
  }
}

// The window's analysis runs in the background while the window object lives on between uses. The
// test closes one use with OK and one with Cancel in the middle of an analysis, then opens another
// file and looks for peaks that came from the wrong one.
TEST_F(FilePropsTest, AClosedUsesAnalysisNeverReachesTheNextAndOkMidAnalysisStoresNoPeaks) {
  // Ten minutes of mono tone: its analysis outlasts a click on OK.
  const QString longWav = fixture(
      QStringLiteral("long.wav"),
      {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
        QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("%o"),
        QStringLiteral("synth"), QStringLiteral("600"), QStringLiteral("sine"), QStringLiteral("440")}});
  const int a = store(longWav);
  // Stored peaks of a known count and content, so a late result from the long file would show as
  // another count in the window or another text in the row.
  const QString waveB = waveText(300, 11);
  const int b = store(mp3(QStringLiteral("b.mp3")), [&](TBaseFile &f) { f.WaveForm = waveB; });
  // With this box ticked the window starts reading the waveform as it opens, so the immediate
  // clicks on OK and Cancel below fall into a running analysis.
  form_->FrameFade->Check_AutoLoad->setChecked(true);

  std::unique_ptr<TBaseFile> fileA = load(a);
  EXPECT_TRUE(use(fileA.get(), nullptr, [](TFormBaseFile &w) { w.Button_Ok->click(); }));  // mid-analysis
  TBaseFileStore(Session()).SaveBaseFile(*fileA);
  // No peaks, or (on a machine that analysed faster than the click) all of them; never a part.
  if (const QVariant stored = col(a, QStringLiteral("`Wave_Form`")); stored.isValid()) {
    TAudioSamples peaks;
    peaks.FromString(stored.toString());
    // The tone lasts 600 seconds; one second of slack allows for rounding at the end. At 100 peaks
    // a second the bound is 59,900 of 60,000 peaks, which no cut-off analysis would reach by
    // chance.
    EXPECT_GE(peaks.Count(), peaks.SamplesPerSecond * 599);
  }

  fileA = load(a);
  // Starts the analysis of the long file once more and abandons it, so that one may still be under
  // way when the other file opens in the same window.
  EXPECT_FALSE(use(fileA.get(), nullptr, [](TFormBaseFile &w) { w.Button_Cancel->click(); }));
  std::unique_ptr<TBaseFile> fileB = load(b);
  ASSERT_TRUE(use(fileB.get(), nullptr, [](TFormBaseFile &w) {
    QTest::qWait(500);  // room for a stray result of A's analysis
    EXPECT_EQ(w.FrameFade->GetFade(true).AudioSamples.Count(), 300);
    w.Button_Ok->click();
  }));
  TBaseFileStore(Session()).SaveBaseFile(*fileB);
  EXPECT_EQ(col(b, QStringLiteral("`Wave_Form`")).toString(), waveB);
}

// The tags are changed by the buttons but checked by TagLib from outside, once for MP3 and once
// for Ogg. Both uses end in Cancel, as tag commands write to the audio file at once and do not
// wait for OK.
TEST_F(FilePropsTest, TagCommandsWriteRealTagsAskBeforeClearingAndKeepTheAudio) {
  for (const QString &source : {mp3(QStringLiteral("tags.mp3")), ogg(QStringLiteral("tags.ogg"))}) {
    SCOPED_TRACE(source.toStdString());
    const QString path = copyOf(source, QStringLiteral("work.") + QFileInfo(source).suffix());
    // A hash of the audio alone, so the tags may change the file's bytes while the sound has to
    // stay the same.
    const QByteArray audio = audioMd5(path);
    // The song is what the tags call the title.
    const int id = store(path, [](TBaseFile &f) { f.Song = QStringLiteral("Заголовок"); });
    std::unique_ptr<TBaseFile> file = load(id);
    EXPECT_FALSE(use(file.get(), nullptr,
                     [](TFormBaseFile &w) {
                       // Writing asks nothing and clearing asks first, so one answer step serves
                       // both clicks. After the No the title just written must still be in the
                       // file.
                       w.Button_Info_SaveTag->click();
                       w.Button_Info_ClearTag->click();  // answered No
                       w.Button_Cancel->click();
                     },
                     {answer(mrNo)}));
    EXPECT_EQ(tagLibTitle(path), QStringLiteral("Заголовок"));
    EXPECT_FALSE(use(file.get(), nullptr,
                     [](TFormBaseFile &w) {
                       w.Button_Tag_Clear->click();  // answered Yes
                       w.Button_Cancel->click();
                     },
                     {answer(mrYes)}));
    EXPECT_EQ(tagLibTitle(path), QString());
    EXPECT_EQ(audioMd5(path), audio);
  }
}

// Three damaged situations in turn: a file that cannot be written, one that has disappeared, and
// one cut short. In each the window has to open and close normally, and a failed write has to be
// reported.
TEST_F(FilePropsTest, ReadOnlyVanishedAndTruncatedFilesShowWhatFailed) {
  const QString readOnly = copyOf(mp3(QStringLiteral("ro.mp3")), QStringLiteral("ro-copy.mp3"));
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  // The content before the failed write; comparing it afterwards shows that the attempt did not
  // leave a half-written file behind.
  const QByteArray bytes = readFile(readOnly);
  std::unique_ptr<TBaseFile> file = load(store(readOnly, [](TBaseFile &f) { f.Song = QStringLiteral("x"); }));
  QString error;
  use(file.get(), nullptr,
      [](TFormBaseFile &w) {
        w.Button_Info_SaveTag->click();
        w.Button_Cancel->click();
      },
      {{"QDialog", [&error](QWidget *w) {
          error = messageText(w);
          static_cast<QDialog *>(w)->done(mrOk);
        }}});
  // The message has to name the file, so the user can tell which one could not be written.
  EXPECT_TRUE(error.contains(readOnly)) << error.toStdString();
  EXPECT_EQ(readFile(readOnly), bytes);

  const QString gone = copyOf(mp3(QStringLiteral("gone.mp3")), QStringLiteral("gone-copy.mp3"));
  file = load(store(gone));
  // Removed after the row was stored and read, so the record points at a path that no longer
  // exists. The window then shows its warning and hides the tag page and the tag buttons.
  QFile::remove(gone);
  EXPECT_TRUE(use(file.get(), nullptr, [](TFormBaseFile &w) {
    shot(&w, QStringLiteral("missing"));
    EXPECT_TRUE(w.Label_FileNotExist->isVisible());
    EXPECT_FALSE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.Sheet_Tag)));
    EXPECT_FALSE(w.Panel_Info_Tag->isVisible());
    w.Button_Ok->click();  // the other fields stay editable and confirmable
  }));

  const QString truncated = fixtureDir().filePath(QStringLiteral("truncated.mp3"));
  // The first 1500 bytes of a good MP3: it begins like one and breaks off early. Opening it must
  // not stop the user from confirming the other fields.
  writeFile(truncated, readFile(mp3(QStringLiteral("whole.mp3"))).left(1500));
  file = load(store(truncated));
  EXPECT_TRUE(use(file.get(), nullptr, [](TFormBaseFile &w) { w.Button_Ok->click(); }));
}

// OK judges the path typed in and the user's rights before it closes the window. Refused, it shows
// one message and leaves the window open, and Cancel is what ends the use in those passes.
TEST_F(FilePropsTest, OkNeedsAnAbsoluteFileNameAndTheRightToEditFiles) {
  const int id = store(mp3(QStringLiteral("ok.mp3")));
  const QString folder = fixtureDir().filePath(QStringLiteral("a folder"));
  // The folder really exists, so the list can offer it with and without the closing slash; both
  // name a folder and no file.
  QDir().mkpath(folder);
  for (const QString &bad : {QString(), QStringLiteral("relative/x.mp3"), folder, folder + u'/'}) {
    SCOPED_TRACE(bad.toStdString());
    std::unique_ptr<TBaseFile> file = load(id);
    QString text;
    EXPECT_FALSE(use(file.get(), nullptr,
                     [&bad](TFormBaseFile &w) {
                       w.Edit_Filename->SetText(bad);
                       w.Button_Ok->click();  // refused with a warning: the window stays
                       EXPECT_TRUE(w.isVisible());
                       w.Button_Cancel->click();
                     },
                     {answer(mrOk, &text)}));
    // The warning has to mention the file in whichever language the window came up in.
    EXPECT_TRUE(text.contains(QStringLiteral("Файл")) || text.contains(QStringLiteral("File"))) << text.toStdString();
  }

  // A long path with quotes, a backslash and an emoji is stored as it stands.
  const QString hostile = QStringLiteral("/") + QString(3900, u'd') + QStringLiteral("/it's \\ \"q\" 🎵.mp3");
  // No file lies at this path. OK asks for an absolute file name and not for a file that is there,
  // so the window confirms it like any other.
  std::unique_ptr<TBaseFile> file = load(id);
  EXPECT_TRUE(use(file.get(), nullptr, [&](TFormBaseFile &w) {
    w.Edit_Filename->SetText(hostile);
    w.Button_Ok->click();
  }));
  TBaseFileStore(Session()).SaveBaseFile(*file);
  // The row holds the folder and the name in two columns, the folder with its closing slash, so
  // joining them without a separator gives the path back exactly as typed.
  EXPECT_EQ(col(id, QStringLiteral("CONCAT(`File_Path`, `File_Name`)")).toString(), hostile);

  // Without the right to edit files the window views and plays only; OK reached past its disabled
  // button (a script) is refused by the command itself.
  loginAs(QStringLiteral("viewer"), TBaseUserRights{urAddObject, urEditObject});
  file = load(id);
  QString text;
  EXPECT_FALSE(use(file.get(), nullptr,
                   [](TFormBaseFile &w) {
                     EXPECT_FALSE(w.Button_Info_SaveTag->isEnabled());
                     EXPECT_FALSE(w.Button_Tag_Clear->isEnabled());
                     EXPECT_FALSE(w.FrameFade->ToolBar_Tag->isEnabled());
                     EXPECT_FALSE(w.Button_Ok->isEnabled());
                     // Calls the handler directly, past the disabled button. The refusal must come
                     // as a message naming the user, and the window must stay open.
                     w.Button_OkClick();
                     EXPECT_TRUE(w.isVisible());
                     w.Button_Cancel->click();
                   },
                   {answer(mrOk, &text)}));
  EXPECT_TRUE(text.contains(QStringLiteral("viewer")));
}

// A user with only the settings right sees a file's fields read-only and its other editors
// disabled, in both languages: what he types changes nothing, and nothing asks him to save. With
// the right, the same window is editable again (the same window object, as the file list keeps it).
TEST_F(FilePropsTest, WithoutTheRightToEditFilesTheFieldsAreReadOnly) {
  const int id = store(mp3(QStringLiteral("readonly.mp3")), [](TBaseFile &f) {
    f.Title = QStringLiteral("Как было");
    f.CD = QStringLiteral("CD1");
  });
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    LanguageManager().ChangeLocale(locale);
    // The old window has the captions of the previous language, so each language gets a new one.
    // The two rights passes then share it, which shows that a window used read-only becomes
    // editable again.
    form_ = std::make_unique<TFormBaseFile>(nullptr, true);  // made in the language, as the file list makes it
    for (const bool granted : {false, true}) {
      SCOPED_TRACE(locale.toStdString() + (granted ? " with the right" : " without it"));
      // The flag goes into the name as 0 or 1, giving nightRUS0, nightRUS1, nightENG0 and
      // nightENG1, so each pass logs in as a user of its own.
      loginAs(QStringLiteral("night%1%2").arg(locale).arg(granted),
              granted ? TBaseUserRights{urSettings, urEditFile, urAddObject} : TBaseUserRights{urSettings});
      std::unique_ptr<TBaseFile> file = load(id);
      use(file.get(), nullptr, [&](TFormBaseFile &w) {
        w.PageControl->setCurrentWidget(w.Sheet_Info);
        // A real click and key press are needed here: setText would change a read-only field too
        // and so prove nothing about what a user can do.
        QTest::mouseClick(w.Edit_Title, Qt::LeftButton);
        QTest::keyClicks(w.Edit_Title, QStringLiteral("X"));
        EXPECT_EQ(w.Edit_Title->text().endsWith(u'X'), granted);
        // The text fields become read-only and not disabled, so their content can still be
        // selected and read. The year, the track and the combos are disabled instead.
        EXPECT_EQ(w.Edit_Title->isReadOnly(), !granted);
        EXPECT_EQ(w.Edit_Filename->Edit()->isReadOnly(), !granted);
        EXPECT_EQ(w.Edit_Year->isEnabled(), granted);
        EXPECT_EQ(w.Edit_Track->isEnabled(), granted);  // a CD is set: the track row is usable
        EXPECT_EQ(combo(tblArtist)->isEnabled(), granted);
        EXPECT_EQ(w.Adapters().Hash.value(tblArtist)->FButtonAdd->isEnabled(), granted);
        EXPECT_EQ(w.Check_Fade->isEnabled(), granted);
        EXPECT_EQ(w.Button_Ok->isEnabled(), granted);
        EXPECT_TRUE(w.Button_Cancel->isEnabled());
        if (!granted)
          SaveShot(&w, QStringLiteral("fileprops-read-only-") + locale);
        QTest::mouseClick(w.Button_Cancel, Qt::LeftButton);
      });
      // Both passes end in Cancel, so the stored title stays as it was even in the pass where
      // typing was allowed.
      EXPECT_EQ(col(id, QStringLiteral("`File_Title`")).toString(), QStringLiteral("Как было"));
    }
  }
}

// The playback page follows the same right: the fade's values are the file's and go disabled, the
// waveform's trim commands hidden; the player stays.
TEST_F(FilePropsTest, WithoutTheRightToEditFilesTheFadeValuesAreReadOnly) {
  const int id = store(mp3(QStringLiteral("faderights.mp3")));
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    LanguageManager().ChangeLocale(locale);
    form_ = std::make_unique<TFormBaseFile>(nullptr, true);
    for (const bool granted : {false, true}) {
      SCOPED_TRACE(locale.toStdString() + (granted ? " with the right" : " without it"));
      loginAs(QStringLiteral("fade%1%2").arg(locale).arg(granted),
              granted ? TBaseUserRights{urSettings, urEditFile} : TBaseUserRights{urSettings});
      std::unique_ptr<TBaseFile> file = load(id);
      use(file.get(), nullptr, [&](TFormBaseFile &w) {
        QTabBar *bar = w.PageControl->tabBar();
        // Goes to the playback page by a click on its tab, so the page is seen to be reachable
        // without the right to edit.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w.PageControl->indexOf(w.Sheet_Fade)).center());
        ASSERT_EQ(w.PageControl->currentWidget(), w.Sheet_Fade);
        TFrameVisualFade *fade = w.FrameFade;
        EXPECT_EQ(fade->Panel_FadeParams->isEnabled(), granted);
        EXPECT_EQ(fade->Edit_Intro->isEnabled(), granted);
        // Asks for the hidden toolbar only in the pass without the right; with the right this line
        // holds whatever the toolbar's state.
        EXPECT_TRUE(fade->ToolBar_Fade->isHidden() || granted);
        // The player only listens and changes nothing, so its toolbar has to be there and enabled
        // in both passes.
        EXPECT_TRUE(fade->ToolBar_Play->isVisibleTo(fade));
        EXPECT_TRUE(fade->ToolBar_Play->isEnabled());
        if (!granted)
          SaveShot(&w, QStringLiteral("fileprops-playback-read-only-") + locale);
        QTest::mouseClick(w.Button_Cancel, Qt::LeftButton);
      });
    }
  }
}

// The tag pages follow the same right: without it the values can be read, the pages turned and the
// text copied, but neither typing nor a click on "present" changes a thing; with it both do, and
// the save writes what was typed into the file.
TEST_F(FilePropsTest, WithoutTheRightToEditFilesTheTagPagesAreReadOnly) {
  const QString source = mp3(QStringLiteral("tagrights.mp3"));
  const QString path = copyOf(source, QStringLiteral("tagrights-copy.mp3"));
  const int id = store(path);
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    LanguageManager().ChangeLocale(locale);
    form_ = std::make_unique<TFormBaseFile>(nullptr, true);
    for (const bool granted : {false, true}) {
      SCOPED_TRACE(locale.toStdString() + (granted ? " with the right" : " without it"));
      {
        // The granted pass writes into the copy, so each pass begins with a fresh one. The path
        // has to come out the same, because the stored row points at it.
        ASSERT_EQ(copyOf(source, QStringLiteral("tagrights-copy.mp3")), path);  // the title its only tag
        TagLib::FileRef ref(QFile::encodeName(path).constData());
        // Written by TagLib and not by the window, so the page's reading is tested against a tag
        // it did not make itself.
        ref.tag()->setTitle(TagLib::String("Из тега", TagLib::String::UTF8));
        ASSERT_TRUE(ref.save());
      }
      const QByteArray bytes = readFile(path);
      loginAs(QStringLiteral("tags%1%2").arg(locale).arg(granted),
              granted ? TBaseUserRights{urSettings, urEditFile} : TBaseUserRights{urSettings});
      std::unique_ptr<TBaseFile> file = load(id);
      use(file.get(), nullptr, [&](TFormBaseFile &w) {
        QTabBar *bar = w.PageControl->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w.PageControl->indexOf(w.Sheet_Tag)).center());
        ASSERT_EQ(w.PageControl->currentWidget(), w.Sheet_Tag);
        QWidget *page = w.PageControl_Tag->currentWidget();
        ASSERT_NE(page, nullptr);
        QLineEdit *title = nullptr, *empty = nullptr;
        // The fields are found by content: the one showing the known title, and the first empty
        // one as the target for pasting. As the title is the only tag, an empty field must exist.
        for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
          if (edit->text() == QStringLiteral("Из тега"))
            title = edit;
          else if (edit->text().isEmpty() && !empty)
            empty = edit;
        }
        ASSERT_TRUE(title && empty);
        auto *present = page->findChild<QCheckBox *>();
        ASSERT_TRUE(present && present->isChecked());
        for (QLineEdit *edit : w.PageControl_Tag->findChildren<QLineEdit *>())
          if (edit->isEnabled())  // a kind of tag this program only reads is disabled for all
            EXPECT_EQ(edit->isReadOnly(), !granted);
        if (!granted)
          SaveShot(&w, QStringLiteral("fileprops-tags-read-only-") + locale);

        // Seen and copied whatever the right.
        QTest::mouseClick(title, Qt::LeftButton);
        // Select all and copy. The clipboard filled here is also what the paste into the empty
        // field uses further down.
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Из тега"));
        // Typed, deleted, pasted.
        QTest::keyClick(title, Qt::Key_End);
        QTest::keyClicks(title, QStringLiteral("Z"));
        QTest::keyClick(title, Qt::Key_Home);
        QTest::keyClick(title, Qt::Key_Delete);
        QTest::mouseClick(empty, Qt::LeftButton);
        QTest::keyClick(empty, Qt::Key_V, Qt::ControlModifier);
        // Followed through with the right: "Из тега" gets a Z at its end, then Home and Delete
        // take the first letter, leaving "з тегаZ". Without the right the same keys change nothing
        // and the paste leaves the other field empty.
        EXPECT_EQ(title->text(), granted ? QStringLiteral("з тегаZ") : QStringLiteral("Из тега"));
        EXPECT_EQ(empty->text(), granted ? QStringLiteral("Из тега") : QString());
        // "Present" clicked twice by the mouse, once by the space bar.
        QTest::mouseClick(present, Qt::LeftButton, {}, QPoint(8, present->height() / 2));
        EXPECT_EQ(present->isChecked(), !granted);
        QTest::mouseClick(present, Qt::LeftButton, {}, QPoint(8, present->height() / 2));
        QTest::keyClick(present, Qt::Key_Space);
        // Three toggles in all from the ticked start: off, on, off. With the right the box
        // therefore ends unticked; without it none of them has an effect and it stays ticked.
        EXPECT_EQ(present->isChecked(), !granted);
        if (granted) {
          // A fourth toggle ticks "present" again before the save, so the typed title is written
          // and the tag is not left out.
          QTest::keyClick(present, Qt::Key_Space);
          QTest::mouseClick(w.Button_Tag_Save, Qt::LeftButton);
        }
        QTest::mouseClick(w.Button_Cancel, Qt::LeftButton);
      });
      // With the right the file holds the typed title. Without it the whole file has to be the
      // same byte for byte, which is stricter than comparing the title.
      if (granted)
        EXPECT_EQ(tagLibTitle(path), QStringLiteral("з тегаZ"));
      else
        EXPECT_EQ(readFile(path), bytes);
    }
  }
}

// Three matters of the reference rows: an id the lists do not know yet, a name that is already
// taken, and the rights to add and edit. Each is tried through the window and then compared with
// the tables.
TEST_F(FilePropsTest, ReferenceRowsKeepUnknownIdsRefuseTakenNamesAndAskRights) {
  exec(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Рок'), ('Джаз')"));
  Data().LoadAllTables();
  // Another workstation adds an artist after the lists were loaded.
  exec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ('Поздний')"));
  const int late = idOf(QStringLiteral("Artist"), QStringLiteral("Поздний"));
  const int id = store(mp3(QStringLiteral("refs.mp3")), [&](TBaseFile &f) {
    // Stored by id only, for a row the lists in memory have not seen. The window has to show its
    // name all the same, and the save must not drop the reference as unknown.
    f.Artist.DBID = late;
    f.Style.Name = QStringLiteral("Джаз");
  });
  const int styles = scalar(QStringLiteral("SELECT COUNT(*) FROM `Style`")).toInt();
  // A step that types a name into the reference editor and presses OK. The editor stays open when
  // the name is refused, which is why a cancel step follows each time after the warning.
  const auto typeName = [](const QString &name) {
    return ModalDriver::Step{"TFormBaseData", [name](QWidget *w) {
                               w->findChild<QLineEdit *>(QStringLiteral("Edit_Data"))->setText(name);
                               w->findChild<QPushButton *>(QStringLiteral("Button_Ok"))->click();
                             }};
  };
  const ModalDriver::Step cancelEditor{"TFormBaseData", [](QWidget *w) { static_cast<QDialog *>(w)->reject(); }};
  std::unique_ptr<TBaseFile> file = load(id);
  QString warnAdd, warnEdit;
  ASSERT_TRUE(use(file.get(), nullptr,
                  [this](TFormBaseFile &w) {
                    EXPECT_EQ(combo(tblArtist)->currentText(), QStringLiteral("Поздний"));
                    TBaseComboAdapter *style = w.Adapters().Hash.value(tblStyle);
                    EXPECT_EQ(style->FCombo->currentText(), QStringLiteral("Джаз"));
                    style->FButtonAdd->click();   // "рок": taken in another letter case
                    style->FButtonEdit->click();  // Джаз -> "РОК": taken as well
                    w.Button_Ok->click();
                  },
                  {typeName(QStringLiteral("рок")), answer(mrOk, &warnAdd), cancelEditor,
                   typeName(QStringLiteral("РОК")), answer(mrOk, &warnEdit), cancelEditor}));
  EXPECT_TRUE(warnAdd.contains(QStringLiteral("рок")));
  EXPECT_TRUE(warnEdit.contains(QStringLiteral("РОК")));
  // "рок" differs from the stored "Рок" in letter case alone and counts as the same name, so the
  // number of styles must not have grown.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Style`")).toInt(), styles);
  EXPECT_EQ(idOf(QStringLiteral("Style"), QStringLiteral("Джаз")), file->Style.DBID.AsInteger());
  TBaseFileStore(Session()).SaveBaseFile(*file);
  EXPECT_EQ(col(id, QStringLiteral("`Artist_Id`")).toInt(), late);

  // Typing over a chosen item names a new record; the clear button chooses none.
  file = load(id);
  ASSERT_TRUE(use(file.get(), nullptr, [this](TFormBaseFile &w) {
    combo(tblStyle)->setEditText(QStringLiteral("Джаз-рок"));
    w.Adapters().Hash.value(tblArtist)->FButtonClear->click();
    w.Button_Ok->click();
  }));
  TBaseFileStore(Session()).SaveBaseFile(*file);
  // Both sides are looked up after the save: the new style exists under the typed name and the
  // file's row refers to it.
  EXPECT_EQ(col(id, QStringLiteral("`Style_Id`")).toInt(), idOf(QStringLiteral("Style"), QStringLiteral("Джаз-рок")));
  EXPECT_FALSE(col(id, QStringLiteral("`Artist_Id`")).isValid());

  // Adding and editing a reference ask their own rights: the button is disabled, and reached past
  // it (a script) the command itself refuses.
  loginAs(QStringLiteral("editor"), TBaseUserRights{urEditFile});
  file = load(id);
  QString noRight;
  EXPECT_FALSE(use(file.get(), nullptr,
                   [](TFormBaseFile &w) {
                     QAbstractButton *add = w.Adapters().Hash.value(tblAlbum)->FButtonAdd;
                     EXPECT_FALSE(add->isEnabled());
                     // A disabled button ignores click(), so the signal is sent directly to reach
                     // the command behind it.
                     emit add->clicked(false);
                     w.Button_Cancel->click();
                   },
                   {answer(mrOk, &noRight)}));
  EXPECT_TRUE(noRight.contains(QStringLiteral("editor")));
}

// The "+" and edit buttons of the reference rows follow the rights to add and to edit references,
// the combos the right to edit files; the same window object follows each user in turn, in group
// mode too, where a ticked box enables only what the rights allow.
TEST_F(FilePropsTest, ReferenceButtonsFollowTheRightsToAddAndEditReferences) {
  const int id = store(mp3(QStringLiteral("refrights.mp3")));
  struct Case {
    const char *name;
    TBaseUserRights rights;
    bool combo, add, edit;
  };
  // The cases run in order on one window. The last one repeats the second after a user with all
  // rights, so it shows that buttons enabled for one user are disabled again for the next.
  const Case cases[] = {{"settings", {urSettings}, false, false, false},
                        {"files", {urEditFile}, true, false, false},
                        {"files and adding", {urEditFile, urAddObject}, true, true, false},
                        {"files and editing", {urEditFile, urEditObject}, true, false, true},
                        {"all three", {urEditFile, urAddObject, urEditObject}, true, true, true},
                        {"files again", {urEditFile}, true, false, false}};
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    LanguageManager().ChangeLocale(locale);
    form_ = std::make_unique<TFormBaseFile>(nullptr, true);
    for (const Case &c : cases) {
      SCOPED_TRACE(locale.toStdString() + " " + c.name);
      // The spaces are taken out of the case's name, so "files and adding" in Russian logs in as
      // refsRUSfilesandadding.
      loginAs(QStringLiteral("refs%1%2").arg(locale, QString::fromLatin1(c.name).remove(u' ')), c.rights);
      // Used both for a single file and for a group whose rows have been ticked, because the
      // rights have to give the same result in either mode.
      const auto check = [&](TFormBaseFile &w) {
        for (const TBaseTableType table : {tblArtist, tblAlbum, tblStyle}) {
          TBaseComboAdapter *row = w.Adapters().Hash.value(table);
          EXPECT_EQ(row->FCombo->isEnabled(), c.combo);
          EXPECT_EQ(row->FButtonAdd->isEnabled(), c.add);
          EXPECT_EQ(row->FButtonEdit->isEnabled(), c.edit);
        }
      };
      std::unique_ptr<TBaseFile> file = load(id);
      use(file.get(), nullptr, [&](TFormBaseFile &w) {
        check(w);
        if (&c == &cases[1])
          SaveShot(&w, QStringLiteral("fileprops-reference-buttons-files-only-") + locale);
        QTest::mouseClick(w.Button_Cancel, Qt::LeftButton);
      });
      std::unique_ptr<TBaseFile> member = load(id);
      TBaseFileGroup group;
      group.AddFile(*member);
      use(nullptr, &group, [&](TFormBaseFile &w) {
        for (const TBaseTableType table : {tblArtist, tblAlbum, tblStyle}) {
          TBaseComboAdapter *row = w.Adapters().Hash.value(table);
          EXPECT_FALSE(row->FButtonAdd->isEnabled());  // unticked
          // Without the right to edit files the box cannot be ticked; the row then stays disabled,
          // which is just what check() expects for that case.
          if (row->FCheckBox->isEnabled())
            QTest::mouseClick(row->FCheckBox, Qt::LeftButton, {}, QPoint(6, row->FCheckBox->height() / 2));
        }
        check(w);
        QTest::mouseClick(w.Button_Cancel, Qt::LeftButton);
      });
    }
  }
}

// Enter in a one-line field presses OK, as in every editing window; Ctrl+Enter confirms from
// anywhere; the path editors keep Enter for the path typed into them; Esc cancels.
TEST_F(FilePropsTest, OnlyCtrlEnterConfirmsAndEscCancels) {
  const int id = store(mp3(QStringLiteral("keys.mp3")));
  struct Case {
    const char *field;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int closes;  // 0 stays open, 1 OK, -1 Cancel
  };
  // Plain Enter leaves the window open in the title, year and path fields, on the keypad as well,
  // and so does Ctrl+Shift+Enter. Ctrl+Enter confirms from either Enter key, and Esc cancels.
  const Case cases[] = {{"title", Qt::Key_Return, Qt::NoModifier, 0},
                        {"title", Qt::Key_Enter, Qt::KeypadModifier, 0},
                        {"year", Qt::Key_Return, Qt::NoModifier, 0},
                        {"path", Qt::Key_Return, Qt::NoModifier, 0},
                        {"title", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, 0},
                        {"title", Qt::Key_Return, Qt::ControlModifier, 1},
                        {"path", Qt::Key_Return, Qt::ControlModifier, 1},
                        {"title", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, 1},
                        {"title", Qt::Key_Escape, Qt::NoModifier, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(int(c.key)) + " " + std::to_string(int(c.mods)));
    std::unique_ptr<TBaseFile> file = load(id);
    bool stayed = false;
    const bool ok = use(file.get(), nullptr, [&](TFormBaseFile &w) {
      // A std::string makes the comparisons below compare the text; two `const char *` would be
      // compared by address.
      const std::string field = c.field;
      QWidget *target = field == "title"  ? static_cast<QWidget *>(w.Edit_Title)
                        : field == "year" ? static_cast<QWidget *>(w.Edit_Year)
                                          : static_cast<QWidget *>(w.Edit_Filename->Edit());
      ASSERT_NE(target, nullptr);
      QTest::mouseClick(target, Qt::LeftButton);
      if (field == "title")
        QTest::keyClicks(target, QStringLiteral("New"));
      QTest::keyClick(target, c.key, c.mods);
      // Noted right after the key. If the window is still there Cancel closes it, since
      // Execute_File would otherwise not return and the test would hang.
      stayed = w.isVisible();
      if (stayed)
        w.Button_Cancel->click();
    });
    // Together the two results separate the three outcomes: still open, closed with OK, or closed
    // by Esc, where the window is gone and the answer is false.
    EXPECT_EQ(stayed, c.closes == 0);
    EXPECT_EQ(ok, c.closes == 1);
    if (ok && std::string(c.field) == "title")
      EXPECT_TRUE(file->Title.AsString().endsWith(QStringLiteral("New")));
  }
}

TEST_F(FilePropsTest, FadeTableAddsAndEditsPresetsInTheFadeWindow) {
  // Makes the properties window known to the lists; the fade list below can then open it for its
  // Add and Edit commands.
  InstallFileProperties();
  EXPECT_TRUE(TFrameBaseFileView::HasFileEditorFactory());  // the file list's Edit and Play reach the window
  QWidget host;
  auto *frame = new TFrameBaseDataList(&host, tblFade);
  frame->UpdateFrame();
  ASSERT_TRUE(frame->ToolButton_Add->isEnabled());
  // The driver has to exist before the command is called, because the command blocks in the modal
  // window until a step closes it.
  ModalDriver adding({{"TFormBaseFile", [](QWidget *w) {
                         auto &form = *static_cast<TFormBaseFile *>(w);
                         shot(w, QStringLiteral("fade"));
                         EXPECT_TRUE(form.IsFadeMode());
                         EXPECT_FALSE(form.PageControl->isTabVisible(form.PageControl->indexOf(form.Sheet_Info)));
                         EXPECT_TRUE(form.FrameFade->IsCreateMode());
                         form.FrameFade->Edit_FadeName->setText(QStringLiteral("Утро"));
                         form.Button_Ok->click();
                       }}});
  frame->ToolButton_AddClick();
  EXPECT_TRUE(driven(adding));
  EXPECT_NE(idOf(QStringLiteral("Fade"), QStringLiteral("Утро")), 0);

  // The list is refreshed so that the new preset is in it and can be selected by name for editing.
  frame->UpdateFrame();
  frame->ListView->SelectSingleItem(frame->ViewList().IndexOfName(QStringLiteral("Утро"), 0, false));
  ModalDriver editing({{"TFormBaseFile", [](QWidget *w) {
                          auto &form = *static_cast<TFormBaseFile *>(w);
                          EXPECT_EQ(form.FrameFade->Edit_FadeName->text(), QStringLiteral("Утро"));
                          form.FrameFade->Edit_FadeName->setText(QStringLiteral("Вечер"));
                          form.Button_Ok->click();
                        }}});
  frame->ToolButton_EditClick();
  EXPECT_TRUE(driven(editing));
  EXPECT_NE(idOf(QStringLiteral("Fade"), QStringLiteral("Вечер")), 0);
  // The old name is gone and the new one found, so the edit renamed the row and did not add a
  // second preset.
  EXPECT_EQ(idOf(QStringLiteral("Fade"), QStringLiteral("Утро")), 0);

  // The preset's name holds what its column holds, typed or pasted.
  frame->UpdateFrame();
  frame->ListView->SelectSingleItem(frame->ViewList().IndexOfName(QStringLiteral("Вечер"), 0, false));
  ModalDriver typing({{"TFormBaseFile", [](QWidget *w) {
                         auto &form = *static_cast<TFormBaseFile *>(w);
                         w->activateWindow();
                         expectEditHoldsItsColumn(form.FrameFade->Edit_FadeName, 255);
                         form.reject();
                       }}});
  frame->ToolButton_EditClick();
  EXPECT_TRUE(driven(typing));
}

// The caller asks for playback from the start. The window must change to the playback page
// although it was last closed on another, and must stop the player whenever it closes.
TEST_F(FilePropsTest, StartPlayPlaysOnThePlaybackPageWhicheverPageWasRemembered) {
  const int id = store(mp3(QStringLiteral("play.mp3"), 20), [](TBaseFile &f) { f.DurationMs = 20000; });
  TUniPlayer *player = form_->FrameFade->WaveFormView->UniPlayer();
  // Sends the sound to the null output, so the test runs on a machine without a sound card.
  player->SetDevice(BassPlayDevices().DeviceByID(QLatin1String(NullOutputID)));
  // The information page is the remembered one.
  std::unique_ptr<TBaseFile> file = load(id);
  use(file.get(), nullptr, [](TFormBaseFile &w) {
    w.PageControl->setCurrentWidget(w.Sheet_Info);
    w.Button_Cancel->click();
  });
  ASSERT_EQ(player->Status(), psStop);

  TPlayStatus shownWith = psStop;
  TDurationMs first = -1, later = -1;
  ModalDriver driver({{"TFormBaseFile", [&](QWidget *widget) {
                         auto &w = *static_cast<TFormBaseFile *>(widget);
                         // Read on the first step within the shown window, so playback has to be
                         // running by then without a click from the user.
                         shownWith = player->Status();
                         EXPECT_EQ(w.PageControl->currentWidget(), w.Sheet_Fade);
                         first = player->PositionMs();
                         // The position the samples played reach, however long a busy machine takes.
                         EXPECT_TRUE(waitFor([&] { return player->PositionMs() >= first + 300; }, 600000));
                         later = player->PositionMs();
                         w.FrameFade->ToolButton_Stop->click();
                         EXPECT_EQ(player->Status(), psStop);
                         w.Button_Cancel->click();
                       }}});
  EXPECT_FALSE(form_->Execute_File(nullptr, file.get(), nullptr, true));
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(shownWith, psPlay) << form_->FrameFade->WaveFormView->LastError.toStdString();
  // If the first reading is 40 ms, the test has waited for at least 340 ms: the position really
  // moves and the status alone is not believed.
  EXPECT_GE(later, first + 300);
  EXPECT_EQ(player->Status(), psStop);

  // Playing again and closing the window stops it: no playback outlives the use.
  ModalDriver closing({{"TFormBaseFile", [&](QWidget *widget) {
                          EXPECT_EQ(player->Status(), psPlay);
                          static_cast<TFormBaseFile *>(widget)->Button_Cancel->click();
                        }}});
  // This time the window is closed while the player runs, without pressing Stop first.
  form_->Execute_File(nullptr, file.get(), nullptr, true);
  EXPECT_TRUE(closing.done());
  EXPECT_EQ(player->Status(), psStop);
}

TEST_F(FilePropsTest, TheTextViewerWorksUnderTheModalWindowAndLeavesItUsable) {
  const QString text = fixtureDir().filePath(QStringLiteral("words.txt"));
  writeFile(text, QStringLiteral("Слова песни\nвторая строка 🎵\n").toUtf8());
  const int id = store(mp3(QStringLiteral("text.mp3")), [&](TBaseFile &f) { f.TextFile = text; });
  std::unique_ptr<TBaseFile> file = load(id);
  ASSERT_TRUE(use(file.get(), nullptr, [&](TFormBaseFile &w) {
    // A text file that is not there opens nothing.
    w.Edit_TextFileName->SetText(text + QStringLiteral(".gone"));
    w.Button_ViewText->click();
    EXPECT_TRUE(w.findChildren<TTextViewForm *>().isEmpty());

    w.Edit_TextFileName->SetText(text);
    w.Button_ViewText->click();
    const QList<TTextViewForm *> viewers = w.findChildren<TTextViewForm *>();
    ASSERT_EQ(viewers.size(), 1);
    // The viewer is destroyed after Esc, and the QPointer then turns null by itself. A plain
    // pointer would be left dangling and could not be asked.
    QPointer<TTextViewForm> viewer = viewers.first();
    // A window of its own over the modal one, not modal itself: it takes input while the
    // properties window waits.
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_FALSE(viewer->isModal());
    EXPECT_EQ(viewer->parentWidget(), &w);
    EXPECT_EQ(QApplication::activeModalWidget(), &w);
    EXPECT_EQ(viewer->RichEdit->toPlainText(), QStringLiteral("Слова песни\nвторая строка 🎵\n"));
    // Ctrl+Enter in the viewer belongs to the viewer: the properties window stays open.
    QTest::keyClick(viewer->RichEdit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(viewer->RichEdit, Qt::Key_Escape);
    // The viewer is not deleted within the key press, so the test lets events run until it is
    // gone, for five seconds at most.
    EXPECT_TRUE(waitFor([&] { return viewer.isNull(); }, 5000));
    EXPECT_TRUE(w.isVisible());
    // The properties window goes on as before.
    w.Edit_Title->setText(QStringLiteral("После просмотра"));
    // Ctrl+Enter did nothing to this window while the viewer had the keys; now it confirms, which
    // shows that the shortcut is back with the properties window.
    QTest::keyClick(w.Edit_Title, Qt::Key_Return, Qt::ControlModifier);
  }));
  TBaseFileStore(Session()).SaveBaseFile(*file);
  EXPECT_EQ(col(id, QStringLiteral("`File_Title`")).toString(), QStringLiteral("После просмотра"));
  EXPECT_EQ(col(id, QStringLiteral("`Text_File`")).toString(), text);
}

// The window closes with OK before the caller saves, so a failing save comes too late for the
// window to react. The edits have to survive in the record, which the caller can open again or
// give up.
TEST_F(FilePropsTest, WhenTheCallersSaveFailsTheEditsStayForARetryOrACancel) {
  const int id = store(mp3(QStringLiteral("save.mp3")), [](TBaseFile &f) {
    f.Title = QStringLiteral("Было");
    f.Year = 1999;
  });
  // The server refuses every change of a file row, as it would on a full disk or a lost table.
  exec(QStringLiteral("CREATE TRIGGER `refuse_file_change` BEFORE UPDATE ON `File` FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
  // The trigger stands in the way of updates alone, so this record, inserted earlier, can still be
  // read and edited as usual.
  std::unique_ptr<TBaseFile> file = load(id);
  ASSERT_TRUE(use(file.get(), nullptr, [](TFormBaseFile &w) {
    w.Edit_Title->setText(QStringLiteral("Стало"));
    w.Edit_Year->setText(QStringLiteral("2001"));
    w.Button_Ok->click();
  }));
  EXPECT_ANY_THROW(TBaseFileStore(Session()).SaveBaseFile(*file));
  EXPECT_EQ(col(id, QStringLiteral("`File_Title`")).toString(), QStringLiteral("Было"));
  // Nothing typed is lost: the record holds it, and the window shows it again.
  EXPECT_EQ(file->Title.AsString(), QStringLiteral("Стало"));
  const auto showsTheEdits = [](TFormBaseFile &w) {
    EXPECT_EQ(w.Edit_Title->text(), QStringLiteral("Стало"));
    EXPECT_EQ(w.Edit_Year->text(), QStringLiteral("2001"));
  };
  const QString rows = tableSum();
  EXPECT_FALSE(use(file.get(), nullptr, [&](TFormBaseFile &w) {
    showsTheEdits(w);
    w.Button_Cancel->click();
  }));
  // Cancel undoes what was done in its own use. The edits confirmed in the earlier use belong to
  // the record by now and stay in it.
  EXPECT_EQ(file->Title.AsString(), QStringLiteral("Стало"));
  EXPECT_EQ(tableSum(), rows);

  exec(QStringLiteral("DROP TRIGGER `refuse_file_change`"));
  ASSERT_TRUE(use(file.get(), nullptr, [&](TFormBaseFile &w) {
    showsTheEdits(w);
    EXPECT_EQ(w.Edit_DBID->text(), QString::number(id));
    w.Button_Ok->click();
  }));
  TBaseFileStore(Session()).SaveBaseFile(*file);
  EXPECT_EQ(col(id, QStringLiteral("`File_Title`")).toString(), QStringLiteral("Стало"));
  EXPECT_EQ(col(id, QStringLiteral("`File_Year`")).toInt(), 2001);
  // The retry went into the same row: a record whose save failed has not lost its id, otherwise a
  // second row would appear here.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File`")).toInt(), 1);
}

// The group object carries the values and the ticks across the failed save. Opened again with that
// same object, the window shows them; a new group, as in the other group test, starts with no box
// ticked.
TEST_F(FilePropsTest, AGroupWhoseSaveFailedOpensAgainWithItsValuesAndTicks) {
  const QString audio = mp3(QStringLiteral("again.mp3"));
  std::vector<std::unique_ptr<TBaseFile>> files;
  QList<int> ids;
  for (int i = 0; i < 2; ++i) {
    ids << store(audio, [&](TBaseFile &f) {
      f.Name = QStringLiteral("a%1.mp3").arg(i);
      f.Year = 1990 + i;
    });
    files.push_back(load(ids.last()));
  }
  TBaseFileGroup group;
  for (auto &f : files)
    group.AddFile(*f);
  exec(QStringLiteral("CREATE TRIGGER `refuse_file_change` BEFORE UPDATE ON `File` FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
  ASSERT_TRUE(use(nullptr, &group, [](TFormBaseFile &w) {
    w.Check_Group_Year->setChecked(true);
    w.Edit_Year->setText(QStringLiteral("2005"));
    w.Button_Ok->click();
  }));
  EXPECT_ANY_THROW(TBaseFileStore(Session()).SaveBaseGroup(group));
  exec(QStringLiteral("DROP TRIGGER `refuse_file_change`"));
  ASSERT_TRUE(use(nullptr, &group, [](TFormBaseFile &w) {
    EXPECT_TRUE(w.Check_Group_Year->isChecked());
    EXPECT_EQ(w.Edit_Year->text(), QStringLiteral("2005"));
    // A box nobody ticked is still unticked, so the retry writes the year and no other column.
    EXPECT_FALSE(w.Check_Group_Title->isChecked());
    shot(&w, QStringLiteral("group-again"));
    w.Button_Ok->click();
  }));
  TBaseFileStore(Session()).SaveBaseGroup(group);
  for (int id : ids)
    EXPECT_EQ(col(id, QStringLiteral("`File_Year`")).toInt(), 2005);
}

// File mode and fade mode keep separate sizes, pages and check boxes. Each is opened, changed,
// closed and opened again, with the other in between, so anything shared between them would show
// as a wrong value.
TEST_F(FilePropsTest, FileAndFadeWindowsRememberTheirStateApart) {
  const int id = store(mp3(QStringLiteral("state.mp3")));
  TBaseFade preset;
  preset.Name = QStringLiteral("Утро");
  TBaseRecords(Session()).SaveBaseData(preset);
  ReloadBaseData(tblFade);
  struct Seen {
    QSize size;
    QString page;
    bool autoLoad = false, showStop = false;
  };
  // What a use of the window came up with; `leave` changes the state it is closed in.
  const auto seenIn = [](TFormBaseFile &w) {
    return Seen{w.size(), w.PageControl->currentWidget()->objectName(), w.FrameFade->Check_AutoLoad->isChecked(),
                w.FrameFade->Check_ShowStopFade->isChecked()};
  };
  const auto fileUse = [&](const std::function<void(TFormBaseFile &)> &leave) {
    Seen seen;
    std::unique_ptr<TBaseFile> file = load(id);
    use(file.get(), nullptr, [&](TFormBaseFile &w) {
      // Noted before `leave` changes anything, so `seen` is the state restored from earlier uses.
      // Both kinds of use end in Cancel, which shows that the state is remembered without an OK.
      seen = seenIn(w);
      if (leave)
        leave(w);
      w.Button_Cancel->click();
    });
    return seen;
  };
  const auto fadeUse = [&](const std::function<void(TFormBaseFile &)> &leave) {
    Seen seen;
    TBaseFade fade;
    // Each use works on a copy of the saved preset, so the uses do not influence each other
    // through the record.
    fade.Assign(preset);
    ModalDriver driver({{"TFormBaseFile", [&](QWidget *widget) {
                           auto &w = *static_cast<TFormBaseFile *>(widget);
                           seen = seenIn(w);
                           if (leave)
                             leave(w);
                           w.Button_Cancel->click();
                         }}});
    TFormBaseFile::Execute_Fade(nullptr, fade);
    EXPECT_TRUE(driver.done());
    return seen;
  };

  const Seen fileFirst = fileUse([](TFormBaseFile &w) {
    w.resize(w.width() + 40, w.height() + 30);
    w.PageControl->setCurrentWidget(w.Sheet_Fade);
    w.FrameFade->Check_AutoLoad->setChecked(!w.FrameFade->Check_AutoLoad->isChecked());
  });
  // What the file window should come back with: the size first seen plus the 40 by 30 pixels added
  // on leaving.
  const QSize fileSize = fileFirst.size + QSize(40, 30);
  const Seen fadeFirst = fadeUse([](TFormBaseFile &w) {
    w.resize(w.width() + 90, w.height() + 70);
    w.FrameFade->Check_ShowStopFade->setChecked(!w.FrameFade->Check_ShowStopFade->isChecked());
  });
  // The fade window starts from its own defaults, not from what the file window left.
  EXPECT_NE(fadeFirst.size, fileSize);
  // The file window left this box flipped, so equality with the value it first had shows that the
  // fade window did not pick up the change.
  EXPECT_EQ(fadeFirst.autoLoad, fileFirst.autoLoad);
  const QSize fadeSize = fadeFirst.size + QSize(90, 70);

  // Each comes back as it was left, whatever the other did meanwhile.
  const Seen fileAgain = fileUse({});
  EXPECT_EQ(fileAgain.size, fileSize);
  EXPECT_EQ(fileAgain.page, QStringLiteral("Sheet_Fade"));
  EXPECT_EQ(fileAgain.autoLoad, !fileFirst.autoLoad);
  EXPECT_EQ(fileAgain.showStop, fileFirst.showStop);
  const Seen fadeAgain = fadeUse({});
  EXPECT_EQ(fadeAgain.size, fadeSize);
  EXPECT_EQ(fadeAgain.showStop, !fadeFirst.showStop);
  EXPECT_EQ(fadeAgain.autoLoad, fadeFirst.autoLoad);
}

// The title is artist, " - " and song, and the separator depends on the artist having something
// other than spaces. Three spaces still go in front of the song, giving "   Песня", while an empty
// song keeps the separator: "Кино - ".
TEST_F(FilePropsTest, FillTitlePutsTheArtistFirstAndNoSeparatorWithoutOne) {
  const int id = store(mp3(QStringLiteral("title.mp3")));
  const struct {
    const char *artist, *song, *title;
  } cases[] = {{"Кино", "Группа крови", "Кино - Группа крови"},
               {"   ", "Песня", "   Песня"},
               {"", "Песня", "Песня"},
               {"Кино", "", "Кино - "}};
  std::unique_ptr<TBaseFile> file = load(id);
  use(file.get(), nullptr, [&](TFormBaseFile &w) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.title);
      combo(tblArtist)->setEditText(QString::fromUtf8(c.artist));
      w.Edit_Song->setText(QString::fromUtf8(c.song));
      w.Button_FillTitle->click();
      EXPECT_EQ(w.Edit_Title->text(), QString::fromUtf8(c.title));
    }
    w.Button_Cancel->click();
  });
}

TEST_F(FilePropsTest, F5ReadsTheWaveformAgainFromTheFile) {
  // Half a second of stored peaks over a file of three seconds: a reading of the file shows.
  const int id = store(mp3(QStringLiteral("f5.mp3")), [](TBaseFile &f) {
    f.WaveForm = waveText(50, 13);
    f.BaseFade.DBID = Data().BaseFadeList->GetDefaultFadeID();
    f.BaseFade.Name = QStringLiteral("Default");
  });
  std::unique_ptr<TBaseFile> file = load(id);
  int before = 0, after = 0;
  use(file.get(), nullptr, [&](TFormBaseFile &w) {
    before = w.FrameFade->GetFade(true).AudioSamples.Count();
    // Sent to the title field and not to the waveform, so the key has to work for the window as a
    // whole.
    QTest::keyClick(w.Edit_Title, Qt::Key_F5);
    EXPECT_TRUE(w.isVisible());
    // The reading runs in the idle class, which a busy machine starves for long: the test waits
    // for the peaks, not for a time (a hang is the test program's time-out's).
    EXPECT_TRUE(waitFor([&] { return w.FrameFade->WaveFormView->HasCompletePeaks(); }, 600000));
    after = w.FrameFade->GetFade(true).AudioSamples.Count();
    w.Button_Cancel->click();
  });
  EXPECT_EQ(before, 50);
  // The tolerance is for the MP3 itself: the encoder adds a little silence at the ends, so the
  // decoded sound is not exactly three seconds long.
  EXPECT_NEAR(after, 300, 10);  // three seconds at 100 peaks a second
}

TEST_F(FilePropsTest, WithoutTheRightToEditFilesNoTagCommandTouchesTheFile) {
  const QString path = copyOf(mp3(QStringLiteral("rights.mp3")), QStringLiteral("rights-copy.mp3"));
  const int id = store(path, [](TBaseFile &f) { f.Song = QStringLiteral("Из базы"); });
  const QByteArray bytes = readFile(path);
  loginAs(QStringLiteral("listener"), TBaseUserRights{urAddObject, urEditObject});
  // The handlers are held as member pointers and called directly, which gets past the disabled
  // buttons. Loading commands are in the list as well as writing ones, so they too are refused
  // without the right.
  const std::pair<const char *, void (TFormBaseFile::*)()> commands[] = {
      {"info from tag", &TFormBaseFile::Button_Info_LoadTagClick},
      {"info to tag", &TFormBaseFile::Button_Info_SaveTagClick},
      {"clear info", &TFormBaseFile::Button_Info_ClearTagClick},
      {"tag load", &TFormBaseFile::Button_Tag_LoadClick},
      {"tag save", &TFormBaseFile::Button_Tag_SaveClick},
      {"tag clear", &TFormBaseFile::Button_Tag_ClearClick}};
  for (const auto &[name, command] : commands) {
    SCOPED_TRACE(name);
    std::unique_ptr<TBaseFile> file = load(id);
    QString text;
    // Reached past the disabled button (a key, a script): the command itself refuses.
    EXPECT_FALSE(use(file.get(), nullptr,
                     [run = command](TFormBaseFile &w) {
                       (w.*run)();
                       w.Button_Cancel->click();
                     },
                     {answer(mrOk, &text)}));
    EXPECT_TRUE(text.contains(QStringLiteral("listener"))) << text.toStdString();
    // Checked after each command, so a write would be reported under the name of the command that
    // made it.
    EXPECT_EQ(readFile(path), bytes);
  }
}

// Opens the file window and the fade window in both languages and compares captions, dates and
// numbers. The window is built anew per language, as its captions are set when it is made.
TEST_F(FilePropsTest, WindowsShowTheirCaptionsAndDatesInTheProgramsLanguage) {
  const int id = store(mp3(QStringLiteral("language.mp3")), [](TBaseFile &f) { f.Title = QStringLiteral("Song"); });
  // A fixed time written by SQL makes the shown text predictable. The 15th cannot be a month, so
  // day and month in the wrong order would be seen.
  exec(QStringLiteral("UPDATE `File` SET `Time_Change` = '2026-12-15 14:03:07' WHERE `File_Id` = %1").arg(id));
  struct Case {
    const char *locale;
    const char *title, *fadeName;  // the information page's title row, the preset's name row
    const char *changed;           // the stored change time as shown
    const char *dateFormat;        // the "Added" date
  };
  const Case cases[] = {
      {"ENG", "Title", "Name", "15/12/2026 14:03:07", "dd/MM/yyyy"},
      {"RUS", "Название", "Название", "15.12.2026 14:03:07", "dd.MM.yyyy"},
  };
  // Collects the names of visible labels that have no text, so an untranslated caption is reported
  // by name. Hidden labels and those not named "Label_..." are passed over, as they may rightly be
  // empty.
  const auto captionsOf = [](QWidget &w) {
    QStringList empty;
    for (QLabel *label : w.findChildren<QLabel *>())
      if (label->objectName().startsWith(QLatin1String("Label_")) && label->isVisibleTo(&w) && label->text().isEmpty())
        empty << label->objectName();
    return empty;
  };
  // A system locale that groups digits by commas: the window's numbers follow the program's
  // language instead, as its dates do.
  const QLocale system;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // The destructor puts the locale back however the test ends, an early return from a failed
  // ASSERT included; otherwise the later tests would run with American number formats.
  const struct Restore {
    QLocale locale;
    ~Restore() { QLocale::setDefault(locale); }
  } restore{system};
  for (const Case &c : cases) {
    const QString locale = QString::fromLatin1(c.locale);
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    form_ = std::make_unique<TFormBaseFile>(nullptr, true);
    std::unique_ptr<TBaseFile> file = load(id);
    use(file.get(), nullptr, [&](TFormBaseFile &w) {
      EXPECT_EQ(w.GridPanel_Info_File->findChild<QLabel *>(QStringLiteral("Label_Title"))->text(),
                QString::fromUtf8(c.title));
      // The record's number is captioned as the file list's column is.
      EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("Label_DBID"))->text(), LangText(QStringLiteral("Column_DBID")));
      const qint64 size = QFileInfo(file->FullFileName()).size();
      // Below 1000 no digit grouping appears, and the comparison of number formats on the next
      // line would pass in either language.
      ASSERT_GE(size, 1000);
      EXPECT_EQ(w.Edit_Info_Size->text(), LocaleOfLanguageCode(locale).toString(size));
      if (locale == QLatin1String("RUS"))
        EXPECT_FALSE(w.Edit_Info_Size->text().contains(u',')) << w.Edit_Info_Size->text().toStdString();
      EXPECT_EQ(w.Edit_DB_Time_Change->text(), QString::fromLatin1(c.changed));
      EXPECT_EQ(w.Edit_DB_Time_Create_Date->Edit->displayFormat(), QString::fromLatin1(c.dateFormat));
      EXPECT_EQ(captionsOf(w), QStringList());
      // The warning of a missing file shows its translated caption.
      EXPECT_EQ(w.Label_FileNotExist->Caption(), w.Label_FileNotExist->windowTitle());
      EXPECT_FALSE(w.Label_FileNotExist->Caption().isEmpty());
      if (locale == QLatin1String("ENG")) {
        // In English no Cyrillic may be left anywhere in the window, which finds texts that were
        // written in the code and not taken from the language tables.
        EXPECT_EQ(CyrillicTexts(&w), QStringList());
        EXPECT_FALSE(HasCyrillic(w.Label_FileNotExist->Caption())) << w.Label_FileNotExist->Caption().toStdString();
      }
      for (QWidget *page : {w.Sheet_Info, w.Sheet_Tag, w.Sheet_Fade}) {
        w.PageControl->setCurrentWidget(page);
        QApplication::processEvents();  // lays the page out
        SaveShot(&w, QStringLiteral("fileprops-%1-%2").arg(page->objectName(), locale));
      }
      w.reject();
    });
    TBaseFade preset;
    preset.Name = QStringLiteral("Morning");
    ModalDriver driver({{"TFormBaseFile", [&](QWidget *w) {
                           auto &form = *static_cast<TFormBaseFile *>(w);
                           EXPECT_EQ(form.FrameFade->Label_FadeName->text(), QString::fromUtf8(c.fadeName));
                           EXPECT_EQ(captionsOf(form), QStringList());
                           if (locale == QLatin1String("ENG")) {
                             EXPECT_EQ(CyrillicTexts(w), QStringList());
                           }
                           SaveShot(w, QStringLiteral("fadepreset-") + locale);
                           form.reject();
                         }}});
    TFormBaseFile::Execute_Fade(nullptr, preset);
    EXPECT_TRUE(driven(driver));
  }
}

// Each text field of the window holds what its column holds, typed or pasted, counted in
// characters as the server counts them; so do the names typed into the reference rows.
TEST_F(FilePropsTest, EachTextFieldHoldsWhatItsColumnHoldsTypedOrPasted) {
  const int id = store(mp3(QStringLiteral("limits.mp3")), [](TBaseFile &f) { f.Title = QStringLiteral("t"); });
  Data().LoadAllTables();
  // Sets English again when the test ends in any way, so the last language of the loop does not
  // carry over to other tests.
  const auto english = qScopeGuard([] { LanguageManager().ChangeLocale(QStringLiteral("ENG")); });
  for (const char *language : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(language));
    std::unique_ptr<TBaseFile> file = load(id);
    use(file.get(), nullptr, [&](TFormBaseFile &w) {
      w.activateWindow();
      // The limits are the columns' lengths in characters: 255 for most names, 63 for a style and
      // 4096 for the path of the text file. They have to be changed together with the columns.
      const std::pair<const char *, std::pair<QWidget *, qsizetype>> fields[] = {
          {"CD", {w.Edit_CD, 255}},
          {"title", {w.Edit_Title, 255}},
          {"song", {w.Edit_Song, 255}},
          {"text file", {w.Edit_TextFileName->Edit(), 4096}},
          {"artist", {w.Adapters().Hash.value(tblArtist)->FCombo->lineEdit(), 255}},
          {"style", {w.Adapters().Hash.value(tblStyle)->FCombo->lineEdit(), 63}},
          {"album", {w.Adapters().Hash.value(tblAlbum)->FCombo->lineEdit(), 255}}};
      for (const auto &[what, field] : fields) {
        SCOPED_TRACE(std::string(language) + ": " + what);
        expectEditHoldsItsColumn(field.first, field.second);
      }
      w.reject();
    });
  }
}
