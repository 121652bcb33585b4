#pragma once
#include <array>
#include <cstdint>
#include <string>

// The named constants that the windows, documents, dialogs and start-up
// code share: names, files and folders, help pages and topics, images,
// menu titles, button texts and box colours. Built before main() and never
// changed. Folder names are relative to one of three base folders: the
// program folder, the user data folder and the user documents folder.
struct CAppConstants {
  // Identity and settings.
  std::string appName = "quintor sonolab";
  std::string registryCompany = "quintor-software";
  std::string registryProfile = "quintor sonolab\\2.0";
  std::string instanceMutexName = "quintor-software qntSonolab";
  std::string toolbarStateSection = "Toolbars";

  // Folders.
  std::string userDataCompanyFolder = "quintor-software";
  std::string userDataAppFolder = "quintor sonolab";
  std::string userDocumentsFolder = "quintor sonolab 2.0";
  std::string logFolderName = "Log";                    // user data
  std::string contentCacheFolderName = "ContentCache";  // user data
  std::string undoCacheFolderName = "UndoCache";        // user data
  std::string helpFolderName = "Doc";                   // program
  std::string imagesFolderName = "Images";              // program
  std::string symbolsFolderName = "Symbols";            // program
  std::string pythonFolderName = "Python23";            // program
  std::string pythonScriptsFolderName = "PythonScripts";  // program
  std::string soundDemoFolderName = "Sound-Demo";       // program, copied to examples
  std::string examplesFolderName = "Beispiele";         // user documents
  std::string tutorialFolderName = "Tutorial";          // program, copied to course
  std::string courseFolderName = "Lehrgang";            // user documents
  std::string filterFolderName = "Filter";              // program, copied to user filters
  std::string userFilterFolderName = "Filter";          // user documents

  // Files.
  std::string configFileName = "qntSonolab2.cfg";             // user data
  std::string instrumentDbPredefFile = "InstrumentDB0.cfg";   // program
  std::string instrumentDbUserFile = "InstrumentDB2.cfg";     // user data
  std::string recogProfileDbPredefFile = "RecogProfileDB0.cfg";  // program
  std::string recogProfileDbUserFile = "RecogProfileDB2.cfg";    // user data
  std::string metronomeFile1 = "Metronome1.wav";              // program
  std::string metronomeFileX = "MetronomeX.wav";              // program
  std::string helpFileName = "qntSonolab-2-de.chm";           // program, help folder

  // Help: a topic is addressed as page + "#" + topic, a window type as the
  // help file's path + ">" + window name.
  std::array<std::string, 4> helpPages = {"qntSonolab-2-de.html", "quickstart1.html",
                                          "quickstart2.html", "quickstart3.html"};
  std::array<std::string, 4> helpWindowNames = {"defWnd", "quickstart1Wnd", "quickstart2Wnd",
                                                "quickstart3Wnd"};
  std::string topicQuickStart1 = "quickstart1";
  std::string topicQuickStart2 = "quickstart2";
  std::string topicQuickStart3 = "quickstart3";
  std::string topicSoundExamples = "soundExamples_tab";
  std::string topicVideos = "videos";
  // Command 40300 + i opens tutorialTopics[i] on help page 0.
  std::array<std::string, 6> tutorialTitles = {
      "Lehrgang &1: Noten- und Midi-Erkennung (ganzheitlich)",
      "Lehrgang &2: Fundierte Grundlagen",
      "Lehrgang &3: Wave-Bearbeitung mit Boxen",
      "Lehrgang &4: Wave-Bearbeitung mit Wave-Verläufen",
      "Lehrgang &5: Noten- und Midi-Erkennung (Ton für Ton)",
      "Lehrgang &6: Spezielle Anwendungen"};
  std::array<std::string, 6> tutorialTopics = {"tut-toneCogn", "tut-basics", "tut-boxes",
                                               "tut-waveLines", "tut-recog", "tut-misc"};
  // The assistant window's topics.
  std::string topicAssistChords = "tut_toneCognChords";
  std::string topicAssistMelBass = "tut_toneCognMelBass";
  std::string topicAssistWaveLines = "tut-waveLines";
  std::string topicAssistRecog = "tut-recog";

  // Example songs, voices and profiles.
  std::array<std::string, 2> exampleSongs = {"Di_Dodazora.mp3", "Zedavezu_Divavizi.mp3"};
  std::string defaultVoiceName = "[Standardstimme]";
  std::string voicePianoRight = "Klavier, rechts";
  std::string voicePianoLeft = "Klavier, links";
  std::string firstProfileName = "[Ist-Zustand]";
  std::string predefPostfix = " [Std]";
  std::string stdPianoProfile = "Klavier [Std]";
  std::string stdPianoRightProfile = "Klavier, rechts [Std]";
  std::string stdPianoLeftProfile = "Klavier, links [Std]";

