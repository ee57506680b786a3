/*
 * Packs, lists and unpacks archives through ZipUtil with a real 7-Zip program, then checks the
 * files left on disk. Each test works in its own temporary folder and names files relative to it:
 * write puts the input there, ZipUtil acts on it, and entries, tree and read show the outcome.
 * Archives that must be refused come from storedZip, which lays out the zip records by hand. One
 * test changes the search path and current folder of the whole process and puts both back at its
 * end.
 */
#include "foundation/File_Functions.h"
#include "foundation/Zip_Functions.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// The name goes into the archive as raw bytes, unchecked. For a symbolic link, data holds the path
// it points to.
struct ZipEntry {
  QByteArray name;
  QByteArray data;
  bool symlink = false;
};

// Zip numbers are little-endian: 0x0314 is appended as the bytes 14 03.
void put16(QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
// The low half goes first, so 0x04034b50 comes out as 50 4b 03 04, which begins with the letters
// PK.
void put32(QByteArray &b, quint32 v) {
  put16(b, quint16(v & 0xffff));
  put16(b, quint16(v >> 16));
}

/// A zip archive of stored entries written byte by byte, so that it may hold names no archiver
/// would write (".." steps, absolute paths) and Unix symbolic links.
QByteArray storedZip(const std::vector<ZipEntry> &entries) {
  // The central directory grows beside the entries and is joined on after the last one, as its
  // records need each entry's offset.
  QByteArray archive, central;
  for (const ZipEntry &e : entries) {
    // The checksum has to be right, or an archive could be rejected for damaged data instead of
    // for its names.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
    // Taken before the entry is appended, so it points at the local header. An entry "ok.txt"
    // holding "ok" takes 30 + 6 + 2 bytes, which puts the next one at 38.
    const quint32 offset = quint32(archive.size());
    QByteArray local;
    put32(local, 0x04034b50);
    put16(local, 10);
    put16(local, 0);
    // Method 0 means stored, which is why the two sizes below are equal.
    put16(local, 0);
    put32(local, 0);
    put32(local, crc);
    put32(local, quint32(e.data.size()));
    put32(local, quint32(e.data.size()));
    put16(local, quint16(e.name.size()));
    put16(local, 0);
    archive += local + e.name + e.data;
    put32(central, 0x02014b50);
    // The high byte 3 names Unix as the host system, so that readers take the upper half of the
    // external attributes as a Unix file mode.
    put16(central, 0x0300 | 10);
    put16(central, 10);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, crc);
    put32(central, quint32(e.data.size()));
    put32(central, quint32(e.data.size()));
    put16(central, quint16(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // The mode sits in the upper 16 bits: 0120777 marks a symbolic link and gives 0xA1FF0000,
    // 0100644 an ordinary file.
    put32(central, quint32(e.symlink ? 0120777 : 0100644) << 16);
    put32(central, offset);
    central += e.name;
  }
  QByteArray end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, quint16(entries.size()));
  put16(end, quint16(entries.size()));
  put32(end, quint32(central.size()));
  // The central directory starts right where the entries end, so their total size is its offset.
  put32(end, quint32(archive.size()));
  put16(end, 0);
  return archive + central + end;
}

class Zip : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    // Without an archiver the tests are skipped, not failed.
    if (ZipUtil.GetZipExePath(false).isEmpty())
      GTEST_SKIP() << "7-Zip (7zz or 7z) is not installed";
    // The closing slash lets path() simply join the strings.
    root_ = temp_.path() + "/";
  }
  QString path(const QString &relative) const { return root_ + relative; }
  // A failed ASSERT here leaves only this helper; the test is marked failed but runs on.
  void write(const QString &relative, const QByteArray &content) const {
    ASSERT_TRUE(talvenor::test::writeFile(path(relative), content));
  }
  QByteArray read(const QString &relative) const { return talvenor::test::readFile(path(relative)); }
  /// Every file below a folder, relative to it, sorted.
  QStringList tree(const QString &relative) const {
    // A folder that does not exist gives an empty list, which the refusal test relies on.
    QStringList files;
    QDirIterator it(path(relative), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      files << QDir(path(relative)).relativeFilePath(it.next());
    // The file system gives names in no fixed order, so they are sorted before they are compared.
    files.sort();
    return files;
  }
  QStringList entries(const QString &archive) const {
    QStringList paths;
    bool links = false;
    // An archive that cannot be listed fails the test here, so it cannot pass for an empty one.
    EXPECT_TRUE(ZipUtil.ListEntries(path(archive), paths, links));
    paths.sort();
    return paths;
  }

  QTemporaryDir temp_;
  QString root_;
};

}  // namespace

