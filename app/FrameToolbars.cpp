/*
 * Defines which commands stand on each toolbar and fills the frame's bars from that table. For
 * each table entry, installFrameToolbars looks for an existing action through frameCommand, so
 * button and menu entry share one action and its state; a command without one gets a disabled
 * placeholder. A hidden extra bar carries symbols for commands that have no button. An event
 * filter on the buttons replaces the undo tooltip with text held in the frame. The menus and the
 * bars must exist before installFrameToolbars runs.
 */
#include "app/FrameToolbars.h"

#include "app/Rahmen.h"
#include "framework/ui/CoolBar.h"

#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QToolTip>

#include <array>

namespace {

using B = ToolbarButton;
// Id 0 marks a separator. Its text is null, so code that fills a bar tests the id before it
// touches the text.
constexpr B sep{0, nullptr};

// The position of a row is its toolbar index, which also picks the bar and its image strip in
// installFrameToolbars; moving a row means moving those too. Texts are written as in a menu: &
// before the mnemonic, then a tab and the key names, which are for display and set no shortcut.
// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid.
const std::array<std::vector<ToolbarButton>, 12>& table() {
  static const std::array<std::vector<ToolbarButton>, 12> t = {{
      // Datei
      {{40001, "&Neues Projekt (Assistent)...\tStrg+N"},
       {40002, "Neuer &Wave-Pool\tStrg+Umschalt+W"},
       {57601, "&Öffnen...\tStrg+O"},
       {57603, "&Speichern\tStrg+S"},
       {57604, "Speichern &unter..."},
       sep,
       {40003, "Wave-E&xport...\tStrg+Alt+W"},
       {40004, "&Midi-Export...\tStrg+Alt+M"},
       {40005, "Notene&xport...\tStrg+Alt+N"}},
      // Transformation
      {{40154, "Erzeuge &Spektrum aus Wave-Pool...\tStrg+F9"},
       {40155, "Bereich: Erzeuge S&pektrum aus Wave-Pool...\tStrg+Umschalt+F9"},
       sep,
       {40158, "Erzeuge &Wave-Pool aus Spektrum...\tStrg+F9"},
       {40159, "Bereich: Erzeuge W&ave-Pool aus Spektrum...\tStrg+Umschalt+F9"},
       {40160, "Erzeuge Wa&ve-Pool aus erkannten Tönen...\tStrg+F10"},
       {40161, "Bereich: Erzeuge Wave-&Pool aus erkannten Tönen...\tStrg+Umschalt+F10"}},
      // Bearbeiten: the three clipboard buttons switch between range and
      // tone commands with the active view.
      {{57643, "&Rückgängig\tStrg+Z"},
       sep,
       {40006, "Bereich &ausschneiden\tStrg+X"},
       {40007, "Bereich &kopieren\tStrg+C"},
       {40008, "Bei Bereich &einfügen...\tStrg+V"},
       {40012, "Töne &löschen\tEntf"},
       sep,
       {40013, "Auf Bereich be&schneiden\tStrg+B"},
       {40014, "Markierter &Bereich...\tStrg+Umschalt+B"},
       {57642, "Alles &markieren\tStrg+A"},
       {40127, "Bereich: &Töne markieren\tStrg+Q"},
       {40128, "Bereich: &Stimme(n) markieren...\tStrg+W"}},
      // Ansicht
      {{40017, "Fre&quenzen\tF2"},
       {40018, "Töne (&Klaviatur)\tF3"},
       {40019, "Töne (&Notensystem)\tF3"},
       sep,
       {40036, "&Umschaltfenster\tStrg+U"},
       {40016, "&Assistent\tStrg+Umschalt+A"},
       sep,
       {40025, "&Geänderte Samples\tStrg+G"},
       {40026, "&Markierte Töne\tStrg+J"},
       {40027, "&Klaviatur\tStrg+Umschalt+K"},
       sep,
       {40037, "&Boxeigenschaften\tStrg+Alt+B"},
       {40038, "&Oktavtrennungen\tStrg+Alt+O"},
       {40039, "Te&mpokurve\tStrg+Alt+E"},
       {40040, "Taktstr&iche und Taktschläge...\tStrg+Umschalt+T"}},
      // Wave-Pool
      {{40047, "Bereich: &Lautstärke...\tStrg+L"},
       {40049, "Bereich: Stereo&kanäle abmischen...\tStrg+M"},
       {40050, "Bereich: Signal &Reset\tStrg+R"},
       {40051, "Bereich: &DC-Anteil hinzufügen...\tStrg+D"},
       {40052, "Bereich: &Signal hinzufügen...\tStrg+E"},
       {40053, "Bereich: R&auschen hinzufügen...\tStrg+Umschalt+R"},
       sep,
       {40066, "&Eigenschaften...\tStrg+Umschalt+E"}},
      // Spektrum
      {{40054, "&Time-Stretching...\tStrg+Umschalt+P"},
       {40056, "Bereich: &Pitch-Shifting...\tStrg+P"},
       sep,
       {40057, "Bereich: Stimm&ung ermitteln...\tStrg+Alt+S"},
       {40058, "Bereich: Ton&art ermitteln...\tStrg+Alt+Z"},
       sep,
       {40059, "Bereich: T&onteppich erkennen"},
       {40060, "Bereich: Töne &erkennen (Ton für Ton)..."},
       {40062, "Bereich: Ganz&heitliche Tonerkennung..."},
       {40061, "Markierte Töne: Stimmen e&rkennen"},
       {40063, "Bereich: Tonteppich lös&chen..."},
       sep,
       {40064, "Sti&mmen..."},
       {40065, "&Notendarstellung..."},
       {40067, "&Eigenschaften..."}},
      // Filter
      {{40106, "&Schwellwert...\tStrg+Umschalt+Alt+F1"},
       {40107, "&Equalizer...\tStrg+Umschalt+Alt+F2"},
       {40110, "&Vordergrund/Hintergrund...\tStrg+Umschalt+Alt+F3"},
       {40111, "Tonhöhen&glättung...\tStrg+Umschalt+Alt+F4"},
       {40112, "&Harmonik-/Rauschanteil (Min/Max-Methode)...\tStrg+Umschalt+Alt+F5"},
       {40113, "H&armonik-/Rauschanteil (Peak-Methode)...\tStrg+Umschalt+Alt+F6"},
       {40114, "A&uflösungsverbesserung...\tStrg+Umschalt+Alt+F7"},
       {40115, "&Maske...\tStrg+Umschalt+Alt+F8"},
       {40116, "Mor&phologie...\tStrg+Umschalt+Alt+F9"},
       sep,
       {40118, "Wende Bearbeitungspr&ofil an...\tStrg+Umschalt+Alt+F10"},
       {40120, "Wende S&tereofilter an...\tStrg+Umschalt+Alt+F11"}},
      // Vorspielen
      {{40071, "&Mausmodus\tLeertaste"},
       sep,
       {40072, "Ab &Anfang\tEingabe"},
       {40073, "Ab Play-&Cursor\tUmschalt+Eingabe"},
       {40074, "&Bereich (Loop)\tStrg+Eingabe"},
       {40075, "Einfrieren / Fortset&zen\tTab"},
       {40076, "S&topp\tEsc"},
       sep,
       {40077, "Klang: S&pektrum (Wave)\tF8"},
       {40078, "Klang: Töne (&Wave)\tF10"},
       {40079, "Klang: Töne (M&idi)\tF9"},
       {40080, "Klang: Töne (Midi + Wa&ve)\tF11"},
       {40081, "Klang: Spe&ktrum (Wave) + Töne (Midi)\tF12"},
       sep,
       {40088, "Met&ronom\tStrg+Umschalt+M"},
       {40090, "Mit&lesen\tStrg+Alt+U"}},
      // Boxen
      {{40093, "Neue &Isolierbox"},
       {40094, "Neue &Lautstärkebox"},
       {40095, "Neue &Brückenbox"},
       {40096, "Neue &Transponierbox"},
       {40097, "Neue &Multitransponierbox"},
       sep,
       {40098, "Box&eigenschaften..."},
       {40099, "Box &duplizieren"},
       {40102, "Box &löschen"}},
      // Takt
      {{40121, "Neuer &fester Taktstrich\tT"},
       {40122, "Bereich: Feste Taktstriche durch Mit&klopfen...\tStrg+K"},
       {40123, "Taktstrich&eigenschaften..."},
       {40124, "Taktstrich &löschen"},
       {40125, "Bereich: Feste Taktstriche &löschen...\tStrg+Alt+X"},
       {40126, "&Automatische Taktstriche..."}},
      // Extras
      {{40162, "&Sound...\tStrg+Umschalt+Alt+S"},
       {40163, "&Transformation...\tStrg+Umschalt+Alt+T"},
       {40166, "&Verschiedenes...\tStrg+Umschalt+Alt+V"},
       sep,
       {40164, "Wave-&Instrumente...\tStrg+I"},
       {40168, "O&bertondemo...\tStrg+Umschalt+O"}},
      // Hidden: symbols of menu entries without a button; the tone
      // commands' symbols are also drawn by the panes.
      {{57665, "&Beenden"},
       {40015, "Automatisch ano&rdnen\tStrg+Alt+A"},
       {40176, "In&halt"},
       {40177, "Schnellstart Notenerkennung (Song '&Go')"},
       {40178, "Schnellstart Notenerkennung (Song '&Epitaphs')"},
       {40179, "Schnellstart &Wave-Bearbeitung"},
       {40180, "Sound-&Beispiele / Notenergebnisse"},
       {40181, "&Videos ansehen"},
       {40182, "Hilfefenster &anordnen"},
       {40048, "Bereich: &Lautstärke...\tStrg+L"},
       {40131, "Midi-Noten &Lautstärke...\tL"},
       {40139, "&Notendarstellung...\tN"},
       {40140, "Wave-Verläufe &Amplitude...\tA"},
       {40141, "Wave-Verl&äufe Tonhöhe...\tP"},
       {40142, "Wave-Verläufe d&uplizieren...\tC"},
       {40143, "Wave-Verläu&fe löschen\tX"},
       {40145, "Eigenschaften &Wave-Bearbeitung...\tW"},
       {40146, "&Trennen\tS"},
       {40148, "&Vereinen\tM"},
       {40149, "&Duplizieren\tD"},
       {40151, "L&öschen\tEntf"}},
  }};
  return t;
}

// The tone commands that replace the range commands on the edit toolbar.
const std::array<std::pair<unsigned, const char*>, 3> toneClipboard = {{
    {40009, "Töne &ausschneiden\tStrg+X"},
    {40010, "Töne &kopieren\tStrg+C"},
    {40011, "Töne &einfügen (nur Midi-Noten)\tStrg+V"},
}};

// Searches depth first and returns the first match or null. An action that opens a submenu is
// never a match itself; only its contents are searched. The id in the action's data counts first,
// then the object name: 57603 also finds an action named "cmd57603" that has no data yet.
QAction* findIn(const QList<QAction*>& actions, unsigned id) {
  const QString name = QString("cmd%1").arg(id);
  for (QAction* a : actions) {
    if (QMenu* m = a->menu()) {
      if (QAction* found = findIn(m->actions(), id)) return found;
      continue;
    }
    if (a->isSeparator()) continue;
    if (a->data().isValid() && a->data().toUInt() == id) return a;
    if (a->objectName() == name) {
      a->setData(id);  // the bars and the menu symbols find commands by their data
      return a;
    }
  }
  return nullptr;
}

// The tooltip of the undo button names the step (the active view stores
// its text in the frame); other buttons show their command's text.
class UndoToolTip : public QObject {
 public:
  // The frame is also the parent, so Qt deletes this filter with the frame and the reference does
  // not outlive it.
  explicit UndoToolTip(CRahmen& frame) : QObject(&frame), m_frame(frame) {}

