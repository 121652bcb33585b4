// The wave view's editing commands, clipboard and exports.
#include "views/wave/WaveAnsicht.h"
#include "views/wave/WaveRahmen.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<int, 18> editCommands{57643, 40006, 40007, 40008, 40013, 40014, 40047, 40049, 40050,
                                           40051, 40052, 40053, 40066, 40003, 40154, 40155, 40156, 40157};
}  // namespace

void assembleWaveEditMenus(CSpectrumCommands& commands) { (void)commands; }

bool CWaveAnsicht::isEditCommand(int id) {
  return std::find(editCommands.begin(), editCommands.end(), id) != editCommands.end();
}

bool CWaveAnsicht::onEditCommand(int id) {
  (void)id;
  return false;
}

bool CWaveAnsicht::onUpdateEditCommand(int id, CCmdUI& ui) {
  (void)id;
  (void)ui;
  return false;
}