TEST_F(Zip, PackAndUnpackRoundTrip) {
  write("data/top.txt", "top");
  write("data/Ini/main.ini", "[Main]\nКлюч=значение\n");
  write("data/Ini/user one/user.ini", "u");
  write("data/Ini/skip.bak", "not packed");
  for (const char *archive : {"out/backup.zip", "out/backup.7z"}) {
    SCOPED_TRACE(archive);
    // The mask reaches into subfolders and leaves skip.bak out; the stored names keep the "Ini/"
    // prefix.
    ASSERT_TRUE(ZipUtil.PackFolder(path("data/Ini/"), path(archive), true, "*.ini", false));
    // With true at the end the file joins the entries already in the archive, as the listing below
    // shows.
    ASSERT_TRUE(ZipUtil.PackFile("", path("data/top.txt"), path(archive), true));
    EXPECT_EQ(entries(archive), (QStringList{"Ini/main.ini", "Ini/user one/user.ini", "top.txt"}));

    const QString to = QString("restored-%1/").arg(FileUtil.GetExt(archive, true));
    ASSERT_TRUE(ZipUtil.UnpackFolder(path(to), path(archive), "Ini"));
    EXPECT_EQ(tree(to), (QStringList{"Ini/main.ini", "Ini/user one/user.ini"}));
    EXPECT_EQ(read(to + "Ini/main.ini"), read("data/Ini/main.ini"));
    // Comes after the tree check, which expects the two .ini files alone.
    ASSERT_TRUE(ZipUtil.UnpackFiles(path(to), path(archive), "top.txt", true));
    EXPECT_EQ(read(to + "top.txt"), "top");
    // With false the stored folders are dropped: "Ini/user one/user.ini" lands as "user.ini".
    ASSERT_TRUE(ZipUtil.UnpackFiles(path(to + "flat/"), path(archive), "*.ini", false));
    EXPECT_EQ(tree(to + "flat"), (QStringList{"main.ini", "user.ini"}));
  }
  EXPECT_TRUE(read("out/backup.zip").startsWith("PK"));
  EXPECT_TRUE(read("out/backup.7z").startsWith("7z"));

  // Upper case: the archiver takes the type from the extension.
  ASSERT_TRUE(ZipUtil.PackFile("", path("data/top.txt"), path("out/UPPER.ZIP"), false));
  EXPECT_TRUE(read("out/UPPER.ZIP").startsWith("PK"));
}

TEST_F(Zip, ANewArchiveReplacesTheOldOnlyWhenItIsMade) {
  write("a/one.txt", "1");
  write("a/two.txt", "2");
  ASSERT_TRUE(ZipUtil.PackFiles(path("a/"), {path("a/one.txt")}, path("x.zip"), false));
  ASSERT_TRUE(ZipUtil.PackFiles(path("a/"), {path("a/two.txt"), path("a/none.txt")}, path("x.zip"), false));
  // The entry one.txt is gone because the archive was replaced, not added to; the missing none.txt
  // was passed over without an error.
  EXPECT_EQ(entries("x.zip"), QStringList{"two.txt"});

  // The archiver fails (its working folder is gone): false, and the old archive stays.
  EXPECT_FALSE(ZipUtil.PackFiles(path("gone/"), {path("a/one.txt")}, path("x.zip"), false));
  EXPECT_EQ(entries("x.zip"), QStringList{"two.txt"});
  EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"a", "x.zip"}));  // nothing half-made is left beside it

  // A folder for the archive that cannot be made is an error.
  EXPECT_THROW(ZipUtil.PackFiles(path("a/"), {path("a/one.txt")}, path("a/one.txt/sub/x.zip"), false), EZipUtilError);

  // No existing file: an empty archive is still made.
  EXPECT_TRUE(ZipUtil.PackFiles(path("a/"), {path("a/none.txt")}, path("empty.zip"), false));
  EXPECT_TRUE(entries("empty.zip").isEmpty());
}

