#pragma once

// A numeric field bound to one mark type of a waveform view: the value in seconds (or percent)
// in the view's stored form (an end position is typed as seconds before the end of the file),
// a clear button and a set-from-cursor button. Main thread only.

#include "foundation/TimeUtil.h"
#include "foundation/Values.h"
#include "media/WaveMarkType.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class TKZSpinEdit;
class TWaveFormView;

class TWaveFormEdit : public QWidget {
  Q_OBJECT
public:
  explicit TWaveFormEdit(QWidget *AOwner = nullptr);
  ~TWaveFormEdit() override;

  QString Caption() const;
  void SetCaption(const QString &AValue);
  int DecimalDigits() const;
  void SetDecimalDigits(int AValue);
  double DefaultValue = 0;
  double Increment() const;
  void SetIncrement(double AValue);
  TWaveMarkType MarkType() const { return FMarkType; }
  void SetMarkType(TWaveMarkType AValue);
  double MaxValue() const;
  void SetMaxValue(double AValue);
  double MinValue() const;
  void SetMinValue(double AValue);
  bool ShowClearButton() const { return FShowClear; }
  void SetShowClearButton(bool AValue);
  bool ShowSetButton() const { return FShowSet; }
  void SetShowSetButton(bool AValue);
  /// Seconds or percent.
  double Value() const;
  /// As typed by the user: the value goes into the view and the change events fire.
  void SetValue(double AValue);
  /// The bound view (not owned); registers with it.
  TWaveFormView *WaveForm() const { return FWaveForm; }
  void SetWaveForm(TWaveFormView *AValue);
  std::function<void(TWaveFormEdit *)> OnChange;

  /// Decimal digits and increment of a time accuracy.
  void SetAccuracy(TTimeAccuracy AAccuracy);
  /// Reads the value and the colours from the view (the view's UpdateEditors).
  void UpdateFromView();
  /// Writes the shown value into the view without change events (the view's UpdateFromEditors).
  void ApplyToView();
  /// The view is going away.
  void DetachView(TWaveFormView *AView);

  TKZSpinEdit *Edit() const { return FEdit; }
  QToolButton *ClearButton() const { return FClear; }
  QToolButton *SetButton() const { return FSet; }

protected:
  /// The language files set a widget's "Caption" as its window title: it becomes the caption.
  void changeEvent(QEvent *AEvent) override;

private:
  void OnTextChanged();
  bool WriteToView(double AValue);

  TKZSpinEdit *FEdit;
  QToolButton *FClear, *FSet;
  QLabel *FLabel;
  TWaveMarkType FMarkType = wmNone;
  bool FShowClear = true, FShowSet = true;
  QPointer<TWaveFormView> FWaveForm;
  bool FChanging = false;
  bool FUpdating = false;
  bool FPaletteSet = false;
  TColor FShownColor = clNone;
};
