// The file record on the private test server: the joined select, round trips of every column,
// the waveform kept by its link, the state that decides whether a row changed; and the record's
// own rules (paths, channels, mix duration, tag numbers) and the info-type sets.
#include "base/BaseFileSearch.h"
#include "base/BaseFile.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"

#include "base/BaseRecordPool.h"
#include "base/BaseSearch.h"
#include "base/BaseValue.h"
#include "base/gui/BaseFileColumnsGui.h"
#include "components/gui/KZListView.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "media/Class_InfoData.h"
#include "tests/base/basesessionfixture.h"
#include "tests/media/audiofixtures.h"

#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <thread>

using talvenor::test::BaseSessionTest;
using talvenor::test::matching;
using talvenor::test::statementsOf;

namespace {

// Fixture for the tests that need real rows. insertFile saves a record through TBaseRecords,
// select and reread bring records back through the joined statement, and storedWave asks the table
// itself. Comparing what a record says with what storedWave returns shows whether the stored
// column was touched, which the record alone could not tell.
class FileRecordTest : public BaseSessionTest {
protected:
  /// The files of the condition through the joined statement.
  void select(TBaseFileList &files, const QString &where = {}) {
    // The lock is held until the rows are parsed, because they come from the session's own query
    // object and another statement on the session would replace them. The list is cleared first,
    // so a failed statement leaves it empty and does not keep older records.
    auto lock = session_.Lock();
    files.Clear();
    if (session_.ExecuteQuery(TBaseFileStore::FileSelectSQL(where), QString()))
      files.ParseDataSet(session_.Query());
  }
  /// The one file of that identifier, read back.
  TBaseFile *reread(TBaseFileList &files, int id) {
    select(files, QStringLiteral("`File`.`File_Id` = %1").arg(id));
    // Null unless exactly one row came back. The record lives in the list passed in, so the
    // pointer must not be used after that list is selected into again or goes out of scope.
    return files.Count() == 1 ? files.Items(0) : nullptr;
  }
  // Returned as a variant and not as text, so that a caller can tell NULL from an empty string
  // with isNull or by comparing variants; as QString the two compare equal.
  QVariant storedWave(int id) {
    return scalar(QStringLiteral("SELECT `Wave_Form` FROM `File` WHERE `File_Id` = %1").arg(id));
  }
  /// A saved file with a waveform of `wave` (NULL for a null QString).
  int insertFile(const QString &wave, const QString &name = QStringLiteral("a.mp3")) {
    TBaseFile file;
    file.Name = name;
    file.Folder = QStringLiteral("/music/");
    // A null QString becomes a default TString, which is saved as NULL, while a non-null empty one
    // is saved as empty text. Tests that tell a missing waveform from an empty one depend on this
    // distinction.
    file.WaveForm = wave.isNull() ? TString() : TString(wave);
    TBaseRecords(session_).SaveBaseData(file);
    // The identifier can be read here because saving a new record fills in its DBID.
    return file.DBID.AsInteger();
  }
  static QString bigWave() {
    // A real text form of one megabyte (the peaks of about 350,000 steps).
    TAudioSamples samples;
    samples.SamplesPerSecond = 100;
    samples.SetCount(380000);
    // 251 and 241 are both prime, so the pair of values repeats only after 251 * 241 = 60,491
    // samples. Neighbouring stretches therefore differ, which makes a cut or shifted text easy to
    // notice in a comparison.
    for (int i = 0; i < samples.Count(); ++i)
      samples.Samples[size_t(i)] = TAudioSample{{int16_t(i % 251), int16_t(i % 241)}};
    return samples.ToString(false);
  }
};

}  // namespace

// Needs no session, since the statement is built as plain text. The end of the text is checked
// because a condition is appended to it: WHERE has to come after the last join to be valid SQL.
TEST(FileSelect, ConditionFollowsOnlyWhenGiven) {
  const QString plain = TBaseFileStore::FileSelectSQL(QString());
  EXPECT_FALSE(plain.contains(QStringLiteral(" WHERE ")));
  EXPECT_TRUE(plain.contains(QStringLiteral("FROM `File`  LEFT JOIN `Fade` on (`File`.`Fade_Id` = `Fade`.`Fade_Id`)")));
  EXPECT_TRUE(plain.endsWith(QStringLiteral("LEFT JOIN `Sex` on (Artist.`Sex_Id` = `Sex`.`Sex_Id`)")));
  // Named in any form, the waveform makes the server read every stored text it passes.
  EXPECT_FALSE(plain.contains(QStringLiteral("Wave_Form")));
  EXPECT_EQ(TBaseFileStore::FileSelectSQL(QStringLiteral("`File`.`File_Id` = 3")),
            plain + QStringLiteral(" WHERE `File`.`File_Id` = 3"));
}

