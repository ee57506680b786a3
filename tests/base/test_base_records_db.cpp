// The record operations (TBaseRecords) over a session of the private test server: saving (insert,
// update, a row gone), renumbering value lists, resolving references by name, deleting, distinct
// column values, and two threads sharing one session.
#include "base/BaseArtist.h"
#include "base/BaseReference.h"
#include "tests/base/basesessionfixture.h"
#include "base/BaseRecords.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseReferenceNameLock.h"
#include "base/BaseTextColumns.h"
#include "foundation/Exceptions.h"

#include <QElapsedTimer>

#include <thread>

using talvenor::test::BaseSessionTest;

namespace {

class RecordsTest : public BaseSessionTest {
protected:
  /// Collects the identifiers of the rows of `table` that are updated from now on (same session).
  void traceUpdates(const QString &table) {
    scalar(QStringLiteral("SET @updated = ''"));
    scalar(QStringLiteral("CREATE TRIGGER `trace_%1` BEFORE UPDATE ON `%1` FOR EACH ROW "
                          "SET @updated = CONCAT(@updated, OLD.`%1_Id`, ',')")
               .arg(table));
  }
  QString updated() { return scalar(QStringLiteral("SELECT @updated")).toString(); }

  /// Moods named m0.. with the given values, saved and loaded back into `moods`.
  void makeMoods(TBaseMoodList &moods, const QList<int> &values) {
    QStringList rows;
    for (qsizetype i = 0; i < values.size(); ++i)
      rows << QStringLiteral("('m%1', %2)").arg(i).arg(values[i]);
    scalar(QStringLiteral("INSERT INTO `Mood` (`Mood_Name`, `Mood_Value`) VALUES ") + rows.join(u','));
    TBaseRecords(session_).LoadBaseDataList(moods);
  }
};

}  // namespace

TEST_F(RecordsTest, SaveInsertsWithServerIdentifierThenUpdatesAndRefusesAVanishedRow) {
  scalar(QStringLiteral("INSERT INTO `Sex` (`Sex_Id`, `Sex_Name`) VALUES (40, 'other')"));
  TBaseSexList list;
  auto *sex = list.Add(std::make_unique<TBaseSex>());
  sex->List = &list;
  sex->Name = QStringLiteral("female");
  sex->DBID.IsMarked = true;
  TBaseRecords(session_).SaveBaseData(*sex);
  EXPECT_EQ(sex->DBID.AsInteger(), 41);  // the server's counter, not a value of ours
  EXPECT_TRUE(sex->DBID.IsMarked);
  EXPECT_EQ(list.FindByDBID(41), sex);  // the list finds the record under its new identifier

  sex->Name = QStringLiteral("woman");
  TBaseRecords(session_).SaveBaseData(*sex);
  TBaseRecords(session_).SaveBaseData(*sex);  // the row holds these values already: still a save
  EXPECT_EQ(count("Sex"), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Sex_Name` FROM `Sex` WHERE `Sex_Id` = 41")).toString(), "woman");

  scalar(QStringLiteral("DELETE FROM `Sex` WHERE `Sex_Id` = 41"));  // another client
  sex->Name = QStringLiteral("lost");
  EXPECT_THROW(TBaseRecords(session_).SaveBaseData(*sex), Exception);
  EXPECT_EQ(count("Sex"), 1);
}

TEST_F(RecordsTest, SavingAMoodRenumbersItsListWritingOnlyChangedItems) {
  TBaseMoodList moods;
  makeMoods(moods, {0, 1, 5});
  traceUpdates("Mood");
  auto *first = moods.Items(0);
  first->Name = QStringLiteral("calm");
  TBaseRecords(session_).SaveBaseData(*first);
  const QString third = moods.Items(2)->DBID.AsString();
  EXPECT_EQ(updated(), moods.Items(0)->DBID.AsString() + ',' + third + ',');
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`Mood_Value` ORDER BY `Mood_Id`) FROM `Mood`")).toString(),
            "0,1,2");
}

TEST_F(RecordsTest, TenThousandMoodsRenumberInOneWalk) {
  QList<int> values;
  for (int i = 0; i < 10000; ++i)
    values << i;
  TBaseMoodList moods;
  makeMoods(moods, values);
  auto *last = static_cast<TBaseMood *>(moods.Items(9999));
  last->Value = -1;
  moods.Sort();  // the last one moved to the top
  ASSERT_EQ(moods.Items(0), last);
  traceUpdates("Mood");
  TBaseRecords(session_).NormalizeValueTable(&moods);
  EXPECT_EQ(updated().count(u','), 10000);
  EXPECT_FALSE(session_.InTransaction());
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Mood_Value` FROM `Mood` WHERE `Mood_Name` = 'm9999'")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Mood_Value` FROM `Mood` WHERE `Mood_Name` = 'm0'")).toInt(), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT `Mood_Value`), MAX(`Mood_Value`) FROM `Mood`")).toInt(),
            10000);

  scalar(QStringLiteral("SET @updated = ''"));
  TBaseRecords(session_).NormalizeValueTable(&moods);  // in order: nothing to write
  TBaseRecords(session_).NormalizeValueTable(nullptr);
  EXPECT_EQ(updated(), "");
}

