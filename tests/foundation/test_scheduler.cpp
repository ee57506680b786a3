#include "foundation/Process_Functions.h"
#include "foundation/Scheduler_Functions.h"

#include "tests/support/testsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

/// The scheduler works on a crontab stand-in, never on the real user's crontab.
class Scheduler : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    crontab_.emplace(temp_.path());
    ASSERT_TRUE(crontab_->ok());
    table_ = crontab_->table();
  }
  void TearDown() override { crontab_.reset(); }
  QStringList table() const {
    QFile f(table_);
    if (!f.open(QIODevice::ReadOnly))
      return {"<none>"};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // The break that ends the last line leaves an empty part behind the split. Only that one part
    // is dropped, so empty lines within the table still count.
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    return lines;
  }
  void setTable(const QByteArray &text) const {
    QFile f(table_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  QTemporaryDir temp_;
  std::optional<talvenor::test::FakeCrontab> crontab_;
  QString table_;
};

}  // namespace

TEST_F(Scheduler, CreateQueryAndDeleteExactlyTheTask) {
  EXPECT_FALSE(ScheduledTaskExists("Backup"));  // no crontab yet
  EXPECT_EQ(CreateScheduledTask("Talvenor 3 - Synch", "/opt/t/talvenor", {"/Synch"}, QTime(6, 5), 1, tstDaily),
            "SUCCESS: The scheduled task \"Talvenor 3 - Synch\" has successfully been created.");
  // Cron puts the minute before the hour, so 6:05 becomes "5 6".
  EXPECT_EQ(table(), (QStringList{"# talvenor-task: Talvenor 3 - Synch", "5 6 */1 * * '/opt/t/talvenor' '/Synch'"}));
  setTable("# my own jobs\n0 1 * * * /usr/bin/other\n# talvenor-task: Talvenor 3 - Synch\n5 6 */1 * * "
           "'/opt/t/talvenor' '/Synch'\n");

  // The colon and the question mark are dropped from the name, which makes this the same task as
  // the "Talvenor 3 - Backup" created next.
  const QString created = CreateScheduledTask("Talvenor 3 - Back:up?", "/opt/t/talvenor", {"/Data=/My Data", "/Backup"},
                                              QTime(2, 30), 3, tstDaily);
  EXPECT_TRUE(created.startsWith("SUCCESS:")) << created.toStdString();
  // Created again: replaced, not doubled.
  CreateScheduledTask("Talvenor 3 - Backup", "/opt/t/talvenor", {"/Data=/My Data", "/Backup"}, QTime(2, 30), 3,
                      tstDaily);
  EXPECT_EQ(table(), (QStringList{"# my own jobs", "0 1 * * * /usr/bin/other", "# talvenor-task: Talvenor 3 - Synch",
                                  "5 6 */1 * * '/opt/t/talvenor' '/Synch'", "# talvenor-task: Talvenor 3 - Backup",
                                  "30 2 */3 * * '/opt/t/talvenor' '/Data=/My Data' '/Backup'"}));
  EXPECT_TRUE(ScheduledTaskExists("Talvenor 3 - Backup"));
  EXPECT_TRUE(ScheduledTaskExists("Talvenor 3 - Back|up"));  // the cleaned name is asked for
  // The whole name has to match; the beginning of an existing name is not enough.
  EXPECT_FALSE(ScheduledTaskExists("Talvenor 3"));

  EXPECT_EQ(DeleteScheduledTask("Talvenor 3 - Backup"),
            "SUCCESS: The scheduled task \"Talvenor 3 - Backup\" was successfully deleted.");
  EXPECT_EQ(table(), (QStringList{"# my own jobs", "0 1 * * * /usr/bin/other", "# talvenor-task: Talvenor 3 - Synch",
                                  "5 6 */1 * * '/opt/t/talvenor' '/Synch'"}));
  EXPECT_FALSE(ScheduledTaskExists("Talvenor 3 - Backup"));
  EXPECT_TRUE(DeleteScheduledTask("Talvenor 3 - Backup").startsWith("ERROR:"));

  // A crontab entry is a single line, so an argument with a line break is refused, and the four
  // lines already there stay as they are.
  EXPECT_TRUE(CreateScheduledTask("T", "/bin/true", {"a\nb"}, QTime(1, 0), 1, tstDaily).startsWith("ERROR:"));
  EXPECT_EQ(table().size(), 4);

  // Points the functions at a program that does not exist. The query then answers false and the
  // creation returns an error text instead of raising. It comes last because the table is out of
  // reach from here on.
  qputenv("TALVENOR_CRONTAB", "/nonexistent/crontab");
  EXPECT_FALSE(ScheduledTaskExists("Talvenor 3 - Synch"));
  EXPECT_TRUE(CreateScheduledTask("X", "/bin/true", {}, QTime(1, 0), 1, tstDaily).startsWith("ERROR:"));
}