// Each case fills a record, saves it, reads it back by its identifier and compares the two. The
// rows stay in the table, and the checks after the loop expect the cases to have the identifiers
// 1, 2 and 3 in order, so a case added or moved shifts them.
TEST_F(FileRecordTest, EveryColumnRoundTripsThroughSaveAndTheJoinedSelect) {
  // The third case refers to this artist and to the mood below. They must exist before the files
  // are saved, and their names are what the joins have to bring back.
  scalar(QStringLiteral("INSERT INTO `Artist` (`Artist_Id`, `Artist_Name`) VALUES (5, 'Кино')"));
  scalar(QStringLiteral("INSERT INTO `Mood` (`Mood_Id`, `Mood_Name`, `Mood_Value`) VALUES (3, 'calm', 0)"));
  // Holds a quote, a backslash, double quotes, a word shaped like a named query parameter,
  // backticks, a character of four UTF-8 bytes and Cyrillic letters. Wrong escaping, parameter
  // replacement inside a value or a three-byte character set would each damage it.
  const QString odd = QStringLiteral("it's \\ \"q\" :Table `x` 🎵 Группа");
  // 1 + 3990 + 1 = 3992 characters, but 7982 bytes in UTF-8, as each Cyrillic letter takes two. A
  // limit counted in bytes would show up where one counted in characters does not.
  const QString longFolder = QStringLiteral("/") + QString(3990, u'п') + QStringLiteral("/");
  struct Case {
    const char *what;
    std::function<void(TBaseFile &)> fill;
  };
  const Case cases[] = {
      {"all null", [](TBaseFile &) {}},
      {"texts that SQL and escaping could trip over",
       [&](TBaseFile &f) {
         f.Name = odd;
         f.Folder = longFolder;
         f.Title = odd;
         f.Song = odd;
         f.CD = odd;
         f.TextFile = longFolder + QStringLiteral("t.txt");
       }},
      {"numbers, times and references",
       [](TBaseFile &f) {
         // 5 * 1024^3 = 5,368,709,120 lies above the unsigned 32-bit limit of 4,294,967,295, so a
         // 32-bit step anywhere on the way would lose the upper part.
         f.FileSize = qint64(5) * 1024 * 1024 * 1024;
         f.DurationMs = 185000;
         f.RealDurationMs = 185012;
         f.IntroMs = 1500;
         f.OutroMs = 180000;
         f.TrimStartMs = 120;
         f.TrimEndMs = 184000;
         f.FixedDuration = true;
         f.Track = 3;
         f.Year = 2001;
         f.Channels = 4;
         f.SampleRate = 44100;
         f.Bitrate = 320;
         // A leap day close to midnight, and in the next line a time one second after midnight:
         // rounding in the conversion to and from TDateTime would move either to another second or
         // even another day.
         f.FileTimeChange = QDateTimeToDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
         f.FileTimeCreate = QDateTimeToDateTime(QDateTime(QDate(1999, 1, 1), QTime(0, 0, 1)));
         f.DBTimeCreate = QDateTimeToDateTime(QDateTime(QDate(2020, 6, 1), QTime(12, 0, 0)));
         f.Artist.DBID = 5;
         f.Mood.DBID = 3;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TBaseFile file;
    c.fill(file);
    TBaseRecords(session_).SaveBaseData(file);
    file.FixedDuration = file.FixedDuration.AsBoolean();  // a null flag is stored as 0
    TBaseFileList files;
    TBaseFile *back = reread(files, file.DBID.AsInteger());
    ASSERT_NE(back, nullptr);
    TBaseFileStore(session_).LearnWaveForms({back});  // the list statement leaves the waveform's presence open
    // The state text compares many columns at once. The saved record holds the artist and the mood
    // by identifier alone, while the one read back also has their names, so equal texts show as
    // well that joined names are no part of the state.
    EXPECT_EQ(back->GetStateText(), file.GetStateText());
    EXPECT_EQ(back->Name.IsNull(), file.Name.IsNull());
    EXPECT_EQ(back->FixedDuration.AsBoolean(), file.FixedDuration.AsBoolean());
    EXPECT_EQ(back->DBTimeCreate.AsDateTime(), file.DBTimeCreate.AsDateTime());
    // The name was never set on the saved record; it can only come from the joined table, and it
    // must be empty where the file has no artist.
    EXPECT_EQ(back->Artist.Name.AsString(), file.Artist.DBID.IsNull() ? QString() : QStringLiteral("Кино"));
    EXPECT_EQ(back->Mood.Name.AsString(), file.Mood.DBID.IsNull() ? QString() : QStringLiteral("calm"));
    EXPECT_FALSE(back->IsStateChanged());
  }
  // Null trims read as 0, and the 64-bit size survives.
  TBaseFileList files;
  // Row 1 is the all-null case and row 3 the one with the large size. Each call of reread selects
  // into the list anew, so the record of the call before is gone by then.
  EXPECT_EQ(reread(files, 1)->TrimStartMs.AsVariant().toInt(), 0);
  EXPECT_FALSE(reread(files, 1)->TrimStartMs.IsNull());
  EXPECT_EQ(reread(files, 3)->FileSize.AsInt64(), qint64(5) * 1024 * 1024 * 1024);
}

TEST_F(FileRecordTest, WaveformIsReadAsALinkAndLoadedByteIdentical) {
  const QString big = bigWave();
  ASSERT_GT(big.size(), 1000000);
  // The three states a stored waveform can have: NULL, empty text and a long text. The middle one
  // matters because it counts as present although it has no content.
  const int none = insertFile(QString()), empty = insertFile(QStringLiteral("")), large = insertFile(big);
  TBaseFileList files;
  select(files);
  ASSERT_EQ(files.Count(), 3);
  QList<TBaseFile *> all;
  for (TBaseFile *file : files) {
    EXPECT_FALSE(file->IsWaveFormKnown());
    all << file;
  }
  // Learning asks whether a text is stored, not for the text itself. A record with one then holds
  // the link \"DB=\" plus its identifier, for example DB=2 for row 2, and its fade is marked as
  // having a waveform; a NULL column leaves both unset.
  TBaseFileStore(session_).LearnWaveForms(all);
  EXPECT_TRUE(files.FindByDBID(none)->WaveForm.IsNull());
  EXPECT_FALSE(files.FindByDBID(none)->BaseFade.Fade.HasWaveForm);
  for (const int id : {empty, large}) {
    TBaseFile *file = files.FindByDBID(id);
    EXPECT_EQ(file->WaveForm.AsString(), QStringLiteral("DB=%1").arg(id));
    EXPECT_TRUE(file->BaseFade.Fade.HasWaveForm);
  }
  TBaseFile *file = files.FindByDBID(large);
  // Loading replaces the link by the full text. The record must then still count as unchanged, and
  // saving it must write back exactly the same text.
  TBaseFileStore(session_).LoadWaveForm(*file);
  EXPECT_EQ(file->WaveForm.AsString(), big);
  EXPECT_FALSE(file->IsStateChanged());  // the stored waveform is no change
  TBaseRecords(session_).SaveBaseData(*file);
  EXPECT_EQ(storedWave(large).toString(), big);
  // No row has this identifier; the overload that takes a number then returns an empty string.
  EXPECT_EQ(TBaseFileStore(session_).LoadWaveForm(9999), QString());
}

TEST_F(FileRecordTest, ListedRecordKeepsItsStoredWaveformThroughEditsAndClearingWritesNull) {
  const QString big = bigWave();
  const int id = insertFile(big);
  // A fixed time in the past. It must survive every edit below, even the moved folder, which
  // changes another column: saving a listed record does not put the current time here, and neither
  // may the server.
  scalar(QStringLiteral("UPDATE `File` SET `Time_Change` = '2020-01-02 03:04:05' WHERE `File_Id` = %1").arg(id));
  struct Case {
    const char *what;
    std::function<void(TBaseFile &)> edit;
  };
  // One second of a 440 Hz sine made with sox. The assertion below stops the test when no file
  // could be made, because the first case needs audio that can really be read.
  const QString audio = talvenor::test::fixture(
      QStringLiteral("listed.wav"), {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"),
                                      QStringLiteral("22050"), QStringLiteral("%o"), QStringLiteral("synth"),
                                      QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}});
  ASSERT_FALSE(audio.isEmpty());
  // clang-format off
  const Case cases[] = {
      {"re-read from the audio file",
       [&](TBaseFile &f) {
         f.SetFullFileName(audio);
         EXPECT_TRUE(f.InfoFromFile({bfiInfo, bfiTag}));
       }},
      {"trims cleared", [](TBaseFile &f) { f.InfoClear({bfiTrimFade}); }},
      {"folder moved", [](TBaseFile &f) { f.Folder = QStringLiteral("/elsewhere/"); }},
      {"fade round trip", [](TBaseFile &f) { f.ToFade(); f.FromFade(); }},
  };
  // clang-format on
  for (const Case &c : cases) {
    // All cases work on the same row, one after another: each reads the row as the previous one
    // saved it, so the folder and name set by the first are still there for the second.
    SCOPED_TRACE(c.what);
    TBaseFileList files;
    TBaseFile *file = reread(files, id);
    c.edit(*file);
    // The record must still point at its own row's waveform after the edit. That is how saving
    // knows to leave the megabyte in the column as it is, without loading it first.
    EXPECT_TRUE(file->IsOwnWaveFormLink());
    TBaseRecords(session_).SaveBaseData(*file);
    EXPECT_EQ(storedWave(id).toString(), big);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Time_Change` FROM `File` WHERE `File_Id` = %1").arg(id)).toDateTime(),
              QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
  }
  // A row whose trims are NULL reads them as 0 and writes them back as null: no change.
  {
    TBaseFileList files;
    TBaseFile *file = reread(files, id);
    // FromFade is called here without ToFade before it. The trims that were shown as 0 become null
    // again, as they are in the row, and this difference between 0 and null must not count as an
    // edit.
    file->FromFade();
    EXPECT_TRUE(file->TrimStartMs.IsNull());
    EXPECT_FALSE(file->IsStateChanged());
  }
  TBaseFileList files;
  TBaseFile *file = reread(files, id);
  // The opposite of the cases above: the waveform is removed on purpose. Now the record has to
  // count as changed and saving has to write NULL, so a cleared waveform must not be confused with
  // one that is merely not known.
  EXPECT_TRUE(file->InfoClear({bfiWaveForm}));
  EXPECT_TRUE(file->IsStateChanged());
  TBaseRecords(session_).SaveBaseData(*file);
  EXPECT_TRUE(storedWave(id).isNull());
}

// A listed record does not know whether its row holds a waveform. Whatever is asked of it
// (nothing, saving, learning, loading, painting its cell, re-reading its audio, copying it to a
// new row), the stored waveform stays as it was and the record tells it as before.
TEST_F(FileRecordTest, AListedFileLearnsItsWaveformOnlyWhenAskedAndNothingStoredChanges) {
  const QString big = bigWave();
  const QString audio = talvenor::test::fixture(
      QStringLiteral("learn.wav"), {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"),
                                     QStringLiteral("22050"), QStringLiteral("%o"), QStringLiteral("synth"),
                                     QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}});
  ASSERT_FALSE(audio.isEmpty());
  struct Stored {
    const char *what;
    QString wave;          // null: NULL
    // The \"empty\" state shows why two values are needed. Before loading, the cell knows only
    // that the column is not NULL and shows image 1; after loading, the text turns out to have no
    // content and the image becomes -1.
    int icon, iconLoaded;  // the waveform cell's image without trims; after the text is loaded
  } const stored[] = {{"none", QString(), -1, -1}, {"empty", QStringLiteral(""), 1, -1}, {"text", big, 1, 1}};
  // clang-format off
  struct Ask {
    const char *what;
    // True for the one request that brings the text itself into the record; it selects iconLoaded
    // instead of icon as the expected image at the end of the round.
    bool loads;
    std::function<void(TBaseFile &, TBaseFileList &)> ask;
  } const asks[] = {
      {"nothing", false, [](TBaseFile &, TBaseFileList &) {}},
      {"learn", false, [this](TBaseFile &f, TBaseFileList &) { TBaseFileStore(session_).LearnWaveForms({&f}); }},
      {"load", true, [this](TBaseFile &f, TBaseFileList &) { TBaseFileStore(session_).LoadWaveForm(f); }},
      {"fade round trip", false, [](TBaseFile &f, TBaseFileList &) { f.ToFade(); f.FromFade(); }},
      {"cell painted", false,
       [this](TBaseFile &f, TBaseFileList &list) {
         TKZCellParams params;
         TBaseFileColumnsView::OnCellData(list, list.IndexOf(&f), 0, TBaseFileColumns::ColWaveForm, params,
                                          {&session_, nullptr});
       }},
      {"audio re-read without its waveform", false, [&audio](TBaseFile &f, TBaseFileList &) {
         f.SetFullFileName(audio);
         f.InfoFromFile({bfiInfo});
       }},
  };
  // clang-format on
  for (const Stored &st : stored) {
    // Removes the rows of the previous state, copies included, because the loop below expects the
    // loaded list to hold exactly one file.
    scalar(QStringLiteral("DELETE FROM `File`"));
    const int id = insertFile(st.wave);
    const QString time = QStringLiteral("UPDATE `File` SET `Time_Change` = '2020-01-02 03:04:05' WHERE `File_Id` = %1");
    for (const Ask &a : asks) {
      SCOPED_TRACE(std::string(st.what) + " / " + a.what);
      // Set again before every request, since saving in an earlier round may have changed it.
      scalar(time.arg(id));
      TBaseFileList files;
      TBasePartitions partitions;  // the archive: the files without a partition
      // The partition with identifier 0 stands for the archive, where insertFile's rows belong
      // because they name no partition.
      partitions.Add(std::make_unique<TBasePartition>())->DBID = 0;
      TBaseFileStore(session_).LoadFileList(files, partitions);
      ASSERT_EQ(files.Count(), 1);
      TBaseFile &file = *files.Items(0);
      EXPECT_FALSE(file.IsWaveFormKnown());
      a.ask(file, files);
      // Taken before saving, because it describes what the request did to the record; afterwards
      // the question would be about the saved record.
      const bool changed = file.IsStateChanged();
      TBaseRecords(session_).SaveBaseData(file);
      // Compared as variants, so that an empty text in the column does not pass for NULL or the
      // other way round.
      EXPECT_EQ(storedWave(id), st.wave.isNull() ? QVariant() : QVariant(st.wave));
      // Re-reading the audio may really change columns, and then the change time is free to move.
      // A record that reports no change must leave the time alone when saved.
      if (!changed)
        EXPECT_EQ(scalar(QStringLiteral("SELECT `Time_Change` FROM `File` WHERE `File_Id` = %1").arg(id)).toDateTime(),
                  QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
      // What the record tells, learnt now if it was not yet.
      TBaseFileStore(session_).LearnWaveForms({&file});
      EXPECT_TRUE(file.IsWaveFormKnown());
      EXPECT_EQ(file.WaveForm.IsNull(), st.wave.isNull());
      TKZCellParams params;
      TBaseFileColumnsView::OnCellData(files, 0, 0, TBaseFileColumns::ColWaveForm, params, {&session_, nullptr});
      // Image -1 means that the cell shows none. For the long text both expected values are 1,
      // since there is content before and after loading.
      EXPECT_EQ(params.ImageIndex[0], a.loads ? st.iconLoaded : st.icon);
    }
    // A new row made from the listed one carries the same stored waveform, NULL included.
    TBaseFileList files;
    TBaseFile copy;
    copy.Assign(*reread(files, id));
    // Without an identifier the record is saved as a new row. The copy was taken before anybody
    // learned about the waveform, so saving has to find the text, or the NULL, through the row it
    // was copied from.
    copy.DBID = TInteger();
    TBaseRecords(session_).SaveBaseData(copy);
    EXPECT_EQ(storedWave(copy.DBID.AsInteger()), st.wave.isNull() ? QVariant() : QVariant(st.wave)) << st.what;
  }
}

// Re-reading the audio for a waveform makes one only where the row holds none.
TEST_F(FileRecordTest, AListedFileWithoutWaveformGetsOneFromItsAudioAndOneWithKeepsIt) {
  const QString audio = talvenor::test::fixture(
      QStringLiteral("learnwave.wav"), {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"),
                                         QStringLiteral("22050"), QStringLiteral("%o"), QStringLiteral("synth"),
                                         QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("440")}});
  ASSERT_FALSE(audio.isEmpty());
  const QString big = bigWave();
  // First a row without a waveform, then one with the long text. Both go through the same steps,
  // so the result depends on nothing but what the row held before.
  for (const QString &wave : {QString(), big}) {
    const int id = insertFile(wave);
    TBaseFileList files;
    TBaseFile *file = reread(files, id);
    ASSERT_TRUE(file);
    file->SetFullFileName(audio);
    // The reader learns whether the row holds one first; the record asks nobody.
    TBaseFileStore(session_).LearnWaveForms({file});
    // Only the waveform is asked for. What LearnWaveForms found decides the outcome: with no
    // stored text one is computed from the audio, while a link to a stored text makes the reader
    // leave it alone.
    file->InfoFromFile({bfiWaveForm}, TBaseFileSources());
    TBaseRecords(session_).SaveBaseData(*file);
    const QString now = storedWave(id).toString();
    if (wave.isNull())
      EXPECT_FALSE(now.isEmpty()) << "a waveform made from the audio";
    else
      EXPECT_EQ(now, big) << "the stored waveform kept";
  }
}

// A worker reads a listed file's waveform with a session of its own: whether the row holds one is
// asked on that session, nothing on the main thread's, and the read waits for nothing of the main
// thread, whose event loop stands still (it waits for the worker) while the worker reads.
TEST_F(FileRecordTest, AWorkerLearnsAListedWaveformOnItsOwnSessionAndNeverWaitsForTheMainThread) {
  const QString audio = talvenor::test::fixture(
      QStringLiteral("workerwave.wav"), {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"),
                                          QStringLiteral("22050"), QStringLiteral("%o"), QStringLiteral("synth"),
                                          QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}});
  ASSERT_FALSE(audio.isEmpty());
  // Two fade presets for the reading. The worker gets them as a copy made by
  // TBaseFilePresets::Copy on the main thread, so it has no need to ask a session for them.
  TBaseFadeList presets;
  for (const auto &[id, name] : {std::pair{4, "Jingle"}, std::pair{7, "Default"}}) {
    auto fade = std::make_unique<TBaseFade>();
    fade->DBID = id;
    fade->Name = QString::fromLatin1(name);
    presets.Add(std::move(fade));
  }
  TBaseSession worker;
  // The second session takes its connection details from the first but sends its own statements,
  // which is what lets the test count the two separately.
  worker.OpenWorkerSession(session_);
  const struct {
    const char *what;
    QString wave;  // null: NULL
  } cases[] = {{"none stored: made from the audio", QString()}, {"one stored: kept", QStringLiteral("stored")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    scalar(QStringLiteral("DELETE FROM `File`"));
    const int id = insertFile(c.wave);
    TBaseFileList files;
    TBaseFile *file = reread(files, id);
    ASSERT_TRUE(file);
    file->SetFullFileName(audio);
    // The question must still be open at this point, otherwise the worker would have nothing to
    // ask and the statement count below would prove nothing.
    ASSERT_FALSE(file->IsWaveFormKnown());
    TBaseFileSources sources;
    sources.Presets = TBaseFilePresets::Copy(&presets);
    bool read = false;
    std::exception_ptr error;
    QList<QByteArray> onWorker;
    // The two recordings are nested so that both cover the same stretch of time: the outer one
    // collects what the main session sends, the inner one what the worker's session sends.
    const QList<QByteArray> onMain = statementsOf(session_, [&] {
      onWorker = statementsOf(worker, [&] {
        std::thread reader([&] {
          try {
            TBaseFileStore(worker).LearnWaveForms({file});
            read = file->InfoFromFile({bfiWaveForm}, sources);
          } catch (...) {
            // An exception leaving the function of a std::thread ends the whole program, so it is
            // carried over to the main thread and checked there after the join.
            error = std::current_exception();
          }
        });
        // The main thread blocks here and handles no events. If the reader waited for an answer
        // from the main thread's event loop, both would wait for each other and the test would
        // hang.
        reader.join();
      });
    });
    ASSERT_FALSE(error);
    // InfoFromFile returns true when it made a waveform and false when the stored one was kept and
    // there was nothing else to read.
    EXPECT_EQ(read, c.wave.isNull());
    EXPECT_TRUE(onMain.isEmpty()) << onMain.value(0).constData();
    // Exactly one question about presence for the one file: reading the audio must use the answer
    // already learned and not ask a second time.
    EXPECT_EQ(matching(onWorker, QStringLiteral("`Wave_Form` IS NOT NULL")), 1);
    EXPECT_TRUE(file->IsWaveFormKnown());
    if (c.wave.isNull()) {
      // A freshly made waveform is held as text in the record, not as a link, since no row holds
      // it yet.
      EXPECT_FALSE(file->IsWaveFormLink());
      EXPECT_FALSE(file->WaveForm.AsString().isEmpty());
    } else {
      EXPECT_TRUE(file->IsOwnWaveFormLink());
    }
  }
}

// Many records: one question per thousand, each record told its own answer.
TEST_F(FileRecordTest, ManyListedFilesLearnTheirWaveformsInOneGo) {
  // seq_1_to_2500 is a table that MariaDB's Sequence engine makes up on the fly, so a single
  // statement inserts all rows. Every third one gets a text: 2500 / 3 gives 833 files with a
  // waveform and 1667 without.
  scalar(QStringLiteral("INSERT INTO `File` (`File_Name`, `Wave_Form`) "
                        "SELECT CONCAT('f', seq), IF(seq MOD 3 = 0, 'w', NULL) FROM seq_1_to_2500"));
  TBaseFileList files;
  select(files);
  ASSERT_EQ(files.Count(), 2500);
  QList<TBaseFile *> all;
  for (TBaseFile *file : files)
    all << file;
  TBaseFileStore(session_).LearnWaveForms(all);
  int with = 0;
  for (TBaseFile *file : files) {
    EXPECT_TRUE(file->IsWaveFormKnown());
    EXPECT_FALSE(file->IsStateChanged());
    // The link has to name the record's own row, so an answer handed to the wrong record is not
    // counted and the sum below no longer fits.
    if (file->IsOwnWaveFormLink())
      ++with;
  }
  EXPECT_EQ(with, scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Wave_Form` IS NOT NULL")).toInt());
}

// A copied record refers to the waveform of the row it came from. Written as it stands, the link
// would end up in the new row in place of a waveform, so saving must put that row's text there.
TEST_F(FileRecordTest, AnotherRowsLinkIsWrittenAsThatRowsText) {
  const QString big = bigWave();
  const int source = insertFile(big);
  TBaseFileList files;
  TBaseFile copy;
  copy.Assign(*reread(files, source));
  copy.DBID = TInteger();  // a new row made from a listed one
  TBaseRecords(session_).SaveBaseData(copy);
  EXPECT_EQ(storedWave(copy.DBID.AsInteger()).toString(), big);
  // Looks at the whole table: no row, neither the source nor the copy, may contain a link as its
  // stored text.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Wave_Form` LIKE 'DB=%'")).toInt(), 0);
}

TEST_F(FileRecordTest, FadeIdentifierOfAMissingRowIsStillRead) {
  // Without this the server would refuse a row whose fade and partition do not exist. The checks
  // are switched on again directly after the insert.
  scalar(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));
  scalar(
      QStringLiteral("INSERT INTO `File` (`File_Id`, `File_Name`, `Fade_Id`, `Partition_Id`) VALUES (1, 'x', 7, 99)"));
  scalar(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
  TBaseFileList files;
  TBaseFile *file = reread(files, 1);
  ASSERT_NE(file, nullptr);
  // The joined `Fade` columns are all NULL when the fade is missing. The identifier must therefore
  // come from the file's own column, or saving the record later would lose it.
  EXPECT_EQ(file->BaseFade.DBID.AsInteger(), 7);
  EXPECT_EQ(file->Partition.DBID.AsInteger(), 99);
}

namespace {

// Writes null as a marker of its own, so that it differs from an empty text in a comparison, and
// adds a note where IsCommon is not set. Two lists are thus equal only if they agree on this flag
// too.
template <class V>
QString text(const V &Value) {
  if (Value.IsNull())
    return QStringLiteral("<null>");
  return Value.IsCommon ? Value.AsString() : Value.AsString() + QStringLiteral(" (not common)");
}

/// Every field a file row fills, with the references' own, as text.
QStringList describe(const TBaseFile &F) {
  QStringList d;
  // Folds over the arguments with the comma operator, which goes from left to right, so the
  // descriptions keep the order of the fields and two of them can be compared position by
  // position.
  const auto add = [&d](const auto &...values) { (d.append(text(values)), ...); };
  add(F.DBID, F.Name, F.Title, F.Song, F.Folder, F.DurationMs, F.IntroMs, F.OutroMs, F.TrimStartMs, F.TrimEndMs,
      F.DBTimeCreate, F.DBTimeChange, F.FileTimeCreate, F.FileTimeChange, F.FixedDuration, F.CD, F.Track, F.TextFile,
      F.Year, F.FileSize, F.RealDurationMs, F.Channels, F.SampleRate, F.Bitrate, F.WaveForm, F.Comment);
  // All references are visited through their base class. The table name in front of each
  // identifier and name tells in a failure message which reference differs.
  for (const TBaseData *r : std::initializer_list<const TBaseData *>{
           &F.Partition, &F.Artist, &F.Artist.Country, &F.Artist.Sex, &F.Album, &F.Style, &F.Mood, &F.Info, &F.Rate,
           &F.Tempo, &F.FileType, &F.Composer, &F.TextAuthor, &F.Producer, &F.BaseFade})
    d << r->TableName() + u'=' + text(r->DBID) + u'/' + text(r->Name);
  for (const TBaseValue *v : std::initializer_list<const TBaseValue *>{&F.Mood, &F.Rate, &F.Tempo})
    d << text(v->Value);
  d << text(F.Artist.Comment) << text(F.Partition.ParentID) << F.Partition.Folder.AsString()
    << QString::number(F.Partition.Sync) << text(F.BaseFade.OldDBID) << QString::number(F.BaseFade.OldPersonal);
  QStringList fade;
  // Write is not a const method, while the record arrives as const; hence the cast.
  const_cast<TFade &>(F.BaseFade.Fade).Write(fade, true);
  // Also takes in what the record knows about itself: the waveform link, whether presence is
  // known, the state text and whether it counts as changed. Ways of reading that fill equal fields
  // but leave a different state do not pass as equal.
  d << fade << F.BaseFade.Fade.WaveFormLink << QString::number(F.BaseFade.Fade.HasWaveForm)
    << QString::number(F.IsWaveFormKnown()) << F.GetStateText() << QString::number(F.IsStateChanged());
  return d;
}

// Keyed by identifier, so the order in which a statement returns its rows plays no part. A row
// read twice would take one key only, so this map does not reveal duplicates.
std::map<int, QStringList> described(const TBaseFileList &Files) {
  std::map<int, QStringList> result;
  for (const TBaseFile *file : Files)
    result[file->DBID.AsInteger()] = describe(*file);
  return result;
}

}  // namespace

// The joined read serves as the reference. The same six rows are then read through LoadFileList,
// two searches, FillFile and a single row statement, and every field of each record must match it,
// including names that come from other tables.
TEST_F(FileRecordTest, ListsReadWithoutTheJoinedColumnsEqualTheJoinedReadFieldByField) {
  scalar(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));  // for the dangling identifiers
  for (const char *sql : {
           "INSERT INTO `Country` VALUES (43, 'Россия')",
           "INSERT INTO `Sex` VALUES (42, 'мужской')",
           "INSERT INTO `Artist` VALUES (5, 'Кино', 42, 43, 'Группа Цоя'), (6, 'Ария', 888, 888, NULL)",
           "INSERT INTO `Album` VALUES (4, 'Группа крови', 5)",
           "INSERT INTO `Style` VALUES (4, 'Рок')",
           "INSERT INTO `Type` VALUES (4, 'Песня')",
           "INSERT INTO `Mood` VALUES (4, 'Грусть', 7)",
           "INSERT INTO `Rate` VALUES (4, 'Хит', 3)",
           "INSERT INTO `Temp` VALUES (4, 'Быстро', 120)",
           "INSERT INTO `Info` VALUES (4, 'Эфир')",
           "INSERT INTO `Composer` VALUES (4, 'Цой')",
           "INSERT INTO `TextAuthor` VALUES (4, 'Цой В.')",
           "INSERT INTO `Producer` VALUES (4, 'Тропилло')",
           "INSERT INTO `Partition` VALUES (12, 1, 'Рок-н-ролл', '/музыка/', 1)",
           "INSERT INTO `Fade` (`Fade_Id`, `Fade_Name`, `Fade_Color`, `Fade_InStart`, `Fade_OutMix`, `Fade_Personal`, "
           "`Fade_AFUse`, `Fade_TagFade`) VALUES (9, 'Мягкий', 255, 1500, 2500, 1, 1, 1)",
       })
    scalar(QString::fromUtf8(sql));
  // Type, partition, artist, album, style, mood, rate, info, tempo, composer, text author,
  // producer and fade identifiers, then the file's own columns.
  const auto every = [](int partition, int artist) {
    // Gives 29 values: 13 identifiers and 16 columns of the file itself, in the order of the
    // INSERT below. Partition and artist are left open because the rows differ in them.
    return QStringLiteral("4, %1, %2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 9, 'Песня', 'Звезда', 2001, 180000, 5000, 9000, "
                          "'A', 3, 1, 2048, 175000, 1, 44100, 320, '2020-01-02 03:04:05', "
                          "'2021-02-03 04:05:06.5'")
        .arg(partition)
        .arg(artist);
  };
  // Each \", NULL\" is 6 characters long and begins with its comma. After two given values, 27 of
  // them complete the 29. The dangling row has 12 + 1 = 13 identifiers of 999 and takes 16 * 6 =
  // 96 characters, the 16 nulls still missing.
  const QString nulls = QStringLiteral(", NULL").repeated(27);
  const struct {
    int id;
    const char *wave;
    QString values;
  } rows[] = {
      {1, "'1,2'", every(12, 5)},
      {2, "NULL", every(12, 5)},                          // shares every reference with 1
      {3, "NULL", QStringLiteral("NULL, 1") + nulls},     // no reference
      {4, "NULL", QStringLiteral("NULL, NULL") + nulls},  // the archive
      {5, "NULL", QStringLiteral("999, ").repeated(12) + QStringLiteral("999") + nulls.left(16 * 6)},  // dangling
      {6, "NULL", every(1, 6)},  // an artist whose country and sex dangle
  };
  // The identifier is put in first, also into the file name. The waveform and the values follow in
  // one call of arg, so that neither is searched for place markers of the other.
  for (const auto &row : rows)
    scalar(QStringLiteral(
               "INSERT INTO `File` (`File_Id`, `File_Name`, `File_Path`, `Wave_Form`, `Type_Id`, `Partition_Id`, "
               "`Artist_Id`, `Album_Id`, `Style_Id`, `Mood_Id`, `Rate_Id`, `Info_Id`, `Temp_Id`, `Composer_Id`, "
               "`Text_Author_Id`, `Producer_Id`, `Fade_Id`, `File_Title`, `File_Song`, `File_Year`, `File_Time`, "
               "`File_Intro_Time`, `File_Outro_Time`, `File_CD`, `File_Track`, `File_UseTime`, `File_Size`, "
               "`File_Duration`, `File_Channels`, `File_Sample_Rate`, `File_Bitrate`, `Time_Create`, "
               "`File_Time_Change`) VALUES (%1, 'f%1.mp3', '/музыка/', %2, %3)")
               .arg(row.id)
               .arg(QLatin1String(row.wave), row.values));
  scalar(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
  ASSERT_EQ(count(QStringLiteral("File")), 6);

  TBaseFileList joined;
  select(joined);
  // Taken while the presence of the waveforms is still unknown. The list reads below leave it
  // unknown as well, so they can be compared with this; a record that has learned it would differ.
  const std::map<int, QStringList> expected = described(joined);
  ASSERT_EQ(expected.size(), 6u);
  // The cases the fixture means to show, as the joined read sees them.
  EXPECT_EQ(joined.FindByDBID(1)->Artist.Country.Name.AsString(), QStringLiteral("Россия"));
  EXPECT_EQ(joined.FindByDBID(5)->Artist.DBID.AsInteger(), 999);
  EXPECT_TRUE(joined.FindByDBID(5)->TextAuthor.DBID.IsNull());  // the joined row names it TextAuthor_Id
  // Here the artist exists but its country does not: the identifier 888 is found in the artist's
  // row, while the name stays null.
  EXPECT_EQ(joined.FindByDBID(6)->Artist.Country.DBID.AsInteger(), 888);
  EXPECT_TRUE(joined.FindByDBID(6)->Artist.Country.Name.IsNull());

  TBasePartition primary, rock, dangling999;
  primary.DBID = 1;
  rock.DBID = 12;
  dangling999.DBID = 999;
  TBasePartitionRefList partitions;
  // The list must name every partition that occurs in the rows, or their files are not loaded: 12
  // for rows 1 and 2, 1 for rows 3 and 6, 999 for row 5 and the archive for row 4. It holds
  // pointers, so the partitions have to outlive it.
  for (TBasePartition *partition : {&primary, &rock, &dangling999, &session_.ArchivePartition()})
    partitions.Add(partition);
  ASSERT_EQ(partitions.Count(), 4);

  TBaseFileList loaded;
  TBaseFileStore(session_).LoadFileList(loaded, partitions);
  EXPECT_EQ(described(loaded), expected) << "LoadFileList";

  TBaseSearchParamList nothing;
  TBaseFileList found;
  // A search without parameters sets no condition beyond the partitions, so it has to find the
  // same six files as LoadFileList.
  TBaseFileSearch(session_).FindFiles(nothing, &partitions, found);
  EXPECT_EQ(described(found), expected) << "search";

  TBaseSearchParamList byArtist;
  TBaseSearchParam *param = byArtist.Add();
  param->SearchField = prmArtistName;
  param->SetValueStr(QStringLiteral("Кино"));
  TBaseFileList kino;
  // No partitions are given, which leaves the search unrestricted by them. Rows 1 and 2 share the
  // artist 5, hence two files.
  TBaseFileSearch(session_).FindFiles(byArtist, nullptr, kino);
  ASSERT_EQ(kino.Count(), 2);
  for (const TBaseFile *file : kino)
    EXPECT_EQ(describe(*file), expected.at(file->DBID.AsInteger())) << "search by artist";

  for (const auto &[id, description] : expected) {
    // One file by its identifier learns its waveform's presence at once.
    TBaseFile *reference = joined.FindByDBID(id);
    // FillFile returns a record that already knows about its waveform, so the reference must learn
    // it too before the two are compared. The stored description no longer fits here, as it was
    // made earlier.
    TBaseFileStore(session_).LearnWaveForms({reference});
    TBaseFile one;
    TBaseFileStore(session_).FillFile(id, one);
    EXPECT_EQ(describe(one), describe(*reference)) << "one file " << id;
    // One narrow row read into a record by itself.
    auto lock = session_.Lock();
    ASSERT_TRUE(session_.ExecuteQuery(
        TBaseFileStore::FileRowsSQL(QStringLiteral("`File`.`File_Id` = %1").arg(id), false), QString()));
    TBaseFile single;
    single.ParseDataSet(session_.Query());
    session_.Query().Close();
    // Compared with the description made at the start, because reading a row by itself leaves the
    // waveform's presence open, as the joined list did.
    EXPECT_EQ(describe(single), description) << "one narrow row " << id;
  }
}

TEST_F(FileRecordTest, AListReadsInTheCallersTransactionAndLeavesNoneOfItsOwnOpen) {
  scalar(QStringLiteral("INSERT INTO `Artist` VALUES (5, 'Кино', NULL, NULL, NULL)"));
  TBasePartitionRefList partitions;
  partitions.Add(&session_.ArchivePartition());
  TBaseFileList files;
  TBaseFileStore(session_).LoadFileList(files, partitions);
  EXPECT_EQ(files.Count(), 0);
  // Asked of the server itself: a transaction left open by the load, even one that found no rows,
  // would show as 1.
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@in_transaction")).toInt(), 0);
  // Rows the caller's transaction wrote and has not committed are read, and stay uncommitted.
  session_.StartTransaction();
  scalar(QStringLiteral("INSERT INTO `File` (`File_Id`, `File_Name`, `Artist_Id`) VALUES (1, 'a.mp3', 5)"));
  // Loads into the list used before and must replace its content. The new row is visible because
  // the load runs on the same connection as the transaction that wrote it.
  TBaseFileStore(session_).LoadFileList(files, partitions);
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(files.Items(0)->Artist.Name.AsString(), QStringLiteral("Кино"));
  // The load must not end a transaction it did not start. Had it committed, the row would survive
  // the rollback below and the last count would be 1.
  EXPECT_TRUE(session_.InTransaction());
  session_.Rollback();
  EXPECT_EQ(count(QStringLiteral("File")), 0);
}

// ---------------------------------------------------------------------------------------------
// The record's own rules

TEST_F(FileRecordTest, ListedRecordsShareRepeatedTextsYetChangeAlone) {
  scalar(QStringLiteral("INSERT INTO `Album` (`Album_Id`, `Album_Name`) VALUES (4, 'Группа крови')"));
  // Both files have the same folder and the same album, so each list record could refer to one
  // common text.
  for (const char *name : {"a.mp3", "b.mp3"}) {
    TBaseFile file;
    file.Name = QString::fromLatin1(name);
    file.Folder = QStringLiteral("/music/Кино/");
    file.Album.DBID = 4;
    TBaseRecords(session_).SaveBaseData(file);
  }
  TBaseFileList files;
  select(files);
  ASSERT_EQ(files.Count(), 2);
  TBaseFile &first = *files.Items(0);
  TBaseFile &second = *files.Items(1);
  for (const TBaseFile *file : {&first, &second}) {
    EXPECT_EQ(file->Album.Name.AsString(), QStringLiteral("Группа крови"));
    EXPECT_EQ(file->Folder.AsString(), QStringLiteral("/music/Кино/"));
    EXPECT_TRUE(file->Album.Name.IsCommon);
    EXPECT_FALSE(file->IsStateChanged());
  }
  // Changing one record must give it a text of its own. If the common one were overwritten, the
  // second file would change its album and folder too.
  first.Album.Name = QStringLiteral("Звезда");
  first.Folder = QStringLiteral("/music/other/");
  EXPECT_EQ(second.Album.Name.AsString(), QStringLiteral("Группа крови"));
  EXPECT_EQ(second.Folder.AsString(), QStringLiteral("/music/Кино/"));
  EXPECT_TRUE(first.IsStateChanged());
  EXPECT_FALSE(second.IsStateChanged());
  // A record that was never read from a row counts as changed, as does its copy.
  TBaseFile fresh;
  EXPECT_TRUE(fresh.IsStateChanged());
  // Assign copies the values but not the fact that they were read from a row. The state texts are
  // equal, yet the copy still counts as changed, so saving it does write it.
  fresh.Assign(second);
  EXPECT_EQ(fresh.GetStateText(), second.GetStateText());
  EXPECT_TRUE(fresh.IsStateChanged());
}

TEST_F(FileRecordTest, AResultOfThousandsIsReadWholeFromTheCurrentRowOn) {
  // Long enough for records to be made on helper threads while the rows are read.
  constexpr int kRows = 9000;
  scalar(QStringLiteral("INSERT INTO `Album` (`Album_Id`, `Album_Name`) VALUES (4, 'Группа крови')"));
  scalar(QStringLiteral("INSERT INTO `File` (`File_Id`, `File_Name`, `File_Path`, `File_Title`, `Album_Id`) "
                        "SELECT seq, CONCAT('f', seq, '.mp3'), '/music/', CONCAT('Песня ', seq), 4 "
                        "FROM seq_1_to_%1")
             .arg(kRows));
  // Stored: the count is known at once; streamed: only the rows fetched so far are counted.
  const struct {
    // The query stands on its first row after execution. 100 calls of Next move it to row 101, and
    // parsing must begin there: 9000 - 100 = 8900 records, with identifiers 101 to 9000.
    int skipped;
    bool streamed;
  } cases[] = {{0, false}, {100, false}, {0, true}, {100, true}};
  for (const auto [skipped, streamed] : cases) {
    SCOPED_TRACE(testing::Message() << "skipped " << skipped << ", streamed " << streamed);
    TBaseFileList files;
    {
      // Held until the query is closed. A streamed result keeps its connection busy until it has
      // been read or closed, so no other statement may come in between.
      auto lock = session_.Lock();
      const QString sql = TBaseFileStore::FileSelectSQL(QString()) + QStringLiteral(" ORDER BY `File`.`File_Id`");
      if (streamed) {
        session_.Query().SetSQL(sql);
        session_.Query().ExecuteStreaming();
      } else {
        ASSERT_TRUE(session_.ExecuteQuery(sql, QString()));
      }
      for (int i = 0; i < skipped; ++i)
        session_.Query().Next();
      files.ParseDataSet(session_.Query());
      session_.Query().Close();
    }
    ASSERT_EQ(files.Count(), kRows - skipped);
    std::set<int> ids;
    for (const TBaseFile *file : files) {
      const int id = file->DBID.AsInteger();
      ids.insert(id);
      ASSERT_EQ(file->Name.AsString(), QStringLiteral("f%1.mp3").arg(id));
      ASSERT_EQ(file->Title.AsString(), QStringLiteral("Песня %1").arg(id));
      ASSERT_EQ(file->Album.Name.AsString(), QStringLiteral("Группа крови"));
      // Each record must know the list it is in, wherever it was made, and must not keep a list of
      // a helper thread.
      ASSERT_EQ(file->List, &files);
      ASSERT_FALSE(file->IsStateChanged()) << id;
    }
    // The number of different identifiers together with the first and the last one proves the
    // result complete: 8900 different numbers from 101 to 9000 leave no gap and no duplicate.
    EXPECT_EQ(ids.size(), size_t(kRows - skipped));
    EXPECT_EQ(*ids.begin(), skipped + 1);
    EXPECT_EQ(*ids.rbegin(), kRows);
  }
}

TEST(FileRecordMemory, PoolSlotsAreDistinctReusedAndTheirBlocksGoBack) {
  talvenor::base::TRecordPool pool(8192);  // a slot size that fills two blocks before 700 slots
  std::vector<void *> taken;
  std::set<void *> distinct;
  for (int i = 0; i < 700; ++i) {  // more than two blocks
    void *slot = pool.Allocate();
    // Writes over the full size of the slot, so a slot reaching beyond the memory of its block
    // would show up at once.
    std::memset(slot, i & 0xFF, pool.SlotSize());
    taken.push_back(slot);
    distinct.insert(slot);
  }
  EXPECT_EQ(distinct.size(), taken.size());
  // 700 * 8192 = 5,734,400 bytes, which is more than two blocks of 2 MiB (4,194,304 bytes) can
  // hold.
  EXPECT_GE(pool.BlockCount(), 3u);
  void *again = taken[10];
  pool.Free(again);
  // A slot just freed is the next one handed out. This also keeps `taken` valid: the pointer is in
  // use again, so the loop below frees it once for this allocation.
  EXPECT_EQ(pool.Allocate(), again);
  for (void *slot : taken)
    pool.Free(slot);
  EXPECT_EQ(pool.BlockCount(), 1u);  // one empty block is kept
  // Freeing null is allowed and does nothing, as with free and delete.
  pool.Free(nullptr);
}

TEST(FileRecordMemory, EmptyBlocksLentBackAreTakenAgainByTheNextRecords) {
  // A second load of as many records finds the blocks of the first one instead of new memory.
  constexpr std::uintptr_t kBlock = std::uintptr_t(2) << 20;
  talvenor::base::TRecordPool pool(8192);
  std::vector<void *> taken;
  std::set<std::uintptr_t> blocks;
  for (int i = 0; i < 1000; ++i) {  // four blocks
    taken.push_back(pool.Allocate());
    std::memset(taken.back(), 0x5A, pool.SlotSize());
    // Blocks begin at multiples of 2 MiB, so clearing the low 21 bits of a slot's address gives
    // the start of its block. The address 0x654321, for example, belongs to the block at 0x600000.
    blocks.insert(reinterpret_cast<std::uintptr_t>(taken.back()) & ~(kBlock - 1));
  }
  ASSERT_GE(blocks.size(), 4u);
  for (void *slot : taken)
    pool.Free(slot);
  EXPECT_EQ(pool.BlockCount(), 1u);
  // One empty block stays with the pool and the others are lent back. They are still counted,
  // which is how the pool can find them again.
  EXPECT_EQ(pool.LentBlockCount(), blocks.size() - 1);
  // Two rounds, because the blocks must be usable again not just after their first return but also
  // after being taken back and returned once more.
  for (int round = 0; round < 2; ++round) {
    std::set<void *> distinct;
    for (void *&slot : taken) {
      slot = pool.Allocate();
      std::memset(slot, round, pool.SlotSize());  // every byte of a slot is writable again
      distinct.insert(slot);
      // Each slot has to lie in a block seen in the first load; a slot elsewhere would mean that
      // new memory was taken while lent blocks were at hand.
      EXPECT_TRUE(blocks.count(reinterpret_cast<std::uintptr_t>(slot) & ~(kBlock - 1)));
    }
    EXPECT_EQ(distinct.size(), taken.size());
    EXPECT_EQ(pool.LentBlockCount(), 0u);
    for (void *slot : taken)
      ASSERT_EQ(static_cast<const unsigned char *>(slot)[pool.SlotSize() - 1], round);
    for (void *slot : taken)
      pool.Free(slot);
  }
}

TEST(FileRecordMemory, ThreadsTakingSlotsAtOnceGetDistinctOnesAndTheBlocksGoBack) {
  // Blocks are mapped outside the pool's lock: several threads may add one at the same moment.
  constexpr int kThreads = 4, kSlots = 1500;  // 8 KB slots: ~250 a block, so blocks are added often
  talvenor::base::TRecordPool pool(8192);
  // One list for each thread, created before the threads start, so the threads have nothing in
  // common but the pool.
  std::vector<std::vector<void *>> taken(kThreads);
  {
    // A jthread joins when it is destroyed, so the end of this scope waits for all threads and the
    // lists can be read afterwards without a lock.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&pool, &taken, t] {
        for (int i = 0; i < kSlots; ++i) {
          void *slot = pool.Allocate();
          // Fills the slot with the thread's own number. If two threads were given the same slot
          // or overlapping ones, the later writer would replace the other's number.
          std::memset(slot, t, pool.SlotSize());
          taken[size_t(t)].push_back(slot);
        }
      });
  }
  std::set<void *> distinct;
  for (int t = 0; t < kThreads; ++t)
    for (void *slot : taken[size_t(t)]) {
      distinct.insert(slot);
      const auto *bytes = static_cast<const unsigned char *>(slot);
      ASSERT_EQ(bytes[0], t);  // no other thread wrote over it
      ASSERT_EQ(bytes[pool.SlotSize() - 1], t);
    }
  EXPECT_EQ(distinct.size(), size_t(kThreads * kSlots));
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&pool, &taken, t] {
        for (void *slot : taken[size_t(t)])
          pool.Free(slot);
      });
  }
  // At most a block added by each thread at the same moment stays unused; the rest went back.
  EXPECT_GE(pool.BlockCount(), 1u);
  EXPECT_LE(pool.BlockCount(), size_t(kThreads));
}

