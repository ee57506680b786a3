// The add's read of one file: whether it may be added as named, how it is on disk, and its
// information read into a copy of its record.
#include "base/BaseAddingPrivate.h"

#include "base/BaseAddingSteps.h"
#include "base/BaseFile.h"
#include "base/BasePrivate.h"
#include "foundation/Language_Functions.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor::base::add {

namespace {

/// The columns File_Name and File_Path, in characters.
constexpr qsizetype kNameChars = 255;
constexpr qsizetype kFolderChars = 4096;

/// Why the file cannot be added as named (a language text); empty when it can, as far as its name
/// and entry tell (its content is told by the read, see prepareFile). A missing file can, unless
/// MustExist: it is added without information, as a record of a media list may name one; a file
/// found on disk by a folder add or a sync and gone since is refused.
QString refusal(const TBaseFile &File, bool MustExist) {
  const QString name = File.Name.AsString();
  const QString folder = File.Folder.AsString();
  // The file system handed a name that is not UTF-8: it cannot be stored or found again.
  if (name.contains(QChar::ReplacementCharacter) || folder.contains(QChar::ReplacementCharacter))
    return LangText(QStringLiteral("Error.AddFile.NotUTF8"));
  if (name.toUcs4().size() > kNameChars || folder.toUcs4().size() > kFolderChars)
    return LangText(QStringLiteral("Error.AddFile.TooLong"));
  const QByteArray path = QFile::encodeName(File.FullFileName());
  struct stat status {};
  if (::lstat(path.constData(), &status) != 0) {
    // Only a file that is not there is gone; one this user may not look at is unreadable.
    if (!isGone(File.FullFileName()))
      return LangText(QStringLiteral("Error.AddFile.Unreadable"));
    return MustExist ? LangText(QStringLiteral("Error.AddFile.Gone")) : QString();
  }
  // A FIFO or device would block or never end the read; a link loop or a dangling link is no file.
  if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return LangText(QStringLiteral("Error.AddFile.NotRegular"));
  if (status.st_size == 0)
    return LangText(QStringLiteral("Error.AddFile.Empty"));
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return LangText(QStringLiteral("Error.AddFile.Unreadable"));
  ::close(fd);
  return {};
}

}  // namespace

/// The file's tags and audio read into File (TBaseFile::InfoFromFile), the test hook told first.
bool readFile(TBaseFile &File, TBaseFileInfoTypes Infos, const TBaseFileSources &Sources, const TReadHook &Hook,
              bool *HoldsAudio) {
  if (Hook)
    Hook(File.FullFileName());
  return File.InfoFromFile(Infos, Sources, HoldsAudio);
}

TFileStamp fileStamp(const QString &Path) {
  struct stat status {};
  if (::stat(QFile::encodeName(Path).constData(), &status) != 0)
    return {};
  return {true, qint64(status.st_size), qint64(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
}

/// Checks File and, when it may be added, reads it into a copy of its record as it came, exactly
/// as the add reads it for a new row. Whether its content is audio comes from that read: one open
/// and one probe of the file serve both. Reader errors reach the caller (Stamp is set by then).
void prepareFile(TPreparedFile &Prepared, const TBaseFile &File, TBaseFileInfoTypes Infos,
                 const TBaseFileSources &Sources, const TReadHook &Hook, bool MustExist) {
  auto file = std::make_unique<TBaseFile>();
  file->Assign(File);
  file->DBID = TInteger();
  Prepared.Stamp = fileStamp(file->FullFileName());
  Prepared.Read.reset();
  Prepared.Refusal = refusal(*file, MustExist);
  if (!Prepared.Refusal.isEmpty())
    return;
  bool audio = true;  // a missing file the add may take has no content to judge
  readFile(*file, Infos, Sources, Hook, &audio);
  if (!audio) {
    Prepared.Refusal = LangText(QStringLiteral("Error.AddFile.NoAudio"));
    return;
  }
  Prepared.Read = std::move(file);
}

}  // namespace talvenor::base::add
