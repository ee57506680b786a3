/*
 * Checks the functions that work on paths, sizes and command lines as text. Tables of calls and
 * expected results cover splitting and cleaning names, turning relative paths into full ones and
 * back, and finding switches and their values. Most cases need nothing on disk; the exceptions use
 * a temporary folder, because an existing folder is treated differently from a name that merely
 * looks like one.
 */
#include "foundation/File_Functions.h"
#include "foundation/Process_Functions.h"

#include <QDir>
#include <QTemporaryDir>

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// The result is computed while the table is built, so all calls of a table have run before the
// first comparison.
struct TextCase {
  const char *what;
  QString actual;
  QString expected;
};

// Goes on after a mismatch, so one run shows every wrong row along with its label.
void expectAll(const std::vector<TextCase> &cases) {
  for (const TextCase &c : cases)
    EXPECT_EQ(c.actual, c.expected) << c.what;
}

// The reference is const, so a path function that began to change the object would no longer
// compile here.
const TFileUtil &fu = FileUtil;

}  // namespace

TEST(FilePaths, NamesAndFolders) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QString existing = temp.path();  // an existing folder written without trailing "/"
  // As a rule the text decides: a last part without a slash is a file name, so
  // GetFolder("/a/b.txt") gives "/a/". Only if that path is an existing folder is it returned
  // whole. CompactPath counts the characters it keeps, not the dots and slash it inserts: with 20
  // it keeps the 12 of "/Music/Very " and the 8 of "Song.mp3". With 8 a longer name is cut to its
  // last 8.
  expectAll({
      {"AddSlash", fu.AddSlash("/a/b"), "/a/b/"},
      {"AddSlash keeps", fu.AddSlash("/a/b/"), "/a/b/"},
      {"AddSlash blanks", fu.AddSlash("  "), ""},
      {"DeleteSlash", fu.DeleteSlash("/a/b/"), "/a/b"},
      {"DeleteSlash root", fu.DeleteSlash("/"), ""},
      {"AddQuotes", fu.AddQuotes(" a b "), "\"a b\""},
      {"AddQuotes never doubles", fu.AddQuotes("\"a b\""), "\"a b\""},
      {"AddQuotes only with blank", fu.AddQuotes("ab", true), "ab"},
      {"DeleteQuotes", fu.DeleteQuotes("\"x y\""), "x y"},
      {"GetFolder of folder", fu.GetFolder("/a/b/"), "/a/b/"},
      {"GetFolder of file", fu.GetFolder("/a/b.txt"), "/a/"},
      {"GetFolder of existing folder", fu.GetFolder(existing), existing},
      {"GetFolder quoted", fu.GetFolder("\"/a b/c.txt\""), "/a b/"},
      {"GetFolder bare name", fu.GetFolder("c.txt"), ""},
      {"GetFileName", fu.GetFileName("/a/b.tar.gz"), "b.tar.gz"},
      {"GetFileNameNoExt", fu.GetFileNameNoExt("/a/b.tar.gz"), "b.tar"},
      {"GetFileExt", fu.GetFileExt("/a/b.tar.gz"), ".gz"},
      {"GetExt without dot", fu.GetExt("b.MP3", true), "MP3"},
      {"GetFileExt dot in folder", fu.GetFileExt("/a.d/b"), ""},
      {"RemoveExt", fu.RemoveExt("/a.d/b.txt"), "/a.d/b"},
      {"RemoveExt dot in folder", fu.RemoveExt("/a.d/b"), "/a.d/b"},
      {"GetParentFolder with slash", fu.GetParentFolder("/a/b/"), "/a/"},
      {"GetParentFolder without slash", fu.GetParentFolder("/a/b"), "/a/"},
      {"GetLastFolder of folder", fu.GetLastFolder("/a/b/"), "b"},
      {"GetLastFolder of file", fu.GetLastFolder("/a/b/c.txt"), "b"},
      {"GetExistingFolder", fu.GetExistingFolder(existing + "/x/y/"), existing + "/"},
      {"ValidateFileName", fu.ValidateFileName(" a<b>:c|d?e*f\"g/h\\i\tj "), "abcdefghij"},
      {"ValidateFolderName keeps separators", fu.ValidateFolderName(" /a/b:c<d> "), "/a/b:cd"},
      {"CompactPath short", fu.CompactPath("/a/b.mp3", 20), "/a/b.mp3"},
      {"CompactPath", fu.CompactPath("/Music/Very long folder/Song.mp3", 20), "/Music/Very .../Song.mp3"},
      {"CompactPath long name", fu.CompactPath("/m/averyveryverylongname.mp3", 8), "...name.mp3"},
  });
  EXPECT_TRUE(fu.IsFullPath("/x"));
  EXPECT_FALSE(fu.IsFullPath("x/y"));
  EXPECT_TRUE(fu.IsURL("HTTPS://host/x"));
  EXPECT_FALSE(fu.IsURL("file:///x"));
  EXPECT_TRUE(fu.IsFolder(existing));
  EXPECT_FALSE(fu.IsFolder(existing + "/none"));
}

