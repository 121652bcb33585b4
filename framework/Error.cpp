/*
 * Builds the German error texts and shows them in message boxes. A fatal error ends the process
 * after its box, whereas the file-version and foreign-file messages return to the caller.
 */
#include "framework/Error.h"

#include "platform/MessageService.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>

std::string fatalErrorText(const std::string& message) {
  return "Bei der Ausführung des Programms ist ein Fehler aufgetreten.\n\n" + message +
         "\n\nDas Programm wird beendet.";
}

std::string fileVersionErrorText(int fileVersion, int maxVersion) {
  return fmt::format(
      "Fehler: Das Format dieser Datei ist ungültig, oder es ist zu neu für die aktuelle "
      "Programmversion.\n\nVersion dieser Datei: {}\nMaximale Version, die Programm laden kann: "
      "{}\n\nBesorgen Sie sich ggf. eine neuere Variante des Programms!",
      fileVersion, maxVersion);
}

std::string foreignFileErrorText(const std::string& path, const std::string& kind) {
  return fmt::format("Fehler: Die Datei '{}' ist keine {} dieses Programms.", path, kind);
}

bool isNewerFileVersion(int fileVersion, int maxVersion) {
  // The difference is taken in 64 bits because an arbitrary version field could overflow int. With
  // maxVersion 12, versions 13 to 112 count as newer and 113 as foreign.
  return fileVersion > maxVersion && static_cast<int64_t>(fileVersion) - maxVersion <= kNewerFileVersionSpan;
}

void fatalError(const std::string& message) {
  AfxMessageBox(fatalErrorText(message), 0, 0);
  // std::exit runs the static destructors but does not unwind the stack, so destructors of the
  // callers' local objects do not run.
  std::exit(1);
}

void showFileVersionError(int fileVersion, int maxVersion) {
  AfxMessageBox(fileVersionErrorText(fileVersion, maxVersion), MB_OK | MB_ICONERROR, 0);
}

void showNewerOrForeignFileError(int fileVersion, int maxVersion, const std::string& path, const std::string& kind) {
  if (isNewerFileVersion(fileVersion, maxVersion)) showFileVersionError(fileVersion, maxVersion);
  else AfxMessageBox(foreignFileErrorText(path, kind), MB_OK | MB_ICONERROR, 0);
}