TEST(FileRecordMemory, RecordsFromThePoolBehaveAndADescendantUsesTheHeap) {
  auto &pool = talvenor::base::fileRecordPool();
  // This pool is shared by the whole program and may hold blocks from earlier tests, so the checks
  // compare with this count and not with a fixed number.
  const std::size_t before = pool.BlockCount();
  {
    std::vector<std::unique_ptr<TBaseFile>> files;
    for (int i = 0; i < 600; ++i) {
      files.push_back(std::make_unique<TBaseFile>());
      files.back()->Name = QStringLiteral("%1.mp3").arg(i);
      files.back()->Artist.Name = QStringLiteral("Кино");
    }
    // Holds as long as 600 records need more room than the pool has free at the start. A much
    // smaller record would call for more of them here.
    EXPECT_GT(pool.BlockCount(), before);
    files[1]->Assign(*files[599]);
    EXPECT_EQ(files[1]->Name.AsString(), QStringLiteral("599.mp3"));
    EXPECT_EQ(files[1]->Artist.Name.AsString(), QStringLiteral("Кино"));
    EXPECT_EQ(files[598]->Name.AsString(), QStringLiteral("598.mp3"));
  }
  // Everything has been freed by now. The 1 covers a pool that was empty at the start, since it
  // keeps one empty block for itself.
  EXPECT_LE(pool.BlockCount(), std::max<std::size_t>(before, 1));
  // A class of another size does not fit the pool's slots.
  struct Larger : TBaseFile {
    char Extra[100] = {};
  };
  const std::size_t blocks = pool.BlockCount();
  // Held through a pointer to the base class, as the program's own records may be. An unchanged
  // block count shows that the larger object took no slot, and the reset must give its memory back
  // to the heap too.
  std::unique_ptr<TBaseFile> larger = std::make_unique<Larger>();
  larger->Name = QStringLiteral("x.mp3");
  EXPECT_EQ(pool.BlockCount(), blocks);
  larger.reset();
}

