#pragma once

// A desktop of the test's own: which programs it names for a type of file is what the test writes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace talvenor::test {

/// Points the XDG folders (and their search lists) at Folder, which starts with no program for
/// anything ("applications/" empty), for the object's life.
class PrivateDesktop {
public:
  explicit PrivateDesktop(const QString &Folder) {
    QDir().mkpath(Folder + QStringLiteral("/applications"));
    for (const char *name : kNames) {
      FSaved << qgetenv(name);
      qputenv(name, QFile::encodeName(Folder));
    }
  }
  ~PrivateDesktop() {
    for (int i = 0; i < FSaved.size(); ++i)
      qputenv(kNames[i], FSaved[i]);
  }
  PrivateDesktop(const PrivateDesktop &) = delete;
  PrivateDesktop &operator=(const PrivateDesktop &) = delete;

private:
  static constexpr const char *kNames[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
  QList<QByteArray> FSaved;
};

}  // namespace talvenor::test