TEST(FilePaths, FullAndRelative) {
  // A relative path drops the folders both sides share and goes up once for each one left in the
  // base. From /a/b/c/ to /a/x.mp3 only /a/ is shared, so b and c give "../../x.mp3". Case counts,
  // so /music/ and /Music/ share nothing but the root. In the other direction, going up stops at
  // the root, and URLs come back unchanged both ways.
  expectAll({
      {"full: relative with ..", fu.GetFullPath("/Music/Lists/", "../Jingles/a.mp3"), "/Music/Jingles/a.mp3"},
      {"full: base is a file", fu.GetFullPath("/Music/Lists/list.txt", "a.mp3"), "/Music/Lists/a.mp3"},
      {"full: already full", fu.GetFullPath("/Music/", "/x.mp3"), "/x.mp3"},
      {"full: URL", fu.GetFullPath("/Music/", "http://h/x.mp3"), "http://h/x.mp3"},
      {"full: empty base", fu.GetFullPath("", "a.mp3"), "a.mp3"},
      {"full: empty relative", fu.GetFullPath("/Music/", ""), "/Music/"},
      {"full: folder keeps slash", fu.GetFullPath("/Music/", "./Sub/"), "/Music/Sub/"},
      {"full: above the root", fu.GetFullPath("/Music/", "../../x"), "/x"},
      {"relative: sibling", fu.GetRelativePath("/Music/Lists/", "/Music/Jingles/a.mp3"), "../Jingles/a.mp3"},
      {"relative: inside", fu.GetRelativePath("/Music/Lists/", "/Music/Lists/a.mp3"), "a.mp3"},
      {"relative: deeper", fu.GetRelativePath("/Music/", "/Music/A/B/c.mp3"), "A/B/c.mp3"},
      {"relative: two up", fu.GetRelativePath("/a/b/c/", "/a/x.mp3"), "../../x.mp3"},
      {"relative: same folder", fu.GetRelativePath("/Music/", "/Music/"), ""},
      {"relative: folder keeps slash", fu.GetRelativePath("/Music/", "/Music/Sub/"), "Sub/"},
      {"relative: parent folder", fu.GetRelativePath("/Music/Sub/", "/Music/"), "../"},
      {"relative: case matters", fu.GetRelativePath("/music/", "/Music/a.mp3"), "../Music/a.mp3"},
      {"relative: URL", fu.GetRelativePath("/Music/", "http://h/a.mp3"), "http://h/a.mp3"},
      {"relative: empty base", fu.GetRelativePath("", "/Music/a.mp3"), "/Music/a.mp3"},
      {"relative: not rooted", fu.GetRelativePath("/Music/", "a.mp3"), "/Music/a.mp3"},
  });
  // A relative path made from a full one leads back to it.
  for (const char *full : {"/Music/Jingles/a.mp3", "/b.mp3", "/Music/Lists/deep/x.wav"})
    EXPECT_EQ(fu.GetFullPath("/Music/Lists/", fu.GetRelativePath("/Music/Lists/", full)), full) << full;
}

// Names of every form, resolved against folders of every form, come out as QDir::cleanPath makes
// them: the quick way for plain names must never differ from it.
TEST(FilePaths, FullPathAsCleaningGivesIt) {
  // Builds the expected result from QDir::cleanPath and evens out the two points where GetFullPath
  // has its own rule: steps above the root and a closing slash.
  const auto cleaned = [](const QString &base, const QString &relative) {
    QString full = QDir::cleanPath(fu.AddSlash(base) + relative);
    // cleanPath may keep ".." parts above the root. Cutting three characters at a time turns
    // "/../x" into "/x" and "/.." into nothing, which becomes "/" below.
    while (full.startsWith("/../") || full == "/..")
      full.remove(0, 3);
    if (full.isEmpty())
      full = "/";
    // cleanPath drops the closing slash, yet it is what marks the name as a folder here.
    if (relative.endsWith('/') && !full.endsWith('/'))
      full += '/';
    return full;
  };
  const QStringList bases{"/", "//", "/a/", "/a/b/", "/a//b/", "/a/./b/", "/a/../b/", "/.../", "/a b/c\\d/"};
  // "..." and "..y" begin like steps upwards but are ordinary names, and on Linux so is one with a
  // backslash. A shortcut that only looks for leading dots would fail on them.
  const QStringList steps{"x", ".", "..", "...", "", "y.mp3", "..y", "a\\b"};
  for (const QString &base : bases)
    for (const QString &first : steps)
      for (const QString &second : steps)
        for (const QString &third : {QString(), QString("z"), QString("/")}) {
          const QString relative = first + "/" + second + third;
          for (const QString &name : {relative, "../" + relative, "../../" + second + third}) {
            // Happens when the first step is empty, as in "/x".
            if (name.startsWith('/'))  // a full name is taken as it stands
              continue;
            EXPECT_EQ(fu.GetFullPath(base, name), cleaned(base, name))
                << base.toStdString() << " + " << name.toStdString();
          }
        }
}

