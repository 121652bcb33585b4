#include "views/spectrum/SpectrumCommands.h"

#include "app/Rahmen.h"
#include "framework/OutOfMemory.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// The shortcut a menu text names after its tab, in the German key names of
// the menus.
// The recognition commands and the voices.
void addRecognitionEntries(CSpectrumCommands& c, const QString& spectrum) {
  c.add(40060, spectrum, QStringLiteral("Bereich: Töne &erkennen (Ton für Ton)...\tStrg+Umschalt+R"));
  // A bare letter reaches the view through its key dispatcher.
  c.add(40061, spectrum, QStringLiteral("Markierte Töne: Stimmen e&rkennen\tR"), false, false);
  c.add(40062, spectrum, QStringLiteral("Bereich: Ganz&heitliche Tonerkennung...\tStrg+R"));
  c.add(40063, spectrum, QStringLiteral("Bereich: Tonteppich lös&chen..."));
  c.add(40064, spectrum, QStringLiteral("Sti&mmen...\tStrg+Umschalt+S"));
  // The status-bar prompt and the toolbar tooltip of each.
  const struct {
    int id;
    const char *prompt, *tip;
  } texts[] = {
      {40060,
       "Erkennt im markierten Bereich die Töne (Ton für Ton) und ordnet sie zunächst der Standardstimme zu. "
       "Voraussetzung ist ein erkannter Tonteppich.",
       "Töne erkennen (Ton für Ton) [Strg+Umschalt+R]"},
      {40061,
       "Weist jedem markierten Ton die Stimme zu, in deren Tonhöhenbereich (-> Notenbild) er am besten passt. "
       "Dabei werden nur Stimmen berücksichtigt, deren Erkennung (-> Dialog 'Stimmen') aktiv geschaltet ist.",
       "Stimmen erkennen [R]"},
      {40062,
       "Erkennt im markierten Bereich eine oder mehrere Melodie-, Begleitungs- und Bassstimme(n). Voraussetzung "
       "ist ein erkannter Tonteppich und vorhandene Taktstriche.",
       "Ganzheitliche Tonerkennung [Strg+R]"},
      {40063, "Löscht im markierten Bereich die erkannte Zusammensetzung der Obertöne", "Tonteppich löschen"},
  };
  for (const auto& t : texts)
    if (QAction* a = c.action(t.id)) {
      a->setStatusTip(QString::fromUtf8(t.prompt));
      a->setToolTip(QString::fromUtf8(t.tip));
    }
}

void addInstrumentEntries(CSpectrumCommands& c) {
  const QString menu = QStringLiteral("&Extras/&Wave-Instrumente definieren");
  c.add(40169, menu, QStringLiteral("Marker &laden..."));
  c.add(40170, menu, QStringLiteral("Marker &speichern..."));
  c.add(40171, menu, QStringLiteral("&Nächster Marker..."));
  // A bare letter reaches the view through its key dispatcher.
  c.add(40172, menu, QStringLiteral("&Marker setzen\tI"), false, false);
  c.add(40173, menu, QStringLiteral("Bereich: Marker lös&chen..."));
  c.add(40174, menu, QStringLiteral("&Alle Marker setzen..."));
  c.add(40175, menu, QStringLiteral("&Instrumententöne definieren..."));
}

// The tone editing commands; bare letters reach the view through its key
// dispatcher.
void addToneEditEntries(CSpectrumCommands& c, const QString& edit) {
  c.add(40127, edit, QStringLiteral("Bereich: &Töne markieren\tStrg+Q"));
  c.add(40128, edit, QStringLiteral("Bereich: &Stimme(n) markieren...\tStrg+W"));
  const QString tones = QStringLiteral("T&öne");
  c.add(40131, tones, QStringLiteral("Midi-Noten &Lautstärke...\tL"), false, false);
  c.add(40132, tones, QStringLiteral("Midi-Noten Ton&höhe...\tH"), false, false);
  c.add(40135, tones, QStringLiteral("Midi-Noten &quantisieren\tQ"), false, false);
  c.add(40137, tones, QStringLiteral("&Midi-Noten Beginn quantisieren\tUmschalt+Q"), false, false);
  c.add(40139, tones, QStringLiteral("&Notendarstellung...\tN"), false, false);
  c.add(40140, tones, QStringLiteral("Wave-Verläufe &Amplitude...\tA"), false, false);
  c.add(40141, tones, QStringLiteral("Wave-Verl&äufe Tonhöhe...\tP"), false, false);
  c.add(40142, tones, QStringLiteral("Wave-Verläufe d&uplizieren...\tC"), false, false);
  c.add(40143, tones, QStringLiteral("Wave-Verläu&fe löschen\tX"), false, false);
  c.add(40145, tones, QStringLiteral("Eigenschaften &Wave-Bearbeitung...\tW"), false, false);
  c.add(40146, tones, QStringLiteral("&Trennen\tS"), false, false);
  c.add(40148, tones, QStringLiteral("&Vereinen\tM"), false, false);
  c.add(40149, tones, QStringLiteral("&Duplizieren\tD"), false, false);
  c.add(40151, tones, QStringLiteral("L&öschen\tEntf"), false, false);
  c.add(40153, tones, QStringLiteral("Ei&genschaften neuer Ton...\tStrg+Umschalt+V"));
}

