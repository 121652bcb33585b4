#pragma once
#include "framework/FileHelpers.h"

// When "Speichern: Hinweis" is shown after saving a project whose content is
// kept in the content cache: the main frame's save-hint mode.
enum : int { SAVE_HINT_ALWAYS = 0, SAVE_HINT_NEVER = 1, SAVE_HINT_EVERY_N_HOURS = 2 };

// Mode 0: always. Mode 2: on saving under a new name, or when the last hint
// is at least `hours` old. Mode 1 and any other value: never. A last hint
// that lies in the future (the clock was set back) is not old.
bool isSaveHintDue(int mode, int hours, bool saveAs, const FILETIME& lastShown, const FILETIME& now);
