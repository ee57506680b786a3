// The MySQL layer against the private test server: connect errors, statements and parameters,
// hostile values and names, scripts, transactions, lost sessions, databases, the folder mirror.
#include "config/database/Class_DB_Restore.h"
#include "config/database/Class_DB_ScriptReader.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/Exception_Details.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include "tests/support/not_a_server.h"
#include "tests/support/server_relay.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <mysqld_error.h>

namespace {

/// Connections to the test server and databases named for this run, dropped at the end.
class DatabaseTest : public ::testing::Test {
protected:
  // Without a test server the test is skipped on a developer's machine but fails in CI, where a
  // silent skip would look like a pass. Both macros return from here, so login_ and prefix_ stay
  // unset in that case.
  void SetUp() override {
    auto env = talvenor::test::TestDatabase::fromEnvironment();
    if (!env) {
      if (talvenor::test::runningInCi())
        FAIL() << "no test database: run the tests through tools/run-tests.sh";
      GTEST_SKIP() << "no test database: run the tests through tools/run-tests.sh";
    }
    login_.Host = env->host;
    login_.Port = env->port;
    login_.User = env->user;
    login_.Password = env->password;
    // The process id and a random number keep runs that share one server apart, so that each drops
    // only its own databases.
    prefix_ = QStringLiteral("tdb_%1_%2_")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::global()->bounded(1000000));
  }

  // A skipped test has created nothing and returns before it tries to connect with an unset login.
  // The drops run on a fresh connection, because the one used by the test may be lost, closed or
  // inside a transaction.
  void TearDown() override {
    if (created_.isEmpty())
      return;
    auto admin = connect();
    for (const QString &name : created_)
      admin->DropSchema(name);
  }

  // Each call opens a session of its own. With no name given, the session starts without a current
  // database, which is enough to create or drop one.
  std::unique_ptr<TDBConnection> connect(const QString &database = QString()) {
    auto connection = std::make_unique<TDBConnection>();
    connection->SetDBLogin(login_);
    connection->Connect(database);
    return connection;
  }

  /// A new empty database of this run (dropped at the end); the connection is left on it.
  QString createDatabase(TDBConnection &connection, const QString &suffix = QString()) {
    const QString name = prefix_ + (suffix.isEmpty() ? QString::number(created_.size()) : suffix);
    // Noted before it is created, so that a creation that fails half-way is still cleaned up.
    // Dropping a database that does not exist is no error. The size of this list also numbers the
    // databases that get no suffix, so it is read for the name before the name is added.
    created_ << name;
    connection.CreateSchemaUTF(name, true);
    return name;
  }

  // Runs on the connection's own query object and so replaces its SQL text and its rows. Read
  // whatever is still needed from the previous result before calling it.
  static qint64 count(TDBConnection &connection, const QString &table) {
    connection.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM `:Table`"), table);
    return connection.Query().Value(0).toLongLong();
  }

  TDBLogin login_;
  QString prefix_;
  // Names to drop at the end. A test that creates a database without createDatabase() has to add
  // its name here itself.
  QStringList created_;
};

// Texts that would end or bend an SQL literal or identifier if they reached the text unescaped.
const QStringList kHostile = {
    QStringLiteral("plain"),
    QStringLiteral("O'Brien"),
    QStringLiteral("quote\" and back`tick"),
    QStringLiteral("\\"),
    QStringLiteral("trailing backslash\\"),
    QStringLiteral("\\'; DROP TABLE t; -- "),
    QStringLiteral("' OR '1'='1"),
    QStringLiteral("\" OR \"1\"=\"1"),
    QStringLiteral("''"),
    QStringLiteral("a\nb\r\n\tc"),
    QStringLiteral(":Name :Table &Macro"),
    QStringLiteral("/* comment */ # hash -- dash"),
    QStringLiteral("Кириллица и 😀"),
    QString(QChar(0)) + QStringLiteral("nul"),
};

}  // namespace

// --------------------------------------------------------------------------------------------
// No server needed

TEST(DBTypes, KindTextsAndLogin) {
  EXPECT_EQ(DBTypeFromString(QStringLiteral("TALVENOR")), dbTalvenor);
  EXPECT_EQ(DBTypeFromString(QStringLiteral("pellucar")), dbPellucar);
  EXPECT_EQ(DBTypeFromString(QString()), dbUnknown);
  // Letter case is ignored, but nothing is trimmed: a trailing space already makes the kind
  // unknown.
  EXPECT_EQ(DBTypeFromString(QStringLiteral("talvenor ")), dbUnknown);
  EXPECT_EQ(DBTypeToString(dbUnknown), QString());
  EXPECT_TRUE((TDBTypes{dbPellucar}).contains(dbPellucar));
  EXPECT_FALSE((TDBTypes{dbPellucar}).contains(dbTalvenor));

  TDBLogin login;
  EXPECT_EQ(login.Host, QStringLiteral("localhost"));
  EXPECT_EQ(login.Port, 3306);
  EXPECT_EQ(login.User, QStringLiteral("root"));
  EXPECT_TRUE(login.IsValid());
  login.Port = 0;
  EXPECT_FALSE(login.IsValid());
}

TEST(DBTypes, BuildersAndFieldList) {
  TDBFields fields{QStringLiteral("ID"), QStringLiteral("Name")};
  fields.Add(QStringLiteral("Name"));
  fields.Add(QStringLiteral("name"));
  // Only an exact repeat is dropped: the second "Name" disappears, while "name" counts as a field
  // of its own.
  EXPECT_EQ(fields.Names(), (QStringList{"ID", "Name", "name"}));

  EXPECT_EQ(TDBQuery::InsertSQL(QStringLiteral("File"), QStringList{"ID", "Name"}),
            QStringLiteral("INSERT INTO `File` (`ID`, `Name`) VALUES (:ID, :Name);"));
  // The key field is recognised ignoring case: "id" is left out of the SET list because the key is
  // "ID", and the condition uses the key's own spelling.
  EXPECT_EQ(TDBQuery::UpdateSQL(QStringLiteral("File"), QStringList{"id", "Name", "Size"}, QStringLiteral("ID")),
            QStringLiteral("UPDATE `File` SET `Name` = :Name, `Size` = :Size WHERE `ID` = :ID;"));
  // A backtick inside a name is doubled, so it cannot close the quoted identifier.
  EXPECT_EQ(TDBQuery::InsertSQL(QStringLiteral("a`b"), QStringList{"c"}),
            QStringLiteral("INSERT INTO `a``b` (`c`) VALUES (:c);"));
  EXPECT_THROW(TDBQuery::InsertSQL(QString(), QStringList{"c"}), EDBNameError);
}

