/*
 * Checks the text helpers: splitting and joining, comparing, line lists, and text files in several
 * encodings. Three ways of reading lines are held against each other, as whole string lists, as
 * views into a text and as encoded bytes read line by line, because they must agree on what ends a
 * line. The file tests write through one function and compare raw bytes, or write raw bytes and
 * load them, so that a fault shared by saving and loading cannot hide. Each of them works in its
 * own temporary folder.
 */
#include "foundation/Exceptions.h"
#include "foundation/Text_Functions.h"
#include "foundation/TextLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

// A file that cannot be opened reads as empty, which then fails the comparison with the expected
// bytes.
QByteArray readBytes(const QString &name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed assertion leaves only this helper, not the test that called it.
void writeBytes(const QString &name, const QByteArray &bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(TextFunctions, SplitAndJoinWithEscapes) {
  struct Case {
    const char *text;
    const char *delimiter;
    // In this order: trim the parts, keep empty parts, and let a backslash make the delimiter part
    // of the text.
    bool trim, keepEmpty, escape;
    QStringList parts;
  };
  // With escapes "a\;b;;c" starts with the part "a;b"; without them the backslash is an ordinary
  // character and the split falls right behind it. A delimiter at the end opens one more empty
  // part, which is kept or dropped like the others. Empty text gives one empty part or none by the
  // same rule.
  const Case cases[] = {
      {"", ";", false, false, false, {}},
      {"", ";", false, true, false, {""}},
      {"a\\;b;;c", ";", false, true, true, {"a;b", "", "c"}},
      {"a\\;b;;c", ";", false, false, false, {"a\\", "b", "c"}},
      {" a ; b ;", ";", true, false, false, {"a", "b"}},
      {"a--b--", "--", false, true, false, {"a", "b", ""}},
  };
  for (const auto &c : cases) {
    // Filled beforehand to show that the split replaces the list, even when it finds no parts.
    QStringList list{"old"};
    SplitToStrings(list, c.text, c.delimiter, c.trim, c.keepEmpty, c.escape);
    EXPECT_EQ(list, c.parts) << c.text;
  }
  const QStringList lines{"a;b", "c"};
  const QString joined = StringsJoin(lines, ";", true);
  EXPECT_EQ(joined, "a\\;b;c");
  QStringList back;
  // Splitting undoes the join only if both use escapes and empty parts are kept.
  SplitToStrings(back, joined, ";", false, true, true);
  EXPECT_EQ(back, lines);
  EXPECT_EQ(StrJoin({"x", "y"}, ", ", false), "x, y");

  QString name, value;
  // The split falls at the first delimiter, so the second "=" belongs to the value.
  EXPECT_TRUE(SplitNameValue(" Path = C:\\a=b ", "=", name, value, true, false));
  EXPECT_EQ(name, "Path");
  EXPECT_EQ(value, "C:\\a=b");
  // The escaped "=" is passed over and loses its backslash, so the split falls at the next one.
  EXPECT_TRUE(SplitNameValue("a\\=b=c", "=", name, value, false, true));
  EXPECT_EQ(name, "a=b");
  EXPECT_EQ(value, "c");
  // An empty name makes the split fail.
  EXPECT_FALSE(SplitNameValue("=v", "=", name, value, false, false));
  EXPECT_TRUE(SplitNameValue("  =v", "=", name, value, true, false));  // not empty before trimming
  EXPECT_EQ(name, "");
}

TEST(TextFunctions, SmallTextHelpers) {
  // The limit counts the characters kept, not the dots: 4 keeps two at either end, and 3 is halved
  // downwards to one at either end. Text within the limit is returned unchanged.
  EXPECT_EQ(StrShorten("abcdefghij", 4), "ab...ij");
  EXPECT_EQ(StrShorten("abcdefghij", 3), "a...j");
  EXPECT_EQ(StrShorten("abc", 3), "abc");
  // Only the parts that both versions have are compared, so 0 does not mean that they are the
  // same. Parts compare as numbers, which puts 9 before 10, and "3..2" fares as 3.2 would.
  EXPECT_EQ(CompareVersions("3.1", "3.1.2"), 0);
  EXPECT_EQ(CompareVersions("3.9", "3.10"), -1);
  EXPECT_EQ(CompareVersions("3.1a", "3.1A"), 0);
  EXPECT_EQ(CompareVersions("3.1.0", "3.0.9"), 1);
  EXPECT_EQ(CompareVersions("3..2", "3.1"), 1);
  // Positions count from 1 here and the end is included: 2 to 4 gives "bcd". StrCopy below counts
  // from 0, so 4 starts at "e", and its length is cut to what is left.
  EXPECT_EQ(StrCopyRange("abcdef", 2, 4), "bcd");
  EXPECT_EQ(StrCopy("abcdef", 4, 10), "ef");
  // A negative count gives empty text.
  EXPECT_EQ(StrLeft("abc", -1), "");
  // Control characters are trimmed along with white space, while blanks inside the text stay.
  EXPECT_EQ(StrTrim(QString("\t a b \x01")), "a b");
  // An empty prefix does not match, unlike with QString::startsWith.
  EXPECT_FALSE(StrStartsWith("abc", "", false));
  EXPECT_TRUE(StrStartsWith("abc", "AB", true));
  EXPECT_FALSE(StrEndsWith("abc", "BC"));
  EXPECT_TRUE(StrEndsWith("abc", "BC", true));
  EXPECT_FALSE(StrEndsWith("bc", "abc"));
  EXPECT_TRUE(StrSameText("Straße", "STRAßE"));
  EXPECT_FALSE(StrSameText("ä", "Ä"));  // only A..Z ignore case
  // The last argument has the opposite sense to that of StrStartsWith and StrEndsWith: false
  // ignores case here, true does so there.
  EXPECT_TRUE(StrContains("Hello", "ELL", false));
  EXPECT_EQ(StrComparePrefix("", "a", true), -1);
  // Only as much of the text as the prefix is long is compared, so the "X" behind it does not
  // count.
  EXPECT_EQ(StrComparePrefix("abcX", "ABC", true), 0);
  // Text that already stands in the quotes asked for is not quoted again.
  EXPECT_EQ(StrQuote("\"x\"", u'"'), "\"x\"");
  EXPECT_EQ(StrQuote("x", u'\''), "'x'");
  EXPECT_EQ(StripEnumPrefix("bfiInfo"), "Info");
  EXPECT_EQ(StripEnumPrefix("ab"), "");
  EXPECT_EQ(StrRegexReplace("a1b22", "\\d+", "#"), "a#b#");
  // A pattern that does not compile raises instead of returning the text unchanged.
  EXPECT_THROW(StrRegexReplace("a", "(", "#"), Exception);
  // The dot is added only where it is missing, and an empty name gets none.
  EXPECT_EQ(DottedPrefix("Main", "Frame."), "Main.Frame.");
  EXPECT_EQ(DottedPrefix(""), "");

  QString name = "Main.Column";
  // Changes the name in place and ignores case. A name equal to the prefix becomes empty and still
  // counts as a success; without a match the name is left alone.
  EXPECT_TRUE(StripDottedPrefix(name, "MAIN"));
  EXPECT_EQ(name, "Column");
  name = "Main";
  EXPECT_TRUE(StripDottedPrefix(name, "Main"));
  EXPECT_EQ(name, "");
  name = "Other.X";
  EXPECT_FALSE(StripDottedPrefix(name, "Main"));
  EXPECT_EQ(name, "Other.X");

  const QString r = RandomText(200, false);
  ASSERT_EQ(r.size(), 200);
  // The first character has to be a letter. Letters run from A to X only, and small ones appear
  // only when asked for.
  EXPECT_TRUE(r[0].isLetter());
  for (QChar c : r)
    EXPECT_TRUE((c >= u'A' && c <= u'X') || (c >= u'0' && c <= u'9')) << QString(c).toStdString();
  bool lower = false;
  for (QChar c : RandomText(200, true))
    lower = lower || c.isLower();
  EXPECT_TRUE(lower);
}

TEST(TextFunctions, StringLists) {
  EXPECT_EQ(StringsFromText("a\r\nb\nc\rd\r\n"), (QStringList{"a", "b", "c", "d"}));
  // The first break ends "a", the second ends an empty line, and nothing is added behind it.
  EXPECT_EQ(StringsFromText("a\r\n\r\n"), (QStringList{"a", ""}));
  // StringsToText ends every line with a break, while StringsGetText puts breaks only between
  // lines.
  EXPECT_EQ(StringsToText({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(StringsGetText({"a", "b"}), "a\r\nb");
  QStringList list{"xay", "b"};
  // The result tells whether any line was changed.
  EXPECT_TRUE(StringsReplace(list, "a", "A"));
  EXPECT_FALSE(StringsReplace(list, "q", "Q"));
  EXPECT_EQ(list, (QStringList{"xAy", "b"}));
  list = {"b", "c", "a"};
  StringsSortReverse(list);
  EXPECT_EQ(list, (QStringList{"c", "b", "a"}));
  list.clear();
  AddDottedNames(list, {"A", "B"}, "P");
  EXPECT_EQ(list, (QStringList{"P.A", "P.B"}));
}

TEST(TextFunctions, LinesSeenInPlaceSplitAsStringLists) {
  QStringList texts = {"",       "a",        "a\r\nb\nc\rd\r\n",    "a\r\n\r\n", "\r",          "\n\r",
                       "\r\r\n", "x\n\ny\r", "[S]\r\nK=\u00E9\r\n", "=\r\n=",    "\U0001F600\r"};
  // Longer texts, whose breaks fall at every place of the eight-unit blocks the scan reads, a CR
  // LF pair split between two blocks among them.
  for (int length = 0; length < 18; ++length)
    for (const char *separator : {"\r\n", "\n", "\r", "\n\r"}) {
      // Four lines, each one character longer than the one before, move the breaks to new places
      // as the starting length grows.
      QString text;
      for (int line = 0; line < 4; ++line)
        text += QString(length + line, QLatin1Char('a' + line)) + QLatin1String(separator);
      // Dropping the last character leaves a final CR LF as a lone CR, or removes a
      // single-character break. The letter in front shifts all breaks by one place.
      texts << text << text.chopped(1) << QStringLiteral("\u00E9") + text;
    }
  for (const QString &text : texts) {
    TTextLines moved = TTextLines::FromText(text);
    // The views belong to the text the lines hold, wherever the lines are moved.
    const TTextLines lines = std::move(moved);
    EXPECT_EQ(lines.ToStringList(), StringsFromText(text)) << text.toStdString();
    const QStringList list = StringsFromText(text);
    // Holds views into the list, which must therefore outlive it unchanged.
    const TTextLines ofList(list);
    ASSERT_EQ(ofList.size(), list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
      EXPECT_EQ(ofList[i], list[i]);
  }
}

TEST(TextFunctions, EveryLineReaderEndsLinesAlike) {
  // CR LF, CR or LF end a line; a final break adds no empty line; LF CR is two breaks.
  const std::pair<const char *, QStringList> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"\n\r", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"x\n\ny\r", {"x", "", "y"}},
      // A mark at the start stays a character, as it is within a file's text.
      {"\xEF\xBB\xBF[Files]\r\n\xC3\xA9", {QStringLiteral("\uFEFF[Files]"), QStringLiteral("\u00E9")}},
  };
  for (const auto &[utf8, expected] : cases) {
    const QString text = Utf8PartToString(utf8);  // a leading mark kept, as within a file
    EXPECT_EQ(StringsFromText(text), expected) << utf8;
    EXPECT_EQ(TTextLines::FromText(text).ToStringList(), expected) << utf8;
    // The same bytes read a line at a time, as a list file's items are.
    const QByteArray bytes(utf8);
    const TEncodedLines encoded(bytes, 0, bytes.size(), false);
    TEncodedLines::Reader reader(encoded);
    QStringList read;
    // Next returns false once no line is left. The views own no text, so each line is copied
    // before the next call.
    for (QStringView line; reader.Next(line);)
      read << line.toString();
    EXPECT_EQ(read, expected) << utf8;
  }
}

TEST(TextFunctions, TextLinesBorrowOnlyWhatOutlivesThem) {
  // Views of a temporary list would dangle as soon as the statement ends: `TTextLines l = f();`
  // must not compile, and borrowing a list is said where it is done.
  EXPECT_FALSE((std::is_constructible_v<TTextLines, QStringList &&>));
  EXPECT_FALSE((std::is_constructible_v<TTextLines, const QStringList &&>));
  // Constructible but not convertible means that the constructor is explicit: a list is not turned
  // into views by passing it somewhere.
  EXPECT_FALSE((std::is_convertible_v<const QStringList &, TTextLines>));
  EXPECT_TRUE((std::is_constructible_v<TTextLines, const QStringList &>));
}

TEST(TextFunctions, TextFilesRoundTripWithBomAndCrLf) {
  QTemporaryDir dir;
  const QString name = dir.filePath("sub/deeper/file.txt");
  // Neither folder in the path exists yet; saving has to create them.
  EXPECT_TRUE(StringsSaveToFile({"Привет", "b"}, name));
  EXPECT_EQ(readBytes(name), QByteArray("\xEF\xBB\xBF") + QString("Привет\r\nb\r\n").toUtf8());
  QStringList back;
  EXPECT_TRUE(StringsLoadFromFile(back, name));
  EXPECT_EQ(back, (QStringList{"Привет", "b"}));
  // Appending to an existing file must not write a second byte-order mark, which would end up as a
  // character within the text.
  EXPECT_TRUE(StringsAppendToFile({"c"}, name));
  EXPECT_EQ(LoadTextFromFile(name), "Привет\r\nb\r\nc\r\n");

  EXPECT_TRUE(StringsAppendToFile({"new"}, dir.filePath("new/appended.txt")));
  EXPECT_EQ(readBytes(dir.filePath("new/appended.txt")), QByteArray("\xEF\xBB\xBFnew\r\n"));

  // A failed load empties the list, so lines from an earlier load cannot pass for the content of
  // this file.
  EXPECT_FALSE(StringsLoadFromFile(back, dir.filePath("missing.txt")));
  EXPECT_TRUE(back.isEmpty());
  EXPECT_EQ(LoadTextFromFile(dir.filePath("missing.txt")), "");

  // Not UTF-8: read again in the system code page.
  writeBytes(dir.filePath("ansi.txt"), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n"));
  // CF opens a two-byte sequence in UTF-8 that F0 cannot continue, so the first reading fails and
  // the second one is used.
  EXPECT_TRUE(StringsLoadFromFile(back, dir.filePath("ansi.txt")));
  EXPECT_EQ(back, QStringList{"Привет"});
  // UTF-16 named by its byte-order mark.
  EXPECT_TRUE(StringsSaveToFile({"ä"}, dir.filePath("u16.txt"), TTextEncoding::UTF16LE));
  // The length is given because the bytes include zeros, where a plain C string would end: 2 for
  // the mark and 2 for each of three characters.
  EXPECT_EQ(readBytes(dir.filePath("u16.txt")), QByteArray("\xFF\xFE\xE4\x00\r\x00\n\x00", 8));
  EXPECT_TRUE(StringsLoadFromFile(back, dir.filePath("u16.txt")));
  EXPECT_EQ(back, QStringList{"ä"});
  // Lone surrogate halves in either byte order read as U+FFFD, so the line writes back unchanged;
  // a proper pair stays one character.
  writeBytes(dir.filePath("lone-le.txt"), QByteArray("\xFF\xFE"
                                                     "a\0\x35\xDB"
                                                     "b\0\x01\xDC\r\0\n\0",
                                                     14));
  // The same characters with the bytes of each unit swapped. The 14 bytes are the mark, four text
  // units, CR and LF.
  writeBytes(dir.filePath("lone-be.txt"), QByteArray("\xFE\xFF"
                                                     "\0a\xDB\x35"
                                                     "\0b\xDC\x01\0\r\0\n",
                                                     14));
  const QString repaired = QStringLiteral("a\uFFFDb\uFFFD");
  for (const char *file : {"lone-le.txt", "lone-be.txt"}) {
    EXPECT_TRUE(StringsLoadFromFile(back, dir.filePath(file)));
    EXPECT_EQ(back, QStringList{repaired}) << file;
  }
  EXPECT_TRUE(StringsSaveToFile(back, dir.filePath("lone-out.txt")));
  EXPECT_TRUE(StringsLoadFromFile(back, dir.filePath("lone-out.txt")));
  EXPECT_EQ(back, QStringList{repaired});
  // A high half followed by its low half, with no line break at the end: 2 bytes of mark and 4 of
  // text.
  writeBytes(dir.filePath("pair.txt"), QByteArray("\xFF\xFE\x3C\xD8\xB5\xDF", 6));
  EXPECT_TRUE(StringsLoadFromFile(back, dir.filePath("pair.txt")));
  EXPECT_EQ(back, QStringList{QStringLiteral("\U0001F3B5")});
  EXPECT_TRUE(SaveTextToFile(dir.filePath("ansi-out.txt"), "Ж\nz", TTextEncoding::ANSI));
  // The lone LF is written as CR LF, a final break is added, and no byte-order mark goes in front.
  EXPECT_EQ(readBytes(dir.filePath("ansi-out.txt")), QByteArray("\xC6\r\nz\r\n"));

  // A folder that cannot be made: a file stands in its way.
  writeBytes(dir.filePath("blocker"), "x");
  // A folder that cannot be made gives false, while a file that cannot be written in an existing
  // folder raises, so callers have to handle both.
  EXPECT_FALSE(StringsSaveToFile({"a"}, dir.filePath("blocker/f.txt")));
  EXPECT_FALSE(StringsAppendToFile({"a"}, dir.filePath("blocker/f.txt")));
  // Writing into a folder without rights raises.
  QDir().mkpath(dir.filePath("ro"));
  QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
  // Root may write despite the missing right, so the probe opens and the check is passed over.
  if (!QFile(dir.filePath("ro/probe")).open(QIODevice::WriteOnly)) {  // not running as root
    EXPECT_THROW(StringsSaveToFile({"a"}, dir.filePath("ro/f.txt")), EFileError);
  }
  // Gives the write right back, without which entries in the folder could not be removed during
  // clean-up.
  QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
