/*
 * Defines the log category; its QtInfoMsg threshold drops qCDebug output by default.
 */
#include "audio/player/Audio_PlayerLog.h"

Q_LOGGING_CATEGORY(lcPlayer, "talvenor.player", QtInfoMsg)
