#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

/// Hands every modal window that opens, in turn, to the next step: each step names the class of
/// the window it waits for (a window closing may leave its owner active for a moment).
class ModalDriver {
public:
  struct Step {
    const char *windowClass;
    std::function<void(QWidget *)> run;
  };
  explicit ModalDriver(QList<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget *w = QApplication::activeModalWidget();
      if (!w || (w == last_ && w->isVisible()) || steps_.isEmpty() || !w->inherits(steps_.first().windowClass))
        return;
      last_ = w;
      // Run outside the timer's slot: a step that opens another modal window would otherwise
      // block the timer inside its own event loop.
      QTimer::singleShot(0, w, [step = steps_.takeFirst().run, w] { step(w); });
    });
    timer_.start(20);
  }
  bool done() const { return steps_.isEmpty(); }

private:
  QList<Step> steps_;
  QTimer timer_;
  QPointer<QWidget> last_;
};

/// The texts of a message box's labels.
inline QString messageText(QWidget *w) {
  QStringList texts;
  for (auto *label : w->findChildren<QLabel *>())
    texts << label->text();
  return texts.join('\n');
}
