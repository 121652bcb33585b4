#pragma once
#include <QIcon>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

// Controls and button pictures the recognition dialogs share; a control's
// object name is its template id.
namespace recogdlg {

// 0 play, 1 pause, 2 eye: drawn, 20 x 20.
QIcon drawnIcon(int kind);
// The up and down arrows of the voice order dialog: drawn, 16 x 16.
QIcon arrowIcon(bool up);
// id -1: a label without a name.
QLabel* label(const char* text, QWidget* parent, int id = -1);
QPushButton* button(const char* text, QWidget* parent, int id);
QCheckBox* check(const char* text, QWidget* parent, int id);

}  // namespace recogdlg
