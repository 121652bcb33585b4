#pragma once
#include <QIcon>
#include <QObject>

#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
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

// The play button's picture: play, or pause while it plays.
struct PlayIcons {
  QIcon play = drawnIcon(0), pause = drawnIcon(1);
  bool showsPause = false;
  // Sets the picture when playing changed since the last call.
  void show(QPushButton* b, bool playing);
};

// Both recognition dialogs: the sheet's column on the left, the preview's
// on the right. Ends the left column with the sheet and the channel note
// (1300), puts it into top and returns the right column, begun with
// "Vorschau" (1100).
QVBoxLayout* previewColumn(QHBoxLayout* top, QVBoxLayout* left, QTabWidget* sheet, QLabel*& channelNote,
                           QWidget* parent);
struct CloseButtons {
  QPushButton *ok, *cancel, *keep;
};
// Ends the right column with the source radio buttons (1130, 1131), which
// call onSource with 0 or 1, and the closing buttons OK, "Abbrechen"
// (1200), "Abbrechen - Parameter speichern" (1201) and "Hilfe", and puts it
// into top.
CloseButtons finishPreviewColumn(QHBoxLayout* top, QVBoxLayout* right, const char* originalText,
                                 const char* recognitionText, QRadioButton* (&sources)[2],
                                 const std::function<void(int)>& onSource, QWidget* parent);

}  // namespace recogdlg