TEST_F(RecordsTest, UpdateIDResolvesByNameOrInsertsAndTellsOnce) {
  scalar(QStringLiteral("INSERT INTO `Artist` (`Artist_Id`, `Artist_Name`) VALUES (7, 'Known'), (5, 'Twice'), "
                        "(9, 'Twice')"));
  // A file's personal fade that happens to carry a preset's name, and the preset itself.
  scalar(QStringLiteral("INSERT INTO `Fade` (`Fade_Id`, `Fade_Name`, `Fade_Personal`) VALUES (20, 'Soft', 1), "
                        "(21, 'Soft', NULL), (22, 'Mine', 1)"));
  QList<TBaseTableType> told;
  session_.SetUpdateIDNotifier([&](TBaseTableType table) { told << table; });

  const struct {
    const char *name;
    bool isFade;
    bool inserted;
    int dbid;  // 0: a new identifier
  } cases[] = {
      {"   ", false, false, -1}, {"Known", false, false, 7}, {"known", false, false, 7},    {"Twice", false, false, 5},
      {"Soft", true, false, 21}, {"Mine", true, true, 0},    {"Brand new", false, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    told.clear();
    TBaseArtist artist;
    TBaseFade fade;
    TBaseData &record = c.isFade ? static_cast<TBaseData &>(fade) : artist;
    record.Name = QString::fromUtf8(c.name);
    EXPECT_EQ(TBaseRecords(session_).UpdateID(record), c.inserted);
    if (c.dbid < 0)
      EXPECT_TRUE(record.DBID.IsNull());
    else if (c.dbid > 0)
      EXPECT_EQ(record.DBID.AsInteger(), c.dbid);
    else
      EXPECT_GT(record.DBID.AsInteger(), c.isFade ? 22 : 9);
    EXPECT_EQ(told, c.inserted ? QList<TBaseTableType>{record.Table} : QList<TBaseTableType>{});
  }
  EXPECT_EQ(count("Artist"), 4);
  EXPECT_EQ(count("Fade"), 5);  // the fade "Default" of the new base, three above, one new

  TBaseArtist stored;
  stored.DBID = 7;
  stored.Name = QStringLiteral("Other");
  EXPECT_FALSE(TBaseRecords(session_).UpdateID(stored));  // has an identifier: nothing read or written
  EXPECT_EQ(stored.DBID.AsInteger(), 7);
}

TEST_F(RecordsTest, UpdateIDFromAWorkerNotifiesOnTheMainThread) {
  std::thread::id notifiedOn;
  session_.SetUpdateIDNotifier([&](TBaseTableType) { notifiedOn = std::this_thread::get_id(); });
  std::atomic<bool> done{false};
  bool inserted = false;
  std::thread worker([&] {
    TBaseAlbum album;
    album.Name = QStringLiteral("From the worker");
    inserted = TBaseRecords(session_).UpdateID(album);
    done = true;
  });
  ASSERT_TRUE(talvenor::test::waitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(inserted);
  EXPECT_EQ(notifiedOn, std::this_thread::get_id());
}

TEST_F(RecordsTest, DeletingAReferencedRowRaisesAndDeletesNothing) {
  scalar(QStringLiteral("INSERT INTO `Style` (`Style_Id`, `Style_Name`) VALUES (3, 'Jazz'), (4, 'Rock')"));
  scalar(QStringLiteral("INSERT INTO `File` (`File_Name`, `Style_Id`) VALUES ('a.mp3', 3)"));
  try {
    TBaseRecords(session_).DeleteBaseData(tblStyle, TInteger(3));
    FAIL() << "deleted a referenced row";
  } catch (const EMyError &e) {
    EXPECT_EQ(e.ErrorCode(), 1451);
  }
  try {
    TBaseRecords(session_).DeleteBaseDataList(tblStyle, QStringLiteral("4,3"));
    FAIL() << "deleted a referenced row";
  } catch (const EMyError &e) {
    EXPECT_EQ(e.ErrorCode(), 1451);
  }
  EXPECT_EQ(count("Style"), 2);

  TBaseStyle unsaved;
  unsaved.Name = QStringLiteral("Rock");
  EXPECT_NO_THROW(TBaseRecords(session_).DeleteBaseData(unsaved));
  TBaseStyle rock;
  rock.DBID = 4;
  TBaseRecords(session_).DeleteBaseData(rock);
  EXPECT_EQ(count("Style"), 1);
}

TEST_F(RecordsTest, DeleteBaseDataListTakesIntegersOnly) {
  scalar(QStringLiteral("INSERT INTO `Info` (`Info_Id`, `Info_Name`) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')"));
  for (const char *hostile : {"1) OR (1=1", "1,,2", "1;DROP TABLE `Info`", "2,x", "0x10", ","}) {
    SCOPED_TRACE(hostile);
    EXPECT_THROW(TBaseRecords(session_).DeleteBaseDataList(tblInfo, QString::fromUtf8(hostile)), EConvertError);
    EXPECT_EQ(count("Info"), 4);
  }
  TBaseRecords(session_).DeleteBaseDataList(tblInfo, QString());
  TBaseRecords(session_).DeleteBaseDataList(tblInfo, QStringLiteral("  "));
  EXPECT_EQ(count("Info"), 4);
  TBaseRecords(session_).DeleteBaseDataList(tblInfo, QStringLiteral("1, 3"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`Info_Id` ORDER BY `Info_Id`) FROM `Info`")).toString(), "2,4");
}

TEST_F(RecordsTest, GetTableDataNamesListsDistinctValuesAndQuotesTheColumn) {
  scalar(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Rock'), (NULL), ('Jazz'), ('Rock')"));
  scalar(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`, `Artist_Comment`) VALUES ('x', 'c2'), ('y', 'c1')"));
  QStringList names{QStringLiteral("kept")};
  TBaseRecords(session_).GetTableDataNames(names, tblStyle, QString());
  EXPECT_EQ(names, (QStringList{"kept", "Jazz", "Rock"}));
  names.clear();
  TBaseRecords(session_).GetTableDataNames(names, tblArtist, QStringLiteral("Artist_Comment"));
  EXPECT_EQ(names, (QStringList{"c1", "c2"}));

  // A column name is an identifier, never SQL: these name no column.
  names.clear();
  EXPECT_THROW(TBaseRecords(session_).GetTableDataNames(names, tblStyle, QStringLiteral("Style_Name` FROM `User`; --")),
               EMyError);
  EXPECT_THROW(TBaseRecords(session_).GetTableDataNames(names, tblStyle, QStringLiteral("Style_Name) FROM User #")),
               EMyError);
  EXPECT_THROW(TBaseRecords(session_).GetTableDataNames(names, tblStyle, QString(70, u'a')), EDBNameError);
  EXPECT_TRUE(names.isEmpty());
}

TEST_F(RecordsTest, AWorkerInsertingWhileTheMainThreadLoadsGetsItsOwnIdentifiers) {
  constexpr int kRows = 150;
  std::vector<int> ids(kRows, 0);
  std::thread worker([&] {
    for (int i = 0; i < kRows; ++i) {
      TBaseComposer composer;
      composer.Name = QStringLiteral("w%1").arg(i);
      TBaseRecords(session_).SaveBaseData(composer);
      ids[size_t(i)] = composer.DBID.AsInteger();
    }
  });
  TBaseComposerList composers;
  for (int i = 0; i < 60; ++i) {
    TBaseRecords(session_).LoadBaseDataList(composers);
    TBaseComposer mine;
    mine.Name = QStringLiteral("main%1").arg(i);
    TBaseRecords(session_).SaveBaseData(mine);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Composer_Name` FROM `Composer` WHERE `Composer_Id` = :Id"),
                     {"Id", mine.DBID.AsString()})
                  .toString(),
              mine.Name.AsString());
  }
  worker.join();
  for (int i = 0; i < kRows; ++i)
    ASSERT_EQ(scalar(QStringLiteral("SELECT `Composer_Name` FROM `Composer` WHERE `Composer_Id` = :Id"),
                     {"Id", QString::number(ids[size_t(i)])})
                  .toString(),
              QStringLiteral("w%1").arg(i));
  TBaseRecords(session_).LoadBaseDataList(composers);
  EXPECT_EQ(composers.Count(), kRows + 60);
}

// The names' lock is one exactly for the names the name column holds equal: letter case, accents,
// ё and е, ß and ss, full-width letters, composed and decomposed letters, and every character the
// column's collation pads with (spaces of other widths, a space before a character weighted as
// nothing); never for names it tells apart. The lock of a stored name is the lock of its literal.
TEST_F(RecordsTest, ANamesLockIsOneExactlyForTheNamesTheColumnHoldsEqual) {
  const QStringList spellings = {QStringLiteral("ABBA"),
                                 QStringLiteral("abba"),
                                 QStringLiteral("\u00c0bba"),
                                 QStringLiteral("ABBA "),
                                 QStringLiteral("ABBA\u00a0"),
                                 QStringLiteral("ABBA\u2000"),
                                 QStringLiteral("ABBA\u2007"),
                                 QStringLiteral("ABBA\u200a"),
                                 QStringLiteral("ABBA\u202f"),
                                 QStringLiteral("ABBA\u205f"),
                                 QStringLiteral("abba\u3000"),
                                 QStringLiteral("ABBA \u200b"),
                                 QStringLiteral("ABBA \u200c"),
                                 QStringLiteral("ABBA \u200d"),
                                 QStringLiteral("ABBA \u2060"),
                                 QStringLiteral("ABBA \ufeff"),
                                 QStringLiteral("ABBA\u200b"),
                                 QStringLiteral("\uff21\uff22\uff22\uff21"),
                                 QStringLiteral(" ABBA"),
                                 QStringLiteral("ABBB"),
                                 QStringLiteral("A BBA"),
                                 QStringLiteral("A\u00a0BBA"),
                                 QStringLiteral("\u0451\u043b\u043a\u0430"),
                                 QStringLiteral("\u0435\u043b\u043a\u0430"),
                                 QStringLiteral("\u0401\u041b\u041a\u0410 "),
                                 QStringLiteral("stra\u00dfe"),
                                 QStringLiteral("STRASSE"),
                                 QStringLiteral("strase"),
                                 QStringLiteral("Zo\u00eb"),
                                 QStringLiteral("ZOE\u0308"),
                                 QStringLiteral("Zoe"),
                                 QStringLiteral("Zo\u00eb\u3000")};
  for (const auto &[table, column] :
       {std::pair{"Artist", "Artist_Name"}, std::pair{"Style", "Style_Name"}, std::pair{"User", "User_Name"}}) {
    SCOPED_TRACE(table);
    const QString t = QLatin1String(table), c = QLatin1String(column);
    QStringList locks;
    for (const QString &spelling : spellings)
      locks
          << scalar(QStringLiteral("SELECT ") + NameLockSQL(session_, t, c, TDBQuery::SQLLiteral(spelling))).toString();
    for (qsizetype a = 0; a < spellings.size(); ++a)
      for (qsizetype b = a + 1; b < spellings.size(); ++b) {
        const bool equal = scalar(QStringLiteral("SELECT COALESCE((SELECT %1 FROM %2 WHERE FALSE), %3) = %4")
                                      .arg(QuoteIdentifier(c), QuoteIdentifier(t), TDBQuery::SQLLiteral(spellings[a]),
                                           TDBQuery::SQLLiteral(spellings[b])))
                               .toInt() == 1;
        EXPECT_EQ(locks[a] == locks[b], equal)
            << spellings[a].toStdString() << " | " << spellings[b].toStdString() << " (column: " << equal << ")";
      }
  }
  scalar(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ('abba\u3000')"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM `Artist`")
                       .arg(NameLockSQL(session_, QStringLiteral("Artist"), QStringLiteral("Artist_Name"),
                                        QStringLiteral("`Artist_Name`"))))
                .toString(),
            scalar(QStringLiteral("SELECT ") + NameLockSQL(session_, QStringLiteral("Artist"),
                                                           QStringLiteral("Artist_Name"), QStringLiteral("'ABBA'")))
                .toString());
}

// The names' lock is spelled from the names alone: taking and giving it back reads no row of the
// names' table, whether it holds a hundred names or thousands (the session's own counters of rows
// read, less what reading them costs).
TEST_F(RecordsTest, ANamesLockReadsNoRowOfTheNamesTable) {
  const auto rowsRead = [&] {
    return scalar(QStringLiteral("SELECT SUM(`VARIABLE_VALUE`) FROM `information_schema`.`SESSION_STATUS` WHERE "
                                 "`VARIABLE_NAME` LIKE 'HANDLER\\_READ\\_%'"))
        .toLongLong();
  };
  const auto fill = [&](int Names) {
    QStringList rows;
    for (int i = count(QStringLiteral("Artist")); i < Names; ++i)
      rows << QStringLiteral("('name %1')").arg(i);
    scalar(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ") + rows.join(u','));
  };
  TBaseArtist warm;  // the session reads its name column's description once
  warm.Name = QStringLiteral("warm");
  { const TReferenceNameLock names(session_, NameOf(warm)); }
  for (const int names : {100, 5000}) {
    SCOPED_TRACE(names);
    fill(names);
    ASSERT_EQ(count(QStringLiteral("Artist")), names);
    const qint64 before = rowsRead();
    const qint64 reading = rowsRead() - before;
    const qint64 start = rowsRead();
    for (const QString &name :
         {QStringLiteral("name 7"), QStringLiteral("Not stored"), QStringLiteral("NAME 9\u00a0")}) {
      TBaseArtist artist;
      artist.Name = name;
      const TReferenceNameLock held(session_, NameOf(artist));
    }
    EXPECT_EQ(rowsRead() - start - reading, 0);
  }
}

// The text columns' lengths the program fits texts to are those of the schema it makes; every
// name column and every text a tag or a user fills has one.
TEST_F(RecordsTest, TheTextColumnsLengthsAreTheSchemas) {
  auto lock = session_.Lock();
  session_.ExecuteQuery(QStringLiteral("SELECT `COLUMN_NAME`, `CHARACTER_MAXIMUM_LENGTH` FROM "
                                       "`information_schema`.`COLUMNS` WHERE `TABLE_SCHEMA` = DATABASE() AND "
                                       "`DATA_TYPE` = 'varchar'"),
                        QString());
  TDBQuery &q = session_.Query();
  const QStringList filled = {"File_Song",      "File_Title", "File_CD",   "File_Comment",
                              "Artist_Comment", "Text_File",  "File_Path", "Partition_Folder"};
  int named = 0;
  for (; !q.Eof(); q.Next()) {
    const QString column = q.AsString(0);
    SCOPED_TRACE(column.toStdString());
    const qsizetype chars = talvenor::base::TextColumnChars(column);
    if (column.endsWith(QStringLiteral("_Name")) || filled.contains(column)) {
      ++named;
      EXPECT_EQ(chars, q.Value(1).toLongLong());
    } else if (chars != 0) {
      EXPECT_EQ(chars, q.Value(1).toLongLong());
    }
  }
  EXPECT_GT(named, 20);
}

// A name made inside a longer write is told to the lists once that write is stored, and only
// then: a list read again while the write is open would offer a row its rollback may take back.
// A part of the write behind a savepoint that fails takes its name and identifier back with it,
// and tells nothing; the write around it goes on and is stored.
TEST_F(RecordsTest, ANameMadeInsideAWriteIsToldAfterItsCommitAndNotWhenItsPartIsRolledBack) {
  QStringList told;
  session_.SetUpdateIDNotifier([&](TBaseTableType table) {
    told << QStringLiteral("%1 %2").arg(int(table)).arg(session_.InTransaction() ? "in the write" : "stored");
  });
  struct Case {
    const char *what;
    bool partFails;
  };
  for (const Case &c : {Case{"stored", false}, Case{"its part rolled back", true}}) {
    SCOPED_TRACE(c.what);
    told.clear();
    TBaseAlbum kept, made;
    kept.Name = QStringLiteral("Kept %1").arg(c.what);
    made.Name = QStringLiteral("Made %1").arg(c.what);
    RunBaseWrite(session_, [&] {
      TBaseRecords(session_).UpdateID(kept);
      try {
        RunBaseWrite(session_, "test_part", [&] {
          TBaseRecords(session_).UpdateID(made);
          if (c.partFails)
            throw Exception(QStringLiteral("refused"));
        });
      } catch (const Exception &) {
      }
      EXPECT_TRUE(told.isEmpty());
    });
    EXPECT_EQ(told, QStringList{QStringLiteral("%1 stored").arg(int(tblAlbum))});
    EXPECT_TRUE(kept.DBID.IsNotNull());
    EXPECT_EQ(made.DBID.IsNull(), c.partFails);
    EXPECT_EQ(count("Album"), c.partFails ? 1 : 2) << c.what;
    scalar(QStringLiteral("DELETE FROM `Album`"));
  }
}
