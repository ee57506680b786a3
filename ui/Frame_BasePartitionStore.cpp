/*
 * Saves an edited partition and carries a changed folder over to its subtree within a single base
 * write. The archive is refused before that write begins.
 */
#include "ui/Frame_BasePartitionStore.h"

#include "base/BaseSession.h"
#include "base/BasePartitionTree.h"
#include "base/BaseTypes.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"

namespace PartitionStore {

namespace {

void requireStored(const TBasePartition &APartition) {
  if (APartition.DBID.IsNull())
    throw Exception(QStringLiteral("The archive is no stored partition"));
}

}  // namespace

void Update(TBaseSession &ADB, TBasePartition &APartition, const TBasePartition &ARead) {
  requireStored(APartition);
  // One write: a deadlock victim runs once more, else is refused as busy.
  RunBaseWrite(ADB, [&] {
    TBasePartitionTree(ADB).UpdatePartition(APartition, ARead);
    const QString read = ARead.Folder.AsString();
    // A folder that was blank when read counts as unset: there is no old path to replace, so only
    // the partition itself is written.
    const QString from = read.trimmed().isEmpty() ? QString() : TFileUtil::AddSlash(read);
    const QString to = APartition.Folder.AsString();
    if (!from.isEmpty() && !to.isEmpty() && from != to)
      TBasePartitionTree(ADB).UpdatePartitionFolder(APartition, from);
  });
}

}  // namespace PartitionStore
