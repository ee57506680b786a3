#pragma once

// The round trip the list fuzzers share: lists come from any player, so reading one must never
// crash, and the m3u export of what was read must read back to the same files.
#include "FuzzShow.h"
#include "media/Class_Media.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline int ListRoundTrip(const uint8_t *AData, size_t ASize, const QString &AExtension) {
  static const QString folder = [&] {
    QString p = QDir::tempPath() +
                QStringLiteral("/talvenor-fuzz-%1-%2/").arg(AExtension).arg(QCoreApplication::applicationPid());
    QDir().mkpath(p);
    return p;
  }();
  const QString in = folder + QStringLiteral("in.") + AExtension;
  {
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      std::abort();
    f.write(reinterpret_cast<const char *>(AData), qint64(ASize));
  }
  TMediaList list;
  list.ImportWinampList(in);
  const QString out = folder + QStringLiteral("out.m3u");
  QFile::remove(out);
  list.ExportPlayList(out);
  TMediaList back;
  back.ImportWinampList(out);
  QStringList expected;
  for (TMedia *m : list)
    if (!list.ExportSkipped.contains(m->FileName()))
      expected << m->FileName();
  QStringList got;
  for (TMedia *m : back)
    got << m->FileName();
  if (got != expected) {
    // Print both sides so that a finding on a CI machine can be read from its log.
    std::fprintf(stderr, "round trip lost files:\n expected %s\n got      %s\n", qPrintable(shown(expected)),
                 qPrintable(shown(got)));
    std::abort();
  }
  return 0;
}
