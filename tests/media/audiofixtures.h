#pragma once

// Audio files that the media tests make with the real encoders (sox, lame, ffmpeg, oggenc), once
// per test program, in a folder removed at exit.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <random>

namespace talvenor::test {

inline QTemporaryDir &fixtureDir() {
  static QTemporaryDir dir;
  return dir;
}

/// Runs a program; its standard error on failure goes to `error`.
inline bool runTool(const QString &program, const QStringList &args, QByteArray *output = nullptr,
                    QByteArray *error = nullptr) {
  QProcess p;
  // The tools read and print tag texts in the locale's character set; a fresh machine may have none set.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(environment);
  p.start(program, args);
  if (!p.waitForFinished(300000))
    return false;
  if (output)
    *output = p.readAllStandardOutput();
  const QByteArray err = p.readAllStandardError();
  if (error)
    *error = err;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// Bytes of noise, the same on every run: what a broken download or a mislabelled file holds.
inline QByteArray noiseBytes(qsizetype size) {
  std::mt19937 generator(73);
  QByteArray bytes(size, Qt::Uninitialized);
  for (char &c : bytes)
    c = char(generator() & 0xFF);
  return bytes;
}

/// The file `name` in the fixture folder, made by the shell-free command lines `steps` (each a
/// program and its arguments; "%o" stands for the file, "%t" for a scratch WAV) unless it exists.
inline QString fixture(const QString &name, const QList<QStringList> &steps) {
  const QString out = fixtureDir().filePath(name);
  if (QFile::exists(out))
    return out;
  const QString scratch = fixtureDir().filePath(name + QStringLiteral(".src.wav"));
  for (QStringList step : steps) {
    for (QString &arg : step)
      arg.replace(QStringLiteral("%o"), out).replace(QStringLiteral("%t"), scratch);
    const QString program = step.takeFirst();
    QByteArray error;
    if (!runTool(program, step, nullptr, &error)) {
      QFile::remove(out);
      qWarning("fixture %s: %s failed: %s", qPrintable(name), qPrintable(program), error.constData());
      return {};
    }
  }
  QFile::remove(scratch);
  return out;
}

/// A sox signal into the scratch WAV: rate, channels, seconds, and sox's sample options.
inline QStringList soxSignal(int rate, int channels, double seconds, const QStringList &format = {}) {
  QStringList args{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"),
                   QString::number(rate), QStringLiteral("-c"), QString::number(channels)};
  args += format.isEmpty() ? QStringList{QStringLiteral("-b"), QStringLiteral("16")} : format;
  args += {QStringLiteral("%t"),        QStringLiteral("synth"), QString::number(seconds),
           QStringLiteral("pinknoise"), QStringLiteral("vol"),   QStringLiteral("0.5")};
  return args;
}

/// One second of MP3 titled "Tag Title" by "Tag Artist", made once under that name.
inline QString taggedMp3(const QString &name) {
  return fixture(name, {soxSignal(22050, 1, 1.0),
                        {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"),
                         QStringLiteral("--tt"), QStringLiteral("Tag Title"), QStringLiteral("--ta"),
                         QStringLiteral("Tag Artist"), QStringLiteral("%t"), QStringLiteral("%o")}});
}

/// Seconds of audio as ffmpeg decodes the file (its final "time=").
inline double decodedSeconds(const QString &file) {
  QByteArray error;
  runTool(QStringLiteral("ffmpeg"),
          {QStringLiteral("-nostdin"), QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("null"),
           QStringLiteral("-")},
          nullptr, &error);
  static const QRegularExpression kTime(QStringLiteral(R"(time=(\d+):(\d+):(\d+\.\d+))"));
  double seconds = -1;
  for (auto it = kTime.globalMatch(QString::fromUtf8(error)); it.hasNext();) {
    const auto m = it.next();
    seconds = m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
  }
  return seconds;
}

/// A count this process's reads made so far, all its threads' (the ended ones' too), from
/// /proc/self/io: "rchar" the bytes, "syscr" the read calls; -1 when it cannot be read.
inline qint64 processReadsSoFar(const QByteArray &field) {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : io.readAll().split('\n'))
    if (line.startsWith(field + ':'))
      return line.mid(field.size() + 1).trimmed().toLongLong();
  return -1;
}

/// The MD5 of the decoded audio (ffmpeg -f md5).
inline QByteArray audioMd5(const QString &file) {
  QByteArray out;
  runTool(QStringLiteral("ffmpeg"),
          {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
           QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-f"), QStringLiteral("md5"),
           QStringLiteral("-")},
          &out);
  return out.trimmed();
}

}  // namespace talvenor::test
