/*
 * Checks how TExtension ties kinds of files to name masks: whether a file belongs to a kind or a
 * list, how masks are joined into file dialog filters, and how an extension is registered with the
 * desktop. Kinds such as extMedia are built from others, so a changed mask shows up in them too.
 * Masks and environment are shared by the whole process, and the tests that change them put them
 * back.
 */
#include "foundation/Extension_Functions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

/// Restores the user-set masks after a test changes them.
class MaskGuard {
public:
  // Takes the mask before the test changes it. The destructor writes it back also when a fatal
  // assertion leaves the test early.
  MaskGuard() : music_(TExtension::GetMask(extMusic)) {}
  ~MaskGuard() { TExtension::SetMask(extMusic, music_); }

private:
  QString music_;
};

}  // namespace

TEST(Extensions, MembershipByFileAndList) {
  struct Case {
    const char *file;
    TExtensionTypes types;
    bool in;
  };
  // Letter case doesn't matter, a file without an extension belongs to no kind, and an empty set
  // of kinds holds nothing.
  const std::vector<Case> cases = {
      {"/a/Song.MP3", {extMusic}, true},      {"/a/song.mp", {extMusic}, false},  // only whole extensions match
      {"/a/clip.t", {extVideo}, false},       {"/a/b.7", {extArchive}, false},      {"/a/song", {extMusic}, false},
      {"/a/clip.mkv", {extMedia}, true},      {"/a/clip.mkv", {extMusic}, false},   {"/a/x.pro", {extPlayList}, true},
      {"/a/x.m3u", {extWinampList}, true},    {"/a/x.doc", {extPlayerMedia}, true}, {"/a/b.7z", {extArchive}, true},
      {"/a/b.zip", {extMusic, extZip}, true}, {"/a/anything.q", {extAny}, false},  // "*.*" holds no "*.q"
      {"/a/anything.q", {}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TExtension::FileIn(c.file, c.types), c.in) << c.file;

  struct ListCase {
    const char *file;
    const char *list;
    bool in;
  };
  // Unlike extAny above, a written "*.*" takes in any extension. Blanks around the masks are
  // ignored, and the empty entries of "*.mp3;;" don't match a name without extension.
  const std::vector<ListCase> lists = {
      {"x.MP3", "*.mp3;*.wav", true},     {"x.mp3", "*.*", true},   {"x.mp3", "", false},
      {"x.wav", " *.MP3 ; *.WAV ", true}, {"x.mp", "*.mp3", false}, {"x", "*.mp3;;", false},
  };
  for (const ListCase &c : lists)
    EXPECT_EQ(TExtension::FileIn(c.file, QString(c.list)), c.in) << c.file << c.list;
  EXPECT_FALSE(TExtension::ExtIn("", {extAll}));
}

TEST(Extensions, MasksAndFilters) {
  EXPECT_EQ(TExtension::Masks({extZip, ext7Zip}), "*.zip;*.7z");
  EXPECT_EQ(TExtension::GetMask(extArchive), "*.zip;*.7z");
  EXPECT_EQ(TExtension::GetExt(extZip), ".zip");
  EXPECT_EQ(TExtension::GetMask(extPlayList), "*.mpl;*.jpl;*.ppl;*.npl;*.fpl;*.hpl;*.spl;*.pro;*.pls;*.m3u");
  EXPECT_TRUE(TExtension::GetMask(extAll).startsWith("*.aac;") && TExtension::GetMask(extAll).endsWith(";*.*"));

  // A filter is a chain of caption and mask pairs. The archive kind is split into one pair for
  // each of its members instead of a single pair with both masks.
  const QString filters = TExtension::Filters({extArchive, extAny});
  EXPECT_EQ(filters, "Mask.Zip|*.zip|Mask.7Zip|*.7z|Mask.AllFiles|*.*");
  EXPECT_EQ(TExtension::GetFilter(extMusic), "Mask.Music|*.aac;*.ac3;*.aiff;*.ape;*.flac;*.mp3;*.ogg;*.wav;*.wma");
  struct Case {
    const char *ext;
    int index;
  };
  // The index counts pairs from zero, so ".7z" in the second pair gives 1. An extension found
  // nowhere also gives 0, the same as the first filter.
  for (const Case &c : std::vector<Case>{{".7z", 1}, {".ZIP", 0}, {"xyz", 0}, {".*", 2}})
    EXPECT_EQ(TExtension::FilterIndexByExt(filters, c.ext), c.index) << c.ext;
  EXPECT_EQ(TExtension::FilterIndexByExt("A | *.a | B | *.b ", ".b"), 1);
  EXPECT_EQ(TExtension::FilterIndexByExt("A|*.a|B", ".b"), 0);  // an unpaired caption is no filter

  // Has to stand before the first SetMask, or it would save the changed mask.
  MaskGuard guard;
  TExtension::SetMask(extMusic, "*.mp3");
  TExtension::SetMask(extMedia, "*.ignored");  // composites derive their masks
  EXPECT_TRUE(TExtension::FileIn("a.mp3", TExtensionTypes{extMusic}));
  EXPECT_FALSE(TExtension::FileIn("a.wav", TExtensionTypes{extMusic}));
  EXPECT_TRUE(TExtension::GetMask(extMedia).startsWith("*.mp3;*.mpg"));
}

// Registration writes two files below XDG_DATA_HOME, a MIME package and a desktop entry. Pointing
// the variable at a temporary folder keeps the user's own settings out of it.
TEST(Extensions, AssociationWithTheDesktop) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(temp.path()));
  const QString package = temp.path() + "/mime/packages/MyApp.xyz.xml";
  const QString entry = temp.path() + "/applications/MyApp.xyz.desktop";

  // An empty result means success, otherwise it is the error text. The extension may come from a
  // file name, with a dot or without: all three forms used here lead to the same files.
  EXPECT_EQ(TExtension::Associate("song.xyz", "My App", "/opt/my app/run", 0, true, false), "");
  EXPECT_TRUE(QFile::exists(package));
  QFile desktop(entry);
  ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
  // The program path holds a blank and so needs quotes. In a desktop entry %f stands for the file
  // to open.
  EXPECT_TRUE(desktop.readAll().contains("Exec=\"/opt/my app/run\" %f\n"));
  EXPECT_EQ(TExtension::UnAssociate("xyz", "My App", false), "");
  EXPECT_FALSE(QFile::exists(package) || QFile::exists(entry));
  // Both files are gone by now, so a second removal reports the package it could not delete.
  EXPECT_EQ(TExtension::UnAssociate(".xyz", "My App", false), "Can't open, create or delete key: " + package);

  qputenv("XDG_DATA_HOME", saved);
}