// The playback menu "&Vorspielen" and the empty tone-spectrum commands.
void addPlaybackEntries(CSpectrumCommands& c) {
  const QString play = QStringLiteral("&Vorspielen");
  // Space and Tab are keys of the view's: they neither repeat nor act
  // during a mouse operation.
  c.add(40071, play, QStringLiteral("&Mausmodus\tLeertaste"), true, false);
  c.add(40072, play, QStringLiteral("Ab &Anfang\tEingabe"));
  c.add(40073, play, QStringLiteral("Ab Play-&Cursor\tUmschalt+Eingabe"));
  c.add(40074, play, QStringLiteral("&Bereich (Loop)\tStrg+Eingabe"));
  c.add(40075, play, QStringLiteral("Einfrieren / Fortset&zen\tTab"), true, false);
  c.add(40076, play, QStringLiteral("S&topp\tEsc"));
  c.add(40077, play, QStringLiteral("Klang: S&pektrum (Wave)\tF8"), true);
  c.add(40078, play, QStringLiteral("Klang: Töne (&Wave)\tF10"), true);
  c.add(40079, play, QStringLiteral("Klang: Töne (M&idi)\tF9"), true);
  c.add(40080, play, QStringLiteral("Klang: Töne (Midi + Wa&ve)\tF11"), true);
  c.add(40081, play, QStringLiteral("Klang: Spe&ktrum (Wave) + Töne (Midi)\tF12"), true);
  // Removed from the window's menu at start-up: commands without a place.
  c.add(40082, QString(), QStringLiteral("Klang: Tonteppic&h (Wave)"), true);
  c.add(40083, play, QStringLiteral("Midi: &Quantisierte Tonlängen (-> Notenbild)\tStrg+Alt+Q"), true);
  c.add(40084, play, QStringLiteral("Midi: Einheitliche Lautst&ärke (-> Notenbild)\tStrg+Alt+L"), true);
  c.add(40085, play, QStringLiteral("Boxen aus &Frequenzansicht berücksichtigen\tStrg+Alt+F"), true);
  c.add(40086, play, QStringLiteral("Boxen aus T&onansicht berücksichtigen\tStrg+Alt+T"), true);
  c.add(40087, play, QStringLiteral("Soll-Wave-Verläuf&e der Töne berücksichtigen\tStrg+Alt+V"), true);
  c.add(40088, play, QStringLiteral("Met&ronom\tStrg+Umschalt+M"), true);
  c.add(40089, play, QStringLiteral("&Nur markierte Töne\tStrg+Alt+K"), true);
  c.add(40090, play, QStringLiteral("Mit&lesen\tStrg+Alt+U"), true);
  c.add(40091, QString(), QStringLiteral("Soun&d-Einstellungen Tonteppich..."));
  c.add(40092, play, QStringLiteral("Midi-&Gerät schließen\tStrg+Alt+C"));
  c.add(40156, QString(), QStringLiteral("Erzeuge T&on-Spektrum aus Spektrum..."));
  c.add(40157, QString(), QStringLiteral("Bereich: Erzeuge To&n-Spektrum aus Spektrum..."));
}

