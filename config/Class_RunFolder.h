#pragma once

#include <QString>

/// The temporary folder of one run of a profile: "<Temp>/<run>/". The run holds an exclusive lock
/// on "<Temp>/<run>.lock" for as long as the object lives (the kernel drops it when the process
/// dies), so that a second run of the same profile (a backup started by cron beside the open
/// program) removes only the folders of runs that are gone. Main thread.
class TRunFolder {
public:
  TRunFolder() = default;
  /// Releases the lock; the folder stays for the next start to remove.
  ~TRunFolder();
  TRunFolder(const TRunFolder &) = delete;
  TRunFolder &operator=(const TRunFolder &) = delete;

  /// Removes what no live run holds in ATempFolder, then makes and locks a new run folder.
  /// The folder with a trailing "/", or empty when none could be made.
  QString Open(const QString &ATempFolder);
  void Release();
  /// The run's folder with a trailing "/"; empty when none is held.
  const QString &Folder() const { return FFolder; }

  /// Deletes every entry of ATempFolder that no live run holds: run folders and lock files of
  /// ended runs, and anything else left there by older versions.
  static void RemoveStaleRuns(const QString &ATempFolder);

private:
  int FLockFd = -1;
  QString FFolder;
  QString FLockFile;
};
