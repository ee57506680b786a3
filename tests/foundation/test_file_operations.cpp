/*
 * Runs FileUtil and TFileFind against real files: copying, moving, deleting, links, free names,
 * searches, attributes and times. Each test works in its own temporary folder, names files
 * relative to it through path(), and checks the outcome by reading contents and listings back. The
 * trash is moved into the same folder through XDG_DATA_HOME, so recycled files can be listed and
 * the user's trash stays untouched.
 */
#include "foundation/File_Functions.h"
#include "foundation/Process_Functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

/// A scratch folder with its own trash (XDG_DATA_HOME points into it while the test runs).
class FileOps : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    // Ends with a slash because path() merely joins the two texts; path("") is thus the scratch
    // folder itself.
    root_ = temp_.path() + "/";
    savedDataHome_ = qgetenv("XDG_DATA_HOME");
    // An unset variable and an empty one both read as an empty array, so whether it was set has to
    // be kept separately.
    hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_ + "data"));
    // As this folder exists from the start, listings of the scratch folder itself contain "data".
    QDir().mkpath(root_ + "data");
  }
  void TearDown() override {
    if (hadDataHome_)
      qputenv("XDG_DATA_HOME", savedDataHome_);
    else
      qunsetenv("XDG_DATA_HOME");
  }

  QString path(const QString &relative) const { return root_ + relative; }
  // Tests pass names in folders that don't exist yet and count on them being made. A failed
  // assertion ends only this helper, not the test that called it.
  void write(const QString &relative, const QByteArray &content) const {
    ASSERT_TRUE(talvenor::test::writeFile(path(relative), content));
  }
  QByteArray read(const QString &relative) const { return talvenor::test::readFile(path(relative)); }
  // The names of recycled files lie in Trash/files of the data folder. If nothing has been
  // recycled yet the folder is missing and the list is empty.
  QStringList trashed() const {
    return QDir(path("data/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }
  // Hidden entries are listed too, so a temporary file left behind under a dot name would be
  // noticed. Sorting by name gives the expected lists a fixed order.
  QStringList entries(const QString &relative) const {
    return QDir(path(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  QTemporaryDir temp_;
  QString root_;
  QByteArray savedDataHome_;
  bool hadDataHome_ = false;
};

}  // namespace

TEST_F(FileOps, CopyAndMoveReplaceTargetsOnlyWhenTheNewFileIsComplete) {
  write("src.txt", "new");
  write("dst/old.txt", "old");
  EXPECT_TRUE(FileUtil.CopyFile(path("src.txt"), path("dst/old.txt")));
  EXPECT_EQ(read("dst/old.txt"), "new");
  EXPECT_EQ(entries("dst"), QStringList{"old.txt"});  // no temporary file left behind
  // None of the three folders exists yet; the copy has to make them.
  EXPECT_TRUE(FileUtil.CopyFile(path("src.txt"), path("made/on/the/way.txt")));
  EXPECT_EQ(read("made/on/the/way.txt"), "new");

  // Copying a file onto itself must be refused, as replacing the target would touch the only copy.
  EXPECT_FALSE(FileUtil.CopyFile(path("src.txt"), path("src.txt")));
  EXPECT_FALSE(FileUtil.CopyFile(path("none.txt"), path("x.txt")));
  EXPECT_FALSE(FileUtil.MoveFile(path("none.txt"), path("x.txt")));

  // Two hard links of one file are one file: rename(2) would leave both and report success.
  write("link1.txt", "linked");
  ASSERT_EQ(::link(QFile::encodeName(path("link1.txt")).constData(), QFile::encodeName(path("link2.txt")).constData()),
            0);
  // Both calls must fail and leave the content alone, as the two names share one content.
  EXPECT_FALSE(FileUtil.MoveFile(path("link1.txt"), path("link2.txt")));
  EXPECT_FALSE(FileUtil.CopyFile(path("link1.txt"), path("link2.txt")));
  EXPECT_EQ(read("link1.txt"), "linked");
  EXPECT_EQ(read("link2.txt"), "linked");

  // With the recycle bin the replaced target goes to the trash, not away.
  write("keep.txt", "previous");
  write("src2.txt", "second");
  EXPECT_TRUE(FileUtil.MoveFile(path("src2.txt"), path("keep.txt"), true));
  EXPECT_EQ(read("keep.txt"), "second");
  EXPECT_FALSE(QFile::exists(path("src2.txt")));
  EXPECT_EQ(trashed(), QStringList{"keep.txt"});
}

TEST_F(FileOps, DeletingFilesAndFolders) {
  write("a/x.txt", "x");
  write("a/sub/y.txt", "y");
  EXPECT_FALSE(FileUtil.DeleteFile(path("a/none.txt")));
  EXPECT_TRUE(FileUtil.DeleteFile(path("a/x.txt"), true));
  EXPECT_EQ(trashed(), QStringList{"x.txt"});

  // Keeping the folder answers whether it is empty afterwards.
  EXPECT_TRUE(FileUtil.ClearFolder(path("a/")));
  EXPECT_TRUE(FileUtil.FolderExists(path("a")));
  EXPECT_TRUE(FileUtil.IsEmptyFolder(path("a")));

  write("b/z.txt", "z");
  EXPECT_TRUE(FileUtil.DeleteFolder(path("b/"), {}, false, true));
  EXPECT_FALSE(FileUtil.FolderExists(path("b")));
  EXPECT_TRUE(trashed().contains("b"));  // the recycle-bin option really uses the trash

  write("c/1.tmp", "");
  write("c/2.TMP", "");
  write("c/3.txt", "");
  // The files are checked right after the call, so it may return only when the threaded deletion
  // is done. The mask takes 2.TMP as well, since case is ignored.
  FileUtil.DeleteFiles(path("c"), "*.tmp", {ffoThreaded});
  EXPECT_EQ(entries("c"), QStringList{"3.txt"});

  QDir().mkpath(path("d/e/f/g"));
  QDir().mkpath(path("d/h"));
  write("d/e/keep.txt", "");
  // Folder f becomes empty only once g is gone, so the work has to go from the inside out. Folder
  // e stays because of its file, and d, the starting folder, stays too.
  FileUtil.DeleteEmptyFolders(path("d/"), {ffoRecurse});
  EXPECT_EQ(entries("d"), QStringList{"e"});
  EXPECT_EQ(entries("d/e"), QStringList{"keep.txt"});
}

TEST_F(FileOps, LinksToFoldersAreRemovedAsLinksNeverFollowed) {
  write("outside/keep.txt", "k");
  // Builds the same starting point for each case, whatever the one before has left: a folder
  // "tree" with a file and a link inside, and a link "top". Both links lead to "outside", whose
  // file must survive.
  const auto makeTree = [&] {
    write("tree/own.txt", "o");
    // QFile::link fails if the name is taken, so old links have to go first.
    QFile::remove(path("tree/inner"));
    // Removes "top" while it is a link. Only if that fails can it be a real folder or missing, and
    // then the recursive removal can't run through the link into "outside".
    if (!QFile::remove(path("top")))
      QDir(path("top")).removeRecursively();  // cleared: a folder now
    ASSERT_TRUE(QFile::link(path("outside"), path("tree/inner")));
    ASSERT_TRUE(QFile::link(path("outside/"), path("top")));
  };
  struct Case {
    const char *name;
    std::function<void()> remove;
    const char *gone;  // the entry that must have gone
  };
  // Links are given with and without a closing slash, because with the slash the system would
  // resolve the name to the folder behind the link.
  const std::vector<Case> cases = {
      {"DeleteFolder of a link", [&] { FileUtil.DeleteFolder(path("top/")); }, "top"},
      {"DeleteFolder of a link, recycled", [&] { FileUtil.DeleteFolder(path("top"), {}, false, true); }, "top"},
      {"ClearFolder of a link", [&] { FileUtil.ClearFolder(path("top/")); }, "top/keep.txt"},
      {"DeleteFolder of a tree", [&] { FileUtil.DeleteFolder(path("tree/"), {ffoThreaded}); }, "tree"},
      {"ClearFolder of a tree", [&] { FileUtil.ClearFolder(path("tree")); }, "tree/inner"},
      {"ShellDeleteFile of a link", [&] { FileUtil.ShellDeleteFile(path("top/"), false); }, "top"},
      {"ShellDeleteFile of a link, recycled", [&] { FileUtil.ShellDeleteFile(path("top"), true); }, "top"},
      {"ShellDeleteFile of a tree", [&] { FileUtil.ShellDeleteFile(path("tree"), false); }, "tree"},
  };
  for (const Case &c : cases) {
    makeTree();
    c.remove();
    EXPECT_EQ(read("outside/keep.txt"), "k") << c.name;
    // exists() looks at the target of a link, so a link that leads nowhere would pass for gone.
    // The second test catches it.
    EXPECT_FALSE(QFileInfo(path(c.gone)).exists() || QFileInfo(path(c.gone)).isSymLink()) << c.name;
  }
}

TEST_F(FileOps, FoldersCopyMoveAndCreate) {
  write("from/a.txt", "a");
  write("from/s/b.txt", "b");
  write("to/stale.txt", "stale");
  // With the last argument true the target is emptied first, so stale.txt is missing from the
  // listing below.
  FileUtil.CopyFolder(path("from"), path("to"), true);
  EXPECT_EQ(entries("to"), (QStringList{"a.txt", "s"}));
  EXPECT_EQ(read("to/s/b.txt"), "b");
  // The handler is written out because the message is checked as well, not only the type of the
  // error.
  try {
    FileUtil.CopyFolder(path("none"), path("to"));
    FAIL() << "no error for a missing source";
  } catch (const EFileUtilError &e) {
    EXPECT_EQ(e.message(), "CopyFolder: Source folder doesn't exist. \"" + path("none") + "\"");
  }

  write("target/old.txt", "old");
  // The target is replaced, not merged: old.txt is gone afterwards and only the moved entries are
  // left.
  EXPECT_TRUE(FileUtil.MoveFolder(path("from/"), path("target/")));
  EXPECT_FALSE(FileUtil.FolderExists(path("from")));
  EXPECT_EQ(entries("target"), (QStringList{"a.txt", "s"}));
  EXPECT_EQ(entries(""), (QStringList{"data", "target", "to"}));  // nothing set aside remains
  // A missing source must be noticed before the existing target is touched.
  EXPECT_FALSE(FileUtil.MoveFolder(path("none/"), path("target/")));
  EXPECT_TRUE(FileUtil.FolderExists(path("target")));

  // A last part without "/" is a file name: only its folder is made.
  EXPECT_FALSE(FileUtil.CreateFolder(path("new/sub")));
  EXPECT_TRUE(FileUtil.FolderExists(path("new")));
  EXPECT_FALSE(FileUtil.FolderExists(path("new/sub")));
  EXPECT_TRUE(FileUtil.CreateFolder(path("new2/sub/")));
  EXPECT_TRUE(FileUtil.FolderExists(path("new2/sub")));
  // A bare name has no folder part, so there is nothing to make and the call succeeds.
  EXPECT_TRUE(FileUtil.CreateFolder("relative"));
}

TEST_F(FileOps, FreeAndTemporaryNames) {
  write("t/a.txt", "");
  write("t/b.txt", "");
  write("t/b[1].txt", "");
  QDir().mkpath(path("t/F"));
  QDir().mkpath(path("t/F [1]"));
  // A number already in the name is dropped before the search starts: a[3].txt becomes a.txt,
  // which exists, so a[1].txt is the first free name, while c [7].txt simply becomes c.txt. For
  // b.txt both the name and [1] are taken, which gives [2]. Folders get a blank before the
  // bracket, and a closing slash.
  const std::vector<std::pair<QString, QString>> cases = {
      {FileUtil.GetNonExistingFileName(path("t/a[3].txt")), path("t/a[1].txt")},
      {FileUtil.GetNonExistingFileName(path("t/a.txt")), path("t/a[1].txt")},
      {FileUtil.GetNonExistingFileName(path("t/b.txt")), path("t/b[2].txt")},
      {FileUtil.GetNonExistingFileName(path("t/c [7].txt")), path("t/c.txt")},
      {FileUtil.GetNonExistingFileName("/talvenor-none.txt"), "/talvenor-none.txt"},
      {FileUtil.GetNonExistingFileName("plain.txt"), "plain.txt"},
      {FileUtil.GetNonExistingFolder(path("t/F/")), path("t/F [2]/")},
      {FileUtil.GetNonExistingFolder(path("t/G [4]")), path("t/G/")},
  };
  for (const auto &[actual, expected] : cases)
    EXPECT_EQ(actual, expected);

  const QString first = FileUtil.GetTempFile(path("t/"), "7z", 10);
  const QString second = FileUtil.GetTempFile(path("t/"), "7z", 10);
  EXPECT_NE(first, second);
  for (const QString &name : {first, second}) {
    EXPECT_TRUE(QFile::exists(name)) << "made at once, so nobody can take the name";
    EXPECT_TRUE(FileUtil.GetFileName(name).startsWith("7z"));
    EXPECT_TRUE(name.endsWith(".tmp"));
    // Two characters of prefix, ten in the middle as asked for, and four for ".tmp" make 16.
    EXPECT_EQ(FileUtil.GetFileName(name).size(), 2 + 10 + 4);
  }
  EXPECT_TRUE(FileUtil.GetTempFile().startsWith(FileUtil.GetTempFolder()));
  EXPECT_TRUE(FileUtil.IsFolderWritable(path("t")));
  EXPECT_FALSE(FileUtil.IsFolderWritable(path("none")));
}

TEST_F(FileOps, FindByMasks) {
  // Eight files in all. The folder sub.mp3 matches the mask by its name but is no file, so only
  // its content can ever be found.
  for (const char *f :
       {"a.mp3", "b2.MP3", "c.wav", "my song.ogg", "sub/d.mp3", "sub/deep/e.Mp3", "sub.mp3/f.txt", ".hidden.mp3"})
    write(f, "");
  // Neither a FIFO nor a device is a file to list.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.mp3")).constData(), 0600), 0);
  // The link has a fitting name but leads to a device, so searches must judge it by its target.
  ASSERT_TRUE(QFile::link("/dev/null", path("sub/null.mp3")));
  TFileFind find;
  find.FindFiles(path(""), "*.mp3", false, false);
  EXPECT_EQ(find.FoundFiles, (QStringList{path(".hidden.mp3"), path("a.mp3"), path("b2.MP3")}));

  TFileFind recursive;
  // Masks may be separated by semicolons or blanks, and quotes keep a name with a blank together.
  // The reverse order puts the files of the deepest folder first.
  recursive.FindFiles(path(""), "*.mp3;\"my song.ogg\" *.none", {ffoRecurse, ffoReverseSort});
  EXPECT_EQ(recursive.FoundFiles, (QStringList{path("sub/deep/e.Mp3"), path("sub/d.mp3"), path("my song.ogg"),
                                               path("b2.MP3"), path("a.mp3"), path(".hidden.mp3")}));

  TFileFind folders;
  folders.FindFolders(path(""), "sub*", true, true);
  EXPECT_EQ(folders.FoundFiles, (QStringList{path("sub"), path("sub.mp3")}));

  // Just the eight files written above; the FIFO and the link to the device are left out.
  EXPECT_EQ(TFileFind::CountFiles(path(""), "*.*", {ffoRecurse}), 8);
  EXPECT_EQ(TFileFind::CountFiles(path(""), "?.wav"), 1);
  EXPECT_EQ(TFileFind::CountFiles(path("none"), "*.*"), 0);
  EXPECT_EQ(TFileFind::CountFiles(path(""), "  "), 0);

  // From a worker thread a threaded search runs directly on that thread.
  int found = 0;
  std::thread worker([&] { found = TFileFind::CountFiles(path(""), "*.mp3", {ffoRecurse, ffoThreaded}); });
  worker.join();
  // Two in the top folder, the hidden one, and one each in sub and sub/deep.
  EXPECT_EQ(found, 5);
}

TEST_F(FileOps, LinksBuffersAndTimes) {
  write("bin/my tool", "#!/bin/sh\n");
  // The title becomes the file name without the characters a name can't hold: "Tool: a/b" gives
  // "Tool ab.desktop".
  ASSERT_TRUE(FileUtil.CreateLink(path("bin/my tool"), {"/Data=/My Data", "100%"}, "Tool: a/b", path("links")));
  const QString link = path("links/Tool ab.desktop");
  ASSERT_TRUE(QFile::exists(link));
  EXPECT_EQ(ResolveLink(link), path("bin/my tool"));
  // In the Exec line of a desktop entry a percent sign starts a field code, so a literal one has
  // to be doubled.
  EXPECT_TRUE(read("links/Tool ab.desktop").contains("\"/Data=/My Data\" \"100%%\""));
  EXPECT_EQ(ResolveLink(path("bin/my tool")), path("bin/my tool"));

  // The length is given because the data starts with a zero byte, where a plain C string would
  // end.
  FileUtil.SaveBufferToFile(path("buf.bin"), QByteArray("\0\x01\xff", 3));
  EXPECT_EQ(FileUtil.LoadBufferFromFile(path("buf.bin")), QByteArray("\0\x01\xff", 3));
  EXPECT_EQ(FileUtil.GetSize(path("buf.bin")), 3);
  // A missing file has size 0, the same as an empty one, whereas loading it throws.
  EXPECT_EQ(FileUtil.GetSize(path("none")), 0);
  EXPECT_THROW(FileUtil.LoadBufferFromFile(path("none")), EFileError);

  // Whole seconds, so the comparison doesn't depend on how finely the file system stores times.
  const QDateTime when(QDate(2020, 5, 17), QTime(10, 20, 30));
  FileUtil.SetLastWriteTime(path("buf.bin"), when);
  EXPECT_EQ(FileUtil.GetLastWriteTime(path("buf.bin")), when);
  EXPECT_FALSE(FileUtil.GetLastWriteTime(path("none")).isValid());
  write("copy-src", "c");
  FileUtil.SetLastWriteTime(path("copy-src"), when);
  ASSERT_TRUE(FileUtil.CopyFile(path("copy-src"), path("copy-dst")));
  EXPECT_EQ(FileUtil.GetLastWriteTime(path("copy-dst")), when);

  EXPECT_TRUE(FileUtil.SetAttributes(path("buf.bin"), {ffReadOnly}));
  // One matching attribute is enough: the file is read-only but not hidden.
  EXPECT_TRUE(FileUtil.HasAttribute(path("buf.bin"), {ffReadOnly, ffHidden}));
  EXPECT_TRUE(FileUtil.SetAttributes(path("buf.bin"), {}));
  EXPECT_FALSE(FileUtil.HasAttribute(path("buf.bin"), {ffReadOnly}));
  // Asked of the nearest existing folder, also where the mount table does not list it (a chroot).
  EXPECT_GT(FileUtil.GetFreeSpace(path("buf.bin")), 0);
  EXPECT_GT(FileUtil.GetFreeSpace(path("not/yet/there/x.bin")), 0);
  EXPECT_EQ(FileUtil.GetFreeSpace(""), 0);
}