 protected:
  // Returning false passes the event on, so the button shows its usual tooltip. That happens for
  // other events, other buttons and an empty undo text; true ends the handling once the step's
  // text is on screen.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || !button->defaultAction() || button->defaultAction()->data().toUInt() != 57643)
      return false;
    const std::string& text = m_frame.undoToolTip;
    if (text.empty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), QString::fromStdString(text),
                       button);
    return true;
  }

 private:
  CRahmen& m_frame;
};

}  // namespace

// An index outside the twelve rows throws std::out_of_range. A negative one does too, since the
// cast turns it into a huge value.
const std::vector<ToolbarButton>& toolbarButtons(int toolbar) {
  return table().at(static_cast<size_t>(toolbar));
}

// Returns the raw menu text, with & and key names still in it; an unknown id gives an empty
// string. The tone clipboard commands are searched separately because they have no row entry of
// their own.
QString toolbarCommandText(unsigned id) {
  for (const auto& bar : table())
    for (const ToolbarButton& b : bar)
      if (b.id == id) return QString::fromUtf8(b.text);
  for (const auto& [tone, text] : toneClipboard)
    if (tone == id) return QString::fromUtf8(text);
  return {};
}

// Cuts the key names first, so that the dots stand at the end and can be dropped:
// "&Öffnen...\tStrg+O" becomes "&Öffnen...", then "Öffnen...", then "Öffnen".
QString toolTipOfMenuText(const QString& menuText) {
  QString s = menuText.section('\t', 0, 0);
  s.remove('&');
  while (s.endsWith('.')) s.chop(1);
  return s.trimmed();
}

