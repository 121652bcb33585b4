// The help pages quote the program's own texts in <i>…</i>: menu entries
// (a path's parts joined by " / "), dialog titles and control texts. Each
// quoted text must be a string of the program's sources, so a renamed
// entry or a page written for another program shows up here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A text as the user reads it: without the mnemonic '&', the shortcut after
// a tab or in trailing brackets, and the trailing "..." or ':'.
std::string shown(const std::string& text) {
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

// The string literals of a C++ source; adjacent ones are one text.
std::vector<std::string> literals(const std::string& src) {
  std::vector<std::string> out;
  size_t i = 0, lastEnd = std::string::npos;
  const size_t n = src.size();
  while (i < n) {
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    if (src[i] == '\'') {
      size_t j = i + 1;
      while (j < n && src[j] != '\'') j += src[j] == '\\' ? 2 : 1;
      i = j + 1;
      continue;
    }
    if (src[i] == 'R' && i + 1 < n && src[i + 1] == '"') {
      const size_t open = src.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
      const size_t end = src.find(close, open);
      if (end == std::string::npos) break;
      out.push_back(src.substr(open + 1, end - open - 1));
      i = lastEnd = end + close.size();
      continue;
    }
    if (src[i] == '"') {
      std::string text;
      size_t j = i + 1;
      while (j < n && src[j] != '"') {
        if (src[j] == '\\' && j + 1 < n) {
          const char e = src[j + 1];
          if (e == 'n') text += '\n';
          else if (e == 't') text += '\t';
          else if (e == '"' || e == '\\' || e == '\'') text += e;
          j += 2;
        } else {
          text += src[j++];
        }
      }
      const bool adjacent = lastEnd != std::string::npos && !out.empty() &&
                            trim(src.substr(lastEnd, i - lastEnd)).empty();
      if (adjacent) out.back() += text;
      else out.push_back(text);
      i = lastEnd = j + 1;
      continue;
    }
    ++i;
  }
  return out;
}

// Every text of the program: each literal, its lines and its menu-path
// parts, as the user reads them.
std::set<std::string> programTexts(const fs::path& root) {
  std::set<std::string> texts;
  for (const char* folder : {"app", "views", "dialogs", "documents", "records", "framework", "audio", "analysis",
                             "recognition", "platform"}) {
    for (auto it = fs::recursive_directory_iterator(root / folder); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name == "tests" || name == "fuzz")) {
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      for (const std::string& lit : literals(readFile(it->path()))) {
        texts.insert(shown(lit));
        std::string part;
        for (char c : lit + '\n') {
          if (c == '\n' || c == '/') {
            texts.insert(shown(part));
            part.clear();
          } else {
            part += c;
          }
        }
      }
    }
  }
  return texts;
}

std::string decodeHtml(std::string s) {
  s = std::regex_replace(s, std::regex("\\s+"), " ");
  const std::pair<const char*, const char*> entities[] = {
      {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::string(from).size(), to);
  return s;
}

// The quoted texts of a page, a menu path split into its parts.
std::vector<std::string> quotedTexts(const std::string& html) {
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

}  // namespace

TEST(HelpQuotes, LiteralsAreReadAsTheProgramShowsThem) {
  const std::string src = R"src(
    // "a comment" is no text
    add("&Datei/&Transformation", "Erzeuge &Spektrum aus Wave-Pool...\tStrg+F9");
    label("Zeile eins "
          "und \"zwei\""); /* "nor is this" */ char q = '"';
    tip("Rohe Obertonstruktur [Umschalt+F6]", R"(roh "x")");
  )src";
  const std::vector<std::string> got = literals(src);
  const std::vector<std::string> want = {"&Datei/&Transformation", "Erzeuge &Spektrum aus Wave-Pool...\tStrg+F9",
                                         "Zeile eins und \"zwei\"", "Rohe Obertonstruktur [Umschalt+F6]",
                                         "roh \"x\""};
  EXPECT_EQ(got, want);
  EXPECT_EQ(shown(got[1]), "Erzeuge Spektrum aus Wave-Pool");
  EXPECT_EQ(shown(got[3]), "Rohe Obertonstruktur");
  EXPECT_EQ(shown("Rock && Pop:"), "Rock & Pop");
  EXPECT_EQ(quotedTexts("<p><i>Extras /\n Optionen / Sound</i> und <i>Midi: A (-&gt; B)</i></p>"),
            (std::vector<std::string>{"Extras", "Optionen", "Sound", "Midi: A (-> B)"}));
}

TEST(HelpQuotes, EveryQuotedTextIsAProgramText) {
  const fs::path root = QS_SOURCE_DIR;
  const std::set<std::string> texts = programTexts(root);
  ASSERT_GT(texts.size(), 1000u);
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(root / "resources/help")) {
    if (entry.path().extension() != ".html") continue;
    ++pages;
    for (const std::string& quote : quotedTexts(readFile(entry.path())))
      EXPECT_TRUE(texts.count(shown(quote))) << entry.path().filename().string() << ": \"" << quote << '"';
  }
  EXPECT_GT(pages, 20);
}
