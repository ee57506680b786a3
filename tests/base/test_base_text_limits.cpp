// Text a user typed or pasted, or a program handed over, on every road a save takes: text up to
// its column's length, counted in characters as the server counts them, is stored whole; a longer
// one is refused before anything is written, in the user's language, by the field it came from.
#include "base/BaseArtist.h"
#include "base/BaseFade.h"
#include "base/BaseFileStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseReference.h"
#include "base/BaseUserStore.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basefilestorefixture.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

namespace {

// One table of save roads drives the whole test. For each language, road and kind of letter, a
// text of exactly the column's length is saved and read back by the road's own query. Then a text
// one character longer is tried on a newly prepared row, and the error text, the transaction state
// and digests of the tables are checked. The fixture supplies those digests and the inserts that
// give the editing roads a row. The roads share one base throughout, so a new road needs texts and
// names that don't clash with those of the others.
class TextLimits : public talvenor::test::BaseFileStoreTest {
protected:
  /// Every row of the tables a save could write, as one digest per table.
  QString contents() {
    // CONCAT_WS leaves out NULL arguments, so columns that may be NULL go through IFNULL to keep
    // their place: an artist 7 named X without a comment reads "7|X|", not "7|X". A table that a
    // new road can write belongs here too, or a write to it goes unnoticed.
    const std::pair<const char *, const char *> tables[] = {
        {"Artist", "Artist_Id, Artist_Name, IFNULL(Artist_Comment, '')"},
        {"Style", "Style_Id, Style_Name"},
        {"User", "User_Id, User_Name"},
        {"Partition", "Partition_Id, Partition_Name, IFNULL(Partition_Folder, '')"},
        {"Fade", "Fade_Id, IFNULL(Fade_Name, '')"},
        {"File", "File_Id, IFNULL(File_Title, ''), IFNULL(Artist_Id, 0)"}};
    QStringList digests;
    for (const auto &[table, columns] : tables)
      digests << scalar(QStringLiteral("SELECT IFNULL(MD5(GROUP_CONCAT(CONCAT_WS('|', %1) ORDER BY 1)), '') FROM `%2`")
                            .arg(QString::fromLatin1(columns), QString::fromLatin1(table)))
                     .toString();
    return digests.join(u' ');
  }
  /// A new row of the statement's table, its identifier.
  int row(const QString &sql) {
    // The insert runs through scalar() and its result is ignored. LAST_INSERT_ID() is kept per
    // connection, so the next query must use the same connection with no other insert between
    // them.
    scalar(sql);
    return scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
  }
};

/// Chars characters: the first one Lead, the rest Unit.
QString spelled(QChar Lead, const QString &Unit, qsizetype Chars) {
  // The lead counts as the first character, so the loop starts at 1: Chars 3 with "a" gives "Aaa".
  // With a letter of two UTF-16 units the same call gives 3 characters but a size() of 5.
  QString text(Lead);
  for (qsizetype i = 1; i < Chars; ++i)
    text += Unit;
  return text;
}

/// The text as a folder the base stores as it is: its first and last characters made slashes.
QString asFolder(const QString &Text) {
  // A last character outside the basic plane takes two UTF-16 units, and cutting one would leave
  // half a pair. For a lead and two such letters (5 units), mid(1, 2) keeps the middle letter
  // whole between the slashes. The text needs at least two characters, one for each slash.
  const qsizetype last = Text.back().isLowSurrogate() ? 2 : 1;
  return u'/' + Text.mid(1, Text.size() - 1 - last) + u'/';
}

}  // namespace