TEST(DBTypes, SqlValueKeepsLikeMeaning) {
  // A star is the user's wildcard and becomes "%". A doubled star stands for a real one, and in a
  // text that has such a pair the single star is kept as well: "a**b*" gives a*b*, not a*b%.
  // Single quotes and backslashes are doubled so that they cannot end the literal; double quotes
  // need nothing inside single ones.
  const struct {
    QString text, literal;
  } cases[] = {
      {"a*b", "'a%b'"},
      {"a**b*", "'a*b*'"},
      {"O'Brien", "'O''Brien'"},
      {"back\\slash", "'back\\\\slash'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"", "''"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TDBQuery::SQLValue(c.text), c.literal) << c.text.toStdString();
  EXPECT_EQ(TDBQuery::SQLValue(qint64(-42)), QStringLiteral("-42"));
}

TEST(DBTypes, SessionSqlModeNamesOnlyModesTheServerKnows) {
  // clang-format off
  const struct {
    // Server versions as the server reports them. The major number alone does not decide: MariaDB
    // 10 and 11 still know NO_AUTO_CREATE_USER, while MySQL dropped it with 8.0 and refuses a mode
    // list that names it.
    const char *server;
    bool autoCreateUser;
  } cases[] = {
      {"10.11.6-MariaDB-0+deb12u1", true}, {"11.4.2-MariaDB", true}, {"5.7.44", true},
      {"5.7.44-log", true},                {"8.0.36", false},        {"8.4.0-commercial", false},
      {"9.1.0", false},
  };
  // clang-format on
  for (const auto &c : cases) {
    const QByteArray mode = TDBConnection::SessionSqlMode(QString::fromLatin1(c.server));
    EXPECT_EQ(mode.contains("NO_AUTO_CREATE_USER"), c.autoCreateUser) << c.server;
    for (const char *kept : {"STRICT_TRANS_TABLES", "ERROR_FOR_DIVISION_BY_ZERO", "NO_ENGINE_SUBSTITUTION"})
      EXPECT_TRUE(mode.contains(kept)) << c.server << " " << kept;
    // Either mode would change how the server reads the layer's literals: the first makes a
    // backslash an ordinary character, the second turns double quotes into identifier quotes.
    EXPECT_FALSE(mode.contains("NO_BACKSLASH_ESCAPES") || mode.contains("ANSI_QUOTES")) << c.server;
  }
}

TEST(DBTypes, ScriptSplitter) {
  const struct {
    QString script;
    QStringList statements;
  } cases[] = {
      {"SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
      {"SELECT ';' ; SELECT \"a;b\";", {"SELECT ';'", "SELECT \"a;b\""}},
      {"SELECT 'it''s;' ; SELECT 'x\\';y'", {"SELECT 'it''s;'", "SELECT 'x\\';y'"}},
      {"CREATE TABLE `a;b` (x INT);", {"CREATE TABLE `a;b` (x INT)"}},
      {"-- note; here\nSELECT 1; # more; here\n/* block; */", {"SELECT 1"}},
      {"SELECT 1--1;", {"SELECT 1--1"}},
      {"/*!40101 SET NAMES utf8 */;\nSELECT 2;", {"/*!40101 SET NAMES utf8 */", "SELECT 2"}},
      {"DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END$$\nDELIMITER ;\nSELECT 3;",
       {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3"}},
      {" ; ;\n", {}},
      // The server's comment rules: "--" before a control character is one, before U+00A0 not;
      // "/*+" is a comment, "/*M!" code.
      {"SELECT 1 --\x01x;\n;SELECT 2", {"SELECT 1", "SELECT 2"}},
      {"SELECT 1 --\u00a0x; SELECT 2", {"SELECT 1 --\u00a0x", "SELECT 2"}},
      {"SELECT 1 /*+ a; */; /*M!100000 SELECT 2; */", {"SELECT 1", "/*M!100000 SELECT 2; */"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TDBScript::SplitStatements(c.script), c.statements) << c.script.toStdString();
}

/// Fed in pieces of any size, the splitter hands over what the whole text gives, lines included.
TEST(DBTypes, ScriptSplitterInPiecesSplitsAsTheWhole) {
  // Packs the awkward places close together, so that small pieces cut through them: an escaped
  // quote, a doubled quote, comment openers, a changed delimiter, two-byte letters, and a last
  // statement without a delimiter.
  const QByteArray script =
      "/* head */ SELECT 'a;\\'';\n# c;\nINSERT INTO `t;` VALUES (\"x\"\"\", /*!40101 1; */ 2) -- c;\n;\n"
      "DELIMITER $$\nSELECT 3; SELECT 4$$\nDELIMITER ;\nSELECT 'Ёлка'--\n;SELECT 5";
  struct TPiece {
    QByteArray text, delimiter;
    bool complete;
    qint64 line;
    bool operator==(const TPiece &) const = default;
  };
  // Feeds the script in pieces of the given size and collects what comes out. Text and delimiter
  // are copied into arrays of their own, so the result does not depend on the splitter's buffer.
  // Finish() is needed to get the last statement, which no delimiter ends.
  const auto split = [&](qsizetype piece) {
    QList<TPiece> out;
    TScriptSplitter splitter([&](const TDBScriptStatement &s) {
      out.append({s.Text.toByteArray(), s.Delimiter.toByteArray(), s.Complete, s.Line});
    });
    for (qsizetype at = 0; at < script.size(); at += piece)
      splitter.Feed(QByteArrayView(script).sliced(at, std::min(piece, script.size() - at)));
    splitter.Finish();
    return out;
  };
  const QList<TPiece> whole = split(script.size());
  ASSERT_EQ(whole.size(), 5);
  EXPECT_EQ(whole[1].text, "INSERT INTO `t;` VALUES (\"x\"\"\", /*!40101 1; */ 2)");
  EXPECT_EQ(whole[1].line, 3);
  EXPECT_EQ(whole[2].delimiter, "$$");
  EXPECT_EQ(whole[3].text, "SELECT 'Ёлка'");
  EXPECT_EQ(whole[3].line, 8);
  EXPECT_EQ(whole[4].line, 9);
  EXPECT_FALSE(whole[4].complete);
  for (qsizetype piece = 1; piece < 12; ++piece)
    EXPECT_EQ(split(piece), whole) << piece;
}

TEST(DBTypes, ScriptFileReaderSplitsInPiecesOfAnyEncoding) {
  QTemporaryDir dir;
  struct Read {
    QStringList statements;
    QList<bool> complete;
    QByteArrayList delimiters;
  };
  // Writes the bytes to one and the same file, truncated each time, and reads it back through the
  // file reader. The reader has to find the encoding by itself, as only bytes are passed in.
  const auto read = [&](const QByteArray &bytes) {
    const QString name = dir.filePath(QStringLiteral("script.sql"));
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    Read r;
    ReadScriptStatements(name, [&](const TDBScriptStatement &s) {
      r.statements << QString::fromUtf8(s.Text);
      r.complete << s.Complete;
      r.delimiters << s.Delimiter.toByteArray();
    });
    return r;
  };

  // Larger than a piece (4 MiB), a two-byte letter cut by the piece's end, a quote and a comment
  // running over it; the file ends inside a statement.
  QByteArray big = "/* head */ SELECT 1;\nINSERT INTO `t` VALUES ('";
  // Fills up to one byte short of 4 MiB, so that the first byte of the two-byte letter appended
  // next is the last byte of the first piece and its second byte opens the next one.
  big += QByteArray(4 * 1024 * 1024 - 1 - big.size(), 'a');
  big += "яz;', /* a; */ 2);\nDELIMITER $$\nSELECT 3; SELECT 4$$\nSELECT 5";
  const Read r = read(big);
  const QStringList expected = TDBScript::SplitStatements(QString::fromUtf8(big));
  ASSERT_EQ(r.statements.size(), 4);
  EXPECT_EQ(r.statements, expected);
  // The comment is replaced by one space. Together with the spaces on either side of it that makes
  // three before the 2, so words around a comment can never run together.
  EXPECT_TRUE(r.statements[1].endsWith(QStringLiteral("яz;',   2)")));
  EXPECT_EQ(r.complete, (QList<bool>{true, true, true, false}));
  // The unfinished last statement reports the delimiter in force at that point, "$$", although
  // none was found after it. Whether it was really ended is told by the complete flag alone.
  EXPECT_EQ(r.delimiters, (QByteArrayList{";", ";", "$$", "$$"}));

  // A byte-order mark decides; without one, text that is not UTF-8 is the ANSI code page.
  const QString text = QStringLiteral("SELECT 'Привет';  -- note\n SELECT 2;");
  const QStringList both{QStringLiteral("SELECT 'Привет'"), QStringLiteral("SELECT 2")};
  QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
  for (const QByteArray &bytes :
       {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), QByteArray(utf16.encode(text)), StringToAnsi(text)})
    EXPECT_EQ(read(bytes).statements, both) << bytes.left(8).toHex().toStdString();
  EXPECT_TRUE(read(QByteArray()).statements.isEmpty());
}

// --------------------------------------------------------------------------------------------
// Against the server

TEST_F(DatabaseTest, TheInsertIdAsksTheServerOnlyWhenTheLastStatementStoredNone) {
  auto db = connect();
  createDatabase(*db);
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(10))"));
  TDBQuery &q = db->Query();
  // The server's counter includes the status query that reads it. That query runs on the same
  // query object, so the count has to be taken before a step sets its SQL, and the identifier has
  // to be read before the count is taken again.
  const auto questions = [&] {
    db->ExecuteQuery(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"), QString());
    return q.Value(1).toLongLong();
  };
  struct Step {
    const char *sql;
    qint64 id;
    // Extra statements GetLastID sends. An insert that made an identifier brings it along, so none
    // is needed. After the UPDATE and the SELECT the server has to be asked once and still answers
    // 2, the last identifier made in this session, not that of the row touched.
    qint64 roundTrips;
  };
  // After a statement that stored no identifier the server still knows the last one made.
  for (const Step &step :
       {Step{"INSERT INTO t (name) VALUES ('a')", 1, 0}, Step{"INSERT INTO t (name) VALUES ('b')", 2, 0},
        Step{"UPDATE t SET name = 'c' WHERE id = 1", 2, 1}, Step{"SELECT * FROM t", 2, 1}}) {
    SCOPED_TRACE(step.sql);
    const qint64 before = questions();
    q.SetSQL(QString::fromLatin1(step.sql));
    q.Execute();
    EXPECT_EQ(q.GetLastID(), step.id);
    // The statement itself and the status query that reads the count.
    EXPECT_EQ(questions() - before, 2 + step.roundTrips);
  }
}

TEST_F(DatabaseTest, PasswordHashEqualsServerPassword) {
  auto db = connect();
  EXPECT_EQ(MySQLPasswordHash(QString()), QString());
  for (const QString &text : {QStringLiteral("secret"), QStringLiteral("Пароль 😀"), QStringLiteral("a'b\\c")}) {
    // The server computes the reference value itself, from text passed as a parameter. The
    // non-Latin sample therefore also checks that both sides hash the same UTF-8 bytes.
    db->ExecuteQuery(QStringLiteral("SELECT PASSWORD(:P)"), QString(), {QStringLiteral("P"), text});
    const QString hash = MySQLPasswordHash(text);
    EXPECT_EQ(hash, db->Query().AsString(0)) << text.toStdString();
    // A star and forty hexadecimal digits.
    EXPECT_EQ(hash.size(), 41);
  }
}

TEST_F(DatabaseTest, ConnectErrorsSayWhatFailedAndKeepTheClientsWords) {
  const QString missing = prefix_ + QStringLiteral("missing");
  // Ports that are no MySQL server: one that accepts and never speaks (the connect's own timeout
  // ends the wait), one that speaks another protocol and closes.
  const talvenor::test::NotAServer silent, ssh("SSH-2.0-OpenSSH_9.2\r\n");
  // Builds the first line of the message for a server that was not reached; each case adds the
  // line that tells the reason. The address is written out because these cases replace the host
  // with 127.0.0.1.
  const auto at = [](int port) {
    return LangFormat(QStringLiteral("CantConnectToServer"), QStringLiteral("127.0.0.1:") + QString::number(port)) +
           u'\n';
  };
  const QString server = login_.Host + u':' + QString::number(login_.Port);
  const struct {
    const char *what;
    std::function<void(TDBLogin &)> change;
    QString database;
    // The client's error number, or -1 where the number is not checked.
    int code;
    QString message;
    const char *clientWords;  // a part of the details
  } cases[] = {
      {"unknown database", [](TDBLogin &) {}, missing, 1049, LangFormat(QStringLiteral("BadDB"), missing),
       "Unknown database"},
      {"wrong password", [](TDBLogin &l) { l.Password += QStringLiteral("x"); }, missing, 1045,
       LangFormat(QStringLiteral("LoginRefused"), login_.User, server), "Access denied for user"},
      {"unknown user", [](TDBLogin &l) { l.User = QStringLiteral("nobody_here"); }, QString(), 1045,
       LangFormat(QStringLiteral("LoginRefused"), QStringLiteral("nobody_here"), server), "nobody_here"},
      // The client library reports a refused TCP connect as 2002, like a missing local socket.
      {"refused", [](TDBLogin &l) { l.Host = QStringLiteral("127.0.0.1"), l.Port = 1; }, QString(), 2002,
       at(1) + LangText(QStringLiteral("CantConnectToServer.Refused")), "127.0.0.1"},
      {"silent", [&](TDBLogin &l) { l.Host = QStringLiteral("127.0.0.1"), l.Port = silent.Port(); }, QString(), 2013,
       at(silent.Port()) + LangText(QStringLiteral("CantConnectToServer.NoAnswer")), "system error: 110"},
      {"another protocol", [&](TDBLogin &l) { l.Host = QStringLiteral("127.0.0.1"), l.Port = ssh.Port(); }, QString(),
       -1, at(ssh.Port()) + LangText(QStringLiteral("CantConnectToServer.NotMySQL")), ""},
  };
  for (const auto &c : cases) {
    TDBConnection connection;
    // Each case changes a copy, so a wrong password or port does not carry over into the next one.
    // The two cases that ask for the missing database with a bad password or none at fault differ
    // in the login alone: a refused login is reported before the database is looked at.
    TDBLogin login = login_;
    c.change(login);
    connection.SetDBLogin(login);
    try {
      connection.Connect(c.database);
      ADD_FAILURE() << c.what << ": connected";
    } catch (const EMyError &e) {
      if (c.code >= 0)
        EXPECT_EQ(e.ErrorCode(), c.code) << c.what;
      // The message is the translated text for the user, compared whole. The client library's own
      // words belong in the details, where only a part is compared because their wording varies.
      EXPECT_EQ(e.message(), c.message) << c.what;
      const QString details = ExceptionDetailsOf(e);
      EXPECT_FALSE(details.isEmpty()) << c.what;
      EXPECT_TRUE(details.contains(QLatin1String(c.clientWords))) << c.what << ": " << details.toStdString();
    }
    EXPECT_FALSE(connection.Connected()) << c.what;
  }
}

TEST_F(DatabaseTest, ConnectReadsKindAndVersionOnce) {
  auto db = connect();
  const QString plain = createDatabase(*db);
  // A database without the Setting table is of unknown kind and has no version, which is no error.
  EXPECT_EQ(db->DBType(), dbUnknown);
  EXPECT_EQ(db->DBVersion(), QString());
  EXPECT_TRUE(db->IsEmpty());

  auto other = connect();
  const QString ours = createDatabase(*other);
  // The kind is stored with a capital letter here, and it is still recognised below.
  other->ExecuteScriptText(QStringLiteral("CREATE TABLE `Setting` (`DB_Type` VARCHAR(32), `DB_Version` VARCHAR(16));"
                                          "INSERT INTO `Setting` VALUES ('Talvenor', '3.0.5');"));
  db->Connect(ours);
  EXPECT_EQ(db->DBType(), dbTalvenor);
  EXPECT_EQ(db->DBVersion(), QStringLiteral("3.0.5"));
  EXPECT_TRUE(db->TableExists(QStringLiteral("SETTING")));
  EXPECT_EQ(db->Info_DB_Version(), ours + QStringLiteral(" (v.3.0.5)"));

  // The same database again is not read again; SetDBVersion writes and keeps the version.
  other->ExecuteQuery(QStringLiteral("UPDATE `Setting` SET `DB_Version` = '9'"), QString());
  // The other session has just changed the stored version to 9. Still getting 3.0.5 shows that
  // connecting to the current database again answers from what was read before.
  db->Connect(ours);
  EXPECT_EQ(db->DBVersion(), QStringLiteral("3.0.5"));
  db->SetDBVersion(QStringLiteral("3.1.0"));
  EXPECT_EQ(db->DBVersion(), QStringLiteral("3.1.0"));
  // The kind of a database can be asked by name without making it the current one; both names are
  // asked on the connection that stays on the first.
  EXPECT_EQ(db->SchemaDBType(ours), dbTalvenor);
  EXPECT_EQ(db->SchemaDBType(plain), dbUnknown);
  db->Connect(ours);
  EXPECT_EQ(db->DBVersion(), QStringLiteral("3.1.0"));
  EXPECT_TRUE(db->Info_SQL_Version().contains(QStringLiteral("MariaDB")));
}

TEST_F(DatabaseTest, QueriesParametersAndFieldReaders) {
  auto db = connect();
  createDatabase(*db);
  db->ExecuteScriptText(QStringLiteral(
      "CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(100), flag TINYINT, price DOUBLE, "
      "born DATETIME, nothing INT NULL)"));
  // The result tells whether the statement returns a row set, not whether there are rows: an empty
  // table gives true and stands at its end at once, while the INSERT below gives false.
  EXPECT_TRUE(db->ExecuteQuery(QStringLiteral("SELECT * FROM `:Table`"), QStringLiteral("t")));
  EXPECT_TRUE(db->Query().Eof());
  EXPECT_FALSE(
      db->ExecuteQuery(QStringLiteral("INSERT INTO :Table (name, flag) VALUES (:Name, :Flag)"), QStringLiteral("t"),
                       {QStringLiteral("Name"), QStringLiteral("first"), QStringLiteral("flag"), QStringLiteral("1")}));
  EXPECT_EQ(db->Query().GetLastID(), 1);
  // ":Table" is a name only where it stands as SQL.
  ASSERT_TRUE(db->ExecuteQuery(QStringLiteral("SELECT ':Table', `:Table`.id, :TableX FROM :Table # :Table"),
                               QStringLiteral("t"), {QStringLiteral("TableX"), QStringLiteral("x")}));
  // The name is put in as a quoted identifier both with and without backticks in the text, and not
  // doubled in the first case. The quoted ":Table" and the one in the comment stay as they are,
  // and :TableX is an ordinary parameter that merely begins alike.
  EXPECT_EQ(db->Query().SQL(), QStringLiteral("SELECT ':Table', `t`.id, :TableX FROM `t` # :Table"));
  EXPECT_EQ(db->Query().AsString(0), QStringLiteral(":Table"));
  EXPECT_EQ(db->Query().AsString(2), QStringLiteral("x"));

  TDBQuery &q = db->Query();
  // The parameters id and nothing are never set and go in as NULL. For the AUTO_INCREMENT column
  // this means that the server makes the number, 2 after the first row; for the other it stores a
  // NULL, which is read back below.
  q.SetSQL(TDBQuery::InsertSQL(QStringLiteral("t"), QStringList{"id", "name", "flag", "price", "born", "nothing"}));
  q.ParamByName(QStringLiteral("name")).SetAsString(QStringLiteral("second"));
  q.ParamByName(QStringLiteral("flag")).SetAsBoolean(false);
  q.ParamByName(QStringLiteral("price")).SetAsFloat(2.5);
  // Dates travel as a floating-point number of days whose fraction is the time of day. Values such
  // as 2.5 and 36526.5 are exact in binary, so the comparisons below may use plain equality.
  q.ParamByName(QStringLiteral("born")).SetAsDateTime(36526.5);
  q.Execute();
  EXPECT_EQ(q.GetLastID(), 2);
  EXPECT_THROW(q.ParamByName(QStringLiteral("absent")), Exception);

  ASSERT_TRUE(db->ExecuteQuery(QStringLiteral("SELECT * FROM `:Table` WHERE id = :ID"), QStringLiteral("t"),
                               {QStringLiteral("ID"), QStringLiteral("2")}));
  EXPECT_EQ(FieldAsString(q, QStringLiteral("NAME")), QStringLiteral("second"));
  EXPECT_EQ(FieldAsInteger(q, QStringLiteral("id")), 2);
  // The default passed in is the opposite of the stored value, so the reader cannot pass by simply
  // returning its default.
  EXPECT_FALSE(FieldAsBoolean(q, QStringLiteral("flag"), true));
  EXPECT_EQ(FieldAsFloat(q, QStringLiteral("price")), 2.5);
  EXPECT_EQ(FieldAsFloat(q, QStringLiteral("born")), 36526.5);
  // The default stands in for a NULL and also for a field that is not in the result. Text that is
  // no number is different: it raises EConvertError instead of being covered up by a default.
  EXPECT_EQ(FieldAsInteger(q, QStringLiteral("nothing"), 7), 7);
  EXPECT_EQ(FieldAsString(q, QStringLiteral("absent"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_FALSE(FieldValue(q, QStringLiteral("nothing")).isValid());
  EXPECT_THROW(FieldAsInteger(q, QStringLiteral("name")), EConvertError);
}

TEST_F(DatabaseTest, HostileValuesAndNamesStayInert) {
  auto db = connect();
  createDatabase(*db);
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE t (v VARCHAR(200) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin)"));
  // Stores each value as a parameter, finds it again by equality and reads it back unchanged, then
  // uses it as a literal too. The table is emptied first so that the final count covers this mode
  // alone. It has a binary collation, so a match means the same characters and not merely similar
  // ones.
  const auto roundTrip = [&](const char *mode) {
    SCOPED_TRACE(mode);
    db->ExecuteQuery(QStringLiteral("DELETE FROM t"), QString());
    for (const QString &value : kHostile) {
      db->ExecuteQuery(QStringLiteral("INSERT INTO t (v) VALUES (:V)"), QString(), {QStringLiteral("V"), value});
      ASSERT_TRUE(
          db->ExecuteQuery(QStringLiteral("SELECT v FROM t WHERE v = :V"), QString(), {QStringLiteral("V"), value}));
      ASSERT_FALSE(db->Query().Eof()) << value.toStdString();
      EXPECT_EQ(db->Query().AsString(0), value);
      // The LIKE literal may match one row, or none where the session reads backslashes
      // differently, but it never ends early.
      ASSERT_TRUE(db->ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM t WHERE v LIKE ") + TDBQuery::SQLValue(value),
                                   QString()));
      // A literal that broke out of its quotes could match everything, as "' OR '1'='1" tries to.
      // More than one row would show that.
      EXPECT_LE(db->Query().Value(0).toLongLong(), 1) << value.toStdString();
    }
    // Also shows that the table is still there after the value that tries to drop it.
    EXPECT_EQ(count(*db, QStringLiteral("t")), kHostile.size());
  };
  roundTrip("session mode of the layer");
  // A script may switch the session to another mode; values and literals must stay closed there too.
  db->ExecuteQuery(QStringLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES'"), QString());
  roundTrip("NO_BACKSLASH_ESCAPES,ANSI_QUOTES");

  // Names go in as identifiers: as table and database names they are used and found exactly.
  db->ExecuteQuery(QStringLiteral("SET SESSION sql_mode = DEFAULT"), QString());
  int n = 0;
  for (const QString &value : kHostile) {
    const QString name = value.left(40).trimmed();
    // Skips what cannot serve as a name for the server or as a file name behind it: zero
    // characters, slashes, backslashes and characters outside the basic plane. The lengths cut
    // above stay below the server's limit of 64 characters, prefix included.
    if (name.isEmpty() || name.contains(QChar(0)) || name.contains(u'\\') || name.contains(u'/') ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); }))
      continue;
    // One of the names contains ":Table" itself, so a name that has been put in must not be
    // searched for the placeholder again.
    db->ExecuteQuery(QStringLiteral("CREATE TABLE `:Table` (x INT)"), name);
    EXPECT_EQ(count(*db, name), 0) << name.toStdString();
    const QString base = (prefix_ + QString::number(++n) + name.left(20)).trimmed();
    created_ << base;
    // Creating a database moves the connection onto it. A connection of its own keeps db on the
    // database that holds the table t, which is counted again after the loop.
    auto other = connect();
    other->CreateSchemaUTF(base, true);
    EXPECT_TRUE(other->SchemaExists(base)) << base.toStdString();
    other->DropSchema(base);
    EXPECT_FALSE(other->SchemaExists(base)) << base.toStdString();
  }
  EXPECT_EQ(count(*db, QStringLiteral("t")), kHostile.size());
  // The server does not allow a name that ends with a space; the layer refuses it with its own
  // error type.
  EXPECT_THROW(db->ExecuteQuery(QStringLiteral("SELECT * FROM :Table"), QStringLiteral("x ")), EDBNameError);
}

TEST_F(DatabaseTest, ServerWideSqlModeDoesNotReachTheSession) {
  auto admin = connect();
  admin->ExecuteQuery(QStringLiteral("SELECT @@GLOBAL.sql_mode"), QString());
  const QString saved = admin->Query().AsString(0);
  admin->ExecuteQuery(QStringLiteral("SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES'"), QString());
  std::unique_ptr<TDBConnection> db;
  // The global setting reaches every session opened from now on, so it is put back as soon as the
  // one connection is made, and also when making it fails. The admin session keeps the mode it
  // started with.
  try {
    db = connect();
  } catch (...) {
    admin->ExecuteQuery(QStringLiteral("SET GLOBAL sql_mode = :M"), QString(), {QStringLiteral("M"), saved});
    throw;
  }
  admin->ExecuteQuery(QStringLiteral("SET GLOBAL sql_mode = :M"), QString(), {QStringLiteral("M"), saved});

  db->ExecuteQuery(QStringLiteral("SELECT @@SESSION.sql_mode"), QString());
  const QString mode = db->Query().AsString(0);
  EXPECT_FALSE(mode.contains(QStringLiteral("NO_BACKSLASH_ESCAPES"))) << mode.toStdString();
  EXPECT_FALSE(mode.contains(QStringLiteral("ANSI_QUOTES"))) << mode.toStdString();
  // Each value goes in twice, as a parameter and as a literal, so both ways are checked in a
  // session opened while the server-wide mode was changed. The literal comes back with "%" for a
  // star, because SQLValue writes it for LIKE.
  for (const QString &value : kHostile) {
    ASSERT_TRUE(db->ExecuteQuery(QStringLiteral("SELECT :V, ") + TDBQuery::SQLValue(value), QString(),
                                 {QStringLiteral("V"), value}));
    EXPECT_EQ(db->Query().AsString(0), value);
    EXPECT_EQ(db->Query().AsString(1), QString(value).replace(u'*', u'%')) << value.toStdString();
  }
}

TEST_F(DatabaseTest, ScriptsStopAtTheFailingStatement) {
  auto db = connect();
  const QString name = createDatabase(*db);
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE t (x INT) ENGINE=InnoDB"));
  const QString script = QStringLiteral("INSERT INTO &T VALUES (1); INSERT INTO &T VALUES (2);\n"
                                        "INSERT INTO no_such_table VALUES (3); INSERT INTO &T VALUES (4);");
  // Run directly: what ran before the failure stays.
  db->Script().ClearMacros();
  db->Script().SetMacro(QStringLiteral("T"), QStringLiteral("t"));
  db->Script().SetText(script);
  // The third statement fails, so the fourth must not run: two rows, not three.
  EXPECT_THROW(db->Script().Execute(), EMyError);
  EXPECT_EQ(count(*db, QStringLiteral("t")), 2);
  // In one transaction: rolled back, raised again as a plain error with the statement's message
  // (a missing table in the user's language, naming it).
  db->ExecuteQuery(QStringLiteral("DELETE FROM t"), QString());
  // The server's error type is caught first to tell it apart from the plain Exception that is
  // wanted here.
  try {
    db->ExecuteScriptText(script, QStringLiteral("T"), QStringLiteral("t"));
    ADD_FAILURE() << "the script ran through";
  } catch (const EMyError &) {
    ADD_FAILURE() << "raised as the server's error";
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), LangFormat(QStringLiteral("DBTableMissing"), name + QStringLiteral(".no_such_table")));
  }
  // The failed script must also close its transaction, otherwise the next statement would run
  // inside it. The count of 0 shows that the two inserts before the failure were taken back.
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(count(*db, QStringLiteral("t")), 0);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Patch.sql"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xEF\xBB\xBFINSERT INTO t VALUES (5);\r\nINSERT INTO t VALUES (6);\r\n");
  f.close();
  db->ExecuteScriptFile(file);
  EXPECT_EQ(count(*db, QStringLiteral("t")), 2);

  // Without a byte-order mark: UTF-8 when valid, else the ANSI code page (Windows-1251).
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE names (n VARCHAR(20)) ENGINE=InnoDB"));
  // The same two letters in three encodings. The bytes A8 E6 are not valid UTF-8, which is what
  // sends the second file to the ANSI code page; the third is known by its byte-order mark.
  const struct {
    QByteArray bytes;
    QString text;
  } files[] = {
      {"INSERT INTO names VALUES ('\xD0\x81\xD0\xB6');", QStringLiteral("Ёж")},
      {"INSERT INTO names VALUES ('\xA8\xE6');", QStringLiteral("Ёж")},
      {QByteArray("\xFF\xFE") + QStringEncoder(QStringConverter::Utf16LE)(u"INSERT INTO names VALUES ('Ёж');"),
       QStringLiteral("Ёж")},
  };
  for (const auto &c : files) {
    ASSERT_TRUE(talvenor::test::writeFile(file, c.bytes));
    db->ExecuteQuery(QStringLiteral("DELETE FROM names"), QString());
    db->ExecuteScriptFile(file);
    ASSERT_TRUE(db->ExecuteQuery(QStringLiteral("SELECT n FROM names"), QString()));
    EXPECT_EQ(db->Query().AsString(0), c.text) << c.bytes.toHex().toStdString();
  }
  // A missing script file is reported by the result, a missing built-in script by an exception.
  EXPECT_FALSE(db->Script().ExecuteScript(dir.filePath(QStringLiteral("missing.sql"))));
  EXPECT_THROW(db->ExecuteScriptResource(QStringLiteral("NO_SUCH_SCRIPT")), Exception);
}

TEST_F(DatabaseTest, ReleasedTransactionRollsBack) {
  auto db = connect();
  createDatabase(*db);
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE t (x INT) ENGINE=InnoDB"));
  {
    auto transaction = db->CreateTransaction();
    db->ExecuteQuery(QStringLiteral("INSERT INTO t VALUES (1)"), QString());
    // Transactions do not nest: a second one on the same connection is refused while the first is
    // open.
    EXPECT_THROW(db->CreateTransaction(), Exception);
    auto copy = transaction;  // counted: the last release decides
    transaction.reset();
    // One handle is gone, but the copy keeps the transaction open until the end of the block. As
    // nobody has called Commit, the rollback follows there.
    EXPECT_TRUE(db->InTransaction());
  }
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(count(*db, QStringLiteral("t")), 0);
  {
    auto transaction = db->CreateTransaction();
    db->ExecuteQuery(QStringLiteral("INSERT INTO t VALUES (2)"), QString());
    transaction->Commit();
  }
  EXPECT_EQ(count(*db, QStringLiteral("t")), 1);
}

// Two sessions that wait for each other's rows, or one that waits too long: whichever writer the
// user ran, the refusal is in his language, and the server's number stays for those that run
// once more.
TEST_F(DatabaseTest, ADeadlockOrALockWaitIsToldInTheUsersLanguage) {
  auto a = connect();
  const QString name = createDatabase(*a);
  a->ExecuteScriptText(
      QStringLiteral("CREATE TABLE t (x INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO t VALUES (1), (2);"));
  auto b = connect(name);
  // A third session does the watching, because the first is blocked inside its statement and the
  // second must do nothing until the first is seen waiting.
  auto watcher = connect(name);
  const auto lockRow = [](TDBConnection &Session, int Row) {
    Session.ExecuteQuery(QStringLiteral("SELECT x FROM t WHERE x = %1 FOR UPDATE").arg(Row), QString());
  };
  // Runs the work and returns the server's error number with the message, or 0 when it went
  // through.
  const auto told = [](const std::function<void()> &Work) -> std::pair<int, QString> {
    try {
      Work();
    } catch (const EMyError &e) {
      return {e.ErrorCode(), e.message()};
    }
    return {0, QString()};
  };

  // The circle is built step by step: a holds row 1, b holds row 2, a then asks for row 2 in a
  // thread of its own and waits. Only when that wait is visible does b ask for row 1, which closes
  // the circle.
  auto inA = a->CreateTransaction();
  auto inB = b->CreateTransaction();
  lockRow(*a, 1);
  lockRow(*b, 2);
  std::pair<int, QString> aTold;
  std::thread waiting([&] { aTold = told([&] { lockRow(*a, 2); }); });
  bool aWaits = false;
  for (int poll = 0; poll < 12000 && !aWaits; ++poll) {
    // The pattern has to match at the end of the statement. The watcher's own query contains the
    // same words but ends with a quote, so it does not count itself.
    watcher->ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `DB` = '%1' AND "
                                         "`COMMAND` = 'Query' AND `INFO` LIKE '%x = 2 FOR UPDATE'")
                              .arg(name),
                          QString());
    aWaits = watcher->Query().Value(0).toInt() > 0;
    if (!aWaits)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pace of the polls only
  }
  const std::pair<int, QString> bTold = told([&] { lockRow(*b, 1); });
  // Releases b's locks before the thread is joined. If a is still waiting for row 2 it can go on,
  // so the join cannot hang. The transaction of a is released only after the join, since until
  // then its connection is in use by the thread.
  inB.reset();
  waiting.join();
  inA.reset();
  EXPECT_TRUE(aWaits);
  const std::pair<int, QString> victim = aTold.first != 0 ? aTold : bTold;
  // True only when exactly one number is zero. With 0 and 1213 both sides are true, with 1213 and
  // 0 both are false; two zeros or two errors make them differ.
  EXPECT_EQ(aTold.first == 0, bTold.first != 0) << "exactly one side is given up";
  EXPECT_EQ(victim.first, ER_LOCK_DEADLOCK);
  EXPECT_EQ(victim.second, LangText(QStringLiteral("DBBusy")));

  auto holding = a->CreateTransaction();
  lockRow(*a, 1);
  // Shortens the wait to one second. No circle exists this time, a simply keeps row 1, so the
  // server gives up on the wait and not on a deadlock.
  b->ExecuteQuery(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"), QString());
  const std::pair<int, QString> waited = told([&] { lockRow(*b, 1); });
  EXPECT_EQ(waited.first, ER_LOCK_WAIT_TIMEOUT);
  EXPECT_EQ(waited.second, LangText(QStringLiteral("DBBusy")));
}

TEST_F(DatabaseTest, ATableGoneUnderASessionIsToldInTheUsersLanguage) {
  auto db = connect();
  const QString name = createDatabase(*db);
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE t (x INT) ENGINE=InnoDB"));
  // A second session drops the table, so the first one has had no sign of it before its next
  // statement.
  auto other = connect(name);
  other->ExecuteScriptText(QStringLiteral("DROP TABLE t"));
  try {
    db->ExecuteQuery(QStringLiteral("SELECT x FROM t"), QString());
    ADD_FAILURE() << "read a table that is gone";
  } catch (const EMyError &e) {
    EXPECT_EQ(e.ErrorCode(), ER_NO_SUCH_TABLE);  // callers that look for a missing table still see it
    EXPECT_EQ(e.message(), LangFormat(QStringLiteral("DBTableMissing"), name + QStringLiteral(".t")));
  }
  // Said in both languages.
  for (const char *file : {"CommonENG.lng", "CommonRUS.lng"}) {
    const TIniFile32Common texts(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/") + QLatin1String(file),
                                 TTextEncoding::UTF8, false);
    EXPECT_FALSE(texts.StringRead(QStringLiteral("Messages"), QStringLiteral("DBTableMissing")).isEmpty()) << file;
  }
}

// The first statement after the session went (the server restarted, the session was killed, it
// idled past wait_timeout) runs on a new session when it changes nothing and the lost session held
// nothing a new one lacks; else it fails, in the user's language, and the next one opens anew.
TEST_F(DatabaseTest, AStatementThatChangesNothingRunsOnceMoreOnANewSession) {
  auto env = talvenor::test::TestDatabase::fromEnvironment();
  // The tested connection goes through this relay, so that stopping it cuts the connection like a
  // server going down. The admin connection goes straight to the server and is not affected.
  talvenor::test::ServerRelay relay(env->host, env->port);
  auto admin = connect();
  auto db = std::make_unique<TDBConnection>();
  TDBLogin viaRelay = login_;
  viaRelay.Host = QStringLiteral("127.0.0.1");
  viaRelay.Port = relay.Port();
  db->SetDBLogin(viaRelay);
  db->Connect(QString());
  const QString name = createDatabase(*db);
  // Connects by name through the relay, so that this database is the one a new session has to
  // return to.
  db->Connect(name);
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE t (x INT) ENGINE=InnoDB"));
  // Runs a statement, so besides giving the number it makes sure that a live session exists. The
  // ways of losing one below depend on that: after an earlier loss there would otherwise be
  // nothing to cut.
  const auto sessionId = [&] {
    db->ExecuteQuery(QStringLiteral("SELECT CONNECTION_ID()"), QString());
    return db->Query().AsString(0);
  };
  const auto kill = [&] { admin->ExecuteRaw("KILL " + sessionId().toUtf8()); };
  const auto idlePastTimeout = [&] {
    const QString id = sessionId();
    // Every round of this loss changes wait_timeout on the session, and the statement after it
    // must still be repeated. So this setting must not count as something the lost session held.
    db->ExecuteRaw("SET SESSION wait_timeout = 1");
    // The server ends the idle session on its own; the test waits for that, not for a time.
    EXPECT_TRUE(talvenor::test::waitFor(
        [&] {
          admin->ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ") + id,
                              QString());
          return admin->Query().Value(0).toInt() == 0;
        },
        20000));
  };
  // Only the relay stops and starts again. For the connection under test this looks like a
  // restart, without disturbing other tests on the server.
  const auto restart = [&] {
    sessionId();
    relay.Stop();
    relay.Start();
  };
  // Gives the message of the server error, or the word "ran" when there was none, so that both
  // outcomes can be compared as texts.
  const auto message = [](const std::function<void()> &run) {
    try {
      run();
    } catch (const EMyError &e) {
      return e.message();
    }
    return QStringLiteral("ran");
  };
  // Besides reading, this checks that the table is empty. Used after each refused change, it shows
  // that no INSERT was carried out behind the error.
  const auto read = [&] { return message([&] { EXPECT_EQ(count(*db, QStringLiteral("t")), 0); }); };
  const QString lost = LangText(QStringLiteral("DBSessionLost"));
  const QString lostInWrite = LangText(QStringLiteral("DBSessionLost.Write"));
  // With an empty text the comparisons below would say nothing about the message.
  ASSERT_FALSE(lost.isEmpty());

  // Runs once more: a read, the start of a transaction, a setting of the idle time.
  const struct {
    const char *what;
    std::function<void()> loss;
  } losses[] = {{"killed", kill}, {"idle past wait_timeout", idlePastTimeout}, {"server restarted", restart}};
  for (const auto &l : losses) {
    SCOPED_TRACE(l.what);
    const int before = db->ReconnectionCount();
    l.loss();
    EXPECT_EQ(read(), QStringLiteral("ran"));
    // Exactly one new session: the statement is repeated once and not tried over and over.
    EXPECT_EQ(db->ReconnectionCount(), before + 1);
    // The session is lost anew before each statement, because the one before has already opened a
    // fresh one.
    l.loss();
    EXPECT_EQ(message([&] { db->CreateTransaction()->Rollback(); }), QStringLiteral("ran"));
    l.loss();
    EXPECT_EQ(message([&] { db->ExecuteRaw("SET SESSION wait_timeout = 100"); }), QStringLiteral("ran"));
    // The new session has to be on the same database again, or unqualified table names would fail.
    EXPECT_EQ(db->Database(), name);
  }

  // Not once more: a change (the lost session may have made it), a write's transaction, a session
  // that held a named lock or a setting; the next statement opens a new session.
  const struct {
    const char *what;
    // Puts the session into the state that a new one would lack; it runs before the session is
    // killed. The statement that follows is the one that meets the loss.
    std::function<void()> before;
    std::function<void()> statement;
    QString told;
  } refused[] = {
      {"a change", [] {}, [&] { db->ExecuteRaw("INSERT INTO t VALUES (1)"); }, lost},
      {"in a write",
       [&] {
         db->StartTransaction();
         db->ExecuteRaw("INSERT INTO t VALUES (1)");
       },
       [&] { db->ExecuteRaw("SELECT 1"); }, lostInWrite},
      {"a named lock held", [&] { db->ExecuteRaw("SELECT GET_LOCK('relay-test', 0)"); },
       [&] { db->ExecuteRaw("SELECT 1"); }, lost},
      {"a setting held", [&] { db->ExecuteRaw("SET SESSION foreign_key_checks = 0"); },
       [&] { db->ExecuteRaw("SELECT 1"); }, lost},
      {"the session's isolation set", [&] { db->ExecuteRaw("SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE"); },
       [&] { db->ExecuteRaw("SELECT 1"); }, lost},
      {"another base used", [&] { db->ExecuteRaw("USE information_schema"); }, [&] { db->ExecuteRaw("SELECT 1"); },
       lost},
      {"a server-wide setting", [] {}, [&] { db->ExecuteRaw("SET GLOBAL wait_timeout = @@GLOBAL.wait_timeout"); },
       lost},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    r.before();
    // Asks for the session number first, on the session itself. That read must not change the
    // state just set up, such as the open transaction or the named lock.
    kill();
    EXPECT_EQ(message(r.statement), r.told);
    // After the loss the connection still counts as being in its transaction and refuses further
    // statements until Rollback. Otherwise the second INSERT would run alone on a new session, and
    // half of the work would be stored.
    if (db->InTransaction()) {  // the transaction went with its session: it is not run on a new one
      EXPECT_EQ(message([&] { db->ExecuteRaw("INSERT INTO t VALUES (2)"); }), lostInWrite);
      db->Rollback();
    }
    EXPECT_EQ(read(), QStringLiteral("ran"));
  }

  // The server stays down: said as a connect says it; once it is back, the next read runs.
  sessionId();
  relay.Stop();
  const QString down = message([&] { count(*db, QStringLiteral("t")); });
  EXPECT_TRUE(down.startsWith(
      LangFormat(QStringLiteral("CantConnectToServer"), QStringLiteral("127.0.0.1:") + QString::number(relay.Port()))))
      << down.toStdString();
  EXPECT_FALSE(down.contains(QLatin1String("Lost connection"))) << down.toStdString();
  relay.Start();
  EXPECT_EQ(read(), QStringLiteral("ran"));

  // Said in both languages.
  for (const char *file : {"CommonENG.lng", "CommonRUS.lng"})
    for (const char *key : {"DBSessionLost", "DBSessionLost.Write"}) {
      const TIniFile32Common texts(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/") + QLatin1String(file),
                                   TTextEncoding::UTF8, false);
      EXPECT_FALSE(texts.StringRead(QStringLiteral("Messages"), QLatin1String(key)).isEmpty()) << file << key;
    }
}

TEST_F(DatabaseTest, CreateDropCleanDatabases) {
  auto db = connect();
  // The underscore in the name is deliberate: in a LIKE pattern it matches any character, so a
  // lookup by pattern would wrongly find "aXb" below.
  const QString name = createDatabase(*db, QStringLiteral("a_b"));
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE `Setting` (`DB_Type` VARCHAR(32), `DB_Version` VARCHAR(16));"
                                       "INSERT INTO `Setting` VALUES ('talvenor', '3.1.0');"
                                       "CREATE TABLE p (id INT PRIMARY KEY) ENGINE=InnoDB;"
                                       "CREATE TABLE c (p INT, FOREIGN KEY (p) REFERENCES p (id)) ENGINE=InnoDB;"
                                       "INSERT INTO p VALUES (1); INSERT INTO c VALUES (1);"));

  EXPECT_TRUE(db->SchemaExists(name));
  EXPECT_FALSE(db->SchemaExists(prefix_ + QStringLiteral("aXb")));  // "_" is no wildcard
  // Names are compared with their letter case.
  EXPECT_FALSE(db->SchemaExists(prefix_.toUpper() + QStringLiteral("A_B")));
  try {
    auto other = connect();
    // The flag does not allow taking over a database that already has tables; the attempt raises
    // an error and leaves them alone.
    other->CreateSchemaUTF(name, true);
    ADD_FAILURE() << "created over tables";
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), LangFormat(QStringLiteral("WarningDataBaseExists"), name));
  }

  // A view is neither emptied nor dropped as a table.
  db->ExecuteScriptText(QStringLiteral("CREATE VIEW a_view AS SELECT id FROM p"));
  // The table p is referenced by c, so it could not be truncated with the key checks on. The
  // Setting table keeps its row, as the database would lose its kind and version without it.
  db->CleanTables();
  EXPECT_EQ(count(*db, QStringLiteral("p")), 0);
  EXPECT_EQ(count(*db, QStringLiteral("c")), 0);
  EXPECT_EQ(count(*db, QStringLiteral("Setting")), 1);
  db->DropTables();
  // The connection remembers what it read about the database. After the tables are dropped it has
  // to read again before IsEmpty() can tell the new state.
  db->ReadSetting();
  EXPECT_TRUE(db->IsEmpty());
  db->DropSchema(name);
  EXPECT_FALSE(db->SchemaExists(name));
  db->DropSchema(name);  // nothing to drop: no error
}

