#pragma once

#include <QObject>

#include <functional>

/// An ordinary click or change handler: called with the object that sent the event.
using TNotifyEvent = std::function<void(QObject *Sender)>;

/// Holds a closure for as long as its owner lives (a child of the owner), so that a closure can
/// be handed out where a plain event handler is expected. Main thread (as its owner).
class TNotifyEventWrapper : public QObject {
  Q_OBJECT
public:
  TNotifyEventWrapper(QObject *Owner, TNotifyEvent Proc);
  /// Calls the closure with Sender.
  void Event(QObject *Sender);

private:
  TNotifyEvent FProc;
};

/// Creates a wrapper owned by Owner and returns a handler bound to it; once the owner (and with
/// it the wrapper) is gone the handler does nothing.
TNotifyEvent MakeNotifyEvent(QObject *Owner, TNotifyEvent Proc);
