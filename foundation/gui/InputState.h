#pragma once

/// The state of modifier keys and mouse buttons at the moment of the call, as the application's
/// event queue knows it (false without a GUI application, also on the offscreen platform unless
/// events said otherwise). Any thread may call them.
bool IsCtrlDown();
bool IsShiftDown();
bool IsLeftButtonDown();
bool IsRightButtonDown();
bool IsMouseButtonDown();