// A table another session holds, late in the order: the reset waits, is refused, and has emptied
// nothing, not the tables before it either. Once nobody holds one, every table is emptied with its
// keys, references and counters as they were, and no work base is left either way.
TEST_F(DatabaseTest, EmptyingTheTablesIsWholeOrNothing) {
  auto db = connect();
  const QString name = createDatabase(*db);
  db->ExecuteScriptText(QStringLiteral(
      "CREATE TABLE a (id INT AUTO_INCREMENT PRIMARY KEY, x INT) ENGINE=InnoDB;"
      "CREATE TABLE m (x INT, FOREIGN KEY (x) REFERENCES a (id)) ENGINE=InnoDB; CREATE TABLE z (x INT) ENGINE=InnoDB;"
      "INSERT INTO a (x) VALUES (1), (2), (3); INSERT INTO m VALUES (1); INSERT INTO z VALUES (1);"));
  // Counts the databases whose name contains the scratch prefix for this one. Emptying works
  // through such a base, so one left over would mean that it was not cleared away.
  const auto workBases = [&] {
    db->ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE `SCHEMA_NAME` LIKE '%1%'")
                         .arg(RestoreScratchPrefix(name)),
                     QString());
    return db->Query().AsString(0).toInt();
  };
  auto other = connect(name);
  auto holding = other->CreateTransaction();
  // A plain read is enough: inside an open transaction it keeps the table's metadata lock until
  // the transaction ends, and a table so locked cannot be replaced or truncated. The name z puts
  // it behind a and m in the order.
  other->ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM z"), QString());
  try {
    // Passes a short wait instead of the default, so that the refusal comes soon.
    db->CleanTables(1);
    ADD_FAILURE() << "emptied while another session held a table";
  } catch (const Exception &e) {
    // As a restore's swap says it: who holds the tables, where the server tells.
    EXPECT_EQ(e.message(), SwapLockedMessage(*db, name));
  }
  // Ends the other session's transaction and with it the lock; the second CleanTables below relies
  // on it.
  holding.reset();
  EXPECT_EQ(count(*db, QStringLiteral("a")), 3);
  for (const char *table : {"m", "z"})
    EXPECT_EQ(count(*db, QString::fromLatin1(table)), 1) << table;
  EXPECT_EQ(workBases(), 0);
  // Emptying shortens this session's lock wait for its own use. After the failure the value must
  // be the server's again, or later statements would give up too early.
  db->ExecuteQuery(QStringLiteral("SELECT @@SESSION.lock_wait_timeout = @@GLOBAL.lock_wait_timeout"), QString());
  EXPECT_EQ(db->Query().AsString(0), QStringLiteral("1")) << "the session waits as before";
  // Whole once nobody holds a table; the session is usable after either end.
  db->CleanTables();
  for (const char *table : {"a", "m", "z"})
    EXPECT_EQ(count(*db, QString::fromLatin1(table)), 0) << table;
  EXPECT_EQ(workBases(), 0);
  db->ExecuteQuery(QStringLiteral("INSERT INTO a (x) VALUES (9)"), QString());
  db->ExecuteQuery(QStringLiteral("SELECT MAX(id) FROM a"), QString());
  // Three rows were there before, so a counter that had been kept would give 4.
  EXPECT_EQ(db->Query().AsString(0), QStringLiteral("1")) << "identifiers start again";
  EXPECT_THROW(db->ExecuteQuery(QStringLiteral("INSERT INTO m VALUES (5)"), QString()), EMyError)
      << "the reference holds";
}

