#pragma once

// The station's day as a benchmark (TALVENOR_STATION_DAY_BENCH=night or day; tools/station-bench.sh
// runs it): each workstation times its own steps and keeps the times to itself, a sampler reads the
// server's lock waits of this base's sessions, and after the day one table gives per kind of step
// the count, the median and the 95th percentile, the waits, and the busy refusals. The harness
// stays out of the steps' way: no check after a step (the base's rules are checked once after the
// day), no ledger, and no lock that every step takes.

#include "config/database/Class_DB_Types.h"
#include "foundation/Language_Functions.h"
#include "tests/base/station_day_checks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

namespace talvenor::test::station {

/// The benchmark's switch: "night" (the administrator does nothing, as at a station that backs
/// up at night) or "day" (the administrator backs up, restores and kills as in the day).
/// TALVENOR_STATION_DAY_BENCH_PAUSE: a workstation's mean pause between its steps, in ms (none by
/// default). Without it every workstation steps as fast as it can, and 32 of them, whose reading of
/// files and decoding a station spreads over 32 machines, share this machine's cores with the
/// server: every step then waits for a core, lock or none. A pause leaves the cores room, so that
/// what grows with the workstations is what they wait for on the server.
struct TBenchMode {
  bool On = false;
  bool AdminIdle = false;
  int PauseMs = 0;

  static TBenchMode FromEnvironment() {
    const QString mode = qEnvironmentVariable("TALVENOR_STATION_DAY_BENCH").trimmed().toLower();
    return {mode == QLatin1String("night") || mode == QLatin1String("day"), mode == QLatin1String("night"),
            std::max(0, qEnvironmentVariableIntValue("TALVENOR_STATION_DAY_BENCH_PAUSE"))};
  }
};

/// One step of one workstation.
struct TStepTime {
  enum TOutcome : char { Done, Skipped, Refused, Busy };
  int Kind = 0;
  qint64 Micros = 0;
  TOutcome Outcome = Done;
};

/// The program's "busy, try again" refusals in the user's language: every text of the language
/// files whose key ends in "Busy", its "%s" standing for any words (and a refusal may say more
/// after it).
class TBusyTexts {
public:
  TBusyTexts() {
    static const QRegularExpression busyKey(QStringLiteral("^([A-Za-z0-9_.]*Busy)="));
    for (const char *file : {"CommonENG.lng", "talvenorENG.lng"}) {
      QFile f(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/") + QLatin1String(file));
      if (!f.open(QIODevice::ReadOnly))
        continue;
      for (const QByteArray &line : f.readAll().split('\n'))
        if (const auto m = busyKey.match(QString::fromUtf8(line)); m.hasMatch()) {
          QStringList parts = LangText(m.captured(1)).split(QStringLiteral("%s"));
          for (QString &part : parts)
            part = QRegularExpression::escape(part);
          FTexts << QRegularExpression(QStringLiteral("^") + parts.join(QStringLiteral(".*")),
                                       QRegularExpression::DotMatchesEverythingOption);
        }
    }
  }
  bool Matches(const QString &Said) const {
    return std::any_of(FTexts.begin(), FTexts.end(),
                       [&](const QRegularExpression &Text) { return Text.match(Said).hasMatch(); });
  }
  int Count() const { return int(FTexts.size()); }

private:
  QList<QRegularExpression> FTexts;
};

/// What a session of the base waits for at a sample.
enum TWait { wNamed, wRow, wTable, wWaits };

/// Samples, on a session of its own, which sessions of the base wait: for a named lock (the
/// server's "User lock") or for a table's metadata lock (a restore's swap, a DDL) every 10 ms, and
/// for a row lock (InnoDB's "LOCK WAIT") every 150 ms: InnoDB refreshes that view only when it was
/// not read for 100 ms, so a faster pace would read one stale picture for ever. Each waiting session is given the time since the previous sample, shared among the
/// kinds of step KindsOf names for it: the kind its workstation runs, or for a session of no
/// workstation (an add's or a sync's worker) those of the adds and syncs under way; none puts it
/// apart (the administrator's, or between steps).
class TLockSampler {
public:
  using TKindsOf = std::function<std::vector<int>(qint64 Session)>;

