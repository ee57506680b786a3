#pragma once

// Statements handed from the thread that reads a dump to the one that runs them, a few at a time,
// so that reading and the server's work overlap.

#include "config/database/Class_DB_ScriptReader.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

/// Statements handed from the reading thread to the one that runs them, a few at a time.
class TDumpStatementQueue {
public:
  struct Stopped {};
  /// Waits for room; false once the runner stopped.
  bool Push(QByteArray text) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || items_.size() < kAhead; });
    if (stopped_)
      return false;
    items_.push_back(std::move(text));
    changed_.notify_all();
    return true;
  }
  /// The next statement; none once the reader closed the queue and all were taken.
  std::optional<QByteArray> Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty())
      return std::nullopt;
    QByteArray text = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return text;
  }
  void Close() { set(closed_); }
  void Stop() { set(stopped_); }

private:
  static constexpr size_t kAhead = 2;
  void set(bool &flag) {
    std::lock_guard lock(mutex_);
    flag = true;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QByteArray> items_;
  bool closed_ = false, stopped_ = false;
};

/// Reads FileName's statements on a thread of its own, each turned by Translate into the text to
/// run (empty: nothing), while Run runs the one before on the calling thread; the statements run
/// in their order, none after one that failed or was refused. Raises what either side raised.
inline void RunDumpStatements(const QString &FileName,
                              const std::function<QByteArray(const TDBScriptStatement &)> &Translate,
                              const std::function<void(const QByteArray &)> &Run,
                              const TDBScriptReadOptions &Options = {}) {
  TDumpStatementQueue queue;
  std::exception_ptr readError;
  std::thread reader([&] {
    try {
      ReadScriptStatements(
          FileName,
          [&](const TDBScriptStatement &statement) {
            QByteArray text = Translate(statement);
            if (!text.isEmpty() && !queue.Push(std::move(text)))
              throw TDumpStatementQueue::Stopped();
          },
          Options);
    } catch (const TDumpStatementQueue::Stopped &) {
    } catch (...) {
      readError = std::current_exception();
    }
    queue.Close();
  });
  try {
    while (std::optional<QByteArray> text = queue.Pop())
      Run(*text);
  } catch (...) {
    queue.Stop();
    reader.join();
    throw;
  }
  reader.join();
  if (readError)
    std::rethrow_exception(readError);
}