TEST_F(DatabaseTest, ForeignKeyChecksComeBackWhenEmptyingOrDroppingFails) {
  auto admin = connect();
  const QString name = createDatabase(*admin);
  admin->ExecuteScriptText(QStringLiteral("CREATE TABLE p (id INT PRIMARY KEY) ENGINE=InnoDB;"
                                          "CREATE TABLE c (p INT, FOREIGN KEY (p) REFERENCES p (id)) ENGINE=InnoDB;"
                                          "INSERT INTO p VALUES (1); INSERT INTO c VALUES (1);"));
  // A user who may read and write but not drop: TRUNCATE, DROP TABLE and DROP DATABASE fail.
  const QString user = prefix_ + QStringLiteral("u");
  const QString password = QStringLiteral("pw-") + prefix_;
  // The server may see a local client under either name, and an account is bound to its host, so
  // both are created.
  for (const QString host : {"127.0.0.1", "localhost"}) {
    admin->ExecuteQuery(QStringLiteral("CREATE USER :U@:H IDENTIFIED BY :P"), QString(),
                        {QStringLiteral("U"), user, QStringLiteral("H"), host, QStringLiteral("P"), password});
    // The placeholder for a table name carries the database name here; what counts is that it is
    // quoted as an identifier.
    admin->ExecuteQuery(QStringLiteral("GRANT SELECT, INSERT, DELETE ON `:Table`.* TO :U@:H"), name,
                        {QStringLiteral("U"), user, QStringLiteral("H"), host});
  }
  // Users belong to the server and not to the test's database, so dropping that would leave them
  // behind. The guard also runs when an assertion ends the test early.
  const auto dropUser = qScopeGuard([&] {
    for (const QString host : {"127.0.0.1", "localhost"})
      admin->ExecuteQuery(QStringLiteral("DROP USER IF EXISTS :U@:H"), QString(),
                          {QStringLiteral("U"), user, QStringLiteral("H"), host});
  });
  TDBLogin limited = login_;
  limited.User = user;
  limited.Password = password;
  TDBConnection db;
  db.SetDBLogin(limited);
  db.Connect(name);

  const struct {
    const char *what;
    std::function<void()> fail;
  } cases[] = {
      {"CleanTables", [&] { db.CleanTables(); }},
      {"DropTables", [&] { db.DropTables(); }},
      {"DropSchema", [&] { db.DropSchema(name); }},
  };
  for (const auto &c : cases) {
    EXPECT_ANY_THROW(c.fail()) << c.what;
    // Read on the same connection that failed, since the setting belongs to the session. If it
    // stayed off, later deletes on this connection would leave rows that refer to nothing.
    ASSERT_TRUE(db.ExecuteQuery(QStringLiteral("SELECT @@SESSION.FOREIGN_KEY_CHECKS"), QString()));
    EXPECT_EQ(db.Query().AsString(0), QStringLiteral("1")) << c.what;
    // So a referenced row still cannot go.
    EXPECT_THROW(db.ExecuteQuery(QStringLiteral("DELETE FROM p"), QString()), EMyError) << c.what;
  }
}