// The menu "Bo&xen": new boxes of each kind and the commands on the box
// under the pointer or the boxes of the marked range.
void addBoxEntries(CSpectrumCommands& c) {
  const QString boxes = QStringLiteral("Bo&xen");
  c.add(40093, boxes, QStringLiteral("Neue &Isolierbox\tStrg+E"));
  c.add(40094, boxes, QStringLiteral("Neue &Lautstärkebox\tStrg+D"));
  c.add(40095, boxes, QStringLiteral("Neue &Brückenbox\tStrg+B"));
  c.add(40096, boxes, QStringLiteral("Neue &Transponierbox\tStrg+T"));
  c.add(40097, boxes, QStringLiteral("Neue &Multitransponierbox\tStrg+M"));
  c.add(40098, boxes, QStringLiteral("Box&eigenschaften..."));
  c.add(40099, boxes, QStringLiteral("Box &duplizieren"));
  c.add(40100, boxes, QStringLiteral("Box in anderes &Profil duplizieren..."));
  c.add(40101, boxes, QStringLiteral("Bereich: Boxen in anderes &Profil duplizieren...\tStrg+Umschalt+D"));
  c.add(40102, boxes, QStringLiteral("Box &löschen"));
  c.add(40103, boxes, QStringLiteral("Bereich: B&oxen löschen...\tStrg+Umschalt+X"));
  c.add(40104, boxes, QStringLiteral("Box dehnen auf gesamten &Zeitbereich"));
  c.add(40105, boxes, QStringLiteral("Box dehnen auf gesamten &vertikalen Bereich"));
}

// The sound edits of the spectrum and its submenu "Bereich: &Filter".
void addFilterEntries(CSpectrumCommands& c, const QString& spectrum) {
  c.add(40048, spectrum, QStringLiteral("Bereich: &Lautstärke...\tStrg+L"));
  c.add(40054, spectrum, QStringLiteral("&Time-Stretching...\tStrg+Umschalt+P"));
  c.add(40056, spectrum, QStringLiteral("Bereich: &Pitch-Shifting...\tStrg+P"));
  c.add(40059, spectrum, QStringLiteral("Bereich: T&onteppich erkennen"));
  const QString filter = spectrum + QStringLiteral("/Bereich: &Filter");
  // Strg+Alt+F1 ... F11 switch to a text console on Linux desktops and never
  // reach the program: the menus name the keys with Umschalt, and the others
  // stay for the systems that pass them on.
  const struct {
    int id;
    const char* text;
  } filters[] = {
      {40106, "&Schwellwert...\tStrg+Umschalt+Alt+F1"},
      {40107, "&Equalizer...\tStrg+Umschalt+Alt+F2"},
      {40110, "&Vordergrund/Hintergrund...\tStrg+Umschalt+Alt+F3"},
      {40111, "Tonhöhen&glättung...\tStrg+Umschalt+Alt+F4"},
      {40112, "&Harmonik-/Rauschanteil (Min/Max-Methode)...\tStrg+Umschalt+Alt+F5"},
      {40113, "H&armonik-/Rauschanteil (Peak-Methode)...\tStrg+Umschalt+Alt+F6"},
      {40114, "A&uflösungsverbesserung...\tStrg+Umschalt+Alt+F7"},
      {40115, "&Maske...\tStrg+Umschalt+Alt+F8"},
      {40116, "Mor&phologie...\tStrg+Umschalt+Alt+F9"},
      {40118, "Wende Bearbeitungspr&ofil an...\tStrg+Umschalt+Alt+F10"},
      {40120, "Wende S&tereofilter an...\tStrg+Umschalt+Alt+F11"},
  };
  int fkey = Qt::Key_F1;
  for (const auto& f : filters) {
    c.add(f.id, filter, QString::fromUtf8(f.text));
    c.alsoKey(f.id, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(fkey++)));
    // The frame's menu of the filter toolbar holds them too.
    c.alsoIn(f.id, QStringLiteral("F&ilter"));
  }
}

QKeySequence shortcutOf(const QString& text) {
  const int tab = text.indexOf('\t');
  if (tab < 0) return {};
  QString keys = text.mid(tab + 1);
  keys.replace(QStringLiteral("Strg"), QStringLiteral("Ctrl"));
  keys.replace(QStringLiteral("Umschalt"), QStringLiteral("Shift"));
  keys.replace(QStringLiteral("Entf"), QStringLiteral("Del"));
  keys.replace(QStringLiteral("Eingabe"), QStringLiteral("Return"));
  keys.replace(QStringLiteral("Leertaste"), QStringLiteral("Space"));
  return QKeySequence(keys, QKeySequence::PortableText);
}

// The text, key and check box of an action that a set did not make.
constexpr const char* kOwnText = "qsOwnText";
constexpr const char* kOwnShortcut = "qsOwnShortcut";
constexpr const char* kOwnCheckable = "qsOwnCheckable";

