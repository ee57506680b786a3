#pragma once

// Audio files made by sox, lame, oggenc and ffmpeg for the decoding tests: 1 s silence, 1 s
// tone of 1 kHz at -6 dBFS, 1 s silence (44.1 kHz stereo unless named otherwise). They are
// made once per machine and recipe into a shared temporary folder (test programs run one
// case per process), under a lock so that parallel test processes do not race.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace fixtures {

struct Step {
  const char *program;
  QStringList args;
};

inline const QList<Step> &Recipe() {
  static const QStringList tone = {"synth", "1", "sine", "1000", "gain", "-6", "pad", "1", "1"};
  static const QList<Step> steps = {
      {"sox", QStringList{"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "w16.wav"} + tone},
      {"sox", QStringList{"-D", "-n", "-r", "44100", "-c", "2", "-b", "8", "w8.wav"} + tone},
      {"sox", QStringList{"-D", "-n", "-r", "44100", "-c", "2", "-b", "24", "w24.wav"} + tone},
      {"sox", QStringList{"-D", "-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", "wf.wav"} + tone},
      {"sox", QStringList{"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "a.aiff"} + tone},
      {"sox", QStringList{"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "f.flac"} + tone},
      {"sox", {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "silent.wav", "trim", "0", "3"}},
      {"sox",
       {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "long.wav", "synth", "120", "sine", "440", "gain", "-6"}},
      {"oggenc", {"-Q", "-q", "4", "-o", "v.ogg", "w16.wav"}},
      {"lame", {"--quiet", "-b", "128", "w16.wav", "cbr.mp3"}},
      {"lame", {"--quiet", "-V", "2", "w16.wav", "vbr.mp3"}},
      {"lame", {"--quiet", "-m", "m", "-b", "64", "w16.wav", "mono.mp3"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "aac", "-b:a", "128k", "aac.m4a"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "aac", "-b:a", "128k", "adts.aac"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "ac3", "-b:a", "192k", "a.ac3"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "wmav2", "-b:a", "128k", "w.wma"}},
      {"cp", {"aac.m4a", "aacinside.mp3"}},
      // Low bit rates of the lossy kinds: where a frame search finds false MPEG headers soonest.
      {"lame", {"--quiet", "-b", "32", "w16.wav", "low.mp3"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "mp2", "-b:a", "64k", "low.mp2"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "mp2", "-b:a", "384k", "high.mp2"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "aac", "-b:a", "64k", "low.m4a"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "aac", "-b:a", "64k", "low.aac"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "ac3", "-b:a", "64k", "low.ac3"}},
      {"ffmpeg", {"-v", "error", "-y", "-i", "w16.wav", "-c:a", "wmav2", "-b:a", "48k", "low.wma"}},
      {"oggenc", {"-Q", "-q", "0", "-o", "low.ogg", "w16.wav"}},
  };
  return steps;
}

/// The folder of the fixtures, made on first use; empty (and a message) when a tool failed.
inline QString Folder(QString *AError = nullptr) {
  QByteArray key;
  for (const Step &s : Recipe())
    key += QByteArray(s.program) + ' ' + s.args.join(' ').toUtf8() + '\n';
  const QString folder = QDir::temp().filePath(
      QStringLiteral("talvenor-audio-fixtures-%1-%2")
          .arg(getuid())
          .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex().left(12))));
  QDir().mkpath(folder);
  QLockFile lock(folder + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);
  lock.lock();
  const QString done = folder + QStringLiteral("/.done");
  if (QFile::exists(done))
    return folder;
  for (const Step &s : Recipe()) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QString::fromLatin1(s.program), s.args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      if (AError)
        *AError = QStringLiteral("%1 %2 failed: %3")
                      .arg(QString::fromLatin1(s.program), s.args.join(' '),
                           QString::fromLocal8Bit(p.readAllStandardError()));
      return {};
    }
  }
  QFile f(done);
  f.open(QIODevice::WriteOnly);
  return folder;
}

inline QString Path(const QString &AName) {
  static const QString folder = Folder();
  return folder + QLatin1Char('/') + AName;
}

}  // namespace fixtures

/// Fails the test when the fixtures could not be made.
#define REQUIRE_AUDIO_FIXTURES()                                                           \
  do {                                                                                     \
    QString fixtureError;                                                                  \
    ASSERT_FALSE(fixtures::Folder(&fixtureError).isEmpty()) << fixtureError.toStdString(); \
  } while (0)
