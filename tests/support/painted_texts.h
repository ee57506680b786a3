#pragma once

// The texts a widget paints, as it hands them to the paint engine: render the widget into a
// PaintedTexts device and read Texts().

#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>
#include <QStringList>
#include <QTextItem>

namespace talvenor::test {

class PaintedTexts : public QPaintDevice {
public:
  explicit PaintedTexts(QSize ASize) : size_(ASize) {}
  QPaintEngine *paintEngine() const override { return &engine_; }
  QStringList Texts() const { return engine_.texts; }

protected:
  int metric(PaintDeviceMetric AMetric) const override {
    switch (AMetric) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    case PdmDepth: return 32;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 96;
    }
  }

private:
  // Every drawing but text is dropped; the polygon calls must be overridden, as QPaintEngine's
  // own two call each other.
  struct Engine : QPaintEngine {
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &AItem) override { texts << AItem.text(); }
    Type type() const override { return User; }
    QStringList texts;
  };
  QSize size_;
  mutable Engine engine_;
};

}  // namespace talvenor::test
