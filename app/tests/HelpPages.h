#pragma once
// The help pages as the checks read them: the texts quoted in <i>…</i> and
// shown as the program shows its own texts.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace helppages {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

inline bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A text as the user reads it: without the mnemonic '&', the shortcut after
// a tab or in trailing brackets, and the trailing "..." or ':'.
inline std::string shown(const std::string& text) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') s += text[++i];
      continue;
    }
    s += text[i];
  }
  s = trim(s.substr(0, s.find('\t')));
  if (!s.empty() && s.back() == ']') {
    const size_t open = s.rfind('[');
    if (open != std::string::npos && open > 0) s = trim(s.substr(0, open));
  }
  for (const char* tail : {"...", "\xE2\x80\xA6"})
    if (endsWith(s, tail)) s = trim(s.substr(0, s.size() - std::string(tail).size()));
  while (!s.empty() && s.back() == ':') s = trim(s.substr(0, s.size() - 1));
  return s;
}

inline std::string decodeHtml(std::string s) {
  s = std::regex_replace(s, std::regex("\\s+"), " ");
  const std::pair<const char*, const char*> entities[] = {
      {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::string(from).size(), to);
  return s;
}

// The quoted texts of a page, a menu path split into its parts.
inline std::vector<std::string> quotedTexts(const std::string& html) {
  std::vector<std::string> out;
  const std::regex quote("<i>([\\s\\S]*?)</i>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), quote); it != std::sregex_iterator(); ++it) {
    const std::string q = decodeHtml((*it)[1].str());
    size_t from = 0;
    for (size_t at = q.find(" / "); ; at = q.find(" / ", from)) {
      out.push_back(q.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + 3;
    }
  }
  return out;
}

}  // namespace helppages
