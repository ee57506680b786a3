// Our SQL dump and its restore: hostile values, keys and a view round trip; a dump of
// mariadb-dump and one of the program's other generation (Windows-1251) restore; a dump that
// fails leaves no file and says so.
#include "tests/data/datafixture.h"

#include "config/database/Sql_Literals.h"
#include "data/Class_DB_Dump.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using talvenor::test::DataTest;
using talvenor::test::writeFile;

namespace {

// Gives each test two fresh databases with a connection of its own for each. A test fills the
// source through src_, dumps it, restores the file through dst_ and compares the two sides with
// contents().
class DumpTest : public DataTest {
protected:
  // The constructor runs before SetUp, so the flag is already in place when DataTest::SetUp is
  // called.
  DumpTest() { createBase_ = false; }

  void SetUp() override {
    DataTest::SetUp();
    // A fatal failure or a skip in the parent's SetUp only returns from that function, so it has
    // to be checked here before any database is created.
    if (HasFatalFailure() || IsSkipped())
      return;
    source_ = extraBase("tdsrc");
    target_ = extraBase("tdtgt");
    // Both databases must exist before src_ and dst_ connect to them by name, so a short-lived
    // connection creates each one first.
    for (const QString &name : {source_, target_}) {
      TDBConnection c;
      c.SetDBLogin(Settings().DBLogin);
      c.Connect(QString());
      c.ExecuteRaw("CREATE DATABASE " + QuoteIdentifier(name).toUtf8() + " CHARACTER SET utf8mb4");
    }
    src_.SetDBLogin(Settings().DBLogin);
    src_.Connect(source_);
    dst_.SetDBLogin(Settings().DBLogin);
    dst_.Connect(target_);
  }

  /// Every row of every table and the view, in a fixed order, as text (NULL distinct from empty).
  QString contents(TDBConnection &c) {
    QString all;
    QStringList tables;
    // information_schema.TABLES lists views as well as tables, so a view's rows are compared too.
    c.StreamQuery("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1", {},
                  [&](const char *const *v, const unsigned long *l) { tables << QString::fromUtf8(v[0], l[0]); });
    for (const QString &t : tables) {
      all += '[' + t + ']';
      // The row callback gets bare pointers without a count, so the field callback has to store
      // the number of columns first. ORDER BY 1 fixes the row order only if the first column is
      // unique, which a new test table must keep to.
      size_t columns = 0;
      c.StreamQuery(
          "SELECT * FROM " + QuoteIdentifier(t).toUtf8() + " ORDER BY 1",
          [&](const std::vector<TDBConnection::TRawField> &f) { columns = f.size(); },
          [&](const char *const *v, const unsigned long *l) {
            // Hex keeps binary values and the separators apart: the bytes 00 ff 27 5c become
            // 00ff275c, and no value can look like <null> or contain a '|'.
            for (size_t i = 0; i < columns; ++i)
              all += (v[i] ? QString::fromLatin1(QByteArray(v[i], l[i]).toHex()) : QStringLiteral("<null>")) + '|';
            all += '\n';
          });
    }
    return all;
  }

  QString file(const QString &name) { return root() + name; }

  QString source_, target_;
  TDBConnection src_, dst_;
};

}  // namespace

