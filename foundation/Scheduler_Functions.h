#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

/// How often a scheduled task runs.
enum TTaskScheduleType {
  tstMinute,
  tstHourly,
  tstDaily,
  tstWeekly,
  tstMonthly,
  tstOnce,
  tstOnStart,
  tstOnLogon,
  tstOnIdle
};

// Scheduled tasks of the program are lines of the user's crontab, each below a comment line that
// names its task. The crontab program is "crontab" from the search path, or the program named by
// the environment variable TALVENOR_CRONTAB (tests point it at a stand-in). These block the calling
// thread until crontab ends (at most 30 s); any thread may call them.

/// Adds the task, replacing one of the same name, that runs ExeName with Params (one entry per
/// argument) from StartTime on every Modifier units of Schedule (limited to the kind's bounds).
/// Answers a report for the user, beginning with "SUCCESS:" or "ERROR:".
QString CreateScheduledTask(const QString &TaskName, const QString &ExeName, const QStringList &Params,
                            const QTime &StartTime, int Modifier, TTaskScheduleType Schedule);
/// Removes the task; answers a report for the user like CreateScheduledTask.
QString DeleteScheduledTask(const QString &TaskName);
/// True when the crontab holds the task; false also when the crontab cannot be read.
bool ScheduledTaskExists(const QString &TaskName);
/// Opens the user's crontab in an editor in a terminal; false when no terminal can be started.
bool OpenTaskScheduler();

/// The crontab schedule fields of a task ("30 02 */3 * *"); empty for a kind cron cannot express.
QString CronSchedule(const QTime &StartTime, int Modifier, TTaskScheduleType Schedule);
/// A command that the shell of cron runs as exactly these arguments.
QString CronCommand(const QString &ExeName, const QStringList &Params);

// The program as a scheduled task: cron starts it with a bare environment, so the folder
// variables the program was started with travel on the task's line through env(1).

/// What a task line runs.
struct TScheduledCommand {
  QString Program;
  QStringList Params;
};
/// env by its full path, the folder variables set now (QUARVELIX_*; XDG_*_HOME, XDG_*_DIR,
/// XDG_*_DIRS but XDG_RUNTIME_DIR) as NAME=value sorted by name, then ExeName and Params. Never a
/// secret: no other variable is carried.
TScheduledCommand ScheduledProgramCommand(const QString &ExeName, const QStringList &Params);