TEST_F(DatabaseTest, SchemaListingByKindAndVersion) {
  auto db = connect();
  // The suffixes are chosen so that name, kind and version each matter: one version below the
  // range, one above it, one name and kind with a capital letter, another kind, and a database
  // with no Setting table at all.
  const struct {
    const char *suffix, *kind, *version;
  } bases[] = {{"v2_9", "talvenor", "2.9"},     {"v3_0_0", "talvenor", "3.0.0"}, {"V3_0_5", "Talvenor", "3.0.5"},
               {"v3_1_0", "talvenor", "3.1.0"}, {"v3_1_1", "talvenor", "3.1.1"}, {"x_pell", "pellucar", "3.0.5"},
               {"x_none", nullptr, nullptr}};
  for (const auto &base : bases) {
    // Leaves the connection on the new database, so the Setting table created next goes into it.
    createDatabase(*db, QString::fromLatin1(base.suffix));
    if (!base.kind)
      continue;
    db->ExecuteScriptText(QStringLiteral("CREATE TABLE `Setting` (`DB_Type` VARCHAR(32), `DB_Version` VARCHAR(16))"));
    db->ExecuteQuery(
        QStringLiteral("INSERT INTO `Setting` VALUES (:T, :V)"), QString(),
        {QStringLiteral("T"), QString::fromLatin1(base.kind), QStringLiteral("V"), QString::fromLatin1(base.version)});
  }
  // The server may hold databases of other runs, so only those with this run's prefix are kept,
  // and the prefix is cut off to give fixed texts.
  const auto listed = [&](TDBTypes types, const QString &min, const QString &max) {
    TDBSchemas list;
    db->ReadSchemas(types, list, min, max);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
      if (list[i]->ID().startsWith(prefix_))
        names << list[i]->GetCaption().mid(prefix_.size());
    return names;
  };
  // Both limits belong to the range: 3.0.0 and 3.1.0 are listed, 2.9 and 3.1.1 are not. The order
  // ignores letter case, or V3_0_5 would come first.
  EXPECT_EQ(listed({dbTalvenor}, QStringLiteral("3.0.0"), QStringLiteral("3.1.0")),
            (QStringList{"v3_0_0 (v.3.0.0)", "V3_0_5 (v.3.0.5)", "v3_1_0 (v.3.1.0)"}));
  EXPECT_EQ(
      listed({dbTalvenor}, QString(), QString()),
      (QStringList{"v2_9 (v.2.9)", "v3_0_0 (v.3.0.0)", "V3_0_5 (v.3.0.5)", "v3_1_0 (v.3.1.0)", "v3_1_1 (v.3.1.1)"}));
  // The database without a version is listed in spite of the lower limit, and its caption has no
  // version part.
  EXPECT_EQ(listed({dbPellucar, dbUnknown}, QStringLiteral("3.0.0"), QString()),
            (QStringList{"x_none", "x_pell (v.3.0.5)"}));

  TDBSchemas list;
  db->ReadSchemas({dbPellucar}, list, QString(), QString());
  TDBSchema copy;
  // Assign has to carry over kind, name and version, since the caption is put together from the
  // last two.
  copy.Assign(*list.FindByID(prefix_ + QStringLiteral("x_pell")));
  EXPECT_EQ(copy.DBType, dbPellucar);
  EXPECT_EQ(copy.GetCaption(), prefix_ + QStringLiteral("x_pell (v.3.0.5)"));
}

