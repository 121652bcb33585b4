#pragma once
#include "documents/AppOptions.h"
#include "documents/SpektrumSettings.h"
#include "records/WaveViewSettings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CArchive;

// The window placement record as the configuration file holds it: 11
// little-endian int32 values, the first being the length 44.
struct CWindowPlacement {
  int32_t length = 44;
  int32_t flags = 0;
  int32_t showCmd = 1;  // 1 normal, 2/6/7 minimised, 3 maximised
  int32_t minX = 0, minY = 0, maxX = -1, maxY = -1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const CWindowPlacement&) const = default;
};

// tooNew: a version a newer program could have written; foreign: a version
// far beyond (no settings file of this program).
enum class ConfigLoad { ok, missing, tooNew, foreign, damaged };

// Everything the configuration file "qntSonolab2.cfg" carries: the option
// records, the settings records, the remembered dialog states, the window
// placement and the assistant window's position.
struct CAppConfig {
  static constexpr int32_t currentVersion = 17;
  static constexpr int32_t noPosition = 0x7fffffff;

  CAppConfig(const std::string& userFolder = {}, double memoryMB = 4096)
      : misc(userFolder, memoryMB) {}

  CSoundOptions sound;
  CTransformOptions transform;
  CMiscOptions misc;
  CLabOptions lab;
  CWaveViewSettings waveView;
  CSpektrumSettings spectrumSettings;

  std::string fileOpenFolder;
  int32_t fileOpenFilterIndex = 1;
  int32_t carpetDlgCollapsed = 1;
  int32_t newProjectDlgCollapsed = 1;
  int32_t newProjectScript = 0;
  int32_t newProjectExpress = 1;
  int32_t toolbarsAutoArrange = 1;
  bool placementValid = false;
  CWindowPlacement placement;
  // Read from version 3 on, taken over from version 11 on.
  int32_t assistX = noPosition, assistY = 0;

  // Reads the archive over the current values. Throws CArchiveException
  // when it ends early; the caller then discards this object. A version
  // above currentVersion leaves everything untouched and returns tooNew or
  // foreign.
  ConfigLoad load(CArchive& ar);
  void store(CArchive& ar);
};

// Reads the file into config. On anything but ok config keeps its values.
// A too new, foreign or damaged file is copied to path + ".bak" first and one German
// warning naming the copy is shown; a missing file is no error.
ConfigLoad loadConfigFile(const std::string& path, CAppConfig& config);
// Writes the whole file through a temporary file in the same folder and a
// rename; shows the German error and returns false when that fails.
bool saveConfigFile(const std::string& path, CAppConfig& config);
