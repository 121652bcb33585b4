#pragma once
// "Notendarstellung" (40065): the project's notation settings, chord-symbol
// display and staff rows, with the fixed beat lines following a changed bar
// counter. Qt-free; the dialog comes through the hook.
#include "analysis/model/NotationConfig.h"
#include "documents/ProjectRecords.h"

#include <functional>

class CSpectrumViewModel;

struct CNoteDisplayHooks {
  // The dialog on copies of the three records; true on OK.
  std::function<bool(CNotationConfig& notation, CNoteViewConf& chordView, CStaffViewConf& staff)> dialog;
};
CNoteDisplayHooks& noteDisplayHooks();

// True on OK. Reports the fixed beat lines that had to go.
bool noteDisplayCommand(CSpectrumViewModel& view);
