// A restore reads a dump as the server would, or refuses it: each dump of the table is loaded by
// the program into one base and by the mariadb client into another, and the rows compared.

#include "config/database/Class_DB_ScriptReader.h"
#include "data/Class_DB_Dump.h"
#include "data/Class_DB_DumpLoad.h"
#include "data/Class_DB_DumpReader.h"
#include "tests/data/datafixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace talvenor::test;

namespace {

/// The ending a dump's header promises (the first statement of its tail).
constexpr QByteArrayView kTail = "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;";

class DumpLoad : public DataTest {
protected:
  void SetUp() override {
    DataTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    Session().Connect(name_);
    exec("INSERT INTO `Country` (`Country_Id`, `Country_Name`) VALUES (1, 'Ёлка'), (2, 'O''Hara\\\\x')");
    const QString file = root() + "good.sql";
    TDBDump dump(Session());
    ASSERT_TRUE(dump.BackupToFile(file)) << dump.LastError().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    good_ = f.readAll();
    ASSERT_TRUE(good_.contains(kTail.toByteArray()));
  }

  void exec(const QByteArray &sql) { Session().ExecuteRaw(sql); }

  /// The good dump with statements before its tail, as a dump's own part.
  QByteArray withStatements(const QByteArray &statements) const {
    QByteArray dump = good_;
    return dump.insert(dump.indexOf(kTail.toByteArray()), statements);
  }

  struct TLoaded {
    bool ok = false;
    bool refused = false;  ///< the program refused the dump (rather than the server failing it)
    QString error;
    QStringList rows;  ///< Country, as "id:hex of the name"
  };

  QStringList countryRows(TDBConnection &c) {
    QStringList rows;
    c.StreamQuery("SELECT `Country_Id`, HEX(`Country_Name`) FROM `Country` ORDER BY `Country_Id`", {},
                  [&](const char *const *v, const unsigned long *) {
                    rows << QString::fromUtf8(v[0]) + ':' + QString::fromUtf8(v[1]);
                  });
    return rows;
  }

  TLoaded loadByProgram(const QString &file) {
    const QString base = extraBase("tdlp");
    TDBConnection server;
    server.AssignConnection(Session(), QString());
    server.Connect(QString());
    server.CreateSchemaUTF(base, true);
    TDBConnection target;
    target.AssignConnection(Session(), base);
    target.Connect(base);
    TLoaded loaded;
    try {
      LoadDumpIntoNewBase(target, file);
      loaded.ok = true;
      loaded.rows = countryRows(target);
    } catch (const EDumpRefused &e) {
      loaded.refused = true;
      loaded.error = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
      loaded.error = QString::fromUtf8(e.what());
    }
    return loaded;
  }

  TLoaded loadByClient(const QString &file) {
    const QString base = extraBase("tdlc");
    exec("CREATE DATABASE " + QuoteIdentifier(base).toUtf8() + " CHARACTER SET utf8mb4");
    QProcess client;
    QStringList args{"--no-defaults", "--default-character-set=utf8mb4", "--user=" + env_.user};
    if (!env_.socket.isEmpty())
      args << "--socket=" + env_.socket;
    else
      args << "--host=" + env_.host << "--port=" + QString::number(env_.port);
    if (!env_.password.isEmpty())
      args << "--password=" + env_.password;
    client.setStandardInputFile(file);
    client.start(QStandardPaths::findExecutable(QStringLiteral("mariadb")), args << base);
    TLoaded loaded;
    if (!client.waitForFinished(300000)) {
      loaded.error = QStringLiteral("the client did not end");
      return loaded;
    }
    loaded.ok = client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    loaded.error = QString::fromUtf8(client.readAllStandardError());
    if (loaded.ok) {
      TDBConnection target;
      target.AssignConnection(Session(), base);
      target.Connect(base);
      loaded.rows = countryRows(target);
    }
    return loaded;
  }

  QString write(const QByteArray &dump) {
    const QString file = root() + "case.sql";
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dump);
    return file;
  }

  QByteArray good_;
};

enum class TExpect {
  SameRows,    ///< both load, to the same rows
  BothRefuse,  ///< the server fails the dump; the program refuses it
  Refused,     ///< the server would read it otherwise than the program can: the program refuses
};

