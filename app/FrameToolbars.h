#pragma once
#include <QImage>
#include <QString>

#include <vector>

class CRahmen;
class CCoolBar;
class QAction;

// The button lists of the frame's toolbars: each toolbar carries the
// commands of its menu; index 11 is the hidden toolbar that only lends its
// symbols to menu entries.
struct ToolbarButton {
  unsigned id;       // 0: a separator
  const char* text;  // the menu entry, with "&" and "\t" accelerator
};
constexpr int internalToolbar = 11;
const std::vector<ToolbarButton>& toolbarButtons(int toolbar);
// The entry's text of a command of any toolbar; empty when none holds it.
QString toolbarCommandText(unsigned id);
// The tooltip of a menu text: without "&", accelerator and trailing dots.
QString toolTipOfMenuText(const QString& menuText);

// The PNG strip of a toolbar as the program folder's "Symbols" hold it: a
// 16 x 15 symbol per button (separators left out), the normal row above
// the disabled row.
QImage makeToolbarStrip(int toolbar);
// One symbol, 16 x 15 on a transparent ground.
QImage makeCommandSymbol(unsigned id);

// Makes the frame's toolbars cool bars with their strips from the program
// folder: every button is the frame's one action of its command (found in
// the menus, else made here, disabled until something handles it), and the
// bars lend their symbols to the menus.
void installFrameToolbars(CRahmen& frame);
// The frame's action of a command: in its menus or on its toolbars; null
// when there is none.
QAction* frameCommand(CRahmen& frame, unsigned id);
