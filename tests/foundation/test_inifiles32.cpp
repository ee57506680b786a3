/*
 * Checks an ini store that keeps its sections and keys as text: parsing, edits, typed values,
 * saving and the scrambling of secrets. The IniBuffer and IniValues tests work in memory and
 * compare Buffer() or the values read back, while the IniFile tests go through real files and look
 * at bytes, times and modes. A write marks the object changed and SaveToFile clears the mark;
 * TIniFile32 also saves by itself when it is destroyed or given another file name. The Scramble
 * tests cover the text form that EncryptKey stores. Its pass phrase is shared by the process, so
 * the test that changes it puts the default back.
 */
#include "foundation/IniFiles32.h"
#include "foundation/KZCrypt.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty, so the caller's comparison fails. Without the Text
// flag, line ends and the byte order mark arrive as they are on disk.
QByteArray readBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves this function only; the calling test goes on, marked as failed.
void writeBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class IniFile : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString path(const QString &name = QStringLiteral("a.ini")) const { return dir.filePath(name); }
};

}  // namespace

TEST(IniBuffer, ReadsByTheLineRules) {
  TIniFile32Common ini;
  ini.LoadFromString(QStringLiteral("top=before any section\r\n"
                                    "[Main]\r\n"
                                    "Empty=\r\n"
                                    "Name=first\r\n"
                                    "Name=second\r\n"
                                    "Spaced =x\r\n"
                                    "; comment=no\r\n"
                                    "Eq=a=b\r\n"
                                    "  [Other]  \r\n"
                                    "Name=other\r\n"));
  // In a read, a bar in the key separates alternatives tried from left to right: "Missing|Name"
  // falls through to Name, "Eq|Name" stops at Eq, and the default comes when none is found.
  const struct {
    const char *section, *ident, *want;
  } cases[] = {
      {"Main", "Empty", "dflt"},   // nothing after "=" reads as the default
      {"Main", "Name", "first"},   // the first line of a key decides
      {"MAIN", "Name", "first"},   // headers match in any case
      {"Main", "name", "dflt"},    // keys do not
      {"Main", "Spaced", "dflt"},  // a trailing space is part of the key
      {"Main", "Spaced ", "x"},     {"Main", "Eq", "a=b"},
      {"Main", "top", "dflt"},      {"Other", "Name", "other"},  // blanks around a header belong to no name
      {" other ", "Name", "other"}, {"Main", "Missing|Name", "first"},
      {"Main", "Eq|Name", "a=b"},   {"Main", "Missing|Gone", "dflt"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ini.StringRead(QString::fromUtf8(c.section), QString::fromUtf8(c.ident), QStringLiteral("dflt")),
              QString::fromUtf8(c.want))
        << c.section << "/" << c.ident;
  EXPECT_EQ(ini.ReadSections(), QStringList({"Main", "Other"}));
  // The list keeps both Name lines and even the comment with an equals sign, so it pairs by
  // position with the values below.
  EXPECT_EQ(ini.ReadSectionNames("Main"), QStringList({"Empty", "Name", "Name", "Spaced ", "; comment", "Eq"}));
  EXPECT_EQ(ini.ReadSectionValues("Main"), QStringList({"", "first", "second", "x", "no", "a=b"}));
  // The line is listed above, yet a name that starts with a semicolon is not found as a key.
  EXPECT_FALSE(ini.HasKey("Main", "; comment"));
  // Neither loading nor reading may set the mark, or a file that was only read would count as
  // edited.
  EXPECT_FALSE(ini.Changed());
}

TEST(IniBuffer, WritesPlaceNewLinesByTheSectionShape) {
  // A new section goes to the end after a blank line. A new key goes below the last key of its
  // section, before the blank line that parts it from the next, or right below the header if there
  // are no keys. Of duplicate keys the first is changed, and an empty key writes nothing. Unlike
  // in a read, a bar is an ordinary character here, so "A|B" is one key. A CRLF inside a value
  // becomes one blank, not two.
  const struct {
    const char *before, *section, *ident, *value, *after;
  } cases[] = {
      {"", "S", "K", "v", "[S]\r\nK=v\r\n"},
      {"[A]\r\nx=1\r\n", "S", "K", "v", "[A]\r\nx=1\r\n\r\n[S]\r\nK=v\r\n"},
      {"[S]\r\na=1\r\n\r\n[T]\r\n", "S", "K", "v", "[S]\r\na=1\r\nK=v\r\n\r\n[T]\r\n"},
      {"[S]\r\n[T]\r\n", "S", "K", "v", "[S]\r\nK=v\r\n[T]\r\n"},
      {"[T]\r\n[S]\r\na=1\r\n", "s", "K", "v", "[T]\r\n[S]\r\na=1\r\nK=v\r\n"},
      {"[S]\r\nK=old\r\nK=2\r\n", "S", "K", "new", "[S]\r\nK=new\r\nK=2\r\n"},
      {"[S]\r\n", "S", "", "v", "[S]\r\n"},
      {"[S]\r\n", "S", "A|B", "v", "[S]\r\nA|B=v\r\n"},
      // a line break in a value, key or section can never start a line of its own
      {"[S]\r\n", "S", "K", "x\r\n[Evil]\r\nAdmin=1", "[S]\r\nK=x [Evil] Admin=1\r\n"},
      {"", "S]\n[T", "K\nL", "v", "[S] [T]\r\nK L=v\r\n"},
  };
  for (const auto &c : cases) {
    TIniFile32Common ini;
    ini.LoadFromString(QString::fromUtf8(c.before));
    ini.StringWrite(QString::fromUtf8(c.section), QString::fromUtf8(c.ident), QString::fromUtf8(c.value));
    EXPECT_EQ(ini.Buffer(), QString::fromUtf8(c.after)) << c.before << " + " << c.ident;
  }
  TIniFile32Common ini;
  ini.StringWrite("S", "K", "x\n[Evil]");
  EXPECT_FALSE(ini.HasSection("Evil"));
  EXPECT_TRUE(ini.Changed());
}

TEST_F(IniFile, AHeaderWithBlanksAroundItIsOneSectionForLookupAndSave) {
  // One header has a blank behind the bracket, the other has blanks inside it; both must be found
  // by the trimmed name.
  writeBytes(path(), "[Main] \r\nOld=1\r\n[ Second ]\r\n");
  {
    TIniFile32Common ini(path());
    EXPECT_TRUE(ini.HasSection("Main"));
    EXPECT_EQ(ini.StringRead("Main", "Old"), "1");
    ini.StringWrite("Main", "New", "2");
    ini.StringWrite("Second", "K", "3");
    EXPECT_EQ(ini.ReadSections(), QStringList({"Main", "Second"}));  // no second header was added
    ini.SaveToFile();
  }
  TIniFile32Common again(path());
  EXPECT_EQ(again.StringRead("Main", "Old"), "1");
  EXPECT_EQ(again.StringRead("Main", "New"), "2");
  EXPECT_EQ(again.StringRead("Second", "K"), "3");
  // Saving sorted the keys, so New stands before Old though it was added later, and the headers
  // lost their blanks.
  EXPECT_EQ(again.Buffer(), "[Main]\r\nNew=2\r\nOld=1\r\n\r\n[Second]\r\nK=3\r\n");
}

TEST(IniBuffer, SectionAndKeyOperations) {
  const QString base = QStringLiteral("[A]\r\nk=1\r\n;c\r\nj=2\r\n\r\n[B]\r\nk=3\r\n\r\n[Ab]\r\nz=9\r\n");
  TIniFile32Common ini;
  ini.LoadFromString(base);
  ini.DeleteSection("B");
  // The header and its key line go, but the blank lines before and after them both stay.
  EXPECT_EQ(ini.Buffer(), "[A]\r\nk=1\r\n;c\r\nj=2\r\n\r\n\r\n[Ab]\r\nz=9\r\n");
  // The argument is not compared as a whole name: "a" takes both A and Ab, in any letter case.
  ini.DeleteSections("a");
  EXPECT_EQ(ini.Buffer(), "");

  // Loading also resets the changed mark. Otherwise the check after the missing key would see the
  // mark of the deletions above.
  ini.LoadFromString(base);
  ini.DeleteKey("A", "missing");
  EXPECT_FALSE(ini.Changed());
  ini.DeleteKey("A", "k");
  EXPECT_TRUE(ini.Changed());
  EXPECT_FALSE(ini.HasKey("A", "k"));

  ini.LoadFromString(base);
  ini.MoveSection("A", "C");
  EXPECT_FALSE(ini.HasSection("A"));
  // Only lines with a key arrive in C; the comment ";c" is not carried along.
  EXPECT_EQ(ini.ReadSectionNames("C"), QStringList({"k", "j"}));

  ini.LoadFromString(base);
  EXPECT_TRUE(ini.MoveKey("A", "k", "A", "k2"));
  // The line ";c" has no equals sign and is listed with an empty name. The moved key lands behind
  // the last key, not in its old place.
  EXPECT_EQ(ini.ReadSectionNames("A"), QStringList({"", "j", "k2"}));
  EXPECT_FALSE(ini.MoveKey("A", "missing", "A", "x"));
  // With true as the last argument, the k that B already has stops the move, and j stays in A.
  EXPECT_FALSE(ini.MoveKey("A", "j", "B", "k", true));
  EXPECT_TRUE(ini.MoveKey("A", "j", "A", "j"));  // onto itself: kept
  EXPECT_EQ(ini.StringRead("A", "j"), "2");
  EXPECT_TRUE(ini.CopyKey("A", "j", "B", "j"));
  EXPECT_EQ(ini.StringRead("A", "j"), "2");
  EXPECT_EQ(ini.StringRead("B", "j"), "2");

  ini.LoadFromString("[S]\r\na=1\r\nnew=x\r\nb=2\r\n");
  // The renamed key keeps the place of "a", and the older line called "new" is removed, so no
  // duplicate arises. The last two arguments are put around the value: 1 becomes <1>.
  EXPECT_TRUE(ini.RenameKey("S", "a", "new", "<", ">"));
  EXPECT_EQ(ini.Buffer(), "[S]\r\nnew=<1>\r\nb=2\r\n");
  EXPECT_FALSE(ini.RenameKey("S", "zz", "y"));

  EXPECT_TRUE(ini.EncryptKey("S", "b", "bx"));
  EXPECT_FALSE(ini.HasKey("S", "b"));
  EXPECT_EQ(UnscrambleText(ini.StringRead("S", "bx")), "2");
  // Encrypting sets this mark; a file that holds such a key is saved with mode 0600, as the test
  // of secret files shows.
  EXPECT_TRUE(ini.Private());

  // Empty parts are skipped together with their separator, so no leading or doubled point appears.
  EXPECT_EQ(TIniFile32Common::Merge({"", "Left"}, "."), "Left");
  EXPECT_EQ(TIniFile32Common::Merge({"MainForm", "", "FrameBaseTables"}, "."), "MainForm.FrameBaseTables");
}

TEST_F(IniFile, SavesTheNormalisedTextByteForByte) {
  writeBytes(path(), "; lost above the first section\r\n"
                     "[zeta]\r\n"
                     "b=2\r\n"
                     "; kept comment\r\n"
                     "\r\n"
                     "A=1\r\n"
                     "[Alpha]\r\n"
                     "\xD1\x8F=\xD1\x8F\r\n"  // я
                     "x=1\n"
                     "[beta]\r\n");
  {
    TIniFile32 ini(path());
    ini.StringWrite("Beta", "k", "v");
  }
  // The saved form starts with a byte order mark, has its sections and keys sorted, ends lines
  // with CRLF and puts one blank line between sections. The line above the first header and the
  // blank line inside zeta are gone, and the comment leads its section. Writing to "Beta" found
  // [beta] and kept its spelling.
  EXPECT_EQ(readBytes(path()), QByteArray("\xEF\xBB\xBF"
                                          "[Alpha]\r\n"
                                          "x=1\r\n"
                                          "\xD1\x8F=\xD1\x8F\r\n"
                                          "\r\n"
                                          "[beta]\r\n"
                                          "k=v\r\n"
                                          "\r\n"
                                          "[zeta]\r\n"
                                          "; kept comment\r\n"
                                          "A=1\r\n"
                                          "b=2\r\n"));
}

TEST_F(IniFile, RewritesOnlyWhenTheTextChanged) {
  // This must already be in the form that saving produces, mark and CRLF included, or the first
  // save would differ from the file and rewrite it.
  const QByteArray golden("\xEF\xBB\xBF[A]\r\nk=1\r\n");
  writeBytes(path(), golden);
  const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
  // ReadWrite opens without truncating, so only the time changes.
  auto stamp = [&] {
    QFile f(path());
    f.open(QIODevice::ReadWrite);
    f.setFileTime(old, QFileDevice::FileModificationTime);
  };
  stamp();
  {
    TIniFile32 ini(path());
    ini.StringWrite("A", "k", "1");  // marks changed, same text
    EXPECT_TRUE(ini.Changed());
    ini.SaveToFile();
    EXPECT_FALSE(ini.Changed());
  }
  // The object has been destroyed by now, so this covers the save at its end as well as the
  // explicit one.
  EXPECT_EQ(QFileInfo(path()).lastModified().toUTC(), old);

  TIniFile32 ini(path());
  ini.StringWrite("A", "k", "2");
  ini.SaveToFile();
  EXPECT_EQ(readBytes(path()), QByteArray("\xEF\xBB\xBF[A]\r\nk=2\r\n"));
  stamp();
  ini.SaveToFile();
  EXPECT_EQ(QFileInfo(path()).lastModified().toUTC(), old);

  TIniFile32 empty(path("never.ini"));
  // An empty key writes nothing, so there is no text to save and no file may appear.
  empty.StringWrite("A", "", "x");
  empty.SaveToFile();
  EXPECT_FALSE(QFileInfo::exists(path("never.ini")));
}

TEST_F(IniFile, FileNameChangesSaveTheOldFileAndLoadTheNewOne) {
  writeBytes(path("b.ini"), "[B]\r\nk=b\r\n");
  // The folder "sub" does not exist yet; saving has to make it.
  TIniFile32 ini(path("sub/a.ini"));
  ini.StringWrite("A", "k", "a");
  // The old text must be saved before the new file is loaded, since loading replaces the buffer
  // and A would be lost.
  ini.SetFileName(path("b.ini"));
  EXPECT_EQ(readBytes(path("sub/a.ini")), QByteArray("\xEF\xBB\xBF[A]\r\nk=a\r\n"));
  EXPECT_EQ(ini.StringRead("B", "k"), "b");
  EXPECT_FALSE(ini.HasSection("A"));
  EXPECT_EQ(TIniFile32::StringRead(path("sub/a.ini"), "A", "k", "d"), "a");
  EXPECT_EQ(TIniFile32::StringRead(path("none.ini"), "A", "k", "d"), "d");

  TIniFile32 noAuto(path("c.ini"), TTextEncoding::UTF8, false);
  noAuto.StringWrite("A", "k", "v");
  // With false as the third constructor argument, the change of name drops the unsaved value
  // instead of writing c.ini.
  noAuto.SetFileName(path("d.ini"));
  EXPECT_FALSE(QFileInfo::exists(path("c.ini")));
}

TEST_F(IniFile, SecretFilesAreOwnerOnlyAndWriteErrorsRaise) {
  {
    TIniFile32 ini(path("secret.ini"));
    ini.StringWrite("DB", "Password", "plain");
    // Without a third argument the scrambled text replaces the value under the same key.
    ini.EncryptKey("DB", "Password");
  }
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(path("secret.ini")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(UnscrambleText(TIniFile32::StringRead(path("secret.ini"), "DB", "Password", "")), "plain");

  // A folder in the file's place cannot be replaced by a file, not even by root; a file in the
  // place of its folder keeps the folder from being made. Both raise, naming the file.
  QDir().mkpath(path("taken.ini"));
  ASSERT_TRUE(QFile(path("plain")).open(QIODevice::WriteOnly));
  for (const QString &name : {path("taken.ini"), path("plain/sub/a.ini")}) {
    SCOPED_TRACE(name.toStdString());
    TIniFile32 ini(name);
    ini.StringWrite("A", "k", "v");
    try {
      ini.SaveToFile();
      ADD_FAILURE() << "saved";
    } catch (const EFCreateError &e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(name)) << e.what();
    }
    // A failed save must keep the mark, so that the text does not pass for stored and can be saved
    // later.
    EXPECT_TRUE(ini.Changed());
    // Otherwise the destructor would try again to save to a path that cannot be written.
    ini.SetChanged(false);
  }
  EXPECT_FALSE(QFileInfo::exists(path("plain/sub")));
}

TEST(Scramble, RoundTripAndFailures) {
  const QString texts[] = {"p", "пароль с пробелами", QString(40, 'x'), "😀 emoji"};
  for (const QString &t : texts) {
    const QString a = ScrambleText(t), b = ScrambleText(t);
    // The same text gives a different result each time, so stored values cannot be compared
    // directly; they have to be unscrambled first.
    EXPECT_NE(a, b);
    EXPECT_EQ(UnscrambleText(a), t);
    EXPECT_EQ(UnscrambleText(b), t);
    // Even the one-letter text takes at least 36 bytes once decoded.
    EXPECT_GE(QByteArray::fromBase64(a.toLatin1()).size(), 4 + 32);
  }
  EXPECT_EQ(ScrambleText(""), "");
  EXPECT_EQ(UnscrambleText(""), "");
  EXPECT_EQ(UnscrambleText("not base64 !"), "");
  // "AAAA" is valid base64 but decodes to 3 bytes, too few for any scrambled text. Bad input gives
  // an empty text, not an exception.
  EXPECT_EQ(UnscrambleText("AAAA"), "");

  const QString stored = ScrambleText("secret");
  SetScramblePassPhrase("other");
  // A wrong phrase raises nothing; it just does not give the old text back.
  EXPECT_NE(UnscrambleText(stored), "secret");
  SetScramblePassPhrase(DefaultScramblePassPhrase());
  EXPECT_EQ(UnscrambleText(stored), "secret");
}

TEST(Scramble, Rc4AndKeyDerivation) {
  // Published RC4 test vectors.
  EXPECT_EQ(Rc4Transform("Key", "Plaintext").toHex(), "bbf316e8d940af0ad3");
  EXPECT_EQ(Rc4Transform("Wiki", "pedia").toHex(), "1021bf0420");
  const QByteArray salt("\x01\x02\x03\x04", 4);
  // The key is the first 16 of the 20 bytes of SHA-1 over the salt followed by the phrase. Values
  // already stored can be read only while this order and length stay the same.
  EXPECT_EQ(ScrambleKey(salt, "7.2058"), QCryptographicHash::hash(salt + "7.2058", QCryptographicHash::Sha1).left(16));
}

TEST(IniValues, TypedReadsAndWrites) {
  TIniFile32Common ini;
  ini.LoadFromString("[V]\nB1=1\nBT=TRUE\nDT=True\nHex=0x1F\nDollar=$1F\nBadInt=12a\nEmpty=\nR=0.5\nRc=0,25\n"
                     "D=31.12.2024\nT=[1] 12:00:00\nC=clRed\nCh=$00FF0000\nA=alClient\n");
  // BooleanRead looks for the word True in any letter case, BoolRead for a number. Their writers
  // differ in the same way, "True" against "1", so the pairs must not be mixed.
  EXPECT_FALSE(ini.BooleanRead("V", "B1", true));  // "1" is not "True"
  EXPECT_TRUE(ini.BooleanRead("V", "BT", false));
  EXPECT_TRUE(ini.BooleanRead("V", "Missing", true));
  EXPECT_TRUE(ini.BoolRead("V", "B1", false));
  EXPECT_TRUE(ini.BoolRead("V", "DT", true));  // "True" is no number: the default
  EXPECT_FALSE(ini.BoolRead("V", "DT", false));
  EXPECT_EQ(ini.IntegerRead("V", "Hex", 0), 31);
  EXPECT_EQ(ini.IntegerRead("V", "Dollar", 0), 31);
  // A number with trailing letters is refused as a whole: the default 7 comes back, not 12.
  EXPECT_EQ(ini.IntegerRead("V", "BadInt", 7), 7);
  EXPECT_EQ(ini.IntegerRead("V", "Empty", 7), 7);
  EXPECT_DOUBLE_EQ(ini.DoubleRead("V", "R", 0), 0.5);
  // Both decimal signs are read, but DoubleWrite below writes the comma.
  EXPECT_DOUBLE_EQ(ini.DoubleRead("V", "Rc", 0), 0.25);
  EXPECT_DOUBLE_EQ(ini.DateRead("V", "D", 0), DateToDateTime(QDate(2024, 12, 31)));
  // The brackets hold whole days and the time of day is added as a fraction: 1 + 12/24 = 1.5.
  EXPECT_DOUBLE_EQ(ini.TimeRead("V", "T", 0), 1.5);
  EXPECT_EQ(ini.ColorRead("V", "C", clBlack), clRed);
  // The hex digits run blue, green, red, so FF in the upper pair is blue.
  EXPECT_EQ(ini.ColorRead("V", "Ch", clBlack), clBlue);
  EXPECT_EQ(ini.AlignRead("V", "A", alNone), alClient);

  ini.Clear();
  ini.BooleanWrite("W", "B", true);
  ini.BoolWrite("W", "D", true);
  ini.IntegerWrite("W", "I", -5);
  ini.DoubleWrite("W", "R", 2.5);
  ini.DateTimeWrite("W", "DT", DateToDateTime(QDate(2024, 1, 2)) + 0.5);
  ini.TimeWrite("W", "T", 1.5);
  ini.ColorWrite("W", "C", TColor(0x0080FF00));
  ini.FontWrite("W", "Font", TFontData{"DejaVu Sans", 10, TFontStyles{fsBold, fsUnderline}, clNavy});
  EXPECT_EQ(ini.Buffer(), "[W]\r\nB=True\r\nD=1\r\nI=-5\r\nR=2,5\r\nDT=02.01.2024 12:00:00\r\nT=[1] 12:00:00\r\n"
                          "C=$0080FF00\r\nFontName=DejaVu Sans\r\nFontSize=10\r\nFontStyle=[fsBold, fsUnderline]\r\n"
                          "FontColor=clNavy\r\n");
  // The starting values differ from the stored ones, so a field that FontRead left alone would
  // show.
  TFontData font{"Other", 8, {}, clRed};
  ini.FontRead("W", "Font", font);
  EXPECT_EQ(font.Name, "DejaVu Sans");
  EXPECT_TRUE(font.Style.contains(fsUnderline));
  EXPECT_EQ(font.Color, clNavy);
}

TEST(IniValues, StringListsComeBackUnchanged) {
  // These are the lists that escaping could spoil: a backslash before an n, a backslash at the
  // end, empty first and last lines, and no lines at all.
  const QStringList cases[] = {
      {"first", "second"}, {"C:\\new\\table", "a\\nb"}, {"trailing\\"}, {"", "middle", ""}, {},
  };
  for (const QStringList &lines : cases) {
    TIniFile32Common ini;
    ini.StringsWrite("S", "L", lines);
    // One break ends the header and one the key line, however many lines the list has.
    EXPECT_EQ(ini.Buffer().count("\r\n"), 2) << lines.join('|').toStdString();
    QStringList back{"old"};
    ini.StringsRead("S", "L", back);
    EXPECT_EQ(back, lines) << ini.Buffer().toStdString();
  }
  TIniFile32Common ini;
  ini.StringsWrite("S", "L", {"first", "second"});
  // Each line ends with a backslash and an n, the last one too, which keeps an empty list apart
  // from a list of one empty line.
  EXPECT_EQ(ini.StringRead("S", "L"), "first\\nsecond\\n");
  QStringList untouched{"kept"};
  // A missing key leaves the caller's list alone, while an empty list that was written clears it,
  // as the last case above shows.
  ini.StringsRead("S", "Missing", untouched);
  EXPECT_EQ(untouched, QStringList{"kept"});
}
