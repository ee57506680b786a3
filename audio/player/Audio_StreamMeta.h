#pragma once

// The meta text of an internet stream ("StreamTitle='Artist - Title';StreamUrl='';"), one key per
// line, read into a back end's meta dictionary.

#include "audio/Audio_MixerInterface.h"

/// For each line: the key is the part before the first "="; a value that opens with a quote runs
/// to the closing "';" (a title may hold ";"); any other value runs to the first ";" (empty
/// without one), one leading and one trailing quote removed. Only the first key of a line counts.
void ParseStreamMeta(const QString &AText, TMixerMeta &AMeta);
