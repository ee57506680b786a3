/*
 * Ties a closure to its owner's life by keeping it in a child object that the handler reaches
 * through a guarded pointer.
 */
#include "foundation/NotifyEvent.h"

#include <QPointer>

TNotifyEventWrapper::TNotifyEventWrapper(QObject *Owner, TNotifyEvent Proc) : QObject(Owner), FProc(std::move(Proc)) {}

void TNotifyEventWrapper::Event(QObject *Sender) {
  // Calling an empty std::function would throw.
  if (FProc)
    FProc(Sender);
}

TNotifyEvent MakeNotifyEvent(QObject *Owner, TNotifyEvent Proc) {
  // Owned by Owner through the parent link.
  QPointer<TNotifyEventWrapper> wrapper = new TNotifyEventWrapper(Owner, std::move(Proc));
  return [wrapper](QObject *Sender) {
    if (wrapper)
      wrapper->Event(Sender);
  };
}
