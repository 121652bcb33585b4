#pragma once
#include <string>
#include <utility>
#include <vector>

// The Windows text fonts that the program names ("Arial", "Times New Roman",
// "Courier New", "MS Sans Serif") and the fonts of the distribution that
// stand in for them, metric-compatible ones (Liberation, from
// fonts-liberation2) first.
const std::vector<std::pair<std::string, std::vector<std::string>>>& textFontSubstitutes();

// The stand-ins of a face name (compared without regard to case); empty for
// any other name.
std::vector<std::string> getFontSubstitutes(const std::string& face);
