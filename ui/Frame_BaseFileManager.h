#pragma once

// What the main window asks of the frames on its two content pages. The frames themselves come
// with the partition tree, the file list and the reference tables; until then the pages stay
// empty and the main window holds none.

#include <QList>
#include <QString>

class TBasePartition;

/// Partition tree and file list on the music base page.
class TFrameBaseFileManager {
public:
  virtual ~TFrameBaseFileManager() = default;
  /// Reloads the tree and the file list.
  virtual void UpdateFrame() = 0;
  /// The partitions selected in the tree (not owned).
  virtual QList<TBasePartition *> GetSelectedPartitions() const = 0;
  /// State under ASection + "." + the frame's own name of the user's ini file.
  virtual void SettingsLoad(const QString &ASection) = 0;
  virtual void SettingsSave(const QString &ASection) = 0;
  /// Synchronises every partition marked for it whose folder exists; false when one failed or
  /// was cancelled.
  virtual bool SynchronizeAuto(bool AShowProgress) = 0;
};

/// Reference tables on the reference page.
class TFrameBaseTables {
public:
  virtual ~TFrameBaseTables() = default;
  virtual void UpdateFrame() = 0;
  virtual void SettingsLoad(const QString &ASection) = 0;
  virtual void SettingsSave(const QString &ASection) = 0;
};