TEST_F(DumpTest, HostileValuesKeysAndAViewRoundTrip) {
  src_.ExecuteRaw("CREATE TABLE `Parent` (`Id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY, `Text` LONGTEXT NULL, "
                  "`Bin` BLOB NULL) ENGINE=InnoDB");
  // Child refers to Parent but sorts before it by name, so a dump going by name alone would meet
  // the foreign key before the table it needs.
  src_.ExecuteRaw("CREATE TABLE `Child` (`Id` INT NOT NULL PRIMARY KEY, `Parent_Id` INT NOT NULL, "
                  "CONSTRAINT `Fk` FOREIGN KEY (`Parent_Id`) REFERENCES `Parent` (`Id`)) ENGINE=InnoDB");
  // Without this mode an inserted 0 in an AUTO_INCREMENT column is replaced by the next number,
  // and the child row pointing at parent 0 would have no parent. CONCAT keeps the modes already
  // set.
  src_.ExecuteRaw("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO')");
  // clang-format off
  const QStringList texts{QStringLiteral("it's \"quoted\""), QStringLiteral("back\\slash\\"),
                          QString(QStringLiteral("nul%1inside")).arg(QChar(0)), QStringLiteral("4-byte 😀 𝄞 and Ёж"),
                          QStringLiteral("line\r\nbreak\x1a;\n-- not a comment"), QString(), QStringLiteral("")};
  // clang-format on
  {
    auto lock = src_.Lock();
    int id = 0;  // the first row has id 0
    // The ids run from 0 to 6: the null QString becomes NULL in row 5, the empty one stays an
    // empty string in row 6.
    for (const QString &text : texts) {
      src_.Query().SetSQL(QStringLiteral("INSERT INTO `Parent` (`Id`, `Text`, `Bin`) VALUES (:Id, :Text, :Bin)"));
      src_.Query().ParamByName("Id").SetAsInteger(id++);
      if (text.isNull())
        src_.Query().ParamByName("Text").Clear();
      else
        src_.Query().ParamByName("Text").SetAsString(text);
      // The length is given because the first byte is zero; measured as a C string the value would
      // be empty.
      src_.Query().ParamByName("Bin").SetAsBytes(QByteArray("\x00\xff'\\", 4));
      src_.Query().Execute();
    }
    // `Bin` is left out here, so this row also carries a NULL blob.
    src_.Query().SetSQL(QStringLiteral("INSERT INTO `Parent` (`Id`, `Text`) VALUES (100, :Text)"));
    src_.Query().ParamByName("Text").SetAsString(QString(1024 * 1024, QChar(u'ж')));  // 2 MB of UTF-8
    src_.Query().Execute();
  }
  src_.ExecuteRaw("INSERT INTO `Child` VALUES (1, 0), (2, 100)");
  src_.ExecuteRaw(
      "CREATE VIEW `Joined` AS SELECT c.`Id`, p.`Text` FROM `Child` c JOIN `Parent` p ON p.`Id` = c.`Parent_Id`");

  TDBDump dump(src_);
  ASSERT_TRUE(dump.BackupToFile(file("dump.sql"))) << dump.LastError().toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file("dump.sql")).constData(), &st), 0);
  // The mask leaves only the permission bits: read and write for the owner, nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the base holds password hashes
  EXPECT_EQ(QDir(root()).entryList({"*.part-*"}, QDir::Files).size(), 0);

  TDBDump restore(dst_);
  ASSERT_TRUE(restore.RestoreFromFile(file("dump.sql"))) << restore.LastError().toStdString();
  EXPECT_EQ(contents(dst_), contents(src_));
  EXPECT_EQ(scalar(dst_, "SELECT COUNT(*) FROM `Joined`").toInt(), 2);
  // contents() reads rows only, so a foreign key lost on the way would go unnoticed without this
  // count.
  EXPECT_EQ(scalar(dst_, "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                         "DATABASE()")
                .toInt(),
            1);
  // Restoring over the restored base replaces it (every table is dropped first).
  ASSERT_TRUE(restore.RestoreFromFile(file("dump.sql"))) << restore.LastError().toStdString();
  EXPECT_EQ(contents(dst_), contents(src_));
}

