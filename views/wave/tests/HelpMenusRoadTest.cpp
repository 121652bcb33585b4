// The help pages name menu entries where the user finds them; here the
// program runs with a project and a wave pool open and each place a page
// names is looked up in the menus the user meets: the main window's with
// either window active, and the popups of the spectrum view.
//
// A page names a place as
// - a path quoted in <i>…</i>, its parts joined by " / ";
// - a heading "Menü: Eintrag" over the section of an entry;
// - "Menü <i>M</i>" with entries quoted after it in the same sentence;
// - "Die Befehle des Menüs <i>M</i>" above the sections of M's entries,
//   where a section that says "Kontextmenü" is an entry of a popup.
// A section is an entry's when its anchor is the help topic of a command
// in these menus.
#include "views/wave/tests/WaveRoadFixture.h"

#include "app/HelpWnd.h"
#include "app/NewProjectDlg.h"
#include "app/tests/HelpPages.h"
#include "documents/ui/SpecCreateDlg.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

namespace {

using namespace helppages;

struct MenuNode {
  std::string text;
  bool isMenu = false;
  int id = 0;
  std::vector<MenuNode> children;
};

int commandOf(const QAction* a) {
  if (const int id = a->data().toInt(); id > 0) return id;
  const QString name = a->objectName();
  return name.startsWith("cmd") ? name.mid(3).toInt() : 0;
}

// Adds n below into; a menu already there takes n's entries.
void merge(MenuNode& into, MenuNode n) {
  for (MenuNode& c : into.children)
    if (c.text == n.text && c.isMenu == n.isMenu) {
      for (MenuNode& m : n.children) merge(c, std::move(m));
      if (!c.isMenu && !c.id) c.id = n.id;
      return;
    }
  into.children.push_back(std::move(n));
}

// The entries as the menu shows them when it opens.
void addMenu(MenuNode& into, QMenu* menu) {
  emit menu->aboutToShow();
  for (QAction* a : menu->actions()) {
    if (!a->isVisible() || a->isSeparator()) continue;
    MenuNode n;
    n.text = shown(a->text().toStdString());
    if (a->menu()) {
      n.isMenu = true;
      addMenu(n, a->menu());
    } else {
      n.id = commandOf(a);
      // "Rückgängig" names the step it undoes after a colon.
      if (n.id == 57643) n.text = n.text.substr(0, n.text.find(": "));
    }
    merge(into, std::move(n));
  }
}

std::string joined(const std::vector<std::string>& parts, size_t from = 0, size_t to = std::string::npos) {
  std::string s;
  for (size_t i = from; i < std::min(to, parts.size()); ++i) s += (i > from ? " / " : "") + parts[i];
  return s;
}

// Where the user finds the commands: their paths in the menu bars, and the
// commands of the popups.
struct Menus {
  MenuNode bar;
  std::set<int> popupIds;
  std::map<int, std::vector<std::vector<std::string>>> trails;
  std::set<std::string> menuTitles, texts;

  void index(const MenuNode& n, std::vector<std::string>& trail) {
    for (const MenuNode& c : n.children) {
      trail.push_back(c.text);
      texts.insert(c.text);
      if (c.isMenu) {
        menuTitles.insert(c.text);
        index(c, trail);
      } else if (c.id) {
        trails[c.id].push_back(trail);
      }
      trail.pop_back();
    }
  }
  void index() {
    std::vector<std::string> trail;
    index(bar, trail);
  }

  // A path from a top menu, each part a child of the one before; an entry's
  // text may itself hold " / ".
  static bool resolves(const MenuNode& n, const std::vector<std::string>& parts, size_t at) {
    if (at == parts.size()) return true;
    for (size_t end = at + 1; end <= parts.size(); ++end) {
      const std::string part = joined(parts, at, end);
      for (const MenuNode& c : n.children)
        if (c.text == part && resolves(c, parts, end)) return true;
    }
    return false;
  }
  bool resolves(const std::vector<std::string>& parts) const { return resolves(bar, parts, 0); }

