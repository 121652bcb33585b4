#pragma once
#include <string>

// Opens the window "Konfiguration QntToMusic", in which SetupQ2M.py runs with
// its input and output, at the screen point (x, y); while it is open a
// second call only raises it. False with a German message when the script
// cannot be started.
bool configureQntToMusic(int x, int y, std::string& error);

// The open configuration window, for tests; null when none is open.
class QWidget;
QWidget* qntToMusicConsole();