TEST(FileRecord, PathsJoinAndSplitAtTheLastDelimiter) {
  TBaseFile file;
  file.Name = QStringLiteral("a.mp3");
  EXPECT_EQ(file.FullFileName(), "a.mp3");
  // A delimiter is added only where the folder lacks one, and a closing backslash counts as one:
  // \"C:\\Music\\\" gets no slash after it.
  for (const auto &[folder, full] : {std::pair{"/music", "/music/a.mp3"}, std::pair{"/music/", "/music/a.mp3"},
                                     std::pair{"C:\\Music\\", "C:\\Music\\a.mp3"}}) {
    file.Folder = QString::fromUtf8(folder);
    EXPECT_EQ(file.FullFileName(), QString::fromUtf8(full));
  }
  file.SetFullFileName(QStringLiteral("/music/rock/b.flac"));
  EXPECT_EQ(file.Folder.AsString(), "/music/rock/");
  EXPECT_EQ(file.Name.AsString(), "b.flac");
  // A name without a path must empty the folder. Otherwise the file would seem to lie in
  // /music/rock/, which the call before had set.
  file.SetFullFileName(QStringLiteral("c.ogg"));
  EXPECT_EQ(file.Folder.AsString(), "");
  EXPECT_EQ(file.FullFileName(), "c.ogg");
}

