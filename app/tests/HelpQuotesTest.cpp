// The help pages quote the program's own texts in <i>…</i>: menu entries
// (a path's parts joined by " / "), dialog titles and control texts. Each
// quoted text must be a string of the program's sources, so a renamed
// entry or a page written for another program shows up here. Whether a
// menu path a page names is where the menus have it is checked with the
// program running, in the wave window's tests (HelpMenusRoadTest).
#include "app/tests/HelpPages.h"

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

using namespace helppages;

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
