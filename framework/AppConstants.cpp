/*
 * Provides the program's constant texts and builds titles, help addresses and user folder paths
 * from them. The methods look up an entry by index and return a fallback when the index is out of
 * range, so callers needn't check it first. The folder functions start from a special folder of
 * Windows and append names taken from the global appConstants, creating folders on request.
 * Because they read that global, they must not run before it is constructed, for instance from a
 * static initialiser in another source file.
 */
#include "framework/AppConstants.h"

#include "framework/FileHelpers.h"

// The position of an entry is its meaning, so new ones can't be put in between without shifting
// the rest; "Dummy" fills index 0. The other entries hold a long description, a line break and a
// short title, often with the shortcut in brackets. Entries 10 to 12 repeat 6 to 8 except for the
// shortcut, F6 in place of F7. If fewer than 40 texts are listed, the remaining ones are empty
// strings without any compiler error.
const std::array<std::string, 40> CAppConstants::poolButtonPrompts = {
    "Dummy",
    "Zeigt die Frequenzen des Spektrums an\nFrequenzansicht [F2]",
    "Zeigt eine Klaviatur mit gewünschtem Hintergrund und den erkannten Tönen an\nTonansicht (Klaviatur) [F3]",
    "Zeigt ein Notensystem mit gewünschtem Hintergrund und den erkannten Tönen an\nTonansicht (Notensystem) [F3]",
    "Blendet Regler zum Zoomen der Ansicht ein (Ausblenden erfolgt automatisch)\nZoom anzeigen [Z]",
    "Zeigt die Amplituden (des Spektrums oder des Hintergrunds in der Tonansicht) an\nAmplituden-Diagramm [Umschalt+F7]",
    "Zeigt die rohe Obertonstruktur des Spektrums an\nRohe Obertonstruktur [Umschalt+F7]",
    "Zeigt die erkannte, zugeordnete Obertonstruktur des Spektrums an (Tonteppich)\nTonteppich [Umschalt+F7]",
    "Zeigt die erkannten Töne an\nErkannte Töne [Umschalt+F7]",
    "Zeigt Eigenschaften der markierten Töne an\nToneigenschaften [Umschalt+F7]",
    "Zeigt die rohe Obertonstruktur des Spektrums an\nRohe Obertonstruktur [Umschalt+F6]",
    "Zeigt die erkannte, zugeordnete Obertonstruktur des Spektrums an (Tonteppich)\nTonteppich [Umschalt+F6]",
    "Zeigt die erkannten Töne an\nErkannte Töne [Umschalt+F6]",
    "Übernimmt die Midi-Lautstärke aus dem aktuellen Wave-Verlauf\nMidi-Lautstärke aus Wave-Verlauf übernehmen",
    "Übernimmt die Midi-Tonhöhe aus dem aktuellen Wave-Verlauf\nMidi-Tonhöhe aus Wave-Verlauf übernehmen",
    "Übernimmt den Beginn der Midi-Note aus dem aktuellen Wave-Verlauf\nBeginn Midi-Note aus Wave-Verlauf übernehmen",
    "Übernimmt die Dauer der Midi-Note aus dem aktuellen Wave-Verlauf\nDauer Midi-Note aus Wave-Verlauf übernehmen",
    "Setzt die Dauer der Midi-Note auf 1/1\nMidi-Dauer: 1/1 [1]",
    "Setzt die Dauer der Midi-Note auf 1/2\nMidi-Dauer: 1/2 [2]",
    "Setzt die Dauer der Midi-Note auf 1/4\nMidi-Dauer: 1/4 [4]",
    "Setzt die Dauer der Midi-Note auf 1/8\nMidi-Dauer: 1/8 [8]",
    "Setzt die Dauer der Midi-Note auf 1/16\nMidi-Dauer: 1/16 [6]",
    "Setzt die Dauer der Midi-Note auf 1/32\nMidi-Dauer: 1/32 [3]",
    "Betrachtet die Soll- und die Ist-Tonhöhe und berechnet daraus eine formantkorrigierte Obertonstruktur (-> kein Micky-Maus-Effekt)\nFormantkorrektur",
    "Übernimmt die Obertonstruktur der gewünschten Wave-Verläufe bzw. Wave-Verlauf-Ausschnittes aus dem Spektrum/Tonteppich\nObertonstruktur übernehmen aus Spektrum/Tonteppich",
    "Skaliert die Amplitude der gewünschten Wave-Verläufe bzw. Wave-Verlauf-Ausschnittes\nAmpl skalieren [A]",
    "Glättet die Amplitude der gewünschten Wave-Verläufe bzw. Wave-Verlauf-Ausschnittes\nAmpl glätten",
    "Skaliert die Amplituden-Schwankung bezogen auf die mittlere Amplitude der gewünschten Wave-Verläufe bzw. Wave-Verlauf-Ausschnittes\nAmpl-Schwankung skalieren",
    "Fügt dem gewünschten Wave-Verlauf bzw. Wave-Verlauf-Ausschnitt Vibrato in der Amplitude hinzu\nAmpl-Vibrato hinzufügen",
    "Übernimmt die Amplitude der gewünschten Wave-Verläufe bzw. Wave-Verlauf-Ausschnittes aus dem Spektrum/Tonteppich\nAmpl übernehmen aus Spektrum/Tonteppich",
    "Erlaubt Änderung der Amplitude durch Frei-Hand-Zeichnen im Diagramm\nAmpl Frei-Hand-Zeichnen",
    "Erlaubt Änderung der Amplitude durch Frei-Hand-Linien im Diagramm\nAmpl Frei-Hand-Linien",
    "Verschiebt die Tonhöhe der gewünschten Wave-Verläufe bzw. Wave-Verlauf-Ausschnittes\nTonhöhe verschieben [P]",
    "Glättet die Tonhöhe der gewünschten Wave-Verläufe bzw. Wave-Verlauf-Ausschnittes\nTonhöhe glätten",
    "Skaliert die Tonhöhen-Schwankung bezogen auf die mittlere Tonhöhe der gewünschten Wave-Verläufe bzw. Wave-Verlauf-Ausschnittes\nTonhöhen-Schwankung skalieren",
    "Fügt dem gewünschten Wave-Verlauf bzw. Wave-Verlauf-Ausschnitt Vibrato in der Tonhöhe hinzu\nTonhöhen-Vibrato hinzufügen",
    "Fügt dem gewünschten Wave-Verlauf bzw. Wave-Verlauf-Ausschnitt einen Triller oder eine Verzierung hinzu\nTriller/Verzierung hinzufügen",
    "Verschiebt die mittlere Tonhöhe des gewünschten Wave-Verlaufs bzw. Wave-Verlauf-Ausschnittes auf den nächsten Halbton\nTon stimmen",
    "Erlaubt Änderung der Tonhöhe durch Frei-Hand-Zeichnen im Diagramm\nTonhöhe Frei-Hand-Zeichnen",
    "Erlaubt Änderung der Tonhöhe durch Frei-Hand-Linien im Diagramm\nTonhöhe Frei-Hand-Linien",
};