TEST_F(DatabaseTest, ThreadsShareOneConnection) {
  auto db = connect();
  createDatabase(*db);
  db->ExecuteScriptText(QStringLiteral("CREATE TABLE t (x INT)"));
  // The threads only count their failures; the checks are made after the join, on the main thread.
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        try {
          // The count is read from the connection's shared query object. Without the lock another
          // thread could run its statement between the SELECT and the reading and replace the
          // rows.
          auto lock = db->Lock();  // the statement and its rows belong together
          db->ExecuteQuery(QStringLiteral("INSERT INTO t VALUES (:X)"), QString(),
                           {QStringLiteral("X"), QString::number(t * 100 + i)});
          db->ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM t WHERE x = :X"), QString(),
                           {QStringLiteral("X"), QString::number(t * 100 + i)});
          if (db->Query().Value(0).toInt() != 1)
            ++failures;
        } catch (...) {
          ++failures;
        }
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(count(*db, QStringLiteral("t")), 200);
}

// Rows handed over as they arrive: all of them in order, or a failure on the way raised (never a
// short result taken for the whole); stopping early, ending or failing frees the connection for
// the next statement, also for another thread waiting on it meanwhile.
TEST_F(DatabaseTest, StreamedRowsArriveInOrderAndEveryEndFreesTheConnection) {
  auto db = connect();
  createDatabase(*db);  // the sequence tables need one
  // The second column makes rows of 0 to 699 characters, so the rows differ in length and the
  // result is too large to arrive in one go.
  const QString rows = QStringLiteral("SELECT seq, REPEAT('x', seq MOD 700) FROM seq_1_to_5000");
  struct Case {
    const char *what;
    QString sql;
    int stopAfter;  // rows read before Close; -1: to the end
    int rowsRead;   // rows seen before the end or the failure
    bool fails;
  } const cases[] = {
      {"every row", rows, -1, 5000, false},
      {"stopped early", rows, 10, 10, false},
      {"no rows", QStringLiteral("SELECT seq FROM seq_1_to_5 WHERE seq > 5"), -1, 0, false},
      {"a row fails half-way",
       QStringLiteral("SELECT seq, IF(seq = 3000, (SELECT 1 UNION SELECT 2), seq) FROM seq_1_to_5000"), -1, -1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A query object of its own on the shared connection: the stream keeps the connection occupied
    // until it is closed or has ended.
    TDBQuery query(*db);
    query.SetSQL(c.sql);
    query.ExecuteStreaming();
    ASSERT_TRUE(query.HasData());
    // Another thread's statement waits for the stream to end.
    std::atomic<bool> otherDone = false;
    // Started while the stream is open. The lock holds it back, so otherDone must stay false for
    // as long as rows are being read.
    std::thread other([&] {
      auto lock = db->Lock();
      db->ExecuteQuery(QStringLiteral("SELECT 1"), QString());
      otherDone = true;
    });
    int seen = 0;
    bool failed = false;
    try {
      for (; !query.Eof(); query.Next()) {
        // Checked before the row is counted, so stopping after 10 leaves exactly 10 seen. With -1
        // the condition is never met.
        if (seen == c.stopAfter)
          break;
        ++seen;
        EXPECT_EQ(query.Value(0).toInt(), seen);
        // While streaming, the total is not known in advance; RecordCount gives the rows received
        // so far.
        EXPECT_EQ(query.RecordCount(), seen);
        EXPECT_FALSE(otherDone);
      }
    } catch (const Exception &e) {
      failed = true;
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("more than 1 row"))) << e.what();
    }
    EXPECT_EQ(failed, c.fails);
    // Where the query fails on the way, the number of rows that arrive first is not fixed. It is
    // only certain that row 3000 and those behind it never come.
    if (c.rowsRead >= 0)
      EXPECT_EQ(seen, c.rowsRead);
    else
      EXPECT_LT(seen, 3000);
    // Has to come before the join: with a stream stopped early, the connection is still held and
    // the other thread would wait for ever.
    query.Close();
    other.join();
    EXPECT_TRUE(otherDone);
    auto lock = db->Lock();
    db->ExecuteQuery(QStringLiteral("SELECT 42"), QString());
    EXPECT_EQ(db->Query().Value(0).toInt(), 42);
  }
}

