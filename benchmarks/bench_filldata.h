#pragma once

// The music base the dump and backup benchmarks measure: `File` rows with texts of every kind and
// some waveforms, artists and albums, on the real schema; the bases each side writes into, the
// command-line clients run beside our own code, and the check that both copies hold the rows.

#include "base/BaseSchema.h"
#include "base/BaseSession.h"
#include "bench_server.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <random>

namespace bench {

inline void fill(TBaseSession &Session, int rows) {
  std::mt19937 random(20);
  const QStringList words{"Ночь",        "над",    "городом", "Love",  "you",      "тихо",  "Summer",
                          "river",       "дорога", "домой",   "don't", "\"live\"", "radio", "эфир",
                          "C:\\music\\", "😀",      "Øresund", "песня", "rain",     "fire"};
  const auto phrase = [&](int n) {
    QString text;
    for (int i = 0; i < n; ++i)
      text += (i ? " " : "") + words[random() % words.size()];
    return text;
  };
  Session.ExecuteRaw("INSERT INTO `Artist` (`Artist_Name`) SELECT CONCAT('Artist ', seq) FROM seq_1_to_500");
  Session.ExecuteRaw("INSERT INTO `Album` (`Album_Name`) SELECT CONCAT('Album ', seq) FROM seq_1_to_300");
  QString wave;
  for (int i = 0; i < 4000; ++i)
    wave += QString::number(random() % 32768) + ',';  // ~20 KB of peaks
  const int batch = 500;
  for (int start = 0; start < rows; start += batch) {
    QByteArray sql = "INSERT INTO `File` (`File_Name`, `File_Path`, `File_Time`, `Partition_Id`, `Artist_Id`, "
                     "`Album_Id`, `File_Song`, `File_Title`, `File_Comment`, `File_Size`, `File_Duration`, "
                     "`File_Channels`, `File_Sample_Rate`, `File_Bitrate`, `Wave_Form`, `Time_Create`) VALUES ";
    for (int i = start; i < std::min(rows, start + batch); ++i) {
      const QString title = phrase(3 + random() % 4);
      const auto quoted = [](const QString &t) {
        QByteArray out = "'";
        for (const char c : t.toUtf8()) {
          if (c == '\'' || c == '\\')
            out += '\\';
          out += c;
        }
        return out + "'";
      };
      if (i > start)
        sql += ',';
      sql += "(" + quoted(title + ".mp3") + "," + quoted("/srv/music/" + phrase(2) + "/" + title + ".mp3") + "," +
             QByteArray::number(120000 + int(random() % 300000)) + ",2," + QByteArray::number(1 + int(random() % 500)) +
             "," + QByteArray::number(1 + int(random() % 300)) + "," + quoted(title) + "," + quoted(phrase(2)) + "," +
             (i % 3 ? QByteArray("NULL") : quoted(phrase(12))) + "," +
             QByteArray::number(3000000 + int(random() % 9000000)) + ",180000,2,44100,320," +
             (i % 50 == 0 ? quoted(wave) : QByteArray("NULL")) + ",'2024-05-01 10:00:00')";
    }
    Session.ExecuteRaw(sql);
  }
}

/// The bases made anew: Source with the real schema and Rows `File` rows, each of Schema with the
/// real schema and no rows, each of Empty without tables.
inline void makeBases(TBaseSession &Session, int rows, const QString &source, const QStringList &schema,
                      const QStringList &empty) {
  Session.SetDBLogin(serverLogin());
  Session.Connect(QString());
  for (const QString &name : QStringList{source} + schema + empty)
    Session.DropSchema(name);
  TBaseSchema(Session).CreateSchema(nullptr, source);
  fill(Session, rows);
  for (const QString &name : schema) {
    Session.Connect(QString());
    TBaseSchema(Session).CreateSchema(nullptr, name);
  }
  Session.Connect(QString());
  for (const QString &name : empty)
    Session.ExecuteRaw("CREATE DATABASE " + QuoteIdentifier(name).toUtf8());
}

/// The arguments that run a MariaDB client program on the benchmark's server (the password goes
/// through MYSQL_PWD, not the command line).
inline QStringList clientArguments(const QString &program) {
  const TDBLogin login = serverLogin();
  return {QStandardPaths::findExecutable(program),
          QStringLiteral("--no-defaults"),
          QStringLiteral("-h"),
          login.Host,
          QStringLiteral("-P"),
          QString::number(login.Port),
          QStringLiteral("-u"),
          login.User,
          QStringLiteral("--default-character-set=utf8mb4")};
}

/// CHECKSUM TABLE `File` of each base, separated by spaces: equal when the copies hold the same rows.
inline QString fileChecksums(TBaseSession &Session, const QStringList &bases) {
  QString checks;
  for (const QString &name : bases) {
    Session.Connect(name);
    auto lock = Session.Lock();
    Session.ExecuteQuery(QStringLiteral("CHECKSUM TABLE `File`"), QString());
    checks += Session.Query().AsString(1) + ' ';
  }
  Session.Connect(QString());
  return checks;
}

/// The reference tables of a file list base, every name made by the SQL expression Name over
/// `seq` (StyleName for the styles when given): 500 rows of each name table, 20 of each value
/// table, 5,000 artists with sex, country and comment, 20 fades; no partitions left.
inline void fillReferences(TBaseSession &Session, const QString &Name, const QString &StyleName = QString()) {
  const auto run = [&Session](const QString &sql) { Session.ExecuteQuery(sql, QString()); };
  for (const char *table : {"Sex", "Country", "Album", "Style", "Type", "Info", "TextAuthor", "Producer", "Composer"})
    run(QStringLiteral("INSERT INTO `%1` (`%1_Name`) SELECT %2 FROM seq_1_to_500")
            .arg(QLatin1String(table),
                 QLatin1String(table) == QLatin1String("Style") && !StyleName.isEmpty() ? StyleName : Name));
  for (const char *table : {"Mood", "Rate", "Temp"})
    run(QStringLiteral("INSERT INTO `%1` (`%1_Name`, `%1_Value`) SELECT %2, seq FROM seq_1_to_20")
            .arg(QLatin1String(table), Name));
  run(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`, `Sex_Id`, `Country_Id`, `Artist_Comment`) "
                     "SELECT %1, 1 + seq MOD 500, 1 + (seq * 31) MOD 500, CONCAT('Комментарий ', seq) "
                     "FROM seq_1_to_5000")
          .arg(Name));
  run(QStringLiteral("INSERT INTO `Fade` (`Fade_Name`, `Fade_InLength`, `Fade_OutLength`) "
                     "SELECT CONCAT('Fade ', seq), seq * 100, seq * 200 FROM seq_1_to_20"));
  run(QStringLiteral("DELETE FROM `Partition`"));
}

}  // namespace bench