// The unit changes at 1000 while the division is by 1024, so no more than three digits stand
// before the comma: 999 stays in bytes and 1000 becomes 1000 / 1024, rounded to 0,98 kB. The
// largest value is just under 2^63, that is 8 times 2^60.
TEST(FilePaths, SizeToString) {
  // clang-format off
  const std::vector<std::pair<qint64, const char *>> cases = {
      {0, "0 B"},           {999, "999 B"},          {1000, "0,98 kB"},
      {1023, "1,00 kB"},    {1048576, "1,00 MB"},    {1536000000, "1,43 GB"},
      {std::numeric_limits<qint64>::max(), "8,00 EB"},
  };
  for (const auto &[size, text] : cases) EXPECT_EQ(fu.SizeToString(size), text) << size;
  // clang-format on
}

TEST(CommandLine, SwitchesAreMatchedAsWritten) {
  const QStringList args{"/usr/bin/talvenor", "/Backup", "-debug", "\\DATA=\"/My Data\"", "Synch",
                         "-Profile=x",        "Delay=5"};
  struct Case {
    const char *name;
    bool present;
    const char *value;
  };
  // Names are compared whole and without regard to case, so "Back" doesn't find /Backup. The
  // quotes around a value are removed.
  const std::vector<Case> cases = {
      {"Backup", true, ""},       {"backup", true, ""}, {"Debug", true, ""},   {"Data", true, "/My Data"},
      {"data", true, "/My Data"}, {"Synch", true, ""},  {"Profile", true, ""},  // minus form: present, but carries no value
      {"Delay", true, ""},                                                      // bare form: likewise
      {"Restart", false, ""},     {"Back", false, ""},  {"usr", false, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TFileUtil::HasParam(args, c.name), c.present) << c.name;
    EXPECT_EQ(TFileUtil::GetParamValue(args, c.name), c.value) << c.name;
  }
  // The program itself is never a switch; the value ends at nothing but the string.
  EXPECT_FALSE(TFileUtil::HasParam(QStringList{"Backup"}, "Backup"));
  // The value starts after the first equal sign, so later ones belong to it.
  EXPECT_EQ(TFileUtil::GetParamValue(QStringList{"p", "/Data=a=b"}, "Data"), "a=b");
}

TEST(CommandLine, SplitsLikeThePlatform) {
  struct Case {
    const char *line;
    QStringList params;
  };
  // Blanks and tabs separate parameters unless they stand in quotes. Quotes may also open in the
  // middle, as in /Data="/My Data", and are dropped from the result; a quote left open runs to the
  // end of the line.
  const std::vector<Case> cases = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"/Program Files/x\" /a \"b c\"", {"/Program Files/x", "/a", "b c"}},
      {"/Data=\"/My Data\" /Restart", {"/Data=/My Data", "/Restart"}},
      {"\"\"\"\" x", {"x"}},     // pairs of quotes before a parameter are skipped
      {"a \"\" b", {"a", "b"}},  // a pair of quotes before a parameter is skipped
      {"a \"\"", {"a"}},         // an empty parameter ends the list
      {"\"open end", {"open end"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ParseCommandLine(c.line), c.params) << c.line;

  // Both start with a text, so the empty line below must really clear them instead of leaving them
  // alone.
  QString program = "x", params = "y";
  SplitCommandLine("\"/Program Files/x\" /a \"b c\"", program, params);
  EXPECT_EQ(program, "/Program Files/x");
  // The parameters are passed on as written, quotes included, so that they can be split later.
  // Only the program name loses its quotes.
  EXPECT_EQ(params, "/a \"b c\"");
  SplitCommandLine("", program, params);
  EXPECT_TRUE(program.isEmpty() && params.isEmpty());
}