  // Whether text stands somewhere below a menu named menu.
  static bool below(const MenuNode& n, const std::string& menu, const std::string& text, bool inside) {
    for (const MenuNode& c : n.children) {
      if (inside && c.text == text) return true;
      if (c.isMenu && below(c, menu, text, inside || c.text == menu)) return true;
    }
    return false;
  }
  bool below(const std::string& menu, const std::string& text) const { return below(bar, menu, text, false); }
  bool hasChild(const std::string& menu, const std::string& text) const { return hasChild(bar, menu, text); }
  static bool hasChild(const MenuNode& n, const std::string& menu, const std::string& text) {
    for (const MenuNode& c : n.children) {
      if (!c.isMenu) continue;
      if (c.text == menu)
        for (const MenuNode& e : c.children)
          if (e.text == text) return true;
      if (hasChild(c, menu, text)) return true;
    }
    return false;
  }

  // The commands in the menus whose help topic is the anchor.
  std::set<int> commandsOf(const std::string& anchor) const {
    std::set<int> ids;
    auto take = [&](int id) {
      for (bool pool : {false, true})
        if (CHelpSystem::topicOf(0x10000 + static_cast<unsigned long>(id), pool) == anchor) ids.insert(id);
    };
    for (const auto& [id, paths] : trails) take(id);
    for (int id : popupIds) take(id);
    return ids;
  }
  std::string placesOf(const std::set<int>& ids) const {
    std::vector<std::string> places;
    auto add = [&](const std::string& p) {
      if (std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
    };
    for (int id : ids) {
      if (trails.count(id))
        for (const auto& t : trails.at(id)) add(joined(t));
      if (popupIds.count(id)) add("Kontextmenü");
    }
    std::string s;
    for (const std::string& p : places) s += " [" + p + "]";
    return s.empty() ? " nowhere" : s;
  }
};

std::string plainText(const std::string& html) {
  return trim(decodeHtml(std::regex_replace(html, std::regex("<[^>]*>"), "")));
}

struct Section {
  size_t at = 0;
  std::string anchor, heading, body;
};

std::vector<Section> sectionsOf(const std::string& html) {
  std::vector<Section> out;
  const std::regex heading("<h2>(?:<a name=\"([^\"]*)\"></a>)?([\\s\\S]*?)</h2>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), heading); it != std::sregex_iterator(); ++it) {
    Section s;
    s.at = static_cast<size_t>(it->position());
    s.anchor = (*it)[1].str();
    s.heading = plainText((*it)[2].str());
    const size_t from = s.at + static_cast<size_t>(it->length());
    const size_t next = std::min(html.find("<h2>", from), html.find("<h1>", from));
    s.body = html.substr(from, next == std::string::npos ? std::string::npos : next - from);
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> pathParts(const std::string& quote) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = quote.find(" / ");; at = quote.find(" / ", from)) {
    parts.push_back(shown(quote.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) break;
    from = at + 3;
  }
  return parts;
}

// Every place a page names that the menus do not have, one line each.
std::vector<std::string> misplaced(const std::string& html, const Menus& menus) {
  std::vector<std::string> faults;
  const std::regex quote("<i>([\\s\\S]*?)</i>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), quote); it != std::sregex_iterator(); ++it) {
    const std::string q = decodeHtml((*it)[1].str());
    // An entry's own text may hold " / " ("Einfrieren / Fortsetzen").
    if (q.find(" / ") == std::string::npos || menus.texts.count(shown(q))) continue;
    if (!menus.resolves(pathParts(q))) faults.push_back("no menu path \"" + q + "\"");
  }

  for (const Section& s : sectionsOf(html)) {
    const size_t colon = s.heading.find(": ");
    if (colon == std::string::npos) continue;
    const std::string menu = s.heading.substr(0, colon), entry = shown(s.heading.substr(colon + 2));
    if (!menus.menuTitles.count(menu)) continue;
    const std::set<int> ids = menus.commandsOf(s.anchor);
    bool found = false;
    for (int id : ids) {
      if (!menus.trails.count(id)) continue;
      for (const auto& t : menus.trails.at(id)) {
        if (t.back() == shown(s.heading)) found = true;
        for (size_t i = 0; i + 1 < t.size(); ++i) found |= t[i] == menu && t[i + 1] == entry;
      }
    }
    if (ids.empty()) found = menus.hasChild(menu, entry) || menus.texts.count(shown(s.heading));
    if (!found) faults.push_back("heading \"" + s.heading + "\": its entry is at" + menus.placesOf(ids));
  }

  // "Menü <i>M</i>": the entries quoted after it in the sentence are M's.
  const std::regex named("Menüs? <i>([^<]*)</i>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), named); it != std::sregex_iterator(); ++it) {
    const std::string menu = shown(decodeHtml((*it)[1].str()));
    if (!menus.menuTitles.count(menu)) {
      faults.push_back("no menu \"" + menu + "\"");
      continue;
    }
    const size_t from = static_cast<size_t>(it->position() + it->length());
    size_t end = html.size();
    for (const char* stop : {". ", ".\n", ".<", "</p>", "</li>"}) end = std::min(end, html.find(stop, from));
    const std::string sentence = html.substr(from, end - from);
    for (auto q = std::sregex_iterator(sentence.begin(), sentence.end(), quote); q != std::sregex_iterator(); ++q) {
      const std::string entry = shown(decodeHtml((*q)[1].str()));
      if (entry.find(" / ") == std::string::npos && menus.texts.count(entry) && !menus.below(menu, entry))
        faults.push_back("\"" + entry + "\" named in menu \"" + menu + "\"");
    }
  }

  // "Die Befehle des Menüs <i>M</i>": the entries' sections after it.
  const std::regex scope("Befehle des Menüs <i>([^<]*)</i>");
  std::vector<std::pair<size_t, std::string>> scopes;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), scope); it != std::sregex_iterator(); ++it)
    scopes.emplace_back(static_cast<size_t>(it->position()), shown(decodeHtml((*it)[1].str())));
  for (const Section& s : sectionsOf(html)) {
    std::string menu;
    for (const auto& [at, m] : scopes)
      if (at < s.at) menu = m;
    const std::set<int> ids = menus.commandsOf(s.anchor);
    if (menu.empty() || ids.empty()) continue;
    const bool popup = s.body.find("Kontextmenü") != std::string::npos;
    bool found = false;
    for (int id : ids) {
      if (popup) found |= menus.popupIds.count(id) > 0;
      else if (menus.trails.count(id))
        for (const auto& t : menus.trails.at(id)) found |= t.front() == menu;
    }
    if (!found)
      faults.push_back("\"" + s.heading + "\" among the commands of " + (popup ? "a popup" : "menu \"" + menu + "\"") +
                       ": its entry is at" + menus.placesOf(ids));
  }
  return faults;
}