// A const object at namespace scope is private to its source file unless an extern declaration
// comes first, so other files depend on the one in the header.
const CAppConstants appConstants;

// Drops every '&', which marks the shortcut letter in menu texts: "&Datei" becomes "Datei". An
// index outside menuTitles gives an empty string.
std::string CAppConstants::toolbarTitle(int i) const {
  // The size is cast to int so that both sides are signed.
  if (i < 0 || i >= static_cast<int>(menuTitles.size())) return "";
  std::string t;
  for (char c : menuTitles[i])
    if (c != '&') t += c;
  return t;
}

// Joins page and topic, so "a.htm" and "zoom" give "a.htm#zoom". The topic isn't checked, and an
// empty one leaves the '#' at the end.
std::string CAppConstants::helpTopicAddress(int page, const std::string& topic) const {
  if (page < 0 || page >= static_cast<int>(helpPages.size())) return "";
  return helpPages[page] + "#" + topic;
}

// An unknown window number returns the bare file path rather than an empty string, so the caller
// still has a help file to open. A valid one gives the form "file>window".
std::string CAppConstants::helpWindowPath(const std::string& helpFilePath, int window) const {
  if (window < 0 || window >= static_cast<int>(helpWindowNames.size())) return helpFilePath;
  return helpFilePath + ">" + helpWindowNames[window];
}

namespace {
std::string underBase(const std::string& base, const std::string& sub, bool create) {
  // An empty base means there is no parent folder. Without this check the result would be "/" plus
  // the name, a path at the root.
  if (base.empty()) return "";
  const std::string path = base + "/" + sub;
  // Done for one level at a time, so the parent must exist already. With create false nothing is
  // touched, and the path may name a folder that doesn't exist.
  if (create && !folderExists(path)) createDirectory(path);
  return path;
}
}  // namespace

std::string getUserDataFolder(bool create) {
  // The outer folder is handled first, since the inner one is created inside it. If the special
  // folder is empty, the empty string passes through both steps and becomes the result.
  const std::string company =
      underBase(getSpecialFolderPath(CSIDL_APPDATA, create), appConstants.userDataCompanyFolder, create);
  return underBase(company, appConstants.userDataAppFolder, create);
}

std::string getUserDocumentsFolder(bool create) {
  // Only one level is added here, unlike the data folder with its two, and an empty special folder
  // again gives an empty result.
  return underBase(getSpecialFolderPath(CSIDL_PERSONAL, create), appConstants.userDocumentsFolder,
                   create);
}