// The command sets of one client area: on an activation those that lose
// the window leave the menus before the one that gains it shows, so an
// action two sets share ends up where the active set puts it.
class CommandSetSwitch : public QObject {
 public:
  explicit CommandSetSwitch(QMdiArea* area) : QObject(area->viewport()) {
    setObjectName(QStringLiteral("commandSetSwitch"));
    connect(area, &QMdiArea::subWindowActivated, this, &CommandSetSwitch::activated);
  }
  void add(CSpectrumCommands* set, std::function<bool(QMdiSubWindow*)> serves) {
    m_sets.emplace_back(set, std::move(serves));
  }

 private:
  void activated(QMdiSubWindow* sub) {
    CSpectrumCommands* gaining = nullptr;
    for (auto& [set, serves] : m_sets) {
      if (!set) continue;
      if (sub && serves(sub)) gaining = set;
      else set->showEntries(false);
    }
    if (gaining) gaining->showEntries(true);
  }
  std::vector<std::pair<QPointer<CSpectrumCommands>, std::function<bool(QMdiSubWindow*)>>> m_sets;
};

}  // namespace

CSpectrumCommands::CSpectrumCommands(QMainWindow* main, QObject* parent) : QObject(parent), m_main(main) {
  setObjectName(QStringLiteral("spectrumCommands"));
}

CSpectrumCommands::~CSpectrumCommands() {
  // The actions go with this object, and with them their menu places.
  for (auto& [path, menu] : m_menus)
    if (menu && !menu->parent()) delete menu.data();
}

QAction* CSpectrumCommands::add(int id, const QString& menuPath, const QString& text, bool checkable,
                                bool ownShortcut) {
  if (QAction* existing = action(id)) return existing;
  const QString name = QStringLiteral("cmd%1").arg(id);
  // A toolbar button of the main window, or another window's entry, may
  // stand for the command already: it becomes the command's entry, so all
  // share one state.
  std::vector<QAction*> actions;
  if (m_main)
    for (QAction* a : m_main->findChildren<QAction*>(name))
      if (!a->menu()) actions.push_back(a);
  if (actions.empty()) actions.push_back(new QAction(this));
  for (QAction* a : actions) {
    // What the action is without any set, for the sets to give it back.
    if (a->parent() != this && !a->property(kOwnText).isValid()) {
      a->setProperty(kOwnText, a->text());
      a->setProperty(kOwnShortcut, a->shortcut());
      a->setProperty(kOwnCheckable, a->isCheckable());
    }
    a->setObjectName(name);
    a->setData(id);
    a->setShortcutContext(Qt::WindowShortcut);
    // A shared action answers the set that shows only.
    connect(a, &QAction::triggered, this, [this, id] {
      if (m_shown) route(id);
    });
  }
  QAction* a = actions.front();
  m_index[id] = m_entries.size();
  m_entries.push_back({id, menuPath, {}, text, a, actions, {}, checkable, ownShortcut});
  if (a->parent() == this) dress(m_entries.back());
  // Entries below the top menu live in submenus of their own.
  const int slash = menuPath.indexOf('/');
  if (slash >= 0) menuFor(menuPath)->addAction(a);
  if (m_shown) {
    showEntries(false);
    showEntries(true);
  }
  return a;
}

void CSpectrumCommands::dress(const Entry& e) {
  for (QAction* a : e.aliases) {
    a->setText(e.text);
    a->setCheckable(e.checkable);
  }
  QList<QKeySequence> keys;
  if (e.ownShortcut) {
    if (const QKeySequence named = shortcutOf(e.text); !named.isEmpty()) keys.push_back(named);
    keys += e.moreKeys;
  }
  e.action->setShortcuts(keys);
}

void CSpectrumCommands::undress(const Entry& e) {
  for (QAction* a : e.aliases)
    if (a->parent() != this && a->property(kOwnText).isValid()) {
      a->setText(a->property(kOwnText).toString());
      a->setShortcut(a->property(kOwnShortcut).value<QKeySequence>());
      a->setCheckable(a->property(kOwnCheckable).toBool());
    }
}

void CSpectrumCommands::alsoIn(int id, const QString& menuPath) {
  const auto it = m_index.find(id);
  if (it == m_index.end() || menuPath.isEmpty()) return;
  Entry& e = m_entries[it->second];
  e.morePaths.push_back(menuPath);
  if (menuPath.contains('/')) menuFor(menuPath)->addAction(e.action);
  if (m_shown) {
    showEntries(false);
    showEntries(true);
  }
}

