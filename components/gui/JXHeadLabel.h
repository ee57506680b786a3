#pragma once

// Heading or warning bar: one line of text over a gradient, an optional glyph on the left and a
// right-aligned second text. Main thread only.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <functional>

enum TGradientStyle { gsNone, gsBottom, gsLeft, gsRight, gsTop };
enum TBoundLine { blLeft = 1, blTop = 2, blRight = 4, blBottom = 8 };

class TJXHeadLabel;

/// Background of the label; every change repaints it.
class TGradient {
public:
  explicit TGradient(TJXHeadLabel *owner) : owner_(owner) {}
  TGradientStyle Style() const { return style_; }
  void SetStyle(TGradientStyle s);
  QColor StartColor() const { return start_; }
  void SetStartColor(const QColor &c);
  QColor EndColor() const { return end_; }
  void SetEndColor(const QColor &c);
  /// 1..255.
  int ColorSteps() const { return steps_; }
  void SetColorSteps(int steps);
  /// The colour of each of the ColorSteps stripes, the first at the style's start edge.
  QList<QColor> Bands() const;

private:
  TJXHeadLabel *owner_;
  TGradientStyle style_ = gsLeft;
  QColor start_{128, 128, 128};
  QColor end_{192, 192, 192};
  int steps_ = 64;
};

/// The second, right-aligned text.
class TSubCaption {
public:
  TSubCaption(TJXHeadLabel *owner, const QColor &color, int size);
  QString Caption() const { return caption_; }
  void SetCaption(const QString &caption);
  QColor Color() const { return color_; }
  void SetColor(const QColor &c);
  int Size() const { return size_; }
  void SetSize(int points);
  QFont::Weight Weight() const { return weight_; }
  bool Italic() const { return italic_; }
  void SetStyle(QFont::Weight weight, bool italic);
  int Margin() const { return margin_; }
  void SetMargin(int margin);
  bool Ellipsis() const { return ellipsis_; }
  /// Refused while Caption is empty.
  void SetEllipsis(bool on);
  /// Caption, with "..." when Ellipsis is on.
  QString Text() const { return ellipsis_ ? caption_ + QStringLiteral("...") : caption_; }
  QFont Font(const QFont &base) const;

private:
  TJXHeadLabel *owner_;
  QString caption_;
  QColor color_;
  int size_;
  QFont::Weight weight_ = QFont::Normal;
  bool italic_ = false;
  int margin_ = 8;
  bool ellipsis_ = false;
};

class TJXHeadLabel : public QWidget {
  Q_OBJECT
public:
  explicit TJXHeadLabel(QWidget *parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString &caption);
  /// Left, right or centre (Qt::AlignLeft/AlignRight/AlignHCenter); only left while a sub-caption is set.
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment);
  bool AlignClient() const { return alignClient_; }
  /// Filling the parent switches AutoBounds off.
  void SetAlignClient(bool client);
  bool AutoBounds() const { return autoBounds_; }
  /// Refused while AlignClient.
  void SetAutoBounds(bool on);
  QColor BoundColor() const { return boundColor_; }
  void SetBoundColor(const QColor &c);
  /// A combination of TBoundLine flags.
  int BoundLines() const { return boundLines_; }
  void SetBoundLines(int lines);
  bool FormMove() const { return formMove_; }
  void SetFormMove(bool on) { formMove_ = on; }
  QPixmap Glyph() const { return glyph_; }
  void SetGlyph(const QPixmap &glyph);
  int Margin() const { return margin_; }
  void SetMargin(int margin);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  TGradient &Gradient() { return gradient_; }
  TSubCaption &SubCaption() { return subCaption_; }

  /// The caption shortened with "..." to the room left by glyph and sub-caption.
  QString FittedCaption() const;
  /// Sizes the label to its content (with AutoBounds, a parent and not filling it).
  void FitBounds();

  std::function<void()> OnClick, OnDblClick, OnGlyphClick, OnGlyphDblClick;

protected:
  /// A window title set on the label (a translated "Caption") becomes its caption.
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  friend class TGradient;
  friend class TSubCaption;
  bool OverGlyph(int x) const;
  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  bool alignClient_ = false;
  bool autoBounds_ = true;
  QColor boundColor_;
  int boundLines_ = 0;
  bool formMove_ = false;
  QPixmap glyph_;
  int margin_ = 5;
  bool transparent_ = false;
  TGradient gradient_;
  TSubCaption subCaption_;
};