  TLockSampler(const TDBLogin &Login, const QString &Base, int Kinds, TKindsOf KindsOf) : FKindsOf(std::move(KindsOf)) {
    for (std::vector<double> &ms : FMs)
      ms.resize(size_t(Kinds) + 1);
    FConnection.SetDBLogin(Login);
    FConnection.Connect(Base);
    FSql = QStringLiteral("SELECT `ID`, `STATE` = 'User lock', 0, `STATE` LIKE 'Waiting for%metadata lock' FROM "
                          "information_schema.PROCESSLIST WHERE `DB` = %1 AND `ID` <> CONNECTION_ID() AND (`STATE` = "
                          "'User lock' OR `STATE` LIKE 'Waiting for%metadata lock')")
               .arg(TDBQuery::SQLLiteral(Base));
    FRowSql = QStringLiteral("SELECT t.`trx_mysql_thread_id`, 0, 1, 0 FROM information_schema.INNODB_TRX AS t JOIN "
                             "information_schema.PROCESSLIST AS p ON p.`ID` = t.`trx_mysql_thread_id` WHERE "
                             "t.`trx_state` = 'LOCK WAIT' AND p.`DB` = %1")
                  .arg(TDBQuery::SQLLiteral(Base));
  }
  ~TLockSampler() { Stop(); }
  TLockSampler(const TLockSampler &) = delete;
  TLockSampler &operator=(const TLockSampler &) = delete;

  void Start() {
    FThread = std::thread([this] { run(); });
  }
  void Stop() {
    FStop = true;
    if (FThread.joinable())
      FThread.join();
  }

  /// Waits in ms by kind of step; the last entry is the waits of no step.
  const std::vector<double> &Ms(TWait Wait) const { return FMs[Wait]; }
  /// The mean number of sessions waiting at a sample.
  double MeanWaiting(TWait Wait) const {
    const qint64 samples = Samples(Wait);
    return samples ? double(FSeen[Wait]) / double(samples) : 0;
  }
  /// Waiting sessions seen so far; any thread may ask.
  qint64 Seen(TWait Wait) const { return FSeen[Wait]; }
  /// Samples taken so far (of the row locks apart); any thread may ask.
  qint64 Samples(TWait Wait = wNamed) const { return Wait == wRow ? FRowSamples : FSamples; }

private:
  void run() {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), lastRows = last;
    while (!FStop) {
      const qint64 now = clock.nsecsElapsed();
      add(FSql, double(now - last) / 1e6, FSamples);
      last = now;
      if (now - lastRows >= 150'000'000) {
        add(FRowSql, double(now - lastRows) / 1e6, FRowSamples);
        lastRows = now;
      }
      QThread::msleep(10);  // the pace of the samples
    }
  }
  /// One sample: each waiting session's waits given Ms.
  void add(const QString &Sql, double Ms, std::atomic<qint64> &Samples) {
    QList<QStringList> rows;
    try {
      rows = readRows(FConnection, Sql, 1 + wWaits);
    } catch (const std::exception &) {
      // A restore or a reset replaces the base under the sampler: it samples again.
      try {
        FConnection.Connect(FConnection.Database());
      } catch (const std::exception &) {  // NOLINT(bugprone-empty-catch): the next sample tries again
      }
      return;
    }
    for (const QStringList &r : rows) {
      std::vector<int> kinds;
      for (int wait = 0; wait < wWaits; ++wait) {
        if (r[1 + wait] != QLatin1String("1"))
          continue;
        ++FSeen[wait];
        if (kinds.empty())
          kinds = FKindsOf(r[0].toLongLong());
        if (kinds.empty())
          kinds.push_back(int(FMs[wait].size()) - 1);
        for (const int kind : kinds)
          FMs[wait][size_t(kind)] += Ms / double(kinds.size());
      }
    }
    ++Samples;
  }

  TDBConnection FConnection;
  QString FSql, FRowSql;
  std::vector<double> FMs[wWaits];
  std::atomic<qint64> FSeen[wWaits] = {};
  std::atomic<qint64> FSamples{0}, FRowSamples{0};
  TKindsOf FKindsOf;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

/// The server's own counters (global: the benchmark's server serves this day alone).
inline std::map<QString, qint64> serverLockCounters(TDBConnection &C) {
  std::map<QString, qint64> counters;
  for (const QStringList &r :
       readRows(C,
                QStringLiteral("SHOW GLOBAL STATUS WHERE `Variable_name` IN ('Innodb_deadlocks', "
                               "'Innodb_row_lock_waits', 'Innodb_row_lock_time', 'Max_used_connections')"),
                2))
    counters[r[0]] = r[1].toLongLong();
  return counters;
}

/// This program's peak memory ("VmHWM" of /proc/self/status).
inline QString peakMemory() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray &line : f.readAll().split('\n'))
      if (line.startsWith("VmHWM:"))
        return QString::fromLatin1(line.mid(6).simplified());
  return QStringLiteral("?");
}

/// The machine's load averages (1, 5 and 15 minutes).
inline QString machineLoad() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