void CSpectrumCommands::alsoKey(int id, const QKeySequence& key) {
  const auto it = m_index.find(id);
  if (it == m_index.end() || key.isEmpty()) return;
  Entry& e = m_entries[it->second];
  e.moreKeys.push_back(key);
  if (e.action->parent() == this || m_shown) dress(e);
}

void CSpectrumCommands::carriedBy(int id, QAction* button) {
  const auto it = m_index.find(id);
  if (it == m_index.end() || !button) return;
  m_entries[it->second].carriers.emplace_back(button);
  connect(button, &QAction::triggered, this, [this, id, button] {
    if (m_shown && button->data().toInt() == id) route(id);
  });
}

QAction* CSpectrumCommands::action(int id) const {
  const auto it = m_index.find(id);
  return it == m_index.end() ? nullptr : m_entries[it->second].action;
}

std::vector<CCommandTarget*> CSpectrumCommands::targets() const {
  std::vector<CCommandTarget*> t = m_targets ? m_targets() : std::vector<CCommandTarget*>{};
  if (m_appTarget) t.push_back(m_appTarget);
  return t;
}

bool CSpectrumCommands::route(int id) {
  // The one way from Qt into a window's command: memory running out ends
  // the command with its box here, before Qt's event loop could see it.
  bool taken = true;
  runCommandGuarded([&] { taken = routeToTargets(id); });
  emit commandRouted(id);
  return taken;
}

bool CSpectrumCommands::routeToTargets(int id) {
  const std::vector<CCommandTarget*> chain = targets();
  // A command whose entry is off does nothing, also by its shortcut.
  CCmdUI ui;
  bool updated = false;
  for (CCommandTarget* t : chain)
    if (t && t->onUpdateCommand(id, ui)) {
      updated = true;
      break;
    }
  if (updated && !ui.enabled) return false;
  for (CCommandTarget* t : chain)
    if (t && t->onCommand(id)) return true;
  return false;
}

void CSpectrumCommands::updateUi() {
  const std::vector<CCommandTarget*> chain = targets();
  for (CCommandTarget* t : chain)
    if (t) t->beginUpdateRound();
  for (const Entry& e : m_entries) {
    CCmdUI ui;
    bool handled = false;
    for (CCommandTarget* t : chain)
      if (t && t->onUpdateCommand(e.id, ui)) {
        handled = true;
        break;
      }
    // Without an update handler an entry is on when a target takes it.
    if (!handled) {
      ui.enabled = false;
      for (CCommandTarget* t : chain)
        if (t && t->hasCommand(e.id)) ui.enabled = true;
    }
    for (QAction* a : e.aliases) {
      a->setEnabled(ui.enabled);
      if (a->isCheckable()) a->setChecked(ui.checked.value_or(false));
      a->setText(ui.text.value_or(e.text));
    }
    for (QAction* b : e.carriers)
      if (b) b->setEnabled(ui.enabled && b->data().toInt() == e.id);
  }
  for (CCommandTarget* t : chain)
    if (t) t->endUpdateRound();
}

bool CSpectrumCommands::isEntryAction(const QAction* a) const {
  for (const Entry& e : m_entries)
    if (std::find(e.aliases.begin(), e.aliases.end(), a) != e.aliases.end()) return true;
  return false;
}

CMainFrameCommands::CMainFrameCommands(QMainWindow* main, const CSpectrumCommands* registry,
                                       std::function<void()> update)
    : m_main(main), m_registry(registry), m_update(std::move(update)) {}

QAction* CMainFrameCommands::ownAction(int id) const {
  if (!m_inRound) return findOwnAction(id);
  const auto it = m_roundActions.find(id);
  if (it != m_roundActions.end()) return it->second;
  return m_roundActions[id] = findOwnAction(id);
}

QAction* CMainFrameCommands::findOwnAction(int id) const {
  if (!m_main) return nullptr;
  // An entry of the registry would route the command back here.
  for (QAction* a : m_main->findChildren<QAction*>(QStringLiteral("cmd%1").arg(id)))
    if (!a->menu() && !(m_registry && m_registry->isEntryAction(a))) return a;
  return nullptr;
}

