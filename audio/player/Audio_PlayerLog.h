#pragma once

#include <QLoggingCategory>

/// Diagnostics of the player's back ends ("talvenor.player"). Debug messages are off unless the
/// program runs with its debug switch, which turns on the debug messages of every "talvenor.*"
/// category (TDebug::InitByFolder); QT_LOGGING_RULES can still turn them on or off.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)
