#pragma once

// The one way files the user owns (audio files, list files, text files) get new content.
//
// A file is never changed in place. The new content is written under an unpredictable name
// beside the real file (symbolic links followed to it), built from a plan: ranges of the old
// file's bytes (copied by the kernel where it can) and new bytes. Mode and owner are kept, the
// modification time when asked (the creation time cannot be kept on Linux). The new file is
// synced, renamed over the old one and the folder is synced, so a crash or a kill at any moment
// leaves the old or the new file whole, never a mixture.
//
// Refused, with the old file untouched: a missing file or one that is not a regular file, a file
// this process may not write, a file with more than one hard link (the other names would keep the
// old content), a plan that reads past the old file's end, and an old file changed by someone
// else while the new one was written.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <vector>

/// Raised by `RewriteFile` with a message naming the file and the reason (errno text included).
TALVENOR_DECLARE_EXCEPTION(EFileRewriteError, EFileError);

/// The new content of a file as a sequence of pieces, in order: ranges of the old file and new
/// bytes. Build it with `Copy` and `Write`; adjacent old ranges are merged.
class TRewritePlan {
public:
  /// Bytes [Offset, Offset + Length) of the old file. A zero length adds nothing.
  void Copy(qint64 Offset, qint64 Length);
  /// The old file from Offset to its end (as long as it is when the rewrite runs).
  void CopyToEnd(qint64 Offset);
  /// New bytes.
  void Write(const QByteArray &Bytes);

  struct Piece {
    qint64 offset = 0;  // old file; -1 for new bytes
    qint64 length = 0;  // -1: to the old file's end
    QByteArray bytes;
  };
  const std::vector<Piece> &Pieces() const { return pieces_; }

private:
  std::vector<Piece> pieces_;
};

struct TRewriteOptions {
  /// The new file gets the old file's modification (and access) time.
  bool KeepModificationTime = false;
  /// When not -1: the size the caller found when it planned; another size is refused as a change.
  qint64 ExpectedSize = -1;
};

/// An error code of a system call (errno) as the refusals give it, in the program's language: the
/// common causes by name, any other by its number and the system's own words (which follow the C
/// library's locale, not the program's language).
QString SystemErrorText(int ErrorCode);

/// The real file a name stands for: symbolic links resolved; the name itself when it does not exist.
QString RewriteTarget(const QString &FileName);

/// Raises `EFileRewriteError` when `FileName` could not be rewritten (see the refusals above).
/// Lets a writer refuse before it plans anything.
void CheckRewritable(const QString &FileName);

/// Replaces the content of `FileName` by the plan. Raises `EFileRewriteError`; the old file is then
/// untouched and no temporary file is left. Any thread; two rewrites of one file at once are the
/// callers' affair (the second sees a changed file and refuses, or the last rename wins).
void RewriteFile(const QString &FileName, const TRewritePlan &Plan, const TRewriteOptions &Options = {});
