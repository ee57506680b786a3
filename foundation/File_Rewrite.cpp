/*
 * Replaces a file's content by building a complete new file beside it and renaming that over the
 * old one. A TRewritePlan collects the pieces, and RewriteFile checks the target, streams the
 * pieces into a temporary file, restores the attributes, syncs and renames. Each step that fails
 * throws through fail(), and the two scope guards then close the descriptors and remove the
 * temporary file. The stat taken before the copy is the reference for the whole run: sizes, owner,
 * mode and times come from it, and the file must still match it just before the rename.
 */
#include "foundation/File_Rewrite.h"

#include "foundation/Language_Functions.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TRewritePlan::Copy(qint64 Offset, qint64 Length) {
  // Negative numbers are markers inside a Piece (offset -1 for new bytes, length -1 for "to the
  // end"), so a caller's negative range must not get in.
  if (Offset < 0 || Length < 0)
    throw EFileRewriteError(QStringLiteral("Rewrite plan: negative range %1+%2").arg(Offset).arg(Length));
  if (Length == 0)
    return;
  if (!pieces_.empty()) {
    Piece &last = pieces_.back();
    // Copy(0, 100) followed by Copy(100, 50) becomes one piece 0+150. The sign tests keep markers
    // out of the sum: five new bytes have offset -1 and length 5, which would otherwise seem to
    // end at 4 and swallow a Copy starting there.
    if (last.offset >= 0 && last.length >= 0 && last.offset + last.length == Offset) {
      last.length += Length;
      return;
    }
  }
  pieces_.push_back({Offset, Length, {}});
}

void TRewritePlan::CopyToEnd(qint64 Offset) {
  if (Offset < 0)
    throw EFileRewriteError(QStringLiteral("Rewrite plan: negative offset %1").arg(Offset));
  // The length stays open until RewriteFile knows the file's size, which is also why a later Copy
  // cannot be merged into this piece.
  pieces_.push_back({Offset, -1, {}});
}

void TRewritePlan::Write(const QByteArray &Bytes) {
  if (!Bytes.isEmpty())
    pieces_.push_back({-1, Bytes.size(), Bytes});
}

namespace {

// The refusals reach the user (a write pass's summary, the file window): in the program's language.
[[noreturn]] void fail(const QString &file, const QString &what, int code = 0) {
  QString message = LangFormat(QStringLiteral("Rewrite.Failed"), file, what);
  // Code 0 stands for a refusal by rule, where no system call failed and there is no error text to
  // add.
  if (code)
    message += QStringLiteral(" (%1)").arg(SystemErrorText(code));
  throw EFileRewriteError(message);
}

QString reason(const char *key) { return LangText(QLatin1String(key)); }

// Closes a descriptor when the scope ends.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  // Gives up ownership before the caller closes the descriptor itself, so the destructor cannot
  // close the same number a second time, when it may already belong to another open file.
  int release() { return std::exchange(fd, -1); }
};

// The temporary file is removed unless the rename succeeded.
struct TempName {
  QByteArray path;
  bool keep = false;
  ~TempName() {
    if (!path.isEmpty() && !keep)
      ::unlink(path.constData());
  }
};

// Device and inode tell whether it is still the same file, size and modification time whether its
// content was touched. A file replaced by a rename shows up through its inode.
bool sameVersion(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Checks what makes a file one we may rewrite; answers its status.
struct stat checkTarget(const QString &shown, const QByteArray &real) {
  struct stat st {};
  if (::stat(real.constData(), &st) != 0)
    fail(shown, reason("Rewrite.NotFound"), errno);
  if (!S_ISREG(st.st_mode))
    fail(shown, reason("Rewrite.NotRegular"));
  if (st.st_nlink > 1)
    fail(shown, LangFormat(QStringLiteral("Rewrite.HardLinks"), qint64(st.st_nlink)));
  // The owner's write bit says read-only even to a user (root) whom access() would let through.
  if (!(st.st_mode & S_IWUSR))
    fail(shown, reason("Rewrite.ReadOnly"));
  // The mode bits alone do not decide: another owner, an access list or a read-only file system
  // can still forbid writing.
  if (::access(real.constData(), W_OK) != 0)
    fail(shown, reason("Rewrite.ReadOnlyForUser"), errno);
  return st;
}

void writeAll(int fd, const char *data, qint64 size, const QString &shown) {
  while (size > 0) {
    // One call may write less than asked, so the loop moves on by what was really written. With
    // the cap of 1 GiB a call, 5 GiB take at least five rounds.
    const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail(shown, reason("Rewrite.WriteFailed"), errno);
    }
    data += n;
    size -= n;
  }
}

