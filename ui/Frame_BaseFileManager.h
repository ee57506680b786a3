#pragma once

// The music base page of the main window: the partition tree on the left, the file list of the
// selected partitions on the right, a splitter between them. The frame creates both, links them
// to each other, passes the main window's calls on and keeps the width of the left pane.
// Main thread only.

#include <QString>
#include <QWidget>

#include <memory>

class QSplitter;
class TBasePartitions;
class TFrameBaseFileView;
class TFrameBasePartition;

class TFrameBaseFileManager : public QWidget {
  Q_OBJECT
public:
  /// The width of the tree pane when none is stored.
  static constexpr int DefaultLeftWidth = 200;

  /// Embedded into AOwner (the main window's Sheet_Base), filling it.
  explicit TFrameBaseFileManager(QWidget *AOwner);
  ~TFrameBaseFileManager() override;

  QSplitter *Splitter = nullptr;
  QWidget *Panel_Left = nullptr;
  QWidget *Panel_Right = nullptr;
  TFrameBasePartition *FrameBasePartition = nullptr;
  /// The file list; none in a build without it.
  TFrameBaseFileView *FrameBaseFile = nullptr;

  /// Copies (owned by the caller) of the partitions selected in the tree.
  std::unique_ptr<TBasePartitions> GetSelectedPartitions() const;
  /// ASection is the parent's section ("MainForm"); the frame's own is ASection +
  /// ".FrameBaseFileManager".
  void SettingsLoad(const QString &ASection);
  void SettingsSave(const QString &ASection);
  /// Refreshes the tree, then the file list.
  void UpdateFrame();

  int LeftWidth() const;
  /// Kept inside the frame: at least a sliver, at most the frame's width less a sliver.
  void SetLeftWidth(int AValue);

protected:
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void applyLeftWidth();
  /// The width asked last; applied again once the frame has its size.
  int FStoredLeftWidth = 185;
};
