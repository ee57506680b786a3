// The schema script and the records' SQL mapping on the private test server: tables, keys and
// character sets of a new base, the session state the script leaves, round trips of every record
// class through INSERT/UPDATE with FillQuery and back through ParseDataSet, and lists loaded by
// their own select statements.
#include "base/BaseArtist.h"
#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "base/BaseFade.h"
#include "base/BasePartition.h"
#include "base/BaseReference.h"
#include "base/BaseSchema.h"
#include "base/BaseTableType.h"
#include "foundation/Language_Functions.h"

#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <limits>

namespace {

// Gives each test a schema of its own on the test server, filled by the base script and dropped
// afterwards, so a test can assert exact row counts and first identifiers. The helpers share one
// connection and its current query: save writes a record, load reads its row back into a second
// record, and scalar and loadList run statements of their own. Each of them replaces the result
// left by the one before, so a test must read what it needs from the query before it calls the
// next helper.
class BaseSchemaTest : public ::testing::Test {
protected:
  void SetUp() override {
    TALVENOR_REQUIRE_DB(env);
    TDBLogin login;
    login.Host = env.host;
    login.Port = env.port;
    login.User = env.user;
    login.Password = env.password;
    connection_.SetDBLogin(login);
    // The process id keeps test programs that run side by side apart, and the random number, 0 to
    // 999999, does so for the tests of one process: process 4321 may get tbase_4321_87.
    name_ = QStringLiteral("tbase_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->bounded(1000000));
    connection_.Connect(QString());
    connection_.CreateSchemaUTF(name_, true);
    // The script has to come last, because its tables go into the schema created just above.
    ExecuteBaseScript(connection_, SQL_CREATE_DB);
  }

  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp stopped early. The name is still empty if that
    // happened before it was chosen, and then there is no schema to drop.
    if (!name_.isEmpty())
      connection_.DropSchema(name_);
  }

  /// The first field of the first row of a statement.
  QVariant scalar(const QString &sql, const QString &table = QString()) {
    // The table's name takes the place of :Table in the statement. The end of the result is not
    // checked, so a statement passed here has to return at least one row.
    connection_.ExecuteQuery(sql, table);
    return connection_.Query().Value(0);
  }

  /// What the connection will do to save a record: INSERT for a null DBID (which then takes the
  /// new row's identifier), else UPDATE keyed on the first column.
  void save(TBaseData &record) {
    // The fields are filled before anything else because both the column names of the statement
    // and the key column of an UPDATE are taken from them.
    record.FillFields();
    const QStringList &fields = record.Fields.Names();
    TDBQuery &query = connection_.Query();
    // Decided once, while the DBID is still as the caller left it, so that the statement chosen
    // and the later taking over of the new identifier agree.
    const bool insert = record.DBID.IsNull();
    query.SetSQL(insert ? TDBQuery::InsertSQL(record.TableName(), record.Fields)
                        : TDBQuery::UpdateSQL(record.TableName(), record.Fields, fields.first()));
    // A failed ASSERT leaves only this helper, not the calling test; a new record then keeps its
    // null DBID.
    ASSERT_TRUE(record.FillQuery(query));
    query.Execute();
    // Reached only when the statement succeeded: an insert that the server refuses throws before
    // this, and the record stays without an identifier.
    if (insert)
      record.DBID = int(query.GetLastID());
  }

  /// The row of the record's DBID read into `into`.
  void load(const TBaseData &record, TBaseData &into) {
    TDBQuery &query = connection_.Query();
    // Only the table, the key column and the DBID come from the first record. Names cannot be
    // bound as parameters, so they are quoted into the text, while the identifier is bound.
    query.SetSQL(QStringLiteral("SELECT * FROM %1 WHERE %2 = :Id")
                     .arg(QuoteIdentifier(record.TableName()), QuoteIdentifier(record.IdColumn())));
    query.ParamByName("Id").SetValue(record.DBID.AsVariant());
    query.Execute();
    // If the row is missing, the helper returns here and the target record keeps whatever it held.
    ASSERT_FALSE(query.Eof());
    into.ParseDataSet(query);
  }

  /// The list's table through its own select statement.
  void loadList(TBaseDataListCommon &list) {
    // Parsing adds to what the list holds and throws on an identifier it already has, so a second
    // load without this would fail on its first repeated row.
    list.Clear();
    // When ExecuteQuery returns false, nothing is parsed and the list stays empty.
    if (connection_.ExecuteQuery(list.GetSelectSQL(), TBaseTableType::GetTableName(list.GetTable())))
      list.ParseDataSet(connection_.Query());
  }

  TDBConnection connection_;
  QString name_;
};

}  // namespace

