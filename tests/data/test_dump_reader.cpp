// The reading of an archive's dump as data: what each statement a dump writes reads as, the values
// as this program writes them anew, and everything else refused.

#include "data/Class_DB_DumpReader.h"

#include <gtest/gtest.h>

namespace {

TEST(DumpReader, TheStatementsOfADumpReadAsData) {
  struct Case {
    QByteArray statement;
    TDumpStatementKind kind;
    QByteArray rows;  // Insert: as written anew
  };
  using K = TDumpStatementKind;
  const QList<Case> cases{
      {"/*!40101 SET NAMES utf8mb4 */", K::Ignored, {}},
      {"/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */", K::Ignored, {}},
      {"/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */", K::Ignored, {}},
      {"/*M!999999\\- enable the sandbox mode */", K::Ignored, {}},
      {"SET NAMES cp1251", K::Ignored, {}},
      {"DROP TABLE IF EXISTS `Country`", K::Ignored, {}},
      {"LOCK TABLES `Country` WRITE", K::Ignored, {}},
      {"UNLOCK TABLES", K::Ignored, {}},
      {"/*!40000 ALTER TABLE `Country` ENABLE KEYS */", K::Ignored, {}},
      {"INSERT INTO `t` VALUES ('it\\'s','a''b',\"q\"\"\",'x' 'y',N'n','Песня')", K::Insert,
       "('it''s','a''b','q\"','xy','n','Песня')"},
      {"INSERT INTO t VALUES ('\\0\\n\\r\\t\\Z\\b\\%\\_\\q\\\\')", K::Insert, "('\\0\\n\\r\t\\Z\b\\\\%\\\\_q\\\\')"},
      {"INSERT INTO t VALUES (1,-2.5e3,+.5,- -3,NULL,TRUE,false,DEFAULT,0x00ff,X'0A',b'01',0b1,0xABC,_binary 'a\\'',_utf8mb4 'z')",
       K::Insert, "(1,-2.5e3,.5,3,NULL,1,0,DEFAULT,0x00FF,0x0A,b'01',b'1',0x0ABC,0x6127,'z')"},
      {"INSERT INTO t VALUES (_cp1251'\xc5\xeb', X'')", K::Insert, "('Ел','')"},
      {"INSERT INTO `t` VALUES (1,/*!50000 2*/),(3,4)", K::Insert, "(1,2),(3,4)"},
      // The text of a subquery inside a string is that text, whatever a server in another mode
      // would make of it.
      {"INSERT INTO Country VALUES ('a\\'), ((SELECT MIN(User) FROM mysql.user)) #')", K::Insert,
       "('a''), ((SELECT MIN(User) FROM mysql.user)) #')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement.toStdString());
    const TDumpStatement read = ReadDumpStatement(c.statement);
    EXPECT_EQ(read.Kind, c.kind);
    EXPECT_EQ(read.Rows, c.rows);
  }

  const TDumpStatement create = ReadDumpStatement(
      "CREATE TABLE `Country` (\n  `Country_Id` int(11) NOT NULL AUTO_INCREMENT,\n  `Country_Name` varchar(255) DEFAULT 'a,(b',\n"
      "  Note text CHECK (json_valid(`Note`)),\n  PRIMARY KEY (`Country_Id`),\n  KEY `k` (`Country_Name`(10)),\n"
      "  CONSTRAINT `f` FOREIGN KEY (`Country_Id`) REFERENCES `Other` (`Id`)\n"
      ") ENGINE=InnoDB AUTO_INCREMENT=7 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='x'");
  EXPECT_EQ(create.Kind, TDumpStatementKind::CreateTable);
  EXPECT_EQ(create.Table, "Country");
  EXPECT_EQ(create.Columns, QStringList({"Country_Id", "Country_Name", "Note"}));
  EXPECT_EQ(create.AutoIncrement, 7u);

  const TDumpStatement insert = ReadDumpStatement("INSERT IGNORE INTO t (a, `b ``c`) VALUES (1,2),(3,4)");
  EXPECT_EQ(insert.Verb, "INSERT IGNORE");
  EXPECT_EQ(insert.Columns, QStringList({"a", "b `c"}));
  EXPECT_EQ(insert.RowCount, 2);
  EXPECT_EQ(insert.ValuesPerRow, 2);
  EXPECT_EQ(ReadDumpStatement("REPLACE INTO t VALUES (1)").Verb, "REPLACE");
}

TEST(DumpReader, EverythingElseIsRefused) {
  const QList<QByteArray> statements{
      // Readings of the bytes other than this reader's.
      "SET SQL_MODE='NO_BACKSLASH_ESCAPES'",
      "SET sql_mode = 'STRICT_ALL_TABLES,ANSI_QUOTES'",
      "SET @@SESSION.sql_mode = ANSI",
      "SET NAMES gbk",
      "/*!40101 SET NAMES big5 */",
      "SET character_set_client = sjis",
      "SET CHARACTER SET cp932",
      "SET collation_connection = gbk_chinese_ci",
      "INSERT INTO t VALUES (_gbk 'x')",
      // Bytes that are no UTF-8 in a UTF-8 statement: a multi-byte set would read the quote otherwise.
      "INSERT INTO t VALUES ('\xbf\\'), ((SELECT 1)) #')",
      // Settings of the reading that are not literals, or that a statement carries along.
      "SET NAMES @cs",
      "SET character_set_client = @saved_cs_client",
      "SET NAMES DEFAULT",
      "SET @m = 'NO_BACKSLASH_ESCAPES', sql_mode = @m",
      "SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')",
      "SET sql_mode = @@GLOBAL.sql_mode",
      "SET sql_mode = 'MSSQL'",
      "SET STATEMENT sql_mode = 'NO_BACKSLASH_ESCAPES' FOR INSERT INTO t VALUES (1)",
      "INSERT INTO `t` VALUES (0x)",
      // Server state, other bases, files, rights, code.
      "SET GLOBAL general_log = 1",
      "SET @@GLOBAL.general_log = 1",
      "USE `music`",
      "CREATE DATABASE `x`",
      "DROP DATABASE `music`",
      "/*!50001 DROP DATABASE `music` */",
      "DROP VIEW IF EXISTS `v`",
      "GRANT ALL ON *.* TO 'u'",
      "SELECT * FROM `User` INTO OUTFILE '/tmp/x'",
      "LOAD DATA INFILE '/etc/passwd' INTO TABLE `t`",
      "CREATE PROCEDURE `p`() BEGIN END",
      "CREATE DEFINER=`root`@`%` TRIGGER `t` BEFORE INSERT ON `x` FOR EACH ROW SET @a = 1",
      "CREATE VIEW `v` AS SELECT 1",
      "/*!50001 CREATE ALGORITHM=UNDEFINED */ /*!50013 DEFINER=`r`@`%` SQL SECURITY DEFINER */ /*!50001 VIEW `v` AS SELECT 1 */",
      // Tables that are windows onto something else, or not tables of a dump.
      "CREATE TABLE Leak COMMENT 'x\\' AS SELECT User, Host FROM mysql.user #'",
      "CREATE TABLE `t` AS SELECT * FROM `mysql`.`user`",
      "CREATE TABLE `t` LIKE `mysql`.`user`",
      "CREATE TEMPORARY TABLE `t` (`a` int)",
      "CREATE TABLE `other`.`t` (`a` int)",
      "CREATE TABLE Merged (a varchar(50)) ENGINE=MRG_MyISAM UNION=(other.t)",
      "CREATE TABLE t (a varchar(50)) ENGINE=MyISAM UNION=(other.t) INSERT_METHOD=LAST",
      "CREATE TABLE t (a int) ENGINE=CONNECT TABLE_TYPE=CSV FILE_NAME='/etc/passwd'",
      "CREATE TABLE t (a int) ENGINE=FEDERATED CONNECTION='mysql://u@h/b/t'",
      "CREATE TABLE t (a int) ENGINE=SPIDER COMMENT='wrapper \"mysql\"'",
      "CREATE TABLE t (a int) ENGINE=InnoDB DATA DIRECTORY='/tmp'",
      "CREATE TABLE t (a int) INDEX DIRECTORY='/tmp'",
      "CREATE TABLE t (a int) PARTITION BY HASH(a) (PARTITION p DATA DIRECTORY='/tmp')",
      "CREATE TABLE t (a int) ENGINE=InnoDB; DROP TABLE u",
      // Rows that are not plain literals.
      "INSERT INTO `other`.`t` VALUES (1)",
      "INSERT INTO `t` VALUES (1) ON DUPLICATE KEY UPDATE `a` = 2",
      "INSERT INTO `t` SELECT * FROM `mysql`.`user`",
      "INSERT INTO `t` VALUES ((SELECT 1))",
      "INSERT INTO `t` VALUES (1,NOW())",
      "INSERT INTO `t` VALUES (1,@x)",
      "INSERT INTO `t` VALUES (1,'open)",
      "INSERT INTO `t` VALUES (1),(2",
      "INSERT INTO `t` VALUES (1)) ,((2)",
      "INSERT INTO `t` VALUES (1),(1,2)",
      "INSERT INTO `t` VALUES (1abc)",
      "INSERT INTO `t` VALUES (X'0G')",
      "INSERT INTO `t` VALUES (- 'a')",
      "REPLACE INTO `t` VALUES (1) ; SELECT 1",
      "INSERT INTO `t` VALUES (1) /*!50000 , (SELECT 2)",
  };
  for (const QByteArray &statement : statements)
    EXPECT_THROW(ReadDumpStatement(statement), EDumpRefused) << statement.toStdString();
}

/// The server's rule for executable comments, against the version of the server the rows go to.
TEST(DumpReader, ExecutableCommentsRunAsOnTheTargetServer) {
  const struct {
    const char *statement;
    QByteArray rows;
  } cases[] = {
      {"INSERT INTO t VALUES ('a' /*!40101 'b'*/)", "('ab')"},
      {"INSERT INTO t VALUES ('a' /*!50700 'b'*/)", "('a')"},    // MySQL 5.7's own
      {"INSERT INTO t VALUES ('a' /*M!50700 'b'*/)", "('ab')"},  // but MariaDB's
      {"INSERT INTO t VALUES ('a' /*!101106 'b'*/)", "('ab')"},
      {"INSERT INTO t VALUES ('a' /*!101107 'b'*/)", "('a')"},
      {"INSERT INTO t VALUES ('a' /*!110000 'b'*/)", "('a')"},
      {"INSERT INTO t VALUES ('a' /*!1234567890123 'b'*/)", "('a')"},
      {"INSERT INTO t VALUES ('a' /*M!100000 'b'*/)", "('ab')"},
      {"INSERT INTO t VALUES ('a' /*! 'b'*/)", "('ab')"},
      {"INSERT INTO t VALUES ('a' /*+ 'b'*/)", "('a')"},
  };
  for (const auto &c : cases) {
    TDumpReader reader(101106, TDumpCharset::Utf8mb4);
    EXPECT_EQ(reader.Read(c.statement, 1).Rows, c.rows) << c.statement;
  }
}

/// Each part of a dump is read in the character set it declares, saved and restored as
/// mariadb-dump does around each table; a dump that promises its ending must have it.
TEST(DumpReader, WhatADumpDeclaresHoldsForWhatFollows) {
  TDumpReader reader(101106);
  const auto rows = [&](const QByteArray &statement) { return reader.Read(statement, 1).Rows; };
  rows("/*!40101 SET NAMES utf8mb4 */");
  rows("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */");
  rows("/*!40101 SET @saved_cs_client = @@character_set_client */");
  rows("/*!40101 SET character_set_client = cp1251 */");
  EXPECT_EQ(rows("INSERT INTO t VALUES ('\xc5\xeb\xea\xe0')"), "('Елка')");
  rows("/*!40101 SET character_set_client = @saved_cs_client */");
  EXPECT_EQ(rows("INSERT INTO t VALUES ('Ёлка')"), "('Ёлка')");
  EXPECT_THROW(rows("INSERT INTO t VALUES ('\xc5\xeb')"), EDumpRefused);
  EXPECT_THROW(reader.Finish(), EDumpRefused);  // cut after its last table
  rows("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */");
  EXPECT_NO_THROW(reader.Finish());

  // Nothing declared: the first text that is not ASCII decides (the program's other generation).
  TDumpReader old(101106);
  EXPECT_EQ(old.Read("INSERT INTO t VALUES ('\xc5\xeb\xea\xe0')", 1).Rows, "('Елка')");
  EXPECT_NO_THROW(old.Finish());
}

/// Text is what the server keeps in a column of the declared set: the three-byte forms of
/// U+D800..U+DFFF too, but no overlong form, nothing above U+10FFFF, no four bytes in utf8mb3.
TEST(DumpReader, TextIsWhatTheServerKeeps) {
  const struct {
    const char *charset;
    QByteArray text;
    bool taken;
  } cases[] = {
      {"utf8mb4", "\xed\xa0\xbd\xed\xb8\x80", true},  // U+1F600 as CESU-8
      {"utf8mb4", "\xed\xbf\xbf", true},
      {"utf8mb3", "\xed\xa0\x80", true},
      {"utf8mb4", "\xf0\x9f\x98\x80", true},
      {"utf8mb3", "\xf0\x9f\x98\x80", false},
      {"utf8mb4", "\xc0\xaf", false},          // overlong "/"
      {"utf8mb4", "\xe0\x80\xaf", false},      // overlong "/"
      {"utf8mb4", "\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"utf8mb4", "\xed\xa0", false},          // cut
      {"utf8mb4", "\xff", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(QByteArray(c.text.toHex() + " in " + c.charset).toStdString());
    TDumpReader reader(101106);
    reader.Read(QByteArray("SET NAMES ") + c.charset, 1);
    const QByteArray statement = "INSERT INTO t VALUES ('" + c.text + "')";
    if (c.taken)
      EXPECT_EQ(reader.Read(statement, 2).Rows, "('" + c.text + "')");
    else
      EXPECT_THROW(reader.Read(statement, 2), EDumpRefused);
  }
}

/// Undeclared text that is not UTF-8 reads as Windows-1251 only in a dump without executable
/// comments (the earlier program's); a dump client's is refused, saying why.
TEST(DumpReader, OnlyTheEarlierProgramsUndeclaredTextIsGuessed) {
  TDumpReader earlier(101106);
  earlier.Read("DROP TABLE IF EXISTS `t`", 1);
  EXPECT_EQ(earlier.Read("INSERT INTO t VALUES ('Caf\xe9')", 2).Rows, "('Cafй')");

  for (const QByteArray &mark : {QByteArray("/*!40101 SET @saved_cs_client = @@character_set_client */"),
                                 QByteArray("/*M!999999\\- enable the sandbox mode */ SET @a = 1")}) {
    SCOPED_TRACE(mark.toStdString());
    TDumpReader client(101106);
    client.Read(mark, 1);
    try {
      client.Read("INSERT INTO t VALUES ('Caf\xe9 \xdf')", 2);
      ADD_FAILURE() << "guessed";
    } catch (const EDumpRefused &e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("declares no character set"))) << e.what();
    }
    // UTF-8 text stays readable there.
    TDumpReader utf8(101106);
    utf8.Read(mark, 1);
    EXPECT_EQ(utf8.Read("INSERT INTO t VALUES ('Café')", 2).Rows, "('Café')");
  }
}

}  // namespace