class HelpMenusRoad : public WaveRoad {
 protected:
  HelpMenusRoad() : WaveRoad("helpMenusRoad") {}

  bool showsMenu(const QString& title) const {
    for (QAction* a : frame->menuBar()->actions())
      if (a->menu() && a->menu()->title() == title) return a->isVisible();
    return false;
  }
  void addMenuBar(Menus& menus) {
    for (QAction* a : frame->menuBar()->actions())
      if (a->menu() && a->isVisible()) {
        MenuNode top;
        top.text = helppages::shown(a->text().toStdString());
        top.isMenu = true;
        addMenu(top, a->menu());
        merge(menus.bar, std::move(top));
      }
  }
  // The view's popups: on a tone, on a box, on a fixed bar line.
  void addPopups(Menus& menus, CSpektrumAnsicht* view) {
    CSpectrumViewModel& m = view->model();
    auto take = [&] {
      view->openContextMenu(50, 50);
      QMenu* popup = view->contextPopup();
      ASSERT_NE(popup, nullptr);
      for (QAction* a : popup->actions())
        if (!a->isSeparator()) menus.popupIds.insert(commandOf(a));
      popup->close();
      QApplication::processEvents();
    };
    view->setViewMode(true, 0);
    m.m_toneHit = 1;
    m.m_hoverTone = {0, 0};
    take();
    m.m_toneHit = 0;
    view->setViewMode(false, -1);
    m.m_boxHit = 1;
    take();
    m.m_boxHit = 0;
    m.m_barLineHit = 0;
    take();
    m.m_barLineHit = -1;
  }

  // The program's menus with a wave pool and a project open.
  Menus programMenus() {
    Menus menus;
    startProgram(true);
    frame->runNewWindowDialog = [] { return false; };
    frame->show();
    QApplication::processEvents();
    openAsPool(writeWav("pool.wav", false, 8000, 1.0));
    EXPECT_EQ(waveWindows().size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([this] { return showsMenu("&Wave-Pool"); }));
    addMenuBar(menus);
    openAsProject(writeWav("projekt.wav", false, 8000, 1.0));
    EXPECT_TRUE(QTest::qWaitFor([this] { return showsMenu("S&pektrum"); }));
    QMdiSubWindow* project = frame->mdiArea()->activeSubWindow();
    auto* window = project ? qobject_cast<CSpektrumRahmen*>(project->widget()) : nullptr;
    EXPECT_NE(window, nullptr);
    if (!window) return menus;
    addMenuBar(menus);
    addPopups(menus, window->getAnsicht());
    menus.index();
    return menus;
  }
};

