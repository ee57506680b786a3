#pragma once

// Widget helpers of the ini files' state routines. Main thread only.

#include "foundation/IniFiles32.h"

#include <QFont>

class QAbstractButton;
class QWidget;

/// The pin button ("Button_PinButton", name compared ignoring case) of a window's pin panel, made
/// and placed first in the panel when missing. While it is down the window stays where the user
/// put it instead of being centred over its owner.
QAbstractButton *FindPinButton(QWidget *pinPanel);

/// A font and its colour as `FontRead` / `FontWrite` store them (size in points).
TFontData FontDataOf(const QFont &font, TColor color);
/// Applies the stored face, size and style to `font`; the colour stays with the caller.
void ApplyFontData(QFont &font, const TFontData &data);
