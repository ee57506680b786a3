#pragma once

// New file rows of an add's batch inserted many to a statement (TFileInserter). Private to base/.

#include "base/BaseFile.h"
#include "base/BaseFileStore.h"
#include "base/BaseSession.h"
#include "foundation/Values.h"

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <functional>
#include <vector>

namespace talvenor::base::add {

/// New file rows of a batch inserted many to a statement instead of one statement and an
/// identifier query each. The server hands a multi-row insert consecutive identifiers (with its
/// increment) unless its lock mode interleaves them; then nothing is deferred.
class TFileInserter {
public:
  TFileInserter(TBaseSession &Session, TBaseFileStore &Files) : FSession(Session), FFiles(Files), FRow(Session) {
    auto lock = Session.Lock();
    TDBQuery &query = Session.Query();
    query.SetSQL(QStringLiteral("SELECT @@innodb_autoinc_lock_mode, @@auto_increment_increment"));
    try {
      query.Execute();
    } catch (const EMyError &) {  // a server without these settings: a row at a time
      return;
    }
    FUsable = !query.Eof() && !query.IsNull(0) && query.Value(0).toInt() != 2;
    FIncrement = query.Eof() ? 1 : std::max(1, query.Value(1).toInt());
  }
  /// Whether the file can wait for the insert of its batch: a new row without a personal fade.
  bool Accepts(const TBaseFile &File) const {
    const TBaseFade &fade = File.BaseFade;
    return FUsable && File.DBID.IsNull() && !fade.Fade.IsPersonal && !fade.OldPersonal;
  }
  bool IsEmpty() const { return FPending.empty(); }
  bool IsFull() const { return int(FPending.size()) >= kRows; }
  /// The file waits for the insert of its batch; what SaveBaseFile does before its insert is done
  /// by Flush, as of now.
  void Add(TBaseFile &File) {
    FPending.push_back(&File);
    FAddedAt.push_back(QDateTimeToDateTime(QDateTime::currentDateTime()));
  }
  /// Inserts the waiting rows; each file then holds its identifier and is told to Saved. Any
  /// failure leaves the rows unknown: the caller replays the batch a file at a time.
  void Flush(const std::function<void(TBaseFile &)> &Saved) {
    std::vector<TBaseFile *> files;
    files.swap(FPending);
    std::vector<TDateTime> addedAt;
    addedAt.swap(FAddedAt);
    // The references of all waiting files with one lookup (the same rows a file at a time finds).
    FFiles.UpdateFileIDs(files);
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i]->IsStateChanged())
        files[i]->DBTimeChange = addedAt[i];
    std::vector<TBaseFile *> inserted;
    // One buffer for every statement of the add: a statement of 200 rows is larger than what
    // malloc keeps in its heaps, and giving it back to the system each time stalls every thread.
    QByteArray &sql = FSql;
    sql.resize(0);
    QString columns;
    const auto send = [&] {
      if (inserted.empty())
        return;
      FSession.ExecuteRaw(sql);
      TDBQuery &query = FSession.Query();
      query.SetSQL(QStringLiteral("SELECT LAST_INSERT_ID(), ROW_COUNT()"));
      query.Execute();
      if (query.Eof() || query.Value(1).toLongLong() != qint64(inserted.size()))
        throw Exception(QStringLiteral("A batch insert stored an unexpected number of rows"));
      const qint64 first = query.Value(0).toLongLong();
      for (size_t i = 0; i < inserted.size(); ++i) {
        TBaseFile &file = *inserted[i];
        const bool marked = file.DBID.IsMarked;
        file.DBID = int(first + qint64(i) * FIncrement);
        file.DBID.IsMarked = marked;
        file.BaseFade.StoreOldValues();
        Saved(file);
      }
      inserted.clear();
      sql.resize(0);
    };
    auto lock = FSession.Lock();
    for (TBaseFile *file : files) {
      file->FillFields();
      const QString text = TDBQuery::InsertSQL(file->TableName(), file->Fields);
      if (text != columns) {
        send();
        columns = text;
      }
      FRow.SetSQL(text);
      if (!file->FillQuery(FRow))
        continue;  // as a plain save: the record does not want its row
      QByteArray row = FRow.Rendered();
      if (row.endsWith(';'))
        row.chop(1);
      if (sql.isEmpty()) {
        sql.append(row);
      } else {
        const qsizetype values = row.indexOf(" VALUES (") + 8;
        sql.append(',').append(row.constData() + values, row.size() - values);
      }
      inserted.push_back(file);
    }
    send();
  }
  void Clear() {
    FPending.clear();
    FAddedAt.clear();
  }

private:
  static constexpr int kRows = 200;
  TBaseSession &FSession;
  TBaseFileStore &FFiles;
  TDBQuery FRow;
  bool FUsable = false;
  int FIncrement = 1;
  std::vector<TBaseFile *> FPending;
  std::vector<TDateTime> FAddedAt;  // when each waiting file was taken
  QByteArray FSql;
};

}  // namespace talvenor::base::add
