// The popups of the spectrum view.
#include "views/spectrum/SpektrumAnsicht.h"

void CSpektrumAnsicht::openContextMenu(int, int) {}
