#pragma once

// A fresh music base with a few partitions and helpers to put file rows into it, for the file
// operations and adding tests.

#include "base/Class_Base_Connection.h"
#include "foundation/Class_ProcessDisplay.h"
#include "tests/base/baseconnfixture.h"

#include <functional>

namespace talvenor::test {

/// A display that runs a hook on the worker as each file of an add or a synchronisation is
/// reached (position 1 is the first): where the tests cancel or change files half-way.
class THookDisplay : public THeadlessProcessDisplay {
public:
  std::function<void(THookDisplay &, int)> Hook;
  void ProcessPosition(int APos) override {
    THeadlessProcessDisplay::ProcessPosition(APos);
    if (Hook)
      Hook(*this, APos);
  }
};

class BaseFilesTest : public BaseConnectionTest {
protected:
  /// A new partition row (top level without parent).
  int partition(const QString &name, int parent = 0, const QString &folder = {}) {
    TBasePartition p;
    p.Name = name;
    if (parent)
      p.ParentID = parent;
    if (!folder.isEmpty())
      p.Folder = folder;
    connection_.SaveBaseData(p);
    return p.DBID.AsInteger();
  }
  /// A new file row; partition 0 is the archive.
  int fileRow(const QString &name, const QString &folder, int partitionId, qint64 size = -1) {
    TBaseFile f;
    f.Name = name;
    f.Folder = folder;
    if (partitionId)
      f.Partition.DBID = partitionId;
    if (size >= 0)
      f.FileSize = size;
    connection_.SaveBaseData(f);
    return f.DBID.AsInteger();
  }
  /// The partition of a file row: 0 for the archive, -1 without the row.
  int partitionOf(int fileId) {
    const QVariant v = scalar(QStringLiteral("SELECT IFNULL(`Partition_Id`, 0) FROM `File` WHERE `File_Id` = %1").arg(fileId));
    return v.isValid() ? v.toInt() : -1;
  }
  void exec(const QString &sql) {
    auto lock = connection_.Lock();
    connection_.ExecuteRaw(sql.toUtf8());
  }
  /// Statements this session has sent so far (the status query itself counts one).
  qint64 questions() {
    auto lock = connection_.Lock();
    connection_.ExecuteQuery(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"), QString());
    return connection_.Query().Value(1).toLongLong();
  }
};

}  // namespace talvenor::test