bool CMainFrameCommands::onCommand(int id) {
  QAction* a = ownAction(id);
  if (!a) return false;
  if (m_update) m_update();
  if (a->isEnabled()) a->trigger();
  return true;
}

void CMainFrameCommands::beginUpdateRound() {
  m_roundActions.clear();
  if (m_update) m_update();
  m_inRound = true;
}

void CMainFrameCommands::endUpdateRound() {
  m_inRound = false;
  m_roundActions.clear();
}

bool CMainFrameCommands::onUpdateCommand(int id, CCmdUI& ui) {
  QAction* a = ownAction(id);
  if (!a) return false;
  if (m_update && !m_inRound) m_update();
  ui.enabled = a->isEnabled();
  if (a->isCheckable()) ui.checked = a->isChecked();
  return true;
}

QMenu* CSpectrumCommands::menuFor(const QString& path) {
  if (auto it = m_menus.find(path); it != m_menus.end() && it->second) return it->second;
  const int slash = path.lastIndexOf('/');
  auto* menu = new QMenu(path.mid(slash + 1));
  m_menus[path] = menu;
  const QString parentPath = path.left(slash);
  // A submenu of a submenu stays inside it; the first level goes into the
  // main window's menu when the entries show.
  if (parentPath.contains('/')) menuFor(parentPath)->addMenu(menu);
  connect(menu, &QMenu::aboutToShow, this, &CSpectrumCommands::updateUi);
  return menu;
}

void CSpectrumCommands::showEntries(bool shown) {
  // A main window on its way out has lost its layout and its menus with it.
  if (!m_main || !m_main->layout() || shown == m_shown) return;
  m_shown = shown;
  if (!shown) {
    for (auto& [widget, item] : m_placed)
      if (widget && item) widget->removeAction(item);
    m_placed.clear();
    // Without a window of this set nothing handles the commands: the
    // toolbar buttons that stand for them go off.
    updateUi();
    for (const Entry& e : m_entries) undress(e);
    return;
  }
  for (const Entry& e : m_entries) dress(e);
  QMenuBar* bar = m_main->menuBar();
  auto topMenu = [bar](const QString& title) -> QMenu* {
    for (QAction* a : bar->actions())
      if (a->menu() && a->menu()->title() == title) return a->menu();
    return nullptr;
  };
  // The items that go straight into a main menu: entries without a
  // submenu, and the first-level submenus.
  std::vector<std::pair<QString, QAction*>> items;
  std::vector<QString> seen;
  auto place = [&](const QString& path, QAction* action) {
    if (path.isEmpty()) return;
    const int first = path.indexOf('/');
    const QString top = first < 0 ? path : path.left(first);
    if (first < 0) {
      items.emplace_back(top, action);
      return;
    }
    const int second = path.indexOf('/', first + 1);
    const QString sub = second < 0 ? path : path.left(second);
    if (std::find(seen.begin(), seen.end(), sub) != seen.end()) return;
    seen.push_back(sub);
    items.emplace_back(top, menuFor(sub)->menuAction());
  };
  for (const Entry& e : m_entries) {
    place(e.menuPath, e.action);
    for (const QString& more : e.morePaths) place(more, e.action);
  }
  for (auto& [title, item] : items) {
    QMenu* menu = topMenu(title);
    if (!menu) {
      // A menu of the window's own goes before the frame's window and help menus.
      QAction* before = nullptr;
      for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String("menuWindow")) before = a;
      menu = new QMenu(title, bar);
      bar->insertMenu(before, menu);
    }
    // An entry of the main window's own menu stays there when the set goes.
    if (!menu->actions().contains(item)) m_placed.emplace_back(menu, item);
    // In the main window's file menu the window's entries go above
    // "Beenden" and its separator.
    QAction* before = nullptr;
    const QList<QAction*> present = menu->actions();
    for (int i = 0; i < present.size(); ++i)
      if (present[i]->objectName() == QLatin1String("cmd57665"))
        before = i > 0 && present[i - 1]->isSeparator() ? present[i - 1] : present[i];
    if (before && before != item) menu->insertAction(before, item);
    else menu->addAction(item);
    if (std::find(m_refreshedMenus.begin(), m_refreshedMenus.end(), menu) == m_refreshedMenus.end()) {
      m_refreshedMenus.emplace_back(menu);
      connect(menu, &QMenu::aboutToShow, this, [this] {
        if (m_shown) updateUi();
      });
    }
  }
  // Shortcuts of entries in submenus are the window's while they show.
  for (const Entry& e : m_entries)
    if (!m_main->actions().contains(e.action)) {
      m_main->addAction(e.action);
      m_placed.emplace_back(m_main.data(), e.action);
    }
  updateUi();
}

