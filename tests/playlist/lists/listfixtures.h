#pragma once

// Shared helpers of the list-file tests: a scratch folder, media items, golden files.

#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/PlayListEnvironment.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvenor::test {

/// A scratch folder (ending with "/") that also holds the run's undo copies.
class ListScratch {
public:
  ListScratch() {
    PlayListEnvironment().Folder_Temp = path(QStringLiteral("Temp/"));
    PlayListEnvironment().Folder_ListSettings = path(QStringLiteral("ListSettings/"));
  }
  QString path(const QString &name = {}) const { return dir_.path() + u'/' + name; }

private:
  QTemporaryDir dir_;
};

inline std::unique_ptr<TMedia> media(const QString &file, const QString &title = {}, double seconds = 0) {
  auto m = std::make_unique<TMedia>();
  m->SetFileName(file);
  if (!title.isEmpty())
    m->SetTitle(title);
  if (seconds > 0)
    m->SetDuration(seconds / 86400);
  return m;
}

inline QString goldenPath(const QString &name) {
  return QStringLiteral(TALVENOR_SOURCE_DIR "/tests/playlist/lists/data/") + name;
}

/// Compares the bytes of a file with the golden file. TALVENOR_WRITE_GOLDEN=1 writes it instead
/// (then read it line by line before committing).
inline ::testing::AssertionResult sameAsGolden(const QString &file, const QString &golden) {
  const QByteArray bytes = readFile(file);
  if (qEnvironmentVariableIntValue("TALVENOR_WRITE_GOLDEN") == 1) {
    writeFile(goldenPath(golden), bytes);
    return ::testing::AssertionSuccess();
  }
  const QByteArray expected = readFile(goldenPath(golden));
  if (bytes == expected)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << golden.toStdString() << " differs:\n--- written\n"
                                       << bytes.toStdString() << "\n--- golden\n"
                                       << expected.toStdString();
}

}  // namespace talvenor::test