TEST_F(DumpLoad, TheProgramReadsADumpAsTheServerOrRefusesIt) {
  const QByteArray row = "INSERT INTO `Country` (`Country_Id`, `Country_Name`) VALUES ";
  struct Case {
    const char *what;
    QByteArray dump;
    TExpect expect;
    const char *refusal = "";  // a part of the program's message
  };
  const QByteArray cutAfterLastTable = [&] {
    // mariadb-dump stops after a table it cannot read: the file ends between statements.
    const qsizetype last = good_.lastIndexOf("\nLOCK TABLES");
    return good_.left(last + 1);
  }();
  const QList<Case> cases{
      {"the dump as written", good_, TExpect::SameRows},
      // Character sets: each part read in the one it declares.
      {"a part in cp1251",
       withStatements(
           "/*!40101 SET @saved_cs_client = @@character_set_client */;\nSET character_set_client = cp1251;\n" + row +
           "(10, '\xc5\xeb\xea\xe0');\nSET character_set_client = @saved_cs_client;\n" + row + "(11, 'Ёж');\n"),
       TExpect::SameRows},
      {"a cp1251 introducer", withStatements(row + "(12, _cp1251'\xc5\xeb\xea\xe0'), (13, 'Ёж');\n"),
       TExpect::SameRows},
      {"a stray byte in utf8mb4", withStatements(row + "(14, 'a\xff');\n"), TExpect::Refused, "not utf8mb4 text"},
      {"SET NAMES from a variable not known", withStatements("SET NAMES @cs;\n"), TExpect::Refused, "not named"},
      // Executable comments: the server's version rule.
      {"MySQL 5.7 only", withStatements(row + "(20, 'a' /*!50700 'b'*/);\n"), TExpect::SameRows},
      {"newer than the server", withStatements(row + "(21, 'a' /*!110000 'c'*/);\n"), TExpect::SameRows},
      {"a version of many digits", withStatements(row + "(22, 'a' /*!1234567890123 'd'*/);\n"), TExpect::SameRows},
      {"MariaDB's own", withStatements(row + "(23, 'a' /*M!100000 'e'*/);\n"), TExpect::SameRows},
      // The mode, when not a literal.
      {"sql_mode from a variable",
       withStatements("SET @m='NO_BACKSLASH_ESCAPES';\nSET sql_mode=@m;\n" + row + "(30, 'a\\'b');\n"),
       TExpect::BothRefuse, "NO_BACKSLASH_ESCAPES"},
      {"sql_mode computed",
       withStatements("SET sql_mode=CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');\n" + row + "(31, 'a\\'b');\n"),
       TExpect::BothRefuse, "not a literal"},
      {"0x without digits", withStatements(row + "(32, 0x);\n"), TExpect::BothRefuse, "hexadecimal"},
      // Cut short.
      {"cut between statements", cutAfterLastTable, TExpect::Refused, "cut short"},
      {"cut inside a statement", good_.left(good_.indexOf("INSERT INTO `Country`") + 30), TExpect::BothRefuse,
       "cut short"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = write(c.dump);
    const TLoaded program = loadByProgram(file);
    const TLoaded server = loadByClient(file);
    switch (c.expect) {
    case TExpect::SameRows:
      EXPECT_TRUE(program.ok) << program.error.toStdString();
      EXPECT_TRUE(server.ok) << server.error.toStdString();
      EXPECT_EQ(program.rows, server.rows);
      EXPECT_GE(program.rows.size(), 2);
      break;
    case TExpect::BothRefuse: EXPECT_FALSE(server.ok) << "the server took it"; [[fallthrough]];
    case TExpect::Refused:
      EXPECT_TRUE(program.refused) << program.error.toStdString();
      EXPECT_TRUE(program.error.contains(QLatin1String(c.refusal))) << program.error.toStdString();
      break;
    }
  }
}

/// The refusal of bytes that are no text of the declared set names where they stand.
TEST_F(DumpLoad, ARefusalNamesTheLineAndTheTable) {
  const QByteArray dump =
      withStatements("INSERT INTO `Country` (`Country_Id`, `Country_Name`) VALUES (14, 'a\xff');\n");
  const qsizetype line = dump.left(dump.indexOf("'a\xff'")).count('\n') + 1;
  const TLoaded program = loadByProgram(write(dump));
  EXPECT_TRUE(program.refused);
  EXPECT_TRUE(program.error.contains(QStringLiteral("line %1, table \"Country\"").arg(line)))
      << program.error.toStdString();
}

/// A statement longer than the server takes is refused once it is that long, not read to its end.
TEST_F(DumpLoad, AStatementLongerThanTheServerTakesIsRefused) {
  qint64 packet = 0;
  Session().StreamQuery("SELECT @@max_allowed_packet", {},
                        [&](const char *const *v, const unsigned long *) { packet = QByteArray(v[0]).toLongLong(); });
  ASSERT_GT(packet, 0);
  const QByteArray dump = withStatements("INSERT INTO `Country` (`Country_Id`, `Country_Name`) VALUES (40, '" +
                                         QByteArray(packet + 1024, 'a') + "');\n");
  const QString file = write(dump);
  const TLoaded program = loadByProgram(file);
  EXPECT_TRUE(program.refused) << program.error.toStdString();
  EXPECT_TRUE(program.error.contains(QLatin1String("max_allowed_packet"))) << program.error.toStdString();
  EXPECT_FALSE(loadByClient(file).ok);
}

/// Dumps of mariadb-dump the program cannot read as the server would are refused, saying why.
TEST_F(DumpLoad, DumpsWithoutTheirCharacterSetOrTheirTablesAreRefusedSayingWhy) {
  exec("INSERT INTO `Country` (`Country_Id`, `Country_Name`) VALUES (3, 'Café ß')");
  const struct {
    QStringList options;
    const char *refusal;
  } cases[] = {
      {{"--compact", "--default-character-set=latin1"}, "declares no character set"},
      {{"--skip-set-charset", "--default-character-set=latin1"}, "declares no character set"},
      {{"--no-create-info"}, "holds no table definitions"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    QProcess dump;
    QStringList args{"--no-defaults", "--user=" + env_.user};
    if (!env_.socket.isEmpty())
      args << "--socket=" + env_.socket;
    else
      args << "--host=" + env_.host << "--port=" + QString::number(env_.port);
    if (!env_.password.isEmpty())
      args << "--password=" + env_.password;
    const QString file = root() + "client.sql";
    dump.setStandardOutputFile(file);
    dump.start(QStandardPaths::findExecutable(QStringLiteral("mariadb-dump")), args << c.options << name_);
    ASSERT_TRUE(dump.waitForFinished(300000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const TLoaded program = loadByProgram(file);
    EXPECT_TRUE(program.refused) << program.error.toStdString();
    EXPECT_TRUE(program.error.contains(QLatin1String(c.refusal))) << program.error.toStdString();
  }
}

}  // namespace
