#pragma once

// Numeric edit with the plus/minus buttons inside it. Main thread only.

#include <QLineEdit>

class TKZSpinButtons;

class TKZSpinEdit : public QLineEdit {
  Q_OBJECT
  /// The ini files reach the value through this property.
  Q_PROPERTY(double Value READ Value WRITE SetValue)
public:
  explicit TKZSpinEdit(QWidget *parent = nullptr);

  /// The typed value, rounded and kept inside the limits (MinValue when the text is no number).
  double Value() const;
  /// Shows `v` rounded to DecimalDigits and, with distinct limits, forced into them.
  void SetValue(double v);
  int ValueInt() const;
  void SetValueInt(int v);
  int DecimalDigits() const { return decimalDigits_; }
  void SetDecimalDigits(int digits);
  double Increment() const { return increment_; }
  void SetIncrement(double inc) { increment_ = inc; }
  /// Equal limits (0 and 0 by default) mean no limits.
  double MinValue() const { return minValue_; }
  void SetMinValue(double v) { minValue_ = v; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double v) { maxValue_ = v; }
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool enabled) { editorEnabled_ = enabled; }
  TKZSpinButtons *Buttons() const { return buttons_; }
  void UpdateSizes();

  /// `v` rounded to DecimalDigits and limited.
  double LimitValue(double v) const;
  virtual void StepUp();
  virtual void StepDown();
  /// Whether a typed character may reach the text.
  virtual bool AcceptsChar(QChar key) const;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void changeEvent(QEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  bool event(QEvent *event) override;

private:
  double ParsedValue() const;
  bool CanCutPaste() const { return editorEnabled_ && !isReadOnly(); }
  int decimalDigits_ = 0;
  bool editorEnabled_ = true;
  double increment_ = 1;
  double minValue_ = 0;
  double maxValue_ = 0;
  TKZSpinButtons *buttons_;
};
