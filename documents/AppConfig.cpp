/*
 * Reads and writes the program's configuration as one versioned binary stream and tells the user
 * when either fails. The version number at the start decides which fields follow, so the sequences
 * in load and store have to match for the current version. Loading fills a copy that replaces the
 * caller's object only on success, while saving goes through CSafeSave and counts as done only
 * after its commit.
 */
#include "documents/AppConfig.h"

#include "framework/Error.h"
#include "framework/FileHelpers.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "platform/SafeSave.h"

#include <filesystem>
#include <fmt/format.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// One list serves both directions. The order of the pointers is the order in the file: 11 values
// of 4 bytes each, which makes the 44 that store sets as the length.
void ioPlacement(CArchive& ar, CWindowPlacement& p) {
  for (int32_t* f : {&p.length, &p.flags, &p.showCmd, &p.minX, &p.minY, &p.maxX, &p.maxY,
                     &p.left, &p.top, &p.right, &p.bottom})
    ar.io(*f);
}

}  // namespace

ConfigLoad CAppConfig::load(CArchive& ar) {
  int32_t v = 0;
  ar >> v;
  // The program never wrote a negative version: the file is damaged.
  if (v < 0) throw CArchiveException(CArchiveException::badFormat, "settings version");
  if (v > currentVersion) return isNewerFileVersion(v, currentVersion) ? ConfigLoad::tooNew : ConfigLoad::foreign;
  sound.serialize(ar);
  transform.serialize(ar);
  misc.serialize(ar);
  lab.serialize(ar);
  // Maps this spelling to the one CSoundOptions uses, so that both count as the default device.
  if (sound.m_waveDevice == "[Standard-Gerät]") sound.m_waveDevice = CSoundOptions::defaultWaveDevice;
  waveView.serialize(ar);
  spectrumSettings.serialize(ar);
  int32_t dropped = 0;
  if (v >= 9) ar >> fileOpenFolder;
  if (v >= 2) ar >> fileOpenFilterIndex;
  // Versions 4 to 11 hold a value here that no member takes. It must still be read, or the fields
  // after it would come from the wrong bytes. A version 8 file has two such values, this one and
  // one after newProjectExpress.
  if (v >= 4 && v <= 11) ar >> dropped;
  if (v >= 6) ar >> carpetDlgCollapsed;
  if (v >= 17) ar >> newProjectDlgCollapsed;
  if (v >= 5) ar >> newProjectScript;
  if (v >= 8) ar >> newProjectExpress;
  if (v >= 7 && v <= 9) ar >> dropped;
  if (v >= 13) ar >> toolbarsAutoArrange;
  CWindowPlacement p;
  ioPlacement(ar, p);
  placement = p;
  // The record is read for each version because the assistant position follows it, but below
  // version 16 it is not marked as valid.
  placementValid = v >= 16;
  if (v >= 3) {
    int32_t x = 0, y = 0;
    ar >> x >> y;
    if (v >= 11) {
      assistX = x;
      assistY = y;
    }
  }
  return ConfigLoad::ok;
}

void CAppConfig::store(CArchive& ar) {
  int32_t v = currentVersion;
  ar << v;
  sound.serialize(ar);
  transform.serialize(ar);
  misc.serialize(ar);
  lab.serialize(ar);
  waveView.serialize(ar);
  spectrumSettings.serialize(ar);
  ar << fileOpenFolder << fileOpenFilterIndex << carpetDlgCollapsed << newProjectDlgCollapsed
     << newProjectScript << newProjectExpress << toolbarsAutoArrange;
  // A copy, so that the length can be forced to 44 without changing the member.
  CWindowPlacement p = placement;
  p.length = 44;
  ioPlacement(ar, p);
  ar << assistX << assistY;
}

ConfigLoad loadConfigFile(const std::string& path, CAppConfig& config) {
  CDiskFile file;
  if (!file.open(path, CDiskFile::modeRead)) return ConfigLoad::missing;
  // Starts from config rather than from a new object, because the misc options rebuild their
  // defaults from the user folder and memory size they hold, and the file carries neither.
  CAppConfig loaded = config;
  ConfigLoad result = ConfigLoad::ok;
  try {
    CArchive ar(file, CArchive::load);
    result = loaded.load(ar);
  } catch (const CArchiveException&) {
    result = ConfigLoad::damaged;
  }
  file.abandon();
  if (result == ConfigLoad::ok) {
    config = std::move(loaded);
    return result;
  }
  // Kept aside: the exit writes the defaults over the original.
  const std::string backup = path + ".bak";
  const std::string kept =
      !copyFileSafely(path, backup) ? std::string(" Die Datei konnte nicht gesichert werden.")
         : fmt::format(" Die bisherige Datei bleibt als '{}' erhalten.", backup);
  if (result == ConfigLoad::tooNew)
    AfxMessageBox(fmt::format("Warnung: Die Konfigurationsdatei '{}' ist zu neu für die gestartete "
                              "Programmversion. Ihr Inhalt kann daher nicht geladen werden, sondern "
                              "es werden stattdessen Standardwerte verwendet.",
                              path) + kept,
                  MB_ICONWARNING);
  else if (result == ConfigLoad::foreign)
    AfxMessageBox(fmt::format("Warnung: Die Datei '{}' ist keine Konfigurationsdatei dieses Programms. Ihr "
                              "Inhalt kann daher nicht geladen werden, sondern es werden stattdessen "
                              "Standardwerte verwendet.",
                              path) + kept,
                  MB_ICONWARNING);
  else
    AfxMessageBox(fmt::format("Warnung: Die Konfigurationsdatei '{}' ist beschädigt und kann nicht "
                              "geladen werden, sondern es werden stattdessen Standardwerte verwendet.",
                              path) + kept,
                  MB_ICONWARNING);
  return result;
}

bool saveConfigFile(const std::string& path, CAppConfig& config) {
  bool ok = false;
  std::string why;
  {
    // The enclosing block destroys file and then save before the message box waits for the user.
    CSafeSave save(path);
    CDiskFile file;
    if (save.open(file) == CSafeSave::ok) {
      try {
        CArchive ar(file, CArchive::store);
        config.store(ar);
        file.close();
        // Only this commit can set ok. If open fails instead, why stays empty and the message has
        // just its general sentence.
        ok = save.commit();
        if (!ok) why = save.failureText();
      } catch (const CArchiveException& ex) {
        file.abandon();
        why = save.failureText(&ex);
      }
    }
  }
  if (!ok) {
    AfxMessageBox(fmt::format("Fehler: Die Konfigurationsdatei '{}' konnte nicht gespeichert werden.", path) +
                      (why.empty() ? std::string() : " " + why),
                  MB_ICONERROR);
  }
  return ok;
}