TEST_F(Scheduler, DeletingATaskLeavesLinesThatAreNotItsJob) {
  // The user edited the table: below a tag stands no job of ours.
  const struct {
    // The line that stands directly below the tag, where the task's job would be.
    const char *name, *below;
  } cases[] = {
      {"another tag", "# talvenor-task: Other"},
      {"a comment", "# keep me"},
      {"an empty line", ""},
      {"the user's job", "0 1 * * * /usr/bin/mine 'x'"},
      {"a variable", "MAILTO=me@example.org"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The last line looks like a job of the program but does not follow the tag directly. Deleting
    // must take the tag alone and must not search further down for a job.
    setTable(QByteArray("# talvenor-task: Gone\n") + c.below + "\n@reboot '/opt/t/talvenor'\n");
    EXPECT_TRUE(DeleteScheduledTask("Gone").startsWith("SUCCESS:"));
    EXPECT_EQ(table(), (QStringList{c.below, "@reboot '/opt/t/talvenor'"}));
  }
  // Its own job line goes with the tag, whatever the schedule.
  for (const char *job : {"@reboot '/opt/t/talvenor' '/Backup'", "*/5 * * * * '/opt/t/talvenor'"}) {
    setTable(QByteArray("# talvenor-task: Gone\n") + job + "\n# after\n");
    EXPECT_TRUE(DeleteScheduledTask("Gone").startsWith("SUCCESS:"));
    EXPECT_EQ(table(), QStringList{"# after"}) << job;
  }
}

TEST(CronLines, SchedulesFollowTheKindsAndBounds) {
  struct Case {
    TTaskScheduleType kind;
    // The step between runs, in the unit of the kind. Weekly, start, logon and one-time schedules
    // show no trace of it.
    int modifier;
    const char *schedule;
  };
  const QDate today = QDate::currentDate();
  // A one-time job names today's day and month, so the expected text has to be built from the
  // current date.
  const QString once = QStringLiteral("30 2 %1 %2 *").arg(today.day()).arg(today.month());
  // clang-format off
  const std::vector<Case> cases = {
      {tstMinute, 5, "*/5 * * * *"},     {tstMinute, 0, "*/1 * * * *"},    {tstMinute, 120, "30 */2 * * *"},
      {tstHourly, 48, "30 */23 * * *"},  {tstDaily, 3, "30 2 */3 * *"},    {tstDaily, 999, "30 2 */365 * *"},
      {tstWeekly, 2, "30 2 * * 1"},      {tstMonthly, 13, "30 2 1 */12 *"}, {tstOnStart, 7, "@reboot"},
      {tstOnLogon, 7, "@reboot"},        {tstOnIdle, 7, ""},
  };
  // Steps are held within what a cron field takes: 0 minutes becomes 1, 48 hours 23, 999 days 365
  // and 13 months 12. 120 minutes do not fit the minute field and turn into every 2 hours at
  // minute 30, taken from the start time 2:30. The idle kind has no cron counterpart and gives an
  // empty text.
  for (const Case &c : cases) EXPECT_EQ(CronSchedule(QTime(2, 30), c.modifier, c.kind), c.schedule) << c.kind;
  // clang-format on
  EXPECT_EQ(CronSchedule(QTime(2, 30), 9, tstOnce), once);
}

TEST(CronLines, TheShellRunsExactlyTheArguments) {
  // printf repeats its format "%s|" for each further argument, so the bars in the output show
  // where one argument ends. The arguments hold what a shell would act on: a space, a quote, a
  // substitution, backticks and a semicolon.
  const QString command = CronCommand("/usr/bin/printf", {"%s|", "a b", "it's", "$(echo no)", "100%", "`x`;y"});
  // cron turns "\%" into "%" before its shell sees the line.
  const QString asCronRunsIt = QString(command).replace("\\%", "%");
  EXPECT_EQ(RunProcessOutput("/bin/sh", {"-c", asCronRunsIt}), "a b|it's|$(echo no)|100%|`x`;y|");
  EXPECT_FALSE(command.contains(QRegularExpression("[^\\\\]%")));  // no bare "%" reaches cron
}