// Menus come first, then the frame's own actions, then the bars. The last search is what finds a
// placeholder again: it has the frame as parent, but that alone does not put it in
// frame.actions().
QAction* frameCommand(CRahmen& frame, unsigned id) {
  if (QAction* a = findIn(frame.menuBar()->actions(), id)) return a;
  if (QAction* a = findIn(frame.actions(), id)) return a;
  for (CCoolBar* bar : frame.findChildren<CCoolBar*>())
    if (QAction* a = findIn(bar->actions(), id)) return a;
  return nullptr;
}

// Run this after the commands have been created. A command that is missing now gets a placeholder
// on its button, and an action made later does not replace it by itself.
void installFrameToolbars(CRahmen& frame) {
  auto* tips = new UndoToolTip(frame);
  const QString symbols = QString::fromStdString(frame.folders().program + "/Symbols/");
  auto fill = [&](CCoolBar* bar, int index) {
    // All actions are collected before the bar is cleared, because frameCommand also searches the
    // bars: a placeholder that sits only in this bar could not be found once it is empty. A null
    // entry stands for a separator.
    std::vector<QAction*> actions;
    for (const ToolbarButton& b : toolbarButtons(index)) {
      if (!b.id) {
        actions.push_back(nullptr);
        continue;
      }
      QAction* a = frameCommand(frame, b.id);
      if (!a) {
        // Nothing handles the command yet: its button stays disabled.
        a = new QAction(QString::fromUtf8(b.text).section('\t', 0, 0), &frame);
        // Data and name are set as on a real command, so findIn can match the placeholder either
        // way.
        a->setData(b.id);
        a->setObjectName(QString("cmd%1").arg(b.id));
        a->setEnabled(false);
      }
      // Set on found actions as well, so a menu entry shows the same status text as its button.
      a->setStatusTip(toolTipOfMenuText(QString::fromUtf8(b.text)));
      actions.push_back(a);
    }
    bar->clear();
    for (QAction* a : actions) {
      if (!a) {
        bar->addSeparator();
        continue;
      }
      bar->addAction(a);
      // The button exists only after addAction, so the filter cannot be installed earlier. Every
      // button gets it; the filter itself picks out the undo button.
      if (QWidget* w = bar->widgetForAction(a)) w->installEventFilter(tips);
    }
  };
  // This bar is never shown by the code here, but it is filled and registered like the others so
  // that its symbols can be looked up by command.
  auto* internal = new CCoolBar(false, &frame);
  internal->setObjectName("ctl59520");
  internal->hide();
  fill(internal, internalToolbar);
  internal->loadImages(131, symbols + "toolbarIntern.png");
  frame.registerToolBar(internal);
  for (int i = 0; i < CRahmen::toolbarCount; ++i) {
    // The cast is unchecked: each of the frame's toolbars must already exist and be a CCoolBar.
    auto* bar = static_cast<CCoolBar*>(frame.toolbar(i));
    fill(bar, i);
    // Bar i takes image id 120 + i, so the eleven bars use 120 to 130 and the hidden bar's 131
    // follows on.
    bar->loadImages(static_cast<unsigned>(120 + i),
                    symbols + CRahmen::toolbarInfos[static_cast<size_t>(i)].strip);
    frame.registerToolBar(bar);
    // One row each until they are arranged: a row of all eleven would make
    // the frame wider than most screens.
    if (i > 0) frame.insertToolBarBreak(bar);
  }
  // Comes last, when the bars are registered and findIn has written the id into commands it knew
  // only by name.
  frame.menuSupport().attachMenuBar(frame.menuBar());
}
