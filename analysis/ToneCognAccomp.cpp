#include "analysis/ToneCognRun.h"

void CToneCogn::accompPhase(Step2Run& run) { (void)run; }