// Compares what the server reports in information_schema with literal lists. Tables and foreign
// keys are compared in full, so a change of either in the script has to be made here too; columns
// and indexes are picked samples, apart from two index counts.
TEST_F(BaseSchemaTest, TablesKeysAndCharacterSets) {
  connection_.ExecuteQuery(QStringLiteral("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.TABLES "
                                          "WHERE TABLE_SCHEMA = :Db ORDER BY TABLE_NAME"),
                           QString(), {"Db", name_});
  QStringList tables;
  for (TDBQuery &q = connection_.Query(); !q.Eof(); q.Next()) {
    tables << q.AsString(0);
    EXPECT_EQ(q.AsString(1), "InnoDB") << q.AsString(0).toStdString();
    EXPECT_EQ(q.AsString(2), "utf8mb4_unicode_520_ci") << q.AsString(0).toStdString();
  }
  // The comparison is case-sensitive, so a server that stores table names in lower case fails
  // here.
  EXPECT_EQ(tables,
            (QStringList{"Album", "Artist", "Composer", "Country", "Fade", "File", "Info", "Ini", "Mood", "Partition",
                         "Producer", "Rate", "Setting", "Sex", "Style", "Temp", "TextAuthor", "Type", "User"}));
  // Numeric columns have no character set and are left out, so a count of 0 means that every text
  // column is utf8mb4.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%1' AND "
                                  "CHARACTER_SET_NAME IS NOT NULL AND CHARACTER_SET_NAME <> 'utf8mb4'")
                       .arg(name_))
                .toInt(),
            0);

  // Types and defaults are written as MariaDB reports them: the word NULL for a default of NULL, a
  // quoted '' for an empty text, and nothing at all for a column without a default, such as
  // User_Id, where IFNULL turns the missing value into an empty text.
  const struct {
    const char *table, *column, *type, *nullable, *defaultValue;
  } columns[] = {
      {"File", "File_Size", "bigint(20)", "YES", "NULL"},
      {"File", "File_Path", "varchar(4096)", "YES", "NULL"},
      {"File", "Text_File", "varchar(4096)", "YES", "NULL"},
      {"File", "Fade_Id", "int(11)", "YES", "NULL"},
      {"File", "Wave_Form", "longtext", "YES", "NULL"},
      {"File", "File_Channels", "tinyint(4)", "YES", "NULL"},
      {"Partition", "Partition_Folder", "varchar(4096)", "YES", "NULL"},
      {"Partition", "Partition_Synch", "tinyint(1)", "NO", "0"},
      {"Fade", "Fade_AFSTart", "int(11)", "YES", "NULL"},
      {"Fade", "Fade_Personal", "tinyint(1)", "YES", "NULL"},
      {"User", "User_Id", "bigint(20) unsigned", "NO", ""},
      {"User", "Password", "varchar(41)", "NO", "''"},
      {"User", "Allow_Settings", "tinyint(1)", "NO", "1"},
      {"Sex", "Sex_Name", "varchar(63)", "YES", "NULL"},
      {"Artist", "Artist_Comment", "varchar(511)", "YES", "NULL"},
      {"Mood", "Mood_Value", "int(11)", "NO", "0"},
      {"Ini", "Value", "text", "YES", "NULL"},
  };
  for (const auto &c : columns) {
    connection_.ExecuteQuery(
        QStringLiteral("SELECT COLUMN_TYPE, IS_NULLABLE, IFNULL(COLUMN_DEFAULT, ''), COLUMN_NAME FROM "
                       "information_schema.COLUMNS WHERE TABLE_SCHEMA = :Db AND TABLE_NAME = :T AND COLUMN_NAME = :C"),
        QString(), {"Db", name_, "T", c.table, "C", c.column});
    TDBQuery &q = connection_.Query();
    // Stops the test when the column does not exist, since there would be no row for the checks
    // below to read.
    ASSERT_FALSE(q.Eof()) << c.table << "." << c.column;
    EXPECT_EQ(q.AsString(0), c.type) << c.column;
    EXPECT_EQ(q.AsString(1), c.nullable) << c.column;
    EXPECT_EQ(q.AsString(2), c.defaultValue) << c.column;
    // The WHERE clause above finds a column name in any letter case, so its exact spelling has to
    // be compared separately.
    EXPECT_EQ(q.AsString(3), c.column);  // spelled as the records name them
  }

  // KEY_COLUMN_USAGE also lists primary and unique keys; only foreign keys have a referenced
  // table. Sorting by constraint name gives the order of the expected list.
  connection_.ExecuteQuery(QStringLiteral("SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, "
                                          "REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE "
                                          "TABLE_SCHEMA = :Db AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY 1"),
                           QString(), {"Db", name_});
  QStringList keys;
  for (TDBQuery &q = connection_.Query(); !q.Eof(); q.Next())
    keys << QStringLiteral("%1 %2.%3>%4.%5")
                .arg(q.AsString(0), q.AsString(1), q.AsString(2), q.AsString(3), q.AsString(4));
  // The constraint names are compared as they stand, including Fk_File_Producer, whose index is
  // called Fk_File_Producer_Id. Partition_FId has no key here, which is why a partition with an
  // unknown parent can be stored.
  EXPECT_EQ(keys, (QStringList{
                      "Fk_Artist_Country_Id Artist.Country_Id>Country.Country_Id",
                      "Fk_Artist_Sex_Id Artist.Sex_Id>Sex.Sex_Id",
                      "Fk_File_Album_Id File.Album_Id>Album.Album_Id",
                      "Fk_File_Artist_Id File.Artist_Id>Artist.Artist_Id",
                      "Fk_File_Composer_Id File.Composer_Id>Composer.Composer_Id",
                      "Fk_File_Fade_Id File.Fade_Id>Fade.Fade_Id",
                      "Fk_File_Info_Id File.Info_Id>Info.Info_Id",
                      "Fk_File_Mood_Id File.Mood_Id>Mood.Mood_Id",
                      "Fk_File_Partition_Id File.Partition_Id>Partition.Partition_Id",
                      "Fk_File_Producer File.Producer_Id>Producer.Producer_Id",
                      "Fk_File_Rate_Id File.Rate_Id>Rate.Rate_Id",
                      "Fk_File_Style_Id File.Style_Id>Style.Style_Id",
                      "Fk_File_Temp_Id File.Temp_Id>Temp.Temp_Id",
                      "Fk_File_Text_Author_Id File.Text_Author_Id>TextAuthor.TextAuthor_Id",
                      "Fk_File_Type_Id File.Type_Id>Type.Type_Id",
                  }));

  // SUB_PART is the number of leading characters indexed, turned into 0 when the whole column is.
  // So Album.AlbumName(Album_Name,10,1) covers ten characters and allows duplicates, while
  // User.User_X_Name(User_Name,0,0) covers the whole name and is unique.
  connection_.ExecuteQuery(QStringLiteral("SELECT TABLE_NAME, INDEX_NAME, COLUMN_NAME, IFNULL(SUB_PART, 0), NON_UNIQUE "
                                          "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = :Db ORDER BY 1, 2"),
                           QString(), {"Db", name_});
  QStringList indexes;
  for (TDBQuery &q = connection_.Query(); !q.Eof(); q.Next())
    indexes << QStringLiteral("%1.%2(%3,%4,%5)")
                   .arg(q.AsString(0), q.AsString(1), q.AsString(2), q.AsString(3), q.AsString(4));
  for (const char *index :
       {"Album.AlbumName(Album_Name,10,1)", "Artist.ArtistName(Artist_Name,10,1)", "File.FileName(File_Name,10,1)",
        "File.Filetitle(File_Title,10,1)", "File.Filepartition(Partition_Id,0,1)",
        "File.Fk_File_Producer_Id(Producer_Id,0,1)", "User.User_X_Name(User_Name,0,0)", "User.User_Id(User_Id,0,0)",
        "Ini.PRIMARY(Name,0,0)", "Partition.PartitionParent(Partition_FId,0,1)", "Style.StyleName(Style_Name,10,1)",
        "TextAuthor.TextAuthorName(TextAuthor_Name,10,1)", "Fade.FadeName(Fade_Name,10,1)"})
    EXPECT_TRUE(indexes.contains(index)) << index;
  // The server returns one row per indexed column, so an index over two columns would count twice.
  // The dot in the filter keeps out names such as Fk_File_Mood_Id, which contain File but belong
  // to the same table's entries anyway.
  EXPECT_EQ(indexes.filter(QStringLiteral("File.")).size(), 19);
  EXPECT_EQ(indexes.filter(QStringLiteral("Partition.")).size(), 2);

  connection_.ExecuteQuery(QStringLiteral("SELECT * FROM `:Table`"), "Setting");
  // No record has been saved in this test, so the one Setting row was written by the script
  // itself.
  EXPECT_EQ(connection_.Query().RecordCount(), 1);
  EXPECT_EQ(FieldAsString(connection_.Query(), "DB_Type"), "talvenor");
  EXPECT_EQ(FieldAsString(connection_.Query(), "DB_Version"), "3.1.0");
}