// Copies [offset, offset + length) of `in` to the current end of `out`: by copy_file_range where
// the file systems allow it (no bytes through user space, shared extents on some), else by blocks.
void copyRange(int in, int out, qint64 offset, qint64 length, const QString &shown) {
  // copy_file_range advances this offset itself and leaves the position of `in` alone, while the
  // null offset for `out` makes it append at that descriptor's own position. The block copy can
  // therefore take over in mid-range.
  loff_t inOffset = offset;
  bool kernel = true;
  while (length > 0) {
    if (kernel) {
      const ssize_t n = ::copy_file_range(in, &inOffset, out, nullptr, size_t(std::min<qint64>(length, 1 << 30)), 0);
      if (n > 0) {
        length -= n;
        continue;
      }
      // Zero bytes before the range is complete means the old file became shorter while it was
      // being copied.
      if (n == 0)
        fail(shown, reason("Rewrite.EndedEarly"));
      if (errno == EINTR)
        continue;
      // These four codes say that the kernel cannot do this kind of copy here, not that the data
      // is bad; the remainder of the range then goes through blocks. Any other code is a real
      // failure.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
        fail(shown, reason("Rewrite.CopyFailed"), errno);
      kernel = false;
    }
    static constexpr qint64 kBlock = 1 << 20;
    QByteArray block(qsizetype(std::min(length, kBlock)), Qt::Uninitialized);
    const ssize_t n = ::pread(in, block.data(), size_t(block.size()), inOffset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail(shown, reason("Rewrite.ReadFailed"), errno);
    }
    if (n == 0)
      fail(shown, reason("Rewrite.EndedEarly"));
    // Writes the n bytes that were read, not the whole block, because pread may return fewer than
    // requested.
    writeAll(out, block.constData(), n, shown);
    inOffset += n;
    length -= n;
  }
}

void syncFolder(const QByteArray &folder, const QString &shown) {
  // A rename is a change to the folder, so syncing the file alone would not make the new name
  // survive a power loss.
  Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0 || ::fsync(dir.fd) != 0)
    fail(shown, reason("Rewrite.FolderSync"), errno);
}

}  // namespace

QString SystemErrorText(int ErrorCode) {
  static const struct {
    int code;
    const char *key;
  } known[] = {
      {ENOENT, "SystemError.ENOENT"},   {EACCES, "SystemError.EACCES"}, {EPERM, "SystemError.EPERM"},
      {EROFS, "SystemError.EROFS"},     {ENOSPC, "SystemError.ENOSPC"}, {EDQUOT, "SystemError.EDQUOT"},
      {EIO, "SystemError.EIO"},         {EBUSY, "SystemError.EBUSY"},   {ETXTBSY, "SystemError.EBUSY"},
      {EXDEV, "SystemError.EXDEV"},     {EFBIG, "SystemError.EFBIG"},   {ENAMETOOLONG, "SystemError.ENAMETOOLONG"},
      {ENOTDIR, "SystemError.ENOTDIR"}, {EISDIR, "SystemError.EISDIR"}, {ELOOP, "SystemError.ELOOP"},
  };
  for (const auto &k : known)
    if (k.code == ErrorCode)
      return LangText(QLatin1String(k.key));
  return LangFormat(QStringLiteral("SystemError.Other"), ErrorCode, QString::fromLocal8Bit(std::strerror(ErrorCode)));
}

QString RewriteTarget(const QString &FileName) {
  const QByteArray encoded = QFile::encodeName(FileName);
  char resolved[PATH_MAX];
  // A rename onto a symbolic link would replace the link and leave the file behind it unchanged,
  // so the path is resolved first. When that fails, the name goes on as given and checkTarget
  // reports the reason.
  if (::realpath(encoded.constData(), resolved))
    return QFile::decodeName(resolved);
  return FileName;
}