TEST_F(Zip, ArchivesThatWouldWriteOutsideTheTargetAreRefused) {
  struct Case {
    const char *what;
    std::vector<ZipEntry> entries;
  };
  // The absolute name lies inside the temporary folder, so even a wrongly accepted archive writes
  // nothing elsewhere.
  const QByteArray absolute = QFile::encodeName(path("abs-evil.txt"));
  // Unpacked into "target/", each evil name would land one level up, in the temporary folder
  // itself: "sub/../../evil.txt" steps out of sub and then out of target, and "link/evil.txt" goes
  // through the link.
  const std::vector<Case> cases = {
      {"parent step", {{"ok.txt", "ok"}, {"../evil.txt", "evil"}}},
      {"inner parent step", {{"ok.txt", "ok"}, {"sub/../../evil.txt", "evil"}}},
      {"absolute path", {{"ok.txt", "ok"}, {absolute, "evil"}}},
      {"symbolic link", {{"link", QFile::encodeName(root_), true}, {"link/evil.txt", "evil"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    write("hostile.zip", storedZip(c.entries));
    EXPECT_FALSE(ZipUtil.UnpackFiles(path("target/"), path("hostile.zip"), "*", true));
    EXPECT_FALSE(ZipUtil.UnpackFolder(path("target/"), path("hostile.zip"), "sub"));
    EXPECT_TRUE(tree("target").isEmpty()) << "nothing is extracted from a refused archive";
    // tree() sees only what is below target, so files that escaped it are looked for by name.
    EXPECT_FALSE(QFile::exists(path("evil.txt")) || QFile::exists(path("abs-evil.txt")));
  }
  // The same writer's harmless archive is accepted.
  write("fine.zip", storedZip({{"dir/ok.txt", "ok"}}));
  // Shows that the refusals above are due to the entries and not to the handmade format.
  EXPECT_TRUE(ZipUtil.UnpackFiles(path("target/"), path("fine.zip"), "*", true));
  EXPECT_EQ(read("target/dir/ok.txt"), "ok");

  write("broken.zip", "not an archive");
  EXPECT_FALSE(ZipUtil.UnpackFiles(path("target2/"), path("broken.zip"), "*", true));
  EXPECT_FALSE(ZipUtil.UnpackFiles(path("target2/"), path("none.zip"), "*", true));
}

TEST_F(Zip, AnArchiverOutsideTheSearchPathIsNotUsed) {
  const QByteArray saved = qgetenv("PATH");
  // A program named like the archiver in the current folder is never taken.
  write("7zz", "#!/bin/sh\nexit 0\n");
  // Without the execute bit the decoy could be passed over for that reason alone.
  QFile::setPermissions(path("7zz"), QFile::permissions(path("7zz")) | QFileDevice::ExeOwner);
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(root_);
  // Both "." and the empty element between the colons mean the current folder, where the decoy
  // lies; the last folder is never made. SetUp has already found the real archiver, so an answer
  // remembered from then would fail the next check.
  qputenv("PATH", ".::" + QFile::encodeName(path("empty")));
  EXPECT_EQ(ZipUtil.GetZipExePath(false), "");
  try {
    ZipUtil.PackFile("", path("7zz"), path("x.zip"), false);
    ADD_FAILURE() << "no error without an archiver";
  } catch (const EZipUtilError &e) {
    EXPECT_EQ(e.message(), "7zz not found!");
  }
  // Folder and PATH belong to the process and would otherwise carry over into later tests. The
  // checks above are EXPECT, not ASSERT, so a failed one still gets here.
  QDir::setCurrent(cwd);
  qputenv("PATH", saved);
}