// Fade, Partition and User give their first new row the identifier 2, while Sex starts at 1. For
// partitions this does not mean that a first row exists: PartitionsAndBigFiles finds only the
// three it adds.
TEST_F(BaseSchemaTest, FirstRowsAndSessionState) {
  TBaseFade fade;
  fade.SetDefault();
  save(fade);
  EXPECT_EQ(fade.DBID.AsInteger(), 2);
  TBasePartition partition;
  partition.Name = QStringLiteral("Music");
  save(partition);
  EXPECT_EQ(partition.DBID.AsInteger(), 2);
  connection_.ExecuteQuery(QStringLiteral("INSERT INTO `:Table` (`User_Name`) VALUES ('admin')"), "User");
  EXPECT_EQ(connection_.Query().GetLastID(), 2);
  // The unique index on User_Name refuses the second admin.
  EXPECT_THROW(connection_.ExecuteQuery(QStringLiteral("INSERT INTO `:Table` (`User_Name`) VALUES ('admin')"), "User"),
               EMyError);
  TBaseSex sex;
  sex.Name = QStringLiteral("female");
  save(sex);
  EXPECT_EQ(sex.DBID.AsInteger(), 1);

  // A file without a fade is taken with the checks on; its Fade_Id stays NULL.
  connection_.ExecuteQuery(QStringLiteral("INSERT INTO `:Table` (`File_Name`) VALUES ('a.mp3')"), "File");
  EXPECT_TRUE(scalar(QStringLiteral("SELECT `Fade_Id` FROM `:Table`"), "File").isNull());
  // No fade has the identifier 99, so the foreign key on Fade_Id refuses the row. This would go
  // through if the script had left the key checks off.
  EXPECT_THROW(connection_.ExecuteQuery(QStringLiteral("INSERT INTO `:Table` (`Fade_Id`) VALUES (99)"), "File"),
               EMyError);

  // The script leaves the session as it found it; so does one that fails half-way (the tables
  // exist already), whatever the checks were before.
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@character_set_client")).toString(), "utf8mb4");
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@character_set_connection")).toString(), "utf8mb4");
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@character_set_results")).toString(), "utf8mb4");
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@foreign_key_checks")).toInt(), 1);
  EXPECT_THROW(ExecuteBaseScript(connection_, SQL_CREATE_DB), Exception);
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@foreign_key_checks")).toInt(), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@character_set_client")).toString(), "utf8mb4");
  // Starting with the checks off tells restoring apart from merely switching on: a script that
  // ended by setting them to 1 would pass the check above but not this one.
  connection_.ExecuteQuery(QStringLiteral("SET foreign_key_checks = 0"), QString());
  EXPECT_THROW(ExecuteBaseScript(connection_, SQL_CREATE_DB), Exception);
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@foreign_key_checks")).toInt(), 0);
  connection_.ExecuteQuery(QStringLiteral("SET foreign_key_checks = 1"), QString());
  EXPECT_THROW(ExecuteBaseScript(connection_, QStringLiteral("NO_SUCH_SCRIPT")), Exception);
}

