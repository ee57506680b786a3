#include "foundation/Scheduler_Functions.h"

#include "foundation/File_Functions.h"
#include "foundation/Process_Functions.h"

#include <QDate>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int crontabTimeLimitMs = 30000;
const QString tagPrefix = QStringLiteral("# talvenor-task: ");

QString crontabProgram() {
  const QString chosen = qEnvironmentVariable("TALVENOR_CRONTAB");
  return chosen.isEmpty() ? TFileUtil::SearchFile(QStringLiteral("crontab")) : chosen;
}

// The task name as it is stored: characters invalid in file names (control characters among them,
// so no line break) removed.
QString cleanName(const QString &taskName) { return TFileUtil::ValidateFileName(taskName); }

bool readCrontab(QStringList &lines, QString &error) {
  QString output, errors;
  TProcessRunOptions options;
  options.TimeLimitMs = crontabTimeLimitMs;
  try {
    const int code = RunProcessCaptured(crontabProgram(), {QStringLiteral("-l")}, output, errors, options);
    if (code != 0) {
      // A user without a crontab yet has an empty one.
      if (errors.contains(QLatin1String("no crontab"))) {
        lines.clear();
        return true;
      }
      error = errors.trimmed();
      return false;
    }
  } catch (const Exception &e) {
    error = e.message();
    return false;
  }
  lines = output.split(QLatin1Char('\n'));
  while (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return true;
}

bool writeCrontab(const QStringList &lines, QString &error) {
  const QString file = TFileUtil::GetTempFile({}, QStringLiteral("crontab"), 10);
  QFile out(file);
  if (file.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error = QStringLiteral("Cannot write a temporary file.");
    return false;
  }
  out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  out.close();
  QString output, errors;
  TProcessRunOptions options;
  options.TimeLimitMs = crontabTimeLimitMs;
  bool ok = false;
  try {
    ok = RunProcessCaptured(crontabProgram(), {file}, output, errors, options) == 0;
    if (!ok)
      error = (errors + output).trimmed();
  } catch (const Exception &e) {
    error = e.message();
  }
  QFile::remove(file);
  return ok;
}

// Whether a crontab line is a job line as CreateScheduledTask writes it: a schedule ("@word" or
// five time fields), then the program as a single-quoted word (CronCommand).
bool isTaskJobLine(const QString &line) {
  static const QRegularExpression job(QStringLiteral("^(@\\w+|(\\S+[ \\t]+){4}\\S+)[ \\t]+'"));
  return job.match(line).hasMatch();
}

// Removes the task's tag line, and the line below it when that is the task's job line (the user
// may have edited the table: his own lines stay); true when there was a tag.
bool removeTask(QStringList &lines, const QString &name) {
  const qsizetype tag = lines.indexOf(tagPrefix + name);
  if (tag < 0)
    return false;
  const bool withJob = tag + 1 < lines.size() && isTaskJobLine(lines[tag + 1]);
  lines.remove(tag, withJob ? 2 : 1);
  return true;
}

QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

}  // namespace

QString CronSchedule(const QTime &StartTime, int Modifier, TTaskScheduleType Schedule) {
  const QString m = QString::number(StartTime.minute()), h = QString::number(StartTime.hour());
  const auto every = [&](int low, int high) { return QString::number(std::clamp(Modifier, low, high)); };
  switch (Schedule) {
  case tstMinute: {
    const int minutes = std::clamp(Modifier, 1, 1439);
    if (minutes < 60)
      return QStringLiteral("*/%1 * * * *").arg(minutes);
    return QStringLiteral("%1 */%2 * * *").arg(m).arg(minutes / 60);
  }
  case tstHourly: return QStringLiteral("%1 */%2 * * *").arg(m, every(1, 23));
  case tstDaily: return QStringLiteral("%1 %2 */%3 * *").arg(m, h, every(1, 365));
  case tstWeekly: return QStringLiteral("%1 %2 * * 1").arg(m, h);  // cron has no "every n weeks"
  case tstMonthly: return QStringLiteral("%1 %2 1 */%3 *").arg(m, h, every(1, 12));
  case tstOnce: {
    const QDate day = QDate::currentDate();
    return QStringLiteral("%1 %2 %3 %4 *").arg(m, h).arg(day.day()).arg(day.month());
  }
  case tstOnStart:
  case tstOnLogon: return QStringLiteral("@reboot");
  case tstOnIdle: break;
  }
  return {};
}