/// The day's table: per kind the steps and the share skipped (nothing to act on, or the window
/// refused: no work of the program's), then of the steps tried the share done, the busy refusals,
/// the median and 95th percentile of the step's time, and the waits for named locks, row locks
/// and tables per step tried.
inline void printBenchTable(std::ostream &Out, const QString &Title, const QStringList &Kinds,
                            const std::vector<TStepTime> &Times, const TLockSampler &Sampler, double Seconds,
                            const std::map<QString, qint64> &Before, const std::map<QString, qint64> &After) {
  std::vector<std::vector<qint64>> tried(size_t(Kinds.size()));
  std::vector<int> done(tried.size()), busy(tried.size()), skipped(tried.size());
  for (const TStepTime &t : Times) {
    const size_t kind = size_t(t.Kind);
    if (t.Outcome == TStepTime::Skipped)
      ++skipped[kind];
    else
      tried[kind].push_back(t.Micros);
    done[kind] += t.Outcome == TStepTime::Done ? 1 : 0;
    busy[kind] += t.Outcome == TStepTime::Busy ? 1 : 0;
  }
  // Nearest rank.
  const auto percentile = [](const std::vector<qint64> &Sorted, double P) {
    const size_t rank = size_t(std::max(1.0, std::ceil(P * double(Sorted.size()))));
    return double(Sorted[rank - 1]) / 1000.0;
  };
  char line[256];
  Out << "station bench: " << Title.toStdString() << "\n";
  std::snprintf(line, sizeof line, "  %-34s %6s %5s %5s %5s %9s %9s %9s %9s %9s\n", "kind of step", "steps", "skip",
                "done", "busy", "median ms", "p95 ms", "named ms", "row ms", "table ms");
  Out << line;
  for (size_t k = 0; k < tried.size(); ++k) {
    std::vector<qint64> &times = tried[k];
    const int steps = int(times.size()) + skipped[k];
    if (steps == 0)
      continue;
    std::sort(times.begin(), times.end());
    const auto perStep = [&](TWait Wait) { return Sampler.Ms(Wait)[k] / double(std::max<size_t>(1, times.size())); };
    std::snprintf(line, sizeof line, "  %-34s %6d %4d%% %4d%% %5d %9.1f %9.1f %9.2f %9.2f %9.2f\n",
                  Kinds[qsizetype(k)].toStdString().c_str(), steps, 100 * skipped[k] / steps,
                  times.empty() ? 0 : int(100 * size_t(done[k]) / times.size()), busy[k],
                  times.empty() ? 0.0 : percentile(times, 0.5), times.empty() ? 0.0 : percentile(times, 0.95),
                  perStep(wNamed), perStep(wRow), perStep(wTable));
    Out << line;
  }
  std::snprintf(line, sizeof line, "  %-34s %6s %5s %5s %5s %9s %9s %9.0f %9.0f %9.0f\n",
                "waits of no step (ms in all)", "", "", "", "", "", "", Sampler.Ms(wNamed).back(),
                Sampler.Ms(wRow).back(), Sampler.Ms(wTable).back());
  Out << line;
  const auto delta = [&](const char *Name) {
    const QString name = QLatin1String(Name);
    return After.count(name) && Before.count(name) ? After.at(name) - Before.at(name) : 0;
  };
  const qint64 steps = qint64(Times.size());
  const qint64 deadlocks = delta("Innodb_deadlocks");
  std::snprintf(line, sizeof line,
                "  steps %lld in %.1f s: %.1f steps/s; deadlocks %lld (%.2f per 1,000 steps); busy refusals %lld\n",
                static_cast<long long>(steps), Seconds, Seconds > 0 ? double(steps) / Seconds : 0.0,
                static_cast<long long>(deadlocks), steps ? 1000.0 * double(deadlocks) / double(steps) : 0.0,
                static_cast<long long>(std::count_if(Times.begin(), Times.end(),
                                                     [](const TStepTime &t) { return t.Outcome == TStepTime::Busy; })));
  Out << line;
  std::snprintf(line, sizeof line,
                "  sessions waiting, mean of %lld samples: named locks %.2f, row locks %.2f, tables %.2f; the "
                "server's row-lock waits (all bases) %lld, %lld ms in all\n",
                static_cast<long long>(Sampler.Samples()), Sampler.MeanWaiting(wNamed), Sampler.MeanWaiting(wRow),
                Sampler.MeanWaiting(wTable), static_cast<long long>(delta("Innodb_row_lock_waits")),
                static_cast<long long>(delta("Innodb_row_lock_time")));
  Out << line;
  Out << "  machine load at the end (1, 5, 15 min): " << machineLoad().toStdString()
      << "; this program's peak memory: " << peakMemory().toStdString()
      << "; the server's most connections at once since it started: "
      << (After.count(QStringLiteral("Max_used_connections")) ? After.at(QStringLiteral("Max_used_connections")) : 0)
      << std::endl;
}

}  // namespace talvenor::test::station
