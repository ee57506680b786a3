#pragma once

// The rows already registered at paths a write is to give its files (a path edited in the file
// window, a partition's folder moved): one row per file, whichever road wrote it. The writer holds
// the locks of the destination folders (FolderLocksOf), as an add does, from before its
// transaction to its commit; the rows are then looked for and the write refused by name.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

class TBaseSession;

namespace talvenor::base {

/// A file name and the folder it is in, as stored (the folder in its clean spelling, with "/").
using TFilePath = std::pair<QString, QString>;

/// The server locks of the folders of Paths, the ones an add takes for files there.
QStringList FolderLocksOf(const TBaseSession &Session, const QList<TFilePath> &Paths);

/// The rows other than Except at Paths (compared as the add compares them: exactly), read plainly
/// under the folders' locks; raises "Error.File.PathTaken" naming the first few files and their partitions
/// when there is any.
void RequirePathsFree(TBaseSession &Session, const QList<TFilePath> &Paths, const QSet<int> &Except);

}  // namespace talvenor::base