TEST_F(DumpTest, DumpsOfMariadbDumpAndOfThePeersRestore) {
  const QString mariadbDump = QStandardPaths::findExecutable(QStringLiteral("mariadb-dump"));
  ASSERT_FALSE(mariadbDump.isEmpty()) << "mariadb-dump is installed by tools/setup.sh";
  src_.ExecuteRaw("CREATE TABLE `T` (`Id` INT PRIMARY KEY, `Name` VARCHAR(64), `Note` TEXT) DEFAULT CHARSET=utf8mb4");
  // After C++ and SQL unescaping the first note is a'b\c. The semicolon and the comment marks in
  // row 3 are data and must not split or shorten the statement.
  src_.ExecuteRaw("INSERT INTO `T` VALUES (1, 'Ёлка 😀', 'a''b\\\\c'), (2, NULL, ''), (3, 'x;y', '/* z */')");
  src_.ExecuteRaw("CREATE VIEW `V` AS SELECT `Id` FROM `T`");
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The client reads the password from this variable, which keeps it off the command line. Only
  // the child process gets the changed environment.
  environment.insert(QStringLiteral("MYSQL_PWD"), env_.password);
  process.setProcessEnvironment(environment);
  process.setStandardOutputFile(file("mariadb.sql"));
  process.start(mariadbDump, {"--host=" + env_.host, "--port=" + QString::number(env_.port), "--user=" + env_.user,
                              "--default-character-set=utf8mb4", source_});
  ASSERT_TRUE(process.waitForFinished(60000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  TDBDump restore(dst_);
  ASSERT_TRUE(restore.RestoreFromFile(file("mariadb.sql"))) << restore.LastError().toStdString();
  EXPECT_EQ(contents(dst_), contents(src_));

  // The program's other generation wrote its dumps in Windows-1251.
  const QByteArray peer =
      "DROP TABLE IF EXISTS `P`;\r\nCREATE TABLE `P` (`Name` VARCHAR(64)) DEFAULT CHARSET=utf8mb4;\r\n"
      "INSERT INTO `P` VALUES ('\xc5\xeb\xea\xe0');\r\n";
  // The four bytes c5 eb ea e0 are not valid UTF-8, since c5 would need a continuation byte after
  // it. Read as Windows-1251 they give the four letters expected below.
  ASSERT_TRUE(writeFile(file("peer.sql"), peer));
  ASSERT_TRUE(restore.RestoreFromFile(file("peer.sql"))) << restore.LastError().toStdString();
  EXPECT_EQ(scalar(dst_, "SELECT `Name` FROM `P`").toString(), QStringLiteral("Елка"));
}

TEST_F(DumpTest, AFailedDumpOrRestoreAnswersFalseAndLeavesNoFile) {
  src_.ExecuteRaw("CREATE TABLE `Big` (`Id` INT AUTO_INCREMENT PRIMARY KEY, `Text` LONGTEXT)");
  // 3000 rows of 100000 characters make about 300 MB, which keeps the dump streaming long enough
  // to be caught in the middle.
  src_.ExecuteRaw("INSERT INTO `Big` (`Text`) SELECT REPEAT('w', 100000) FROM seq_1_to_3000");
  // An earlier dump under the same name shows whether a failed one touches it.
  ASSERT_TRUE(writeFile(file("dump.sql"), "the previous dump\n"));

  // The dump's session is killed on the server while it streams the rows.
  TDBDump dump(src_);
  // Shared by both threads: it ends the killer's loop if the dump finishes before its query was
  // ever seen, otherwise join() would wait forever.
  std::atomic<bool> done{false};
  // The killer needs its own connection because src_ is busy with the dump. Its own query starts
  // with SELECT ID, so the LIKE pattern cannot match it.
  std::thread killer([&] {
    TDBConnection admin;
    admin.SetDBLogin(testLogin(env_));
    admin.Connect(QString());
    while (!done) {
      QString id;
      // This test's dump only: other tests dump tables of that name beside it.
      admin.StreamQuery(
          "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = " + SqlStringLiteral(source_).toUtf8() +
              " AND INFO LIKE 'SELECT * FROM `Big`%'",
          {}, [&](const char *const *v, const unsigned long *l) { id = QString::fromLatin1(v[0], l[0]); });
      // The id is copied out and the stream finished before KILL is sent on the same connection.
      if (!id.isEmpty()) {
        admin.ExecuteRaw("KILL " + id.toLatin1());
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const bool ok = dump.BackupToFile(file("dump.sql"));
  // Must be set before join(), or a killer that found nothing would go on polling.
  done = true;
  killer.join();
  EXPECT_FALSE(ok);
  EXPECT_FALSE(dump.LastError().isEmpty());
  EXPECT_EQ(talvenor::test::readFile(file("dump.sql")), "the previous dump\n");
  EXPECT_EQ(QDir(root()).entryList({"*.part-*"}, QDir::Files).size(), 0);

  // A restore that fails says so.
  ASSERT_TRUE(writeFile(file("bad.sql"), "CREATE TABLE `Ok` (`A` INT);\nTHIS IS NOT SQL;\n"));
  // The first statement is valid and the second is not, so the restore fails partway through the
  // file.
  TDBDump restore(dst_);
  EXPECT_FALSE(restore.RestoreFromFile(file("bad.sql")));
  EXPECT_FALSE(restore.LastError().isEmpty());
  // A file that does not exist is also answered with false; an exception would fail the test.
  EXPECT_FALSE(restore.RestoreFromFile(file("missing.sql")));
}