  // Images in the program's images folder.
  std::string imageBackgr = "ImageBackgr.png";
  std::string imageMainIcon80 = "ImageMainIcon80.png";
  std::string imageStartQuickstart = "ImageStartQuickstart.png";
  std::string imageStartAssist = "ImageStartAssist.png";
  std::string imageStartSound = "ImageStartSound.png";
  std::string imageStartOpen = "ImageStartOpen.png";
  std::string imageStartPool = "ImageStartPool.png";
  std::string imageEar = "ImageEar.png";
  std::string imageExclamation = "ImageExclamation.png";
  std::string imageToneCogn = "ImageToneCogn.png";
  std::string imageWaveMod = "ImageWaveMod.png";
  std::string imageMidiRecog = "ImageMidiRecog.png";
  std::string imageNoteRecog = "ImageNoteRecog.png";
  std::string imageAssist = "ImageAssist.png";
  std::string imageAssistProfileSwitch = "ImageAssistProfileSwitch.png";
  std::string imageAssistTone = "ImageAssistTone.png";
  std::string imageAssistBar = "ImageAssistBar.png";
  std::string imageToneCognAssistBass0 = "ImageToneCognAssistBass0.png";
  std::string imageToneCognAssistQs0Mel0 = "ImageToneCognAssistQs0Mel0.png";
  std::string imageToneCognAssistQs0Bass0 = "ImageToneCognAssistQs0Bass0.png";
  std::string imageToneCognAssistQs0Bass1 = "ImageToneCognAssistQs0Bass1.png";
  std::string imageToneCognAssistQs0Bass2 = "ImageToneCognAssistQs0Bass2.png";
  std::string imageToneCognAssistQs0Acc0 = "ImageToneCognAssistQs0Acc0.png";
  std::string imageToneCognAssistQs1Bass0 = "ImageToneCognAssistQs1Bass0.png";
  std::string imageToneCognAssistQs1Acc0 = "ImageToneCognAssistQs1Acc0.png";
  std::string imageToneCognAssistQs1Acc1 = "ImageToneCognAssistQs1Acc1.png";

  // Button strips in the program's symbols folder; toolbar i takes
  // menuTitles[i] without its "&" as title, and command 40210 + i shows it.
  std::array<std::string, 11> menuTitles = {"&Datei",   "&Transformation", "&Bearbeiten",
                                            "&Ansicht", "&Wave-Pool",      "S&pektrum",
                                            "F&ilter",  "&Vorspielen",     "Bo&xen",
                                            "Ta&kt",    "&Extras"};
  std::array<std::string, 11> toolbarImages = {
      "toolbarFile.png",  "toolbarTransf.png", "toolbarEdit.png",  "toolbarView.png",
      "toolbarWPool.png", "toolbarFSpec.png",  "toolbarFilter.png", "toolbarSound.png",
      "toolbarBox.png",   "toolbarBar.png",    "toolbarExtra.png"};
  std::string toolbarInternImage = "toolbarIntern.png";
  std::string poolButtonsImage = "poolButtons.png";
  std::string poolButtonsAssistImage = "poolButtonsAssist.png";
  std::string buttonMetrTempoCurveImage = "buttonMetrTempoCurve.png";

  // Status-bar prompt, a line feed and the tooltip of each pool button.
  static const std::array<std::string, 40> poolButtonPrompts;

  // Tooltips of the stereo-channel controls.
  std::string tipStereoChoice = "Auswahl Stereokanäle";
  std::string tipStereoSplit = "L- und R-Kanal (Darstellung in zwei getrennten Teilfenstern)";
  std::string tipStereoTogether = "L- und R-Kanal (Darstellung im gleichen Fenster)";
  std::string tipStereoMono = "Durchschnitt von L- und R-Kanal (Mono)";
  std::string tipStereoLeft = "Nur L-Kanal";
  std::string tipStereoRight = "Nur R-Kanal";

  // Fill colours (0xAARRGGBB) by box kind: the second set when one of the
  // box's display flags is set.
  std::array<std::array<uint32_t, 4>, 2> boxFillColours = {{
      {0x3700FF00, 0x37FF0000, 0x23FF00FF, 0x7DFFCC00},
      {0x3700FF00, 0x37FF0000, 0x7DFFCC00, 0x3700FFFF},
  }};

  // menuTitles[i] with every "&" removed ("" out of range).
  std::string toolbarTitle(int i) const;
  // helpPages[page] + "#" + topic ("" for a page out of range).
  std::string helpTopicAddress(int page, const std::string& topic) const;
  // The help file's path + ">" + helpWindowNames[window].
  std::string helpWindowPath(const std::string& helpFilePath, int window) const;
};

extern const CAppConstants appConstants;

// The user data folder (application data / company / application) and the
// user documents folder, created when asked and missing; "" when there is
// no such base folder.
std::string getUserDataFolder(bool create);
std::string getUserDocumentsFolder(bool create);
