#pragma once
#include <string>
#include <vector>

// Small operations that the frame and many dialogs share.

// "Möchten Sie alle Werte ... zurücksetzen?" with Yes and No (No default).
bool askResetToDefaults();

// The five loadable sound filters: (filter, extension, group flag).
void getSoundFileFilter(std::vector<std::string>& filters, std::vector<std::string>& extensions,
                        std::vector<int>& groups);
// ".wav", ".mp3", ".wma", ".wmv" in any case.
bool isSoundFileExtension(const std::string& extWithDot);

// File/Open's filter string and each entry's default extension, from the
// templates' (filter name, extension) pairs and the application title.
struct FileOpenFilter {
  std::string filter;
  std::vector<std::string> defaultExts;
};
FileOpenFilter buildFileOpenFilter(const std::vector<std::pair<std::string, std::string>>& templates,
                                   const std::string& appTitle);
// The 0-based entry a remembered index selects: out of range (also
// negative) gives the last one.
int clampFilterIndex(int remembered, int count);
