#pragma once

// The small plus/minus button pair of the number and time editors. Main thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

/// One button of the pair: fires at the press, again after 300 ms and then every 100 ms while held.
class TTimerSpeedButton : public QWidget {
  Q_OBJECT
public:
  TTimerSpeedButton(bool isPlus, QWidget *parent);
  bool IsPlus() const { return isPlus_; }
  /// Fires OnClickMe with this button as sender.
  void ClickMe();
  /// Whether the repeat timer currently exists (between a press and the release).
  bool IsRepeating() const { return repeatTimer_ != nullptr; }

signals:
  void OnClickMe(TTimerSpeedButton *sender);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void RepeatTick();
  bool isPlus_;
  bool pressed_ = false;
  std::unique_ptr<QTimer> repeatTimer_;
};

/// The pair, placed at the right edge of its owner (which is also its parent).
class TKZSpinButtons : public QWidget {
  Q_OBJECT
public:
  /// `owner` becomes the parent and must exist.
  explicit TKZSpinButtons(QWidget *owner);
  TTimerSpeedButton *UpButton() const { return up_; }
  TTimerSpeedButton *DownButton() const { return down_; }
  /// The control that takes the focus when a button is pressed (not owned; may be none).
  QWidget *FocusControl() const { return focusControl_; }
  void SetFocusControl(QWidget *control) { focusControl_ = control; }
  /// Button width 2/3 of the owner's height; the pair sits at the owner's right edge.
  void UpdateSize();

signals:
  void OnUpClick(TKZSpinButtons *sender);
  void OnDownClick(TKZSpinButtons *sender);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void TakeFocus();
  QPointer<QWidget> focusControl_;
  TTimerSpeedButton *down_;
  TTimerSpeedButton *up_;
};