TEST(FileRecord, ChannelCaptionOnlyForTheFiveCodes) {
  TBaseFile file;
  EXPECT_EQ(file.GetChannelsStr(), "");
  // Values on both sides of the range of codes; they give an empty caption and not an error, as
  // does the null of a new record above.
  for (const int code : {0, 6, -1, 255}) {
    file.Channels = code;
    EXPECT_EQ(file.GetChannelsStr(), "") << code;
  }
  // Compared with the caption function and not with a fixed word, so the wording can change
  // without touching this test.
  file.Channels = 4;
  EXPECT_EQ(file.GetChannelsStr(), GetChannelTypeCaption(TChannelType::ctMono));
  file.Channels = 5;
  EXPECT_EQ(file.GetChannelsStr(), "");  // unknown has no caption
}

TEST(FileRecord, MixDurationSubtractsInStartAndOutMixAndSaturates) {
  TBaseFile file;
  file.BaseFade.Fade.Simple.SetValue(wmInStart, 500);
  file.BaseFade.Fade.Simple.SetValue(wmOutMix, 1500);
  // The duration is still null and counts as 0: 0 - 500 - 1500 = -2000. The result may be
  // negative; it is not cut off at 0.
  EXPECT_EQ(file.GetMixDurationMs(), -2000);
  file.DurationMs = 10000;
  EXPECT_EQ(file.GetMixDurationMs(), 8000);
  // Only 10 above the smallest value, so taking away 2000 would go below it. The result stays at
  // the limit instead of wrapping round to a large positive number.
  file.DurationMs = std::numeric_limits<qint64>::min() + 10;
  EXPECT_EQ(file.GetMixDurationMs(), std::numeric_limits<qint64>::min());
  // Subtracting a negative start adds 5000, which takes the largest value over the upper limit; it
  // too must stay where it is.
  file.BaseFade.Fade.Simple.SetValue(wmInStart, -5000);
  file.BaseFade.Fade.Simple.SetValue(wmOutMix, 0);
  file.DurationMs = std::numeric_limits<qint64>::max();
  EXPECT_EQ(file.GetMixDurationMs(), std::numeric_limits<qint64>::max());
}