TEST_F(BaseSchemaTest, ReferenceRoundTrips) {
  // 255 letters of two bytes each, 510 bytes in UTF-8, because the column's limit counts
  // characters and not bytes.
  const QString longName(255, QChar(u'я'));
  // clang-format off
  const QStringList names{
      "plain", "O'Brien", "quote\" and back`tick", "trailing backslash\\", "\\'; DROP TABLE Sex; -- ",
      ":Table :Sex_Name &Macro", "Кириллица 😀", "a\nb\r\n\tc", "", QString(63, QChar(u'x')),
  };
  // clang-format on
  for (const QString &name : names) {
    // Quotes, backslashes and texts that look like placeholders, such as :Table, have to come back
    // unchanged. The last name, 63 characters, just fills the column.
    TBaseSex sex;
    sex.Name = name;
    save(sex);
    TBaseSex back;
    load(sex, back);
    EXPECT_EQ(back.Name.AsString(), name);
    // Matters for the empty name, which has to stay an empty text and not turn into null; the
    // nameless record below is the opposite case.
    EXPECT_TRUE(back.Name.IsNotNull());
    EXPECT_EQ(back.DBID.AsInteger(), sex.DBID.AsInteger());
    EXPECT_TRUE(back.DBID.IsCommon);
  }
  TBaseSex nameless;
  save(nameless);
  TBaseSex back;
  // Set beforehand to show that reading a NULL replaces an old value instead of leaving it in
  // place.
  back.Name = QStringLiteral("stale");
  load(nameless, back);
  EXPECT_TRUE(back.Name.IsNull());

  // Too long for its column: refused, never cut.
  const qint64 before = scalar(QStringLiteral("SELECT COUNT(*) FROM `:Table`"), "Sex").toLongLong();
  TBaseSex tooLong;
  tooLong.Name = QString(64, QChar(u'x'));
  // The name is one character over varchar(63). A server in non-strict mode would shorten it and
  // only give a warning, so the unchanged row count is checked as well.
  EXPECT_THROW(save(tooLong), EMyError);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `:Table`"), "Sex").toLongLong(), before);
  TBaseAlbum album;
  album.Name = longName;
  save(album);
  TBaseAlbum albumBack;
  load(album, albumBack);
  EXPECT_EQ(albumBack.Name.AsString(), longName);
  EXPECT_TRUE(scalar(QStringLiteral("SELECT `Artist_Id` FROM `:Table`"), "Album").isNull());
  album.Name = longName + u'я';
  EXPECT_THROW(save(album), EMyError);

  // An update keeps the row and changes the name.
  TBaseTextAuthor author;
  author.Name = QStringLiteral("first");
  save(author);
  author.Name = QStringLiteral("second");
  // The first save gave the record its DBID, so this one becomes an UPDATE; the count of 1 below
  // shows that no second row was added.
  save(author);
  TBaseTextAuthor authorBack;
  load(author, authorBack);
  EXPECT_EQ(authorBack.Name.AsString(), "second");
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `:Table`"), "TextAuthor").toInt(), 1);

  // Value records: a null value is written as 0.
  for (const QVariant &value : {QVariant(), QVariant(5), QVariant(-3)}) {
    TBaseRate rate;
    rate.Name = QStringLiteral("r");
    rate.Value = TInteger(value);
    save(rate);
    TBaseRate rateBack;
    load(rate, rateBack);
    // toInt gives 0 for the null variant, so the three rounds expect 0, 5 and -3.
    EXPECT_EQ(rateBack.Value.AsInteger(), value.toInt());
    EXPECT_TRUE(rateBack.Value.IsNotNull());
  }

  // Artists: without country and sex both are NULL; read from the table alone the names are null.
  TBaseCountry country;
  country.Name = QStringLiteral("Россия");
  save(country);
  TBaseArtist artist;
  artist.Name = QStringLiteral("Земфира");
  artist.Comment = QStringLiteral("it's \"quoted\"");
  save(artist);
  EXPECT_TRUE(scalar(QStringLiteral("SELECT `Country_Id` FROM `:Table`"), "Artist").isNull());
  artist.Country.DBID = country.DBID;
  save(artist);
  TBaseArtist artistBack;
  load(artist, artistBack);
  EXPECT_EQ(artistBack.Comment.AsString(), "it's \"quoted\"");
  EXPECT_EQ(artistBack.Country.DBID.AsInteger(), country.DBID.AsInteger());
  EXPECT_TRUE(artistBack.Country.Name.IsNull());
  EXPECT_TRUE(artistBack.Sex.DBID.IsNull());
  TBaseArtist loner;
  loner.Name = QStringLiteral("Loner");
  save(loner);

  TBaseArtistList artists;
  loadList(artists);
  // Loner has no country, so a join that dropped artists without one would leave a single entry.
  ASSERT_EQ(artists.Count(), 2);
  EXPECT_EQ(artists[0]->Name.AsString(), "Loner");  // Latin before Cyrillic
  const TBaseArtist *joined = artists.FindByDBID(artist.DBID);
  ASSERT_NE(joined, nullptr);
  // The name is there this time because the list's own statement joins the country, whereas load
  // reads the artist's table alone.
  EXPECT_EQ(joined->Country.Name.AsString(), "Россия");
  EXPECT_EQ(joined->Country.DBID.AsInteger(), country.DBID.AsInteger());
  EXPECT_EQ(joined->List, &artists.AsDataList());
  EXPECT_TRUE(artists.FindByDBID(loner.DBID)->Country.DBID.IsNull());  // own NULL, not the join's
}