// Runs the same checks as RewriteFile, which repeats them because the file may change between the
// two calls.
void CheckRewritable(const QString &FileName) { checkTarget(FileName, QFile::encodeName(RewriteTarget(FileName))); }

void RewriteFile(const QString &FileName, const TRewritePlan &Plan, const TRewriteOptions &Options) {
  const QString realName = RewriteTarget(FileName);
  const QByteArray real = QFile::encodeName(realName);
  // The file is opened first and then examined by name; comparing both answers makes sure that the
  // descriptor being read and the path being replaced are one file.
  Fd in(::open(real.constData(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0)
    fail(FileName, reason("Rewrite.CannotOpen"), errno);
  const struct stat before = checkTarget(FileName, real);
  struct stat opened {};
  if (::fstat(in.fd, &opened) != 0 || !sameVersion(before, opened))
    fail(FileName, reason("Rewrite.ChangedWhileOpened"));
  const qint64 oldSize = before.st_size;
  if (Options.ExpectedSize >= 0 && Options.ExpectedSize != oldSize)
    fail(FileName, LangFormat(QStringLiteral("Rewrite.ChangedSinceRead"), oldSize, Options.ExpectedSize));
  // The length is compared with what is left after the offset, since offset + length could
  // overflow. In a file of 1000 bytes, 900+200 is refused because only 100 remain, while
  // CopyToEnd(1000) passes and copies nothing.
  for (const TRewritePlan::Piece &piece : Plan.Pieces())
    if (piece.offset >= 0 && (piece.offset > oldSize || (piece.length >= 0 && piece.length > oldSize - piece.offset)))
      fail(FileName, QStringLiteral("the plan reads past the end of the file (%1+%2 of %3 bytes)")
                         .arg(piece.offset)
                         .arg(piece.length)
                         .arg(oldSize));

  const QFileInfo info(realName);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  TempName temp;
  // The new file has to be in the same folder because rename cannot cross file systems. mkostemp
  // overwrites the six X in this very buffer, so `path` afterwards holds the real name.
  temp.path = folder + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
  Fd out(::mkostemp(temp.path.data(), O_CLOEXEC));
  if (out.fd < 0) {
    // errno is saved before other calls can change it, and the name is cleared because no file was
    // made that the guard should remove.
    const int code = errno;
    temp.path.clear();
    fail(FileName, reason("Rewrite.NoNewFile"), code);
  }

  for (const TRewritePlan::Piece &piece : Plan.Pieces()) {
    if (piece.offset < 0)
      writeAll(out.fd, piece.bytes.constData(), piece.bytes.size(), FileName);
    else
      copyRange(in.fd, out.fd, piece.offset, piece.length < 0 ? oldSize - piece.offset : piece.length, FileName);
  }

  // Owner first: changing the owner may clear set-id bits that the mode then restores.
  if (::fchown(out.fd, before.st_uid, before.st_gid) != 0)
    fail(FileName, reason("Rewrite.KeepOwner"), errno);
  if (::fchmod(out.fd, before.st_mode & 07777) != 0)
    fail(FileName, reason("Rewrite.KeepMode"), errno);
  if (Options.KeepModificationTime) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::futimens(out.fd, times) != 0)
      fail(FileName, reason("Rewrite.KeepTime"), errno);
  }
  // The data must be on disk before the rename; otherwise a crash could leave the final name
  // pointing at content that was not yet written.
  if (::fsync(out.fd) != 0)
    fail(FileName, reason("Rewrite.SyncFailed"), errno);
  // Some file systems report a write error only on close, so it is checked while the old file is
  // still in place.
  if (::close(out.release()) != 0)
    fail(FileName, reason("Rewrite.CloseFailed"), errno);

  struct stat now {};
  if (::stat(real.constData(), &now) != 0 || !sameVersion(before, now))
    fail(FileName, reason("Rewrite.ChangedMeanwhile"));
  if (::rename(temp.path.constData(), real.constData()) != 0)
    fail(FileName, reason("Rewrite.ReplaceFailed"), errno);
  // After the rename the temporary name no longer belongs to this rewrite, so the guard must not
  // unlink it.
  temp.keep = true;
  syncFolder(folder, FileName);
}
