#include "platform/FontNames.h"

#include <algorithm>
#include <cctype>

const std::vector<std::pair<std::string, std::vector<std::string>>>& textFontSubstitutes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kTable{
      {"Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"}},
      {"MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans"}},
      {"Times New Roman", {"Liberation Serif", "Tinos", "DejaVu Serif"}},
      {"Courier New", {"Liberation Mono", "Cousine", "DejaVu Sans Mono"}},
  };
  return kTable;
}

std::vector<std::string> getFontSubstitutes(const std::string& face) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  const std::string key = lower(face);
  for (const auto& [name, substitutes] : textFontSubstitutes())
    if (lower(name) == key) return substitutes;
  return {};
}