TEST_F(BaseSchemaTest, FadeRoundTrips) {
  TBaseFade fade;
  fade.Name = QStringLiteral("Evening's \"mix\"");
  // A reference into the record, so the later change of wmInStart reaches the next save without
  // being copied back.
  TSimpleFade &simple = fade.Fade.Simple;
  // Each mark gets a value of its own, 211, 322 and so on up to 1654, so two columns mixed up in
  // the mapping would show in the comparison.
  qint64 v = 100;
  for (TWaveMarkType type : {wmInStart, wmInLength, wmInVolume, wmInMix, wmOutStart, wmOutLength, wmOutVolume, wmOutMix,
                             wmStopLength, wmStopVolume, wmStopMix, wmAutoLength, wmAutoVolume, wmAutoDelay})
    simple.SetValue(type, v += 111);
  simple.SetValue(wmVolume, 5'000'000'000'000LL);  // beyond the int(11) column
  simple.SetValue(wmAutoDelayOn, 777);             // no column: kept as it is
  simple.UseAutoFade = simple.DoNotUsePlugins = simple.UseTagFade = true;
  simple.DeviceIndex = 3;
  fade.Fade.Color = clNone;
  fade.Fade.IsPersonal = true;
  save(fade);
  // save sets the DBID only after the insert, so the old identifier noted while the record was
  // being written is still null, although the old personal flag already holds the value written.
  EXPECT_TRUE(fade.OldDBID.IsNull());  // the state the insert was about to write
  EXPECT_TRUE(fade.OldPersonal);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Fade_UseFile` FROM `:Table`"), "Fade").toInt(), 1);

  TBaseFade back;
  // Loading leaves this mark alone, so the target has to start with the same 777 for the whole
  // structures to compare equal.
  back.Fade.Simple.SetValue(wmAutoDelayOn, 777);
  load(fade, back);
  EXPECT_EQ(back.Name.AsString(), fade.Name.AsString());
  TSimpleFade expected = simple;
  // A number too large for the column is stored as the nearest one that fits, here 2147483647,
  // unlike a name that is too long, which is refused.
  expected.SetValue(wmVolume, std::numeric_limits<qint32>::max());
  EXPECT_EQ(back.Fade.Simple, expected);
  EXPECT_EQ(back.Fade.Color, clNone);
  EXPECT_TRUE(back.Fade.IsPersonal);
  EXPECT_EQ(back.OldDBID.AsInteger(), fade.DBID.AsInteger());

  // Negative colours and values below the column go through signed.
  fade.Fade.Color = clWindow;
  // Below the column's range, so it comes back as -2147483648.
  simple.SetValue(wmInStart, -5'000'000'000LL);
  fade.Fade.IsPersonal = false;
  save(fade);
  // A common fade is written with NULL in this column, not 0; readers have to accept both.
  EXPECT_TRUE(scalar(QStringLiteral("SELECT `Fade_Personal` FROM `:Table`"), "Fade").isNull());
  load(fade, back);
  EXPECT_EQ(back.Fade.Color, clWindow);
  EXPECT_EQ(back.Fade.Simple.GetValue(wmInStart), std::numeric_limits<qint32>::min());
  EXPECT_FALSE(back.Fade.IsPersonal);
}

TEST_F(BaseSchemaTest, FadeRowsNullsAndNames) {
  // Makes the Russian word the translation of Default, so that a row storing the translated name
  // can be seen to read back as Default.
  LanguageManager().SetVar("Default", "По умолчанию");
  // The rows are built by SELECT without a table, so columns can be missing altogether. A missing,
  // NULL or empty name, an asterisk and the translated word all read as Default, while the
  // lower-case default is kept as a name. Volume and colour fall back to 100000 and 0xFFFFFF only
  // when missing or NULL: a stored colour of 0 stays 0. Fade_UseFile does not set UseTagFade,
  // Fade_TagFade does.
  const struct {
    const char *sql;
    const char *name;
    bool personal, useTagFade;
    qint64 volume;
    int color;
  } rows[] = {
      {"SELECT 7 AS Fade_Id", "Default", false, false, 100000, 0xFFFFFF},  // columns missing
      {"SELECT 7 AS Fade_Id, NULL AS Fade_Name, NULL AS Fade_Volume, NULL AS Fade_Color, NULL AS Fade_Personal",
       "Default", false, false, 100000, 0xFFFFFF},
      {"SELECT 7 AS Fade_Id, '' AS Fade_Name, 0 AS Fade_Personal", "Default", false, false, 100000, 0xFFFFFF},
      {"SELECT 7 AS Fade_Id, '*' AS Fade_Name, 1 AS Fade_Personal, 1 AS Fade_UseFile", "Default", true, false, 100000,
       0xFFFFFF},
      {"SELECT 7 AS Fade_Id, 'По умолчанию' AS Fade_Name", "Default", false, false, 100000, 0xFFFFFF},
      {"SELECT 7 AS Fade_Id, 'default' AS Fade_Name, 1 AS Fade_TagFade, 5 AS Fade_Volume, 0 AS Fade_Color", "default",
       false, true, 5, 0},
  };
  for (const auto &row : rows) {
    connection_.ExecuteQuery(QString::fromUtf8(row.sql), QString());
    TBaseFade fade;
    fade.ParseDataSet(connection_.Query());
    EXPECT_EQ(fade.Name.AsString(), row.name) << row.sql;
    EXPECT_EQ(fade.Fade.IsPersonal, row.personal) << row.sql;
    EXPECT_EQ(fade.Fade.Simple.UseTagFade, row.useTagFade) << row.sql;
    EXPECT_EQ(fade.Fade.Simple.GetValue(wmVolume), row.volume) << row.sql;
    EXPECT_EQ(int(fade.Fade.Color), row.color) << row.sql;
    // None of the rows supplies this mark, and its fallback is 0, unlike that of the volume.
    EXPECT_EQ(fade.Fade.Simple.GetValue(wmAutoDelay), 0) << row.sql;
  }
  connection_.ExecuteQuery(QStringLiteral("SELECT 3 AS Sex_Id"), QString());
  TBaseSex sex;
  sex.Name = QStringLiteral("stale");
  sex.ParseDataSet(connection_.Query());
  EXPECT_EQ(sex.DBID.AsInteger(), 3);
  // A column missing from the result clears the name just as a NULL would.
  EXPECT_TRUE(sex.Name.IsNull());
  // The variable outlives this test, so it is put back for those that run after it.
  LanguageManager().SetVar("Default", "Default");

  // The list holds the common fades: NULL and 0 in "Fade_Personal", not 1.
  for (const char *insert : {"INSERT INTO `:Table` (`Fade_Name`, `Fade_Personal`) VALUES ('null', NULL)",
                             "INSERT INTO `:Table` (`Fade_Name`, `Fade_Personal`) VALUES ('zero', 0)",
                             "INSERT INTO `:Table` (`Fade_Name`, `Fade_Personal`) VALUES ('one', 1)"})
    connection_.ExecuteQuery(QString::fromUtf8(insert), "Fade");
  TBaseFadeList fades;
  loadList(fades);
  ASSERT_EQ(fades.Count(), 2);
  EXPECT_EQ(fades[0]->Name.AsString(), "null");
  EXPECT_EQ(fades[1]->Name.AsString(), "zero");
}

// Every reader of "Fade_Personal" splits the rows alike, values no program writes (2, -1) too: the
// record, the common fades' list and the conditions the file saves and deletes use.
TEST_F(BaseSchemaTest, FadePersonalFlagReadAlikeByRecordAndStatements) {
  const struct {
    const char *stored;
    bool personal;
  } cases[] = {{"NULL", false}, {"0", false}, {"1", true}, {"2", true}, {"-1", true}};
  for (const auto &c : cases) {
    // Emptied in every round, so that the counts below speak of a single row.
    connection_.ExecuteQuery(QStringLiteral("DELETE FROM `:Table`"), "Fade");
    connection_.ExecuteQuery(
        QStringLiteral("INSERT INTO `:Table` (`Fade_Name`, `Fade_Personal`) VALUES ('x', %1)").arg(c.stored), "Fade");
    TBaseFade fade;
    // Deleting rows does not restart the numbering, so the identifier differs from round to round
    // and is read back; with one row in the table the maximum is that row's.
    fade.DBID = scalar(QStringLiteral("SELECT MAX(`Fade_Id`) FROM `:Table`"), "Fade").toInt();
    TBaseFade read;
    load(fade, read);
    EXPECT_EQ(read.Fade.IsPersonal, c.personal) << c.stored;
    // The two conditions have to divide the rows without gap or overlap. For a stored NULL the
    // personal one counts 0 and the common one 1, though in SQL a plain comparison with NULL is
    // neither true nor false.
    for (const bool personal : {true, false})
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `:Table` WHERE ") + TBaseFade::PersonalCondition(personal),
                       "Fade")
                    .toInt(),
                personal == c.personal ? 1 : 0)
          << c.stored << " personal " << personal;
    TBaseFadeList fades;
    loadList(fades);
    EXPECT_EQ(fades.Count(), c.personal ? 0 : 1) << c.stored;
  }
}

TEST_F(BaseSchemaTest, PartitionsAndBigFiles) {
  // Two slashes and 998 Cyrillic letters make 1000 characters but 1998 bytes in UTF-8.
  const QString path1000 = u'/' + QString(998, QChar(u'п')) + u'/';
  TBasePartition top;
  top.Name = QStringLiteral("Top");
  top.Folder = path1000;
  top.Sync = true;
  save(top);
  TBasePartition child;
  child.Name = QStringLiteral("Child");
  // The parent has to be saved first, since its identifier exists only after the insert.
  child.ParentID = top.DBID;
  save(child);
  TBasePartition back;
  load(top, back);
  EXPECT_EQ(back.Folder.AsString(), path1000);
  EXPECT_TRUE(back.Sync);
  EXPECT_TRUE(back.ParentID.IsNull());
  // Read into the record that still holds the top partition, so a folder, flag or parent not
  // overwritten would show below.
  load(child, back);
  EXPECT_EQ(back.Folder.AsString(), "");  // NULL reads as the empty text
  EXPECT_TRUE(back.Folder.IsNotNull());
  EXPECT_FALSE(back.Sync);
  EXPECT_EQ(back.ParentID.AsInteger(), top.DBID.AsInteger());
  TBasePartition tooDeep;
  // One character more than varchar(4096) takes.
  tooDeep.Folder = QString(4097, QChar(u'a'));
  EXPECT_THROW(save(tooDeep), EMyError);

  connection_.ExecuteQuery(
      QStringLiteral("INSERT INTO `:Table` (`Partition_FId`, `Partition_Name`) VALUES (99, 'Orphan')"), "Partition");
  TBasePartitions partitions;
  loadList(partitions);
  ASSERT_EQ(partitions.Count(), 3);
  const TBasePartition *loadedTop = partitions.FindByDBID(top.DBID);
  ASSERT_EQ(loadedTop->Children.size(), 1);
  EXPECT_EQ(loadedTop->Children[0]->Name.AsString(), "Child");
  // A partition whose parent does not exist stays in the list, without a parent, instead of being
  // dropped or stopping the load.
  EXPECT_EQ(partitions.FindByName("Orphan")->Parent, nullptr);
  loadList(partitions);  // a second load holds each row once
  EXPECT_EQ(partitions.Count(), 3);

  // A file of 5 GB and a path of 1,000 characters are stored whole.
  connection_.ExecuteQuery(QStringLiteral("INSERT INTO `:Table` (`File_Size`, `File_Path`) VALUES (:Size, :Path)"),
                           "File", {"Size", "5368709120", "Path", path1000});
  connection_.ExecuteQuery(QStringLiteral("SELECT * FROM `:Table`"), "File");
  // 5368709120 is more than 32 bits can hold, so a narrower type anywhere on the way would change
  // it.
  EXPECT_EQ(TBaseData::FieldInt64(connection_.Query(), "File_Size", 0), 5368709120LL);
  EXPECT_EQ(FieldAsString(connection_.Query(), "File_Path"), path1000);
}

TEST_F(BaseSchemaTest, ListLoadsAndDuplicates) {
  TBaseComposerList composers;
  loadList(composers);
  EXPECT_TRUE(composers.IsEmpty());
  EXPECT_EQ(composers.GetCaption(), LangText("Data_Composer"));

  for (const char *name : {"b", "A", "c"}) {
    TBaseComposer composer;
    composer.Name = QString::fromUtf8(name);
    save(composer);
  }
  loadList(composers);
  loadList(composers);
  QStringList got;
  for (const TBaseComposer *c : composers)
    got << c->Name.AsString();
  // The rows were saved as b, A, c, so the order comes from the list's statement, and two loads in
  // a row still give three names.
  EXPECT_EQ(got, (QStringList{"A", "b", "c"}));

  // Value tables come in value order, whatever order the rows have.
  for (int value : {3, 0, 0}) {
    TBaseMood mood;
    mood.Name = QString::number(value);
    mood.Value = value;
    save(mood);
  }
  TBaseMoodList moods;
  loadList(moods);
  // The two moods with the value 0 are separate rows with their own identifiers, so both are kept;
  // 3 was saved first but comes last.
  ASSERT_EQ(moods.Count(), 3);
  EXPECT_EQ(moods[2]->Value.AsInteger(), 3);

  // Reading starts at the current row; a repeated identifier stops it, keeping what was read.
  connection_.ExecuteQuery(QStringLiteral("SELECT 1 AS Sex_Id, 'a' AS Sex_Name UNION ALL SELECT 2, 'b' "
                                          "UNION ALL SELECT 1, 'c' UNION ALL SELECT 3, 'd'"),
                           QString());
  TBaseSexList sexes;
  // The third row repeats identifier 1 and throws, so the list keeps rows 1 and 2, and the row
  // with identifier 3 is not reached.
  EXPECT_THROW(sexes.ParseDataSet(connection_.Query()), EPropDuplicateError);
  EXPECT_EQ(sexes.Count(), 2);
  connection_.ExecuteQuery(QStringLiteral("SELECT 1 AS Sex_Id UNION ALL SELECT 2"), QString());
  // Steps past the first row before parsing, so only the row with identifier 2 is left to read.
  connection_.Query().Next();
  sexes.Clear();
  sexes.ParseDataSet(connection_.Query());
  ASSERT_EQ(sexes.Count(), 1);
  EXPECT_EQ(sexes[0]->DBID.AsInteger(), 2);
}
