#pragma once

// Field-by-field time editor: one one-digit box per digit, grouped into fields with separators and
// the plus/minus buttons at the right edge. Fields never wrap and never carry into a neighbour.
// Main thread only.

#include "foundation/TimeUtil.h"

#include <QFrame>
#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class TKZSpinButtons;
class TKZTimePickerCustom;

enum TTimePickerStyle { tpsHMSZ, tpsHMSZZ, tpsHMSZZZ, tpsHMS, tpsHM, tpsMS };

/// One field (hours, minutes, ...) of a time editor: its digit boxes, most significant first.
class TEditGroup : public QObject {
  Q_OBJECT
public:
  TEditGroup(TKZTimePickerCustom *owner, int digits, int maximum);
  int Value() const { return value_; }
  /// Clamped to 0..Maximum; ignored while empty.
  void SetValue(int v);
  void ChangeDelta(int delta) { SetValue(value_ + delta); }
  int Maximum() const { return maximum_; }
  void SetMaximum(int maximum) { maximum_ = maximum; }
  bool IsEmpty() const { return isEmpty_; }
  void SetIsEmpty(bool empty) { isEmpty_ = empty; }
  const QList<QLineEdit *> &Boxes() const { return boxes_; }
  TEditGroup *PrevGroup = nullptr;
  TEditGroup *NextGroup = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BoxChanged(QLineEdit *box);
  QLineEdit *NextBox(QLineEdit *box) const;
  QLineEdit *PrevBox(QLineEdit *box) const;
  void WriteDigits();
  TKZTimePickerCustom *owner_;
  QList<QLineEdit *> boxes_;
  int maximum_;
  int value_ = 0;
  bool changing_ = false;
  bool isEmpty_ = false;
};

class TKZTimePickerCustom : public QFrame {
  Q_OBJECT
  /// The ini files reach the time (days) through this property.
  Q_PROPERTY(double Time READ Time WRITE SetTime)
public:
  TKZTimePickerCustom(QWidget *parent, TTimePickerStyle style);
  ~TKZTimePickerCustom() override;

  TTimePickerStyle Style() const { return style_; }
  void SetStyle(TTimePickerStyle style);
  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool show);
  /// Days (the fraction is the time of day); 0 while empty.
  double Time() const;
  /// Negative values become 0; whole days are dropped from the fields.
  void SetTime(double t);
  qint64 TimeMs() const;
  void SetTimeMs(qint64 ms);
  /// The time in the style's display form; raises for an unknown style.
  QString TimeStr() const;
  /// Unreadable text writes 0.
  void SetTimeStr(const QString &s);
  TTimeAccuracy Accuracy() const;
  void SetAccuracy(TTimeAccuracy accuracy);
  bool IsEmpty() const { return isEmpty_; }
  /// Empty: disabled, the digits invisible, Time reads 0.
  void SetIsEmpty(bool empty);
  void FocusFirstEdit();
  const std::vector<std::unique_ptr<TEditGroup>> &Groups() const { return groups_; }
  TKZSpinButtons *SpinButtons() const { return spinButtons_; }
  /// The field the user entered last (none after a rebuild).
  TEditGroup *LastSelectedGroup() const { return lastGroup_; }

signals:
  /// A field's value really changed (typed, stepped or written).
  void OnChange(TEditGroup *sender);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  friend class TEditGroup;
  void RebuildGroups();
  void UpdateLayout();
  void StepBy(int delta);
  /// Ctrl+C / Ctrl+V; true when the key was one of them.
  bool HandleKey(QKeyEvent *event);
  void OnGroupEnter(TEditGroup *group) { lastGroup_ = group; }
  QString TimeSeparator() const;

  TTimePickerStyle style_;
  bool showButtons_ = true;
  bool isEmpty_ = false;
  bool clicking_ = false;
  bool updating_ = false;
  bool sizeUpdating_ = false;
  double time_ = 0;
  TEditGroup *lastGroup_ = nullptr;
  TKZSpinButtons *spinButtons_ = nullptr;
  std::vector<std::unique_ptr<TEditGroup>> groups_;
  QList<QPointer<QWidget>> controls_;
};

/// Hours, minutes, seconds.
class TKZHMSTimePicker : public TKZTimePickerCustom {
  Q_OBJECT
public:
  explicit TKZHMSTimePicker(QWidget *parent = nullptr) : TKZTimePickerCustom(parent, tpsHMS) {}
};

/// Hours, minutes, seconds and tenths.
class TKZFullTimePicker : public TKZTimePickerCustom {
  Q_OBJECT
public:
  explicit TKZFullTimePicker(QWidget *parent = nullptr) : TKZTimePickerCustom(parent, tpsHMSZ) {}
};