TEST(FileRecord, TagNumbersReadAsTheirLeadingNumber) {
  // Reading stops at the first character that is no digit, so \"3/12\" gives 3, and spaces in
  // front are skipped. A text that begins with anything else, a minus sign included, gives 0, and
  // a number too large for int is held at its maximum.
  for (const auto &[text, number] :
       {std::pair{"2001-05-03", 2001}, std::pair{"3/12", 3}, std::pair{" 07 ", 7}, std::pair{"", 0},
        std::pair{"abc", 0}, std::pair{"-5", 0}, std::pair{"99999999999", std::numeric_limits<int>::max()}})
    EXPECT_EQ(TBaseFile::LeadingNumber(QString::fromUtf8(text)), number) << text;
}

TEST(FileRecord, EndlessDurationIsStoredAsNull) {
  TBaseFile file;
  // The largest value stands for a duration without end and has no sensible number in the table.
  // The real duration of 2^40 = 1,099,511,627,776 is finite but too large for 32 bits, so it is
  // stored as 2,147,483,647.
  file.DurationMs = std::numeric_limits<qint64>::max();
  file.RealDurationMs = qint64(1) << 40;
  // Must come before InsertSQL, which builds the statement from the record's list of fields;
  // FillQuery can then set the parameters named there.
  file.FillFields();
  // Never opened: the test looks only at the values put into the parameters and sends nothing to a
  // server.
  TDBConnection connection;
  TDBQuery query(connection);
  query.SetSQL(TDBQuery::InsertSQL(QStringLiteral("File"), file.Fields));
  file.FillQuery(query);
  EXPECT_TRUE(query.ParamByName(QStringLiteral("File_Time")).Value().isNull());
  EXPECT_EQ(query.ParamByName(QStringLiteral("File_Duration")).Value().toLongLong(),
            std::numeric_limits<qint32>::max());
  EXPECT_EQ(query.ParamByName(QStringLiteral("File_UseTime")).Value().toInt(), 0);
}

