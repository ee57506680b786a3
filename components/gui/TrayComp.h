#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

/// The program's icon in the desktop's notification area, and whether its window keeps a taskbar
/// button. Without a notification-area host the icon is simply not shown and nothing is reported.
/// Main thread only.
class TTrayComp : public QObject {
  Q_OBJECT

public:
  /// `owner` (the main window, not owned) restores and minimises with the icon's clicks.
  explicit TTrayComp(QWidget *owner);
  ~TTrayComp() override;

  static constexpr int kMaxToolTip = 62;

  bool DefLClick() const { return defLClick_; }
  void SetDefLClick(bool value) { defLClick_ = value; }
  bool DefRClick() const { return defRClick_; }
  void SetDefRClick(bool value) { defRClick_ = value; }
  const QIcon &Icon() const { return icon_; }
  void SetIcon(const QIcon &value);
  // Out of line: the header compiles without <QMenu>.
  QMenu *PopupMenu() const;
  void SetPopupMenu(QMenu *value);  ///< not owned
  bool ShowForm() const { return showForm_; }
  void SetShowForm(bool value);
  bool ShowIcon() const { return showIcon_; }
  void SetShowIcon(bool value);
  bool ShowInTaskBar() const { return showInTaskBar_; }
  void SetShowInTaskBar(bool value);
  const QString &ToolTip() const { return toolTip_; }
  /// Kept to its first 62 characters.
  void SetToolTip(const QString &value);

  std::function<void(TTrayComp &)> OnLeftClick;
  std::function<void(TTrayComp &)> OnMouseMove;
  std::function<void(TTrayComp &, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> OnRightClick;

  /// Once the owner window is built: with `ShowForm` off it stays hidden.
  void Loaded();
  /// Adds the icon; false when no notification area takes it.
  bool PlaceIcon();
  void FormMinimize();
  void FormRestore();
  void FormBringToFront();
  /// What a click on the icon does: left restores, right minimises and opens the popup menu.
  void IconClicked(Qt::MouseButton button);
  /// The icon while shown; null when not shown.
  QSystemTrayIcon *TrayIcon() const { return tray_.get(); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ApplyShowInTaskBar();
  void UpdateIcon();

  QPointer<QWidget> owner_;
  bool defLClick_ = true;
  bool defRClick_ = true;
  QIcon icon_;
  QPointer<QMenu> popupMenu_;
  bool showForm_ = true;
  bool showIcon_ = false;
  bool showInTaskBar_ = true;
  QString toolTip_;
  std::unique_ptr<QSystemTrayIcon> tray_;
};
