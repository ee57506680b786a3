#pragma once

// Context menu that mirrors the buttons of a tool bar, so a list's right-click menu offers the
// same commands as its tool bar. Main thread only.

#include <QMenu>

class QToolBar;

class TKZPopupMenu : public QMenu {
  Q_OBJECT
public:
  /// Tag of the items the menu made itself; only those are ever changed or removed by it.
  static constexpr int kGeneratedTag = 2147483647;

  explicit TKZPopupMenu(QWidget *parent = nullptr);

  /// One item per visible tool-bar button under `ownerItem` (the top level when none).
  void FillMenu(QToolBar *toolBar, QMenu *ownerItem, bool clear, bool hideInactive);
  /// Removes the generated items (or with `shortCutsOnly` only their shortcuts), deepest first.
  void ClearMenu(QMenu *ownerItem, bool shortCutsOnly);
  /// Shows the menu at a screen position and waits; emits OnClose afterwards.
  void Popup(int x, int y);
  static bool IsGenerated(const QAction *action);

signals:
  /// After Popup: `cancelled` is true when no command was chosen.
  void OnClose(TKZPopupMenu *sender, bool cancelled);
};