void CSpectrumCommands::showWhile(QMdiArea* area, std::function<bool(QMdiSubWindow*)> serves) {
  // Only the switch bears its name among the client's children.
  auto* owner = static_cast<CommandSetSwitch*>(
      area->viewport()->findChild<QObject*>(QStringLiteral("commandSetSwitch"), Qt::FindDirectChildrenOnly));
  if (!owner) owner = new CommandSetSwitch(area);
  owner->add(this, std::move(serves));
}

// The metre of the project: fixed bar lines and the automatic ones. The
// properties and deletion of one line act on the line under the pointer,
// as in the bar-line popup.
void addBarLineEntries(CSpectrumCommands& c) {
  const QString bar = QStringLiteral("Ta&kt");
  // A bare letter reaches the view through its key dispatcher.
  c.add(40121, bar, QStringLiteral("Neuer &fester Taktstrich\tT"), false, false);
  c.add(40122, bar, QStringLiteral("Bereich: Feste Taktstriche durch Mit&klopfen...\tStrg+K"));
  c.add(40123, bar, QStringLiteral("Taktstrich&eigenschaften..."));
  c.add(40124, bar, QStringLiteral("Taktstrich &löschen"));
  c.add(40125, bar, QStringLiteral("Bereich: Feste Taktstriche &löschen...\tStrg+Alt+X"));
  c.add(40126, bar, QStringLiteral("&Automatische Taktstriche..."));
}

// The settings of the whole project in the Spektrum menu.
void addSettingsEntries(CSpectrumCommands& c, const QString& spectrum) {
  c.add(40065, spectrum, QStringLiteral("&Notendarstellung...\tStrg+Umschalt+N"));
  c.add(40067, spectrum, QStringLiteral("Ei&genschaften...\tStrg+Umschalt+E"));
}