// ---------------------------------------------------------------------------------------------
// Info-type sets

TEST(FileInfoTypes, TextFormParsesAndWrites) {
  // Names are matched without regard to case and empty parts are skipped. A part that is not known
  // counts as Info: \"Foo\" does, and so does \" Tag\", because its space makes it a different
  // name.
  const struct {
    const char *text;
    TBaseFileInfoTypes set;
  } cases[] = {
      {"Tag,WaveForm", {bfiTag, bfiWaveForm}}, {"tag", {bfiTag}},   {"Tag,Foo", {bfiInfo, bfiTag}}, {"", {}},
      {",,TrimFade,", {bfiTrimFade}},          {" Tag", {bfiInfo}},  // parts are not trimmed
  };
  for (const auto &c : cases)
    EXPECT_EQ(TBaseFileInfoTypes::FromString(QString::fromUtf8(c.text)), c.set) << c.text;
  EXPECT_EQ(TBaseFileInfoTypes::All().GetString(),
            "Info,TagRead,Tag,TagFade,WaveForm,TrimFade,Reload,Duplicates,Recurse,SubPartitions");
  EXPECT_EQ(TBaseFileInfoTypes().GetString(), "");
  EXPECT_EQ(TBaseFileInfoTypes::FromBits(TBaseFileInfoTypes::All().ToBits()), TBaseFileInfoTypes::All());
  // The set has ten members, one bit each from 0 to 9, and 2^10 - 1 = 1023 = 0x3FF. A new type
  // changes this number and the list of names above.
  EXPECT_EQ(TBaseFileInfoTypes::All().ToBits(), 0x3FF);
  // One common member is enough; the second set need not be contained as a whole.
  EXPECT_TRUE(TBaseFileInfoTypes({bfiTag, bfiInfo}).ContainsAny({bfiInfo}));
  EXPECT_FALSE(TBaseFileInfoTypes({bfiTag}).ContainsAny({bfiInfo, bfiReload}));
  EXPECT_EQ(BaseFileInfoTypeParse(QStringLiteral("SUBPARTITIONS")), bfiSubPartitions);
  EXPECT_EQ(BaseFileInfoTypeToString(bfiTagRead), "TagRead");
}

