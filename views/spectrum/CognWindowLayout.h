#pragma once

class CSpektrumRahmen;
class QWidget;

// The window layout the holistic recognition's preview wants: the control,
// scale and bottom panes hidden, the main window maximised, the dialog at
// its right edge and the spectrum ending beside it. restore takes back
// what arrange changed.
struct CCognWindowLayout {
  bool saved = false;
  bool wasMaximised = false;
  bool controlShown = false, scaleShown = false, bottomShown = false;
  int scaleSize = 0, scaleHidden = 0;
  int outerColumn0 = 0;

  void arrange(CSpektrumRahmen& frame, QWidget* mainWindow, QWidget* dialog);
  void restore(CSpektrumRahmen& frame, QWidget* mainWindow);
};

// The scale pane as wide as the staff headers of the notation pane (at
// least 1 pixel), or hidden.
void showCognKeyboardRow(CSpektrumRahmen& frame, bool on);