void assembleSpectrumMenus(CSpectrumCommands& c) {
  const QString edit = QStringLiteral("&Bearbeiten");
  const QString view = QStringLiteral("&Ansicht");
  c.add(57643, edit, QStringLiteral("&Rückgängig\tStrg+Z"));
  c.add(40009, edit, QStringLiteral("Töne &ausschneiden\tStrg+X"));
  c.add(40010, edit, QStringLiteral("Töne &kopieren\tStrg+C"));
  c.add(40011, edit, QStringLiteral("Töne &einfügen (nur Midi-Noten)\tStrg+V"));
  // Delete is a key of the view's.
  c.add(40012, edit, QStringLiteral("Töne &löschen\tEntf"), false, false);
  c.add(40014, edit, QStringLiteral("Markierter &Bereich...\tStrg+Umschalt+B"));
  c.add(57642, edit, QStringLiteral("Alles &markieren\tStrg+A"));
  c.add(40016, view, QStringLiteral("&Assistent\tStrg+Umschalt+A"), true);
  c.add(40017, view, QStringLiteral("Fre&quenzen\tF2"), true);
  // F3 switches between the two tone views: a key of the view's.
  c.add(40018, view, QStringLiteral("Töne (&Klaviatur)\tF3"), true, false);
  c.add(40019, view, QStringLiteral("Töne (&Notensystem)\tF3"), true, false);
  const QString panes = view + QStringLiteral("/T&eilfenster");
  c.add(40020, panes, QStringLiteral("&Regelung\tF4"), true);
  c.add(40021, panes, QStringLiteral("&Skala\tUmschalt+F4"), true);
  c.add(40022, panes, QStringLiteral("Rechtes &Multifunktionsfenster\tF7"), true);
  c.add(40023, panes, QStringLiteral("&Notenbild\tF5"), true);
  c.add(40024, panes, QStringLiteral("&Unteres Multifunktionsfenster\tF6"), true);
  const QString freq = view + QStringLiteral("/&Frequenzansicht");
  c.add(40025, freq, QStringLiteral("&Geänderte Samples\tStrg+G"), true);
  c.add(40026, freq, QStringLiteral("&Markierte Töne\tStrg+J"), true);
  c.add(40027, freq, QStringLiteral("&Klaviatur\tStrg+Umschalt+K"), true);
  const QString freqGrid = freq + QStringLiteral("/&Raster");
  c.add(40028, freqGrid, QStringLiteral("&Aus"), true);
  c.add(40029, freqGrid, QStringLiteral("1000 H&ertz"), true);
  c.add(40030, freqGrid, QStringLiteral("100 &Hertz"), true);
  const QString tone = view + QStringLiteral("/&Tonansicht");
  c.add(40031, tone, QStringLiteral("&Hintergrund...\tStrg+H"));
  c.add(40032, tone, QStringLiteral("&Vorzeichnung\tStrg+Umschalt+G"), true);
  c.add(40033, tone, QStringLiteral("&Notenlinien\tStrg+Umschalt+L"), true);
  c.add(40034, tone, QStringLiteral("&Lautstärke der Midi-Noten farbig\tStrg+F"), true);
  c.add(40035, tone, QStringLiteral("&Informationen zum Tonteppich"), true);
  c.add(40036, view, QStringLiteral("&Umschaltfenster\tStrg+U"), true);
  c.add(40037, view, QStringLiteral("&Boxeigenschaften\tStrg+Alt+B"), true);
  c.add(40038, view, QStringLiteral("&Oktavtrennungen\tStrg+Alt+O"), true);
  c.add(40039, view, QStringLiteral("Te&mpokurve\tStrg+Alt+E"), true);
  c.add(40040, view, QStringLiteral("Taktstr&iche und Taktschläge...\tStrg+Umschalt+T"));
  const QString timeGrid = view + QStringLiteral("/&Zeitraster");
  c.add(40041, timeGrid, QStringLiteral("&Aus"), true);
  c.add(40042, timeGrid, QStringLiteral("10 Sek&unden\tStrg+Umschalt+F8"), true);
  c.add(40043, timeGrid, QStringLiteral("1 Se&kunde\tStrg+Umschalt+F7"), true);
  c.add(40044, timeGrid, QStringLiteral("0.1 S&ekunden\tStrg+Umschalt+F6"), true);
  // The window's own place is the file menu's submenu; the frame's menu of
  // the transformation toolbar holds them too.
  const QString transform = QStringLiteral("&Datei/&Transformation");
  c.add(40158, transform, QStringLiteral("Erzeuge &Wave-Pool aus Spektrum...\tStrg+F9"));
  c.add(40159, transform, QStringLiteral("Bereich: Erzeuge W&ave-Pool aus Spektrum...\tStrg+Umschalt+F9"));
  c.add(40160, transform, QStringLiteral("Erzeuge Wa&ve-Pool aus erkannten Tönen...\tStrg+F10"));
  c.add(40161, transform,
        QStringLiteral("Bereich: Erzeuge Wave-&Pool aus erkannten Tönen...\tStrg+Umschalt+F10"));
  for (int id : {40158, 40159, 40160, 40161}) c.alsoIn(id, QStringLiteral("&Transformation"));
  const QString file = QStringLiteral("&Datei");
  c.add(40004, file, QStringLiteral("&Midi-Export...\tStrg+Alt+M"));
  c.add(40005, file, QStringLiteral("Notene&xport...\tStrg+Alt+N"));
  const QString spectrum = QStringLiteral("S&pektrum");
  c.add(40057, spectrum, QStringLiteral("Bereich: Stimm&ung ermitteln...\tStrg+Alt+S"));
  c.add(40058, spectrum, QStringLiteral("Bereich: Ton&art ermitteln...\tStrg+Alt+Z"));
  addRecognitionEntries(c, spectrum);
  addSettingsEntries(c, spectrum);
  addBarLineEntries(c);
  addInstrumentEntries(c);
  addToneEditEntries(c, edit);
  addPlaybackEntries(c);
  addFilterEntries(c, spectrum);
  addBoxEntries(c);
}

void followMainFrameStates(CSpectrumCommands* commands, QMainWindow* main) {
  auto* rahmen = qobject_cast<CRahmen*>(main);
  if (!rahmen) return;
  rahmen->addCommandUpdater(commands, [commands] {
    if (commands->entriesShown()) commands->updateUi();
  });
  QObject::connect(commands, &CSpectrumCommands::commandRouted, rahmen, [rahmen] { rahmen->requestCommandUiUpdate(); });
}

bool isWindowSwitchKey(const QKeyEvent& e) {
  return (e.key() == Qt::Key_Tab || e.key() == Qt::Key_Backtab) && (e.modifiers() & Qt::ControlModifier);
}