QString CronCommand(const QString &ExeName, const QStringList &Params) {
  QStringList words;
  for (const QString &arg : QStringList{ExeName} + Params) {
    // Single quotes keep the shell from reading anything into the argument; cron itself turns an
    // unescaped "%" into a line break.
    QString word = arg;
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    word.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    words << QLatin1Char('\'') + word + QLatin1Char('\'');
  }
  return words.join(QLatin1Char(' '));
}

QString CreateScheduledTask(const QString &TaskName, const QString &ExeName, const QStringList &Params,
                            const QTime &StartTime, int Modifier, TTaskScheduleType Schedule) {
  const QString name = cleanName(TaskName);
  const QString schedule = CronSchedule(StartTime, Modifier, Schedule);
  if (schedule.isEmpty())
    return QStringLiteral("ERROR: This schedule type is not supported.");
  for (const QString &arg : QStringList{ExeName} + Params)
    if (arg.contains(QLatin1Char('\n')) || arg.contains(QLatin1Char('\r')))
      return QStringLiteral("ERROR: A task command cannot hold a line break.");
  QStringList lines;
  QString error;
  if (!readCrontab(lines, error))
    return QStringLiteral("ERROR: ") + error;
  removeTask(lines, name);
  lines << tagPrefix + name << schedule + QLatin1Char(' ') + CronCommand(ExeName, Params);
  if (!writeCrontab(lines, error))
    return QStringLiteral("ERROR: ") + error;
  return QStringLiteral("SUCCESS: The scheduled task %1 has successfully been created.").arg(quoted(name));
}

QString DeleteScheduledTask(const QString &TaskName) {
  const QString name = cleanName(TaskName);
  QStringList lines;
  QString error;
  if (!readCrontab(lines, error))
    return QStringLiteral("ERROR: ") + error;
  if (!removeTask(lines, name))
    return QStringLiteral("ERROR: The scheduled task %1 does not exist.").arg(quoted(name));
  if (!writeCrontab(lines, error))
    return QStringLiteral("ERROR: ") + error;
  return QStringLiteral("SUCCESS: The scheduled task %1 was successfully deleted.").arg(quoted(name));
}

bool ScheduledTaskExists(const QString &TaskName) {
  QStringList lines;
  QString error;
  return readCrontab(lines, error) && lines.contains(tagPrefix + cleanName(TaskName));
}

bool OpenTaskScheduler() {
  const QString terminal = TFileUtil::SearchFile(QStringLiteral("x-terminal-emulator"));
  return TFileUtil::IsFullPath(terminal) &&
         ExecuteFile(terminal, {QStringLiteral("-e"), crontabProgram(), QStringLiteral("-e")});
}

TScheduledCommand ScheduledProgramCommand(const QString &ExeName, const QStringList &Params) {
  // cron starts with an almost empty environment and search path: env by its full path, and the
  // folder variables in force now, so that the run finds the same profile. Nothing else (no login,
  // no password).
  const QString env = TFileUtil::SearchFile(QStringLiteral("env"));
  TScheduledCommand command{TFileUtil::IsFullPath(env) ? env : QStringLiteral("/usr/bin/env"), {}};
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QStringList names = environment.keys();
  names.sort();
  for (const QString &name : std::as_const(names)) {
    const bool folder = name.startsWith(QLatin1String("QUARVELIX_")) ||
                        (name.startsWith(QLatin1String("XDG_")) && name != QLatin1String("XDG_RUNTIME_DIR") &&
                         (name.endsWith(QLatin1String("_HOME")) || name.endsWith(QLatin1String("_DIRS")) ||
                          name.endsWith(QLatin1String("_DIR"))));
    if (folder)
      command.Params << name + u'=' + environment.value(name);
  }
  command.Params << ExeName << Params;
  return command;
}
