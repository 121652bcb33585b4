/*
 * Builds the filter string of the open dialog and answers what counts as a sound file, besides
 * asking one shared reset question. The rows of getSoundFileFilter feed both jobs:
 * isSoundFileExtension compares with the rows of a single type, and buildFileOpenFilter merges all
 * rows with the caller's templates.
 */
#include "app/FrameHelpers.h"

#include "platform/MessageService.h"

#include <algorithm>
#include <cctype>

bool askResetToDefaults() {
  return AfxMessageBox("Möchten Sie alle Werte in diesem Dialog auf ihre Standardwerte zurücksetzen?",
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Fills three parallel vectors, replacing their contents. Group 1 marks a row that covers several
// types; its extension is only the default, so type tests skip it.
void getSoundFileFilter(std::vector<std::string>& filters, std::vector<std::string>& extensions,
                        std::vector<int>& groups) {
  filters = {"Alle Sounds (*.wav;*.mp3;*.wma;*.wmv)|*.wav;*.mp3;*.wma;*.wmv|",
             "WAV-PCM-Dateien (*.wav)|*.wav|", "MP3-Dateien (*.mp3)|*.mp3|",
             "Windows-Media-Audio (*.wma)|*.wma|", "Windows-Media-Video (*.wmv)|*.wmv|"};
  extensions = {".wav", ".wav", ".mp3", ".wma", ".wmv"};
  groups = {1, 0, 0, 0, 0};
}

namespace {
std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

bool isSoundFileExtension(const std::string& extWithDot) {
  std::vector<std::string> filters, exts;
  std::vector<int> groups;
  getSoundFileFilter(filters, exts, groups);
  for (size_t i = 0; i < exts.size(); ++i)
    if (!groups[i] && lower(extWithDot) == exts[i]) return true;
  return false;
}

FileOpenFilter buildFileOpenFilter(const std::vector<std::pair<std::string, std::string>>& templates,
                                   const std::string& appTitle) {
  std::vector<std::string> sFilters, sExts;
  std::vector<int> sGroups;
  getSoundFileFilter(sFilters, sExts, sGroups);
  auto patterns = [](const std::vector<std::string>& exts) {
    std::string p;
    for (const std::string& e : exts) p += (p.empty() ? "*" : ";*") + e;
    return p;
  };
  std::vector<std::string> tExts, allExts;
  for (const auto& t : templates) tExts.push_back(t.second);
  allExts = tExts;
  for (size_t i = 0; i < sExts.size(); ++i)
    if (!sGroups[i]) allExts.push_back(sExts[i]);
  const std::string first = tExts.empty() ? std::string() : tExts.front();
  // Each entry appended to the filter needs one push to defaultExts, or index and extension drift
  // apart. One template gives 2 + 1 + 1 + 4 = 8 entries.
  FileOpenFilter f;
  const std::string all = patterns(allExts), own = patterns(tExts);
  f.filter += "Alle ladbaren Dateien (" + all + ")|" + all + "|";
  f.defaultExts.push_back(first);
  f.filter += "Alle " + appTitle + "-Dateien (" + own + ")|" + own + "|";
  f.defaultExts.push_back(first);
  for (size_t i = 0; i < sFilters.size(); ++i)
    if (sGroups[i]) {
      f.filter += sFilters[i];
      f.defaultExts.push_back(sExts[i]);
    }
  for (const auto& t : templates) {
    f.filter += t.first + "|*" + t.second + "|";
    f.defaultExts.push_back(t.second);
  }
  for (size_t i = 0; i < sFilters.size(); ++i)
    if (!sGroups[i]) {
      f.filter += sFilters[i];
      f.defaultExts.push_back(sExts[i]);
    }
  f.filter += "|";
  return f;
}

int clampFilterIndex(int remembered, int count) {
  // As unsigned, -1 becomes the largest value, so one comparison catches both ends: -1 or 9 with
  // count 8 gives 7. The count must be at least 1.
  return static_cast<unsigned>(remembered) > static_cast<unsigned>(count - 1) ? count - 1 : remembered;
}
