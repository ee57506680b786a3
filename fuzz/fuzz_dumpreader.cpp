// A restore reads dumps from archives anyone may hand over: splitting and reading one must never
// crash, the statements split piece by piece must be those of the whole text, and the rows the
// reader writes anew must read back as themselves.
#include "config/database/Class_DB_ScriptReader.h"
#include "data/Class_DB_DumpReader.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct TSplit {
  QByteArray Text, Delimiter;
  bool Complete;
  qint64 Line;
  bool operator==(const TSplit &) const = default;
};

/// The statements of Bytes fed in pieces of Piece bytes (all at once for 0).
QList<TSplit> split(QByteArrayView bytes, qsizetype piece) {
  QList<TSplit> out;
  TScriptSplitter splitter([&](const TDBScriptStatement &s) {
    out.append({s.Text.toByteArray(), s.Delimiter.toByteArray(), s.Complete, s.Line});
  });
  if (piece <= 0)
    piece = bytes.size();
  for (qsizetype at = 0; at < bytes.size(); at += piece)
    splitter.Feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
  splitter.Finish();
  return out;
}

/// An insert the reader wrote, read again on its own, is the same rows.
void checkRowsReadBack(const TDumpStatement &read) {
  const QByteArray again = "INSERT INTO `t` VALUES " + read.Rows;
  TDumpStatement second;
  try {
    second = ReadDumpStatement(again);
  } catch (const EDumpRefused &) {
    std::abort();
  }
  if (second.Rows != read.Rows || second.RowCount != read.RowCount || second.ValuesPerRow != read.ValuesPerRow)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QByteArrayView bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  const QList<TSplit> whole = split(bytes, 0);
  // Pieces of 1, 2, 3 and 7 bytes cut every quote, comment, escape and delimiter somewhere.
  for (const qsizetype piece : {1, 2, 3, 7})
    if (split(bytes, piece) != whole)
      std::abort();

  TDumpReader reader(101106);
  for (const TSplit &s : whole) {
    try {
      const TDumpStatement read = reader.Read(s.Text, s.Line);
      if (read.Kind == TDumpStatementKind::Insert)
        checkRowsReadBack(read);
    } catch (const EDumpRefused &) {
    }
  }
  try {
    reader.Finish();
  } catch (const EDumpRefused &) {
  }
  return 0;
}
