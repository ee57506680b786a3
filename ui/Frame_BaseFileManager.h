#pragma once

// What the main window asks of the frame on its music base page. The frame itself comes with the
// partition tree and the file list; until then the page stays empty and the main window holds
// none. The reference page's frame is the concrete TFrameBaseTables of baseui/.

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