TEST_F(TextLimits, ATextLongerThanItsColumnIsRefusedByItsFieldBeforeAnythingIsWritten) {
  // Both file roads put their rows in this partition, under its folder.
  const int partitionId = partition(QStringLiteral("Music"), 0, QStringLiteral("/m/"));
  // Each road: the column's length, the field's caption, the row it edits (none: it makes one),
  // a save of the text into it, and what the row written holds (by the identifier the save gives).
  struct Road {
    const char *what;
    qsizetype chars;
    const char *caption;
    std::function<int()> prepare;
    // Roads that make a row ignore the identifier passed in and return the new one; the editing
    // roads return the one they were given.
    std::function<int(int, const QString &)> save;
    const char *stored;
    // Needed where the save itself reshapes the text, as the folder road does; the expected value
    // must then be reshaped the same way.
    std::function<QString(const QString &)> storedAs = {};  // none: the text itself
  };
  const auto none = [] { return 0; };
  // A road's position here picks the first letter of its texts. The lambdas capture by reference,
  // so they may only run while this test's locals live.
  const Road roads[] = {
      {"a new artist", 255, "Data_Artist", none,
       [&](int, const QString &text) {
         TBaseArtist artist;
         artist.Name = text;
         TBaseRecords(session_).SaveBaseData(artist);
         return artist.DBID.AsInteger();
       },
       "SELECT Artist_Name FROM Artist WHERE Artist_Id = %1"},
      {"an artist renamed", 255, "Data_Artist",
       [&] { return row(QStringLiteral("INSERT INTO Artist (Artist_Name) VALUES (UUID())")); },
       [&](int id, const QString &text) {
         TBaseArtistList list;
         TBaseRecords(session_).LoadBaseDataList(list);
         TBaseArtist edited;
         // The copy takes the new name while the listed artist stays as loaded, so the save
         // receives both states.
         edited.Assign(*list.FindByDBID(TInteger(id)));
         edited.Name = text;
         TBaseRecords(session_).SaveBaseData(edited, *list.FindByDBID(TInteger(id)));
         return id;
       },
       "SELECT Artist_Name FROM Artist WHERE Artist_Id = %1"},
      {"an artist's comment", 511, "SaveConflict.Field.Artist_Comment", none,
       [&](int, const QString &text) {
         TBaseArtist artist;
         // A fresh 36-character name keeps the rows of repeated rounds apart and stays well under
         // 255, so only the comment can be too long.
         artist.Name = QUuid::createUuid().toString(QUuid::WithoutBraces);
         artist.Comment = text;
         TBaseRecords(session_).SaveBaseData(artist);
         return artist.DBID.AsInteger();
       },
       "SELECT Artist_Comment FROM Artist WHERE Artist_Id = %1"},
      {"a new style", 63, "Data_Style", none,
       [&](int, const QString &text) {
         TBaseStyle style;
         style.Name = text;
         TBaseRecords(session_).SaveBaseData(style);
         return style.DBID.AsInteger();
       },
       "SELECT Style_Name FROM Style WHERE Style_Id = %1"},
      {"a user renamed", 30, "Data_User",
       [&] {
         // A UUID has 36 characters and the user's name holds 30, hence the LEFT.
         return row(QStringLiteral("INSERT INTO User (User_Name, Password, Admin) VALUES (LEFT(UUID(), 30), '', 0)"));
       },
       [&](int id, const QString &text) {
         TBaseUserList list;
         TBaseRecords(session_).LoadBaseDataList(list);
         // This reference points into the list, which must outlive the save that receives it.
         const auto &read = static_cast<const TBaseUser &>(*list.FindByDBID(TInteger(id)));
         TBaseUser edited;
         edited.Assign(read);
         edited.Name = text;
         TBaseUserStore(session_).SaveBaseUser(edited, &read);
         return id;
       },
       "SELECT User_Name FROM User WHERE User_Id = %1"},
      {"a new partition", 255, "Data_Partition", none,
       [&](int, const QString &text) {
         TBasePartition added;
         added.Name = text;
         TBasePartitionTree(session_).AddPartition(added, false);
         return added.DBID.AsInteger();
       },
       "SELECT Partition_Name FROM `Partition` WHERE Partition_Id = %1"},
      {"a partition's folder", 4096, "SaveConflict.Field.Partition_Folder",
       [&] {
         return row(
             QStringLiteral("INSERT INTO `Partition` (Partition_Name, Partition_Folder) VALUES (UUID(), '/old/')"));
       },
       [&](int id, const QString &text) {
         // The slashes replace characters instead of being added, so a text of 4096 or 4097
         // characters keeps its count, which the error text must report.
         const QString folder = asFolder(text);
         TBasePartitions tree;
         TBaseRecords(session_).LoadBaseDataList(tree);
         TBasePartition edited;
         edited.Assign(*tree.FindByDBID(TInteger(id)));
         edited.Folder = folder;
         TBasePartitionTree(session_).UpdatePartitionAndFolder(edited, *tree.FindByDBID(TInteger(id)));
         return id;
       },
       "SELECT Partition_Folder FROM `Partition` WHERE Partition_Id = %1", asFolder},
      {"a fade preset's name", 255, "Data_Fade", none,
       [&](int, const QString &text) {
         TBaseFade fade;
         fade.Name = text;
         TBaseRecords(session_).SaveBaseData(fade);
         return fade.DBID.AsInteger();
       },
       "SELECT Fade_Name FROM Fade WHERE Fade_Id = %1"},
      {"a file's title edited", 255, "SaveConflict.Field.File_Title",
       [&] { return fileRow(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("/m/"), partitionId); },
       [&](int id, const QString &text) {
         // Two objects are needed: the original keeps the row as read, and only the copy gets the
         // new title.
         TBaseFile original, file;
         TBaseFileStore(session_).FillFile(id, original);
         file.Assign(original);
         file.Title = text;
         TBaseFileStore(session_).SaveBaseFileChanges(original, file, {});
         return id;
       },
       "SELECT File_Title FROM File WHERE File_Id = %1"},
      {"a new file's artist typed", 255, "Data_Artist", none,
       [&](int, const QString &text) {
         TBaseFile file;
         file.Name = QUuid::createUuid().toString(QUuid::WithoutBraces);
         file.Folder = QStringLiteral("/m/");
         file.Partition.DBID = partitionId;
         // Only the name is given, with no artist identifier, so the save has to link the file to
         // an artist; the query therefore reads the name through the file's row.
         file.Artist.Name = text;
         TBaseFileStore(session_).SaveBaseFile(file);
         return file.DBID.AsInteger();
       },
       "SELECT Artist_Name FROM File JOIN Artist USING (Artist_Id) WHERE File_Id = %1"},
  };
  // Letters of one UTF-16 unit and of two (outside the basic plane): the column counts each one.
  const std::pair<const char *, QString> units[] = {{"ASCII", QStringLiteral("a")},
                                                    {"accented", QStringLiteral("\u00e9")},
                                                    {"outside the basic plane", QStringLiteral("\U0001D11E")}};
  QTemporaryDir languageData;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      languageData.path() + QLatin1Char('/'));
  // Declared after the language directory, the guard runs before that directory is removed, and it
  // restores English even if a save throws.
  const auto english = qScopeGuard([] { LanguageManager().ChangeLocale(QStringLiteral("ENG")); });
  for (const char *language : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(language));
    for (int r = 0; r < int(std::size(roads)); ++r)
      for (const auto &[kind, unit] : units) {
        const Road &road = roads[r];
        SCOPED_TRACE(std::string(language) + ": " + road.what + ", " + kind);
        // Names of their own for each road and language (Latin, Cyrillic capitals).
        const QChar lead(char16_t((language[0] == 'E' ? 0x41 : 0x410) + r));
        // For an artist outside the basic plane this is 255 characters but 509 UTF-16 units, so a
        // limit that counted units would refuse it here.
        const QString fits = spelled(lead, unit, road.chars);
        const int id = road.save(road.prepare(), fits);
        EXPECT_EQ(scalar(QString::fromLatin1(road.stored).arg(id)).toString(),
                  road.storedAs ? road.storedAs(fits) : fits);

        const QString longer = spelled(lead.toLower(), unit, road.chars + 1);
        const int edited = road.prepare();
        // Taken after prepare(), whose own insert would otherwise show up as a change made by the
        // refused save.
        const QString before = contents();
        // Stays empty if the save goes through, so the comparison below fails in that case too.
        QString refused;
        try {
          road.save(edited, longer);
        } catch (const Exception &e) {
          refused = e.message();
        }
        // The message names the field, the length found and the limit, 256 and 255 for an artist.
        // The expected text is looked up under the current locale, so a message in the wrong
        // language fails as well.
        EXPECT_EQ(refused, LangFormat(QStringLiteral("Error.Text.TooLong"), LangText(QString::fromLatin1(road.caption)),
                                      QString::number(road.chars + 1), QString::number(road.chars)));
        // A refusal must not leave a transaction open, since the following rounds use the same
        // session.
        EXPECT_FALSE(session_.InTransaction());
        EXPECT_EQ(contents(), before);
      }
  }
}
