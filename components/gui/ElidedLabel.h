#pragma once

#include <QLabel>

/// A one-line label for a long text such as a path: what does not fit its width is elided in
/// the middle (both ends of a path stay readable), the whole text is its tooltip. Main thread.
class TElidedLabel : public QLabel {
public:
  using QLabel::QLabel;
  void SetFullText(const QString &AText);
  const QString &FullText() const { return FFullText; }
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void Elide();
  QString FFullText;
};