TEST(HelpMenus, PagesNamingAnEntryElsewhereAreFound) {
  Menus menus;
  MenuNode edit{"Bearbeiten", true, 0, {{"Bereich: Töne markieren", false, 40127, {}}}};
  MenuNode view{"Ansicht", true, 0, {{"Teilfenster", true, 0, {{"Regelung", false, 40020, {}}}}}};
  MenuNode tones{"Töne", true, 0, {{"Trennen", false, 40146, {}}}};
  MenuNode play{"Vorspielen", true, 0, {{"Einfrieren / Fortsetzen", false, 40075, {}}}};
  menus.bar.children = {edit, view, tones, play};
  menus.popupIds = {40133};
  menus.index();
  const std::string good =
      "<p><i>Vorspielen / Einfrieren / Fortsetzen</i>, <i>Einfrieren / Fortsetzen</i>; "
      "im Menü <i>Ansicht</i> <i>Regelung</i>.</p>"
      "<h2><a name=\"menu_spec_ansicht_windows\"></a>Ansicht: Teilfenster</h2>"
      "<p>Die Befehle des Menüs <i>Töne</i>:</p><h2><a name=\"menu_spec_tone_split\"></a>Töne trennen</h2><p>x</p>"
      "<h2><a name=\"menu_spec_tone_midi_adjust_left\"></a>Beginn</h2><p>Im Kontextmenü einer Midi-Note.</p>";
  EXPECT_EQ(misplaced(good, menus), std::vector<std::string>{});
  const std::string bad =
      "<p><i>Töne / Regelung</i>; im Menü <i>Töne</i> <i>Regelung</i>; das Menü <i>Extras</i>.</p>"
      "<h2><a name=\"menu_spec_ansicht_windows\"></a>Ansicht: Fensterteile</h2>"
      "<p>Die Befehle des Menüs <i>Töne</i>:</p><h2><a name=\"menu_spec_tone_mark\"></a>Bereich: Töne markieren</h2>"
      "<h2><a name=\"menu_spec_tone_midi_adjust_left\"></a>Beginn</h2><p>Richtet aus.</p>";
  EXPECT_EQ(misplaced(bad, menus),
            (std::vector<std::string>{
                "no menu path \"Töne / Regelung\"",
                "heading \"Ansicht: Fensterteile\": its entry is at [Ansicht / Teilfenster / Regelung]",
                "\"Regelung\" named in menu \"Töne\"", "no menu \"Extras\"",
                "\"Bereich: Töne markieren\" among the commands of menu \"Töne\": its entry is at "
                "[Bearbeiten / Bereich: Töne markieren]",
                "\"Beginn\" among the commands of menu \"Töne\": its entry is at [Kontextmenü]"}));
}

TEST_F(HelpMenusRoad, EveryMenuPlaceAPageNamesIsWhereTheUserFindsIt) {
  const Menus menus = programMenus();
  ASSERT_FALSE(HasFailure());
  // Both windows' menus and the popups are all there.
  for (const std::vector<std::string>& path :
       std::vector<std::vector<std::string>>{{"Wave-Pool"}, {"Spektrum"}, {"Töne"}, {"Ansicht", "Teilfenster"},
                                             {"Datei", "Öffnen"}, {"Hilfe"}})
    EXPECT_TRUE(menus.resolves(path)) << joined(path);
  EXPECT_TRUE(menus.popupIds.count(40133) && menus.popupIds.count(40123) && menus.popupIds.count(40098));

  const fs::path pages = (fs::path(QS_TEST_DATA_DIR) / "../../../../resources/help").lexically_normal();
  int count = 0;
  for (const auto& entry : fs::directory_iterator(pages)) {
    if (entry.path().extension() != ".html") continue;
    ++count;
    for (const std::string& fault : misplaced(readFile(entry.path()), menus))
      ADD_FAILURE() << entry.path().filename().string() << ": " << fault;
  }
  EXPECT_GT(count, 20);
  messages.answer(IDNO);
}

}  // namespace