TEST(FileInfoTypes, TheReadingSetIsTheFiveReadingBoxesAndNothingElse) {
  // Every combination of the five boxes: the set holds exactly the checked ones, never an option
  // of adding (TagRead, Reload, Duplicates, Recurse, SubPartitions).
  for (int bits = 0; bits < 32; ++bits) {
    TSettingsDialogModel boxes;
    TBaseFileInfoTypes expected;
    const std::pair<bool TSettingsDialogModel::*, TBaseFileInfoType> members[] = {
        {&TSettingsDialogModel::Info_Info, bfiInfo},
        {&TSettingsDialogModel::Info_Tag, bfiTag},
        {&TSettingsDialogModel::Info_TagFade, bfiTagFade},
        {&TSettingsDialogModel::Info_WaveForm, bfiWaveForm},
        {&TSettingsDialogModel::Info_TrimFade, bfiTrimFade}};
    for (size_t i = 0; i < std::size(members); ++i) {
      // Every box is set in each round, also to false, so the model's own defaults have no
      // influence on the result.
      boxes.*members[i].first = (bits >> i) & 1;
      if ((bits >> i) & 1)
        expected.include(members[i].second);
    }
    EXPECT_EQ(ReadingFileInfoTypes(boxes), expected) << "boxes " << bits;
  }
}

TEST(FileInfoTypes, TheDefaultSetComesFromTheSettingsAndNeverWidensWithoutThem) {
  // Without settings (a tool, a test): the reading boxes' defaults, never reloading unchanged
  // files or moving duplicates.
  SetSettings(nullptr);
  // The waveform and the trims are not among the defaults.
  EXPECT_EQ(DefaultFileInfoTypes(), (TBaseFileInfoTypes{bfiInfo, bfiTag, bfiTagFade}));
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  Settings().IsExitWithoutSaving = true;  // never initialised: nothing of it is written
  // Takes the settings away again however the test ends, also when a check throws, so that tests
  // running later do not find the boxes changed here.
  struct Restore {
    ~Restore() { SetSettings(nullptr); }
  } restore;
  TSettingsDialogModel &boxes = Settings().DialogModel;
  // Two boxes are switched off and one on, while Info_Tag keeps its default. The expected set of
  // Tag and WaveForm therefore shows both that the settings are used and that untouched boxes keep
  // their value.
  boxes.Info_Info = false;
  boxes.Info_TagFade = false;
  boxes.Info_WaveForm = true;
  EXPECT_EQ(DefaultFileInfoTypes(), (TBaseFileInfoTypes{bfiTag, bfiWaveForm}));
}
