/*
 * Decides from the mode and the times passed in; it reads no clock and stores nothing itself.
 */
#include "documents/SaveHint.h"

bool isSaveHintDue(int mode, int hours, bool saveAs, const FILETIME& lastShown, const FILETIME& now) {
  switch (mode) {
    case SAVE_HINT_ALWAYS:
      return true;
    case SAVE_HINT_EVERY_N_HOURS:
      return saveAs || fileTimeToSeconds(&now) - fileTimeToSeconds(&lastShown) >= hours * 3600.0;
    default:
      return false;
  }
}
