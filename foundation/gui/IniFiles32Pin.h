#pragma once

class QAbstractButton;
class QWidget;

/// The pin button ("Button_PinButton", name compared ignoring case) of a window's pin panel, made
/// and placed first in the panel when missing. While it is down the window stays where the user
/// put it instead of being centred over its owner. Main thread only.
QAbstractButton *FindPinButton(QWidget *pinPanel);