TEST_F(DatabaseTest, StorageMirrorRoundTripAndRefusals) {
  auto db = connect();
  createDatabase(*db);
  QTemporaryDir source, target, outside;
  // Writes a file with a given modification time, on which the mirror bases its decisions. The
  // flush comes first, as buffered bytes written at closing would set the time to now.
  const auto write = [](const QString &path, const QByteArray &bytes, const QDateTime &time) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.flush();
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
  };
  const QDateTime t1(QDate(2024, 5, 1), QTime(10, 0));
  write(source.filePath(QStringLiteral("Main.ini")), "\xEF\xBB\xBF[Main]\r\nName=Ёж 😀\r\n", t1);
  write(source.filePath(QStringLiteral("Ini/User/User.ini")), "[User]\r\nA=1\r\n", t1);

  // Without the table the mirror does nothing.
  db->FolderToStorage(QStringLiteral("Data\\"), source.path(), true, QStringLiteral("*.*"), true);
  db->ExecuteScriptText(QStringLiteral(
      "CREATE TABLE `Storage` (`Alias` VARCHAR(64), `Name` VARCHAR(255), `Data` LONGTEXT, `Modified` DATETIME)"));
  // The table was added after the database was read, so the connection must read again before it
  // knows that there is a storage.
  db->ReadSetting();
  db->FolderToStorage(QStringLiteral("Data\\"), source.path(), true, QStringLiteral("*.ini"), true);
  EXPECT_EQ(count(*db, QStringLiteral("Storage")), 2);

  // Rows that would write outside the folder are skipped; the others are written.
  for (const QString &name : {QStringLiteral("../escape.ini"), outside.filePath(QStringLiteral("abs.ini")),
                              QStringLiteral("a\\..\\..\\win.ini"), QStringLiteral("Ini/../../up.ini"),
                              QStringLiteral("link/through.ini"), QStringLiteral("link/made/on/the/way.ini")})
    db->ExecuteQuery(QStringLiteral("INSERT INTO `Storage` VALUES ('Data\\\\', :N, 'bad', NOW())"), QString(),
                     {QStringLiteral("N"), name});
  // The link lies inside the target but leads out of it. A check of the name alone would let
  // "link/through.ini" pass, so the mirror has to look at the real path.
  ASSERT_TRUE(QFile::link(outside.path(), target.filePath(QStringLiteral("link"))));
  db->StorageToFolder(QStringLiteral("Data\\"), target.path(), false);

  QFile main(target.filePath(QStringLiteral("Main.ini")));
  ASSERT_TRUE(main.open(QIODevice::ReadOnly));
  EXPECT_EQ(main.readAll(), QByteArray("\xEF\xBB\xBF[Main]\r\nName=Ёж 😀\r\n"));
  // The stored time is put back on the file. Without it a freshly written copy would look newer
  // than its row and would be sent up again the next time.
  EXPECT_EQ(QFileInfo(main).lastModified(), t1);
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("Ini/User/User.ini"))));
  // Covers the absolute path and both names that go through the link, including the one whose
  // folders would first have to be made.
  EXPECT_TRUE(QDir(outside.path()).isEmpty());
  EXPECT_FALSE(QFile::exists(QFileInfo(target.path()).dir().filePath(QStringLiteral("escape.ini"))));
  EXPECT_FALSE(QFile::exists(QFileInfo(target.path()).dir().filePath(QStringLiteral("up.ini"))));

  // A newer local file is kept, an older stored row is not written again; a newer file goes up.
  const QDateTime t2 = t1.addDays(1);
  // One day newer than the stored row and with other content, so both directions can be told
  // apart.
  write(target.filePath(QStringLiteral("Main.ini")), "local", t2);
  db->StorageToFolder(QStringLiteral("Data\\"), target.path(), false);
  QFile again(target.filePath(QStringLiteral("Main.ini")));
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), QByteArray("local"));
  db->FolderToStorage(QStringLiteral("Data\\"), target.path(), false, QStringLiteral("Main.ini"), false);
  db->ExecuteQuery(QStringLiteral("SELECT * FROM `Storage` WHERE `Name` = 'Main.ini'"), QString());
  TDBFile row;
  row.Parse(db->Query());
  EXPECT_EQ(row.Data, QStringLiteral("local\r\n"));  // every line ends with a line break
  EXPECT_EQ(DateTimeToQDateTime(row.Modified), t2);
  // Two files and the six rows added by hand. The newer Main.ini has replaced its row instead of
  // adding a ninth.
  EXPECT_EQ(count(*db, QStringLiteral("Storage")), 8);
}
