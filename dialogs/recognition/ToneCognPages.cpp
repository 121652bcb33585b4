/*
 * Builds and runs the tabs of the holistic recognition dialog and its small question and list
 * dialogs. A voice page edits one voice in the parameters the dialog holds: its handlers write the
 * value into the voice, mark the parameters as changed and ask the dialog for a new recognition.
 * transferData carries the page in either direction and does nothing before the constructor is
 * done. Numbers the page itself puts into sliders and edit fields are set under a guard, so that
 * they do not come back as input. Presets and files replace the voice while the preview rests,
 * then refresh the pages.
 */
#include "dialogs/recognition/ToneCognPages.h"

#include "dialogs/recognition/RecogDlgWidgets.h"
#include "analysis/ui/AccompHarmRhythmControl.h"
#include "analysis/ui/BassBeatAreaControl.h"
#include "analysis/ui/PitchAreaControl.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/records/ToneCognFiles.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/WndHelpers.h"
#include "platform/FileDialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using recogdlg::button;
using recogdlg::check;
using recogdlg::label;

// Loading and saving remember their last path separately, so that saving to one folder does not
// move the proposal for loading.
struct VoicePaths {
  std::string load, save;
};
// One object shared by the voice pages for as long as the program runs, so that the paths outlive
// a page that is rebuilt.
VoicePaths& voicePaths() {
  static VoicePaths p;
  return p;
}

// The tooltips of the page's controls: control id, voice type (-1 every
// type) and text.
struct PageTip {
  // The ids repeat between the voice types: 1200 is the grid list of a melody, the bar graphic of
  // an accompaniment and the first bar graphic of a bass. The type is therefore needed to pick the
  // right text.
  int id, type;
  const char* text;
};
const PageTip kPageTips[] = {
    {1002, -1, "Ordnet dieser Erkennungsstimme (Registerkarte) eine beliebige\r\n Notenbildstimme zu.\r\nBeachten Sie grundsätzlich den Unterschied zwischen Erkennungsstimmen\r\n (d.h. Registerkarten dieses Dialogs) und den Notenbildstimmen im Projekt,\r\n welche Sie im Dialog 'Stimmen' im Detail einrichten können."},
    {1100, 0, "Nur Melodietöne, die diese Lautstärke erreichen, werden notiert.\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Melodiestimmen."},
    {1101, 0, "Nur Melodietöne, die diese Lautstärke erreichen, werden notiert.\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Melodiestimmen."},
    {1100, 1, "Nur Begleitungstöne, die diese Lautstärke erreichen, werden notiert.\r\nBeachten Sie, dass bei Verwendung einer Stimmengruppe (z.B. Streicher im Orchester)\r\n der Schwellwert der ersten Stimme (-> Töne aufsammeln) auch die Notation der restlichen\r\n Stimmen der Gruppe beeinflusst. Wenn die Stimmen dünn klingen und alle nur denselben Ton\r\n spielen, regeln Sie ihren Schwellwert gemeinsam durch gedrückte Alt+Strg-Taste\r\n (mit Alt-Taste für alle Begleitungsstimmen, nicht nur die der Stimmengruppe).\r\nDieser Schwellwert wird ignoriert für Rhythmusbereiche unter 'Spielweise', welche\r\n  die Option 'Alle Akkord-Töne' verwenden."},
    {1101, 1, "Nur Begleitungstöne, die diese Lautstärke erreichen, werden notiert.\r\nBeachten Sie, dass bei Verwendung einer Stimmengruppe (z.B. Streicher im Orchester)\r\n der Schwellwert der ersten Stimme (-> Töne aufsammeln) auch die Notation der restlichen\r\n Stimmen der Gruppe beeinflusst. Wenn die Stimmen dünn klingen und alle nur denselben Ton\r\n spielen, regeln Sie ihren Schwellwert gemeinsam durch gedrückte Alt+Strg-Taste\r\n (mit Alt-Taste für alle Begleitungsstimmen, nicht nur die der Stimmengruppe).\r\nDieser Schwellwert wird ignoriert für Rhythmusbereiche unter 'Spielweise', welche\r\n  die Option 'Alle Akkord-Töne' verwenden."},
    {1100, 2, "Nur Basstöne, die diese Lautstärke erreichen, werden notiert.\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Bassstimmen."},
    {1101, 2, "Nur Basstöne, die diese Lautstärke erreichen, werden notiert.\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Bassstimmen."},
    {1106, 0, "Nur Melodietöne, die diese Länge (in Sekunden) erreichen, werden notiert.\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Melodiestimmen."},
    {1107, 0, "Nur Melodietöne, die diese Länge (in Sekunden) erreichen, werden notiert.\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Melodiestimmen."},
    {1103, 0, "Wenn aktiv, werden Gesangstöne bei der Melodiesuche bevorzugt. Bei der richtigen\r\n Einstellung des Schwellwerts (siehe oben) sollten nur noch Gesangstöne übrig bleiben."},
    {1104, 0, "Wenn aktiv, werden hohe Töne bei der Melodiesuche bevorzugt.\r\nEmpfohlen für eine instrumentale Melodie."},
    {1105, 0, "Bei Gesang ist es wegen der starken Schwankung der Tonhöhe (orange Kurve)\r\n nicht immer eindeutig, die richtigen Töne zu notieren.\r\nWenn diese Option aktiv ist, versucht sonolab, Töne, die nicht zum harmonischen Kontext\r\n (Akkordsymbol) passen, auf den benachbarten Halbton zu verschieben (z.B. cis wird zu c\r\n bei C-Dur).\r\nDies kann sich aber auch nachteilig auswirken, wenn chromatische Durchgangstöne\r\n vorhanden sind. Ausprobieren!"},
    {1202, 1, "Ist diese Option aktiv, bedeutet dies, dass diese Begleitung die erste Stimme einer\r\n Stimmengruppe darstellt (z.B. 1. Geige bei Streichern im Orchester). D.h. bei dieser\r\n Begleitung werden (entsprechend ihren Einstellungen) Töne quasi aufgesammelt, die dann\r\n in den nachfolgenden Begleitungsstimmen zum Aussetzen zur Verfügung stehen (2. Geige usw.).\r\n (Die Option 'Beginn Stimmengruppe' muss also in der ersten Stimme der Gruppe gesetzt werden,\r\n und in den übrigen Stimmen der Gruppe nicht.)\r\nDas Aussetzen der aufgesammelten Töne in den Gruppenstimmen erfolgt durch Rhythmusbereiche\r\n mit der Einstellung 'Spezielle Töne (Stimmengruppe)'.\r\nBei Verwendung aller Regler auf der Registerkarte (Lautstärke, ...) können Sie\r\n Alt+Strg drücken, um die Änderung gemeinsam für alle Stimmen der Gruppe\r\n durchzuführen."},
    {1201, 1, "Diese Einstellung bezieht sich auf alle Rhythmusbereiche des Typs 'Alle lauten Töne'\r\n und sorgt dafür, dass dort keine Halbton-Cluster zugelassen sind (d.h. der leisere\r\n Ton zweier benachbarter Halbtöne wird entfernt).\r\nDurch Deaktivieren dieser Option und Verwenden von Rhythmusbereichen 'Alle lauten Töne'\r\n kann man in der Begleitung also bewusst Dissonanzen erlauben."},
    {1210, 1, "Auswahl aus einer Reihe von Vorgaben für Harmonisierung und Rhythmus."},
    {1210, 2, "Auswahl aus einer Reihe von Vorgaben für die Spielweise."},
    {1200, 0, "Bestimmt das rhythmische Raster (Auflösung), in das die Melodietöne bei der\r\n Notation gepresst werden.\r\nBeachten Sie, dass das Raster automatisch lokal verfeinert wird, wenn mehrere\r\n benachbarte kurze Töne erkannt werden, die im groben Raster fälschlicherweise\r\n zu einem verschmelzen würden."},
    {1201, 0, "Bestimmt die kleinste Pause, die notiert werden darf.\r\nBei der Einstellung [Keine Pause] wird jede Note bis zur nächsten verlängert,\r\n aber höchstens bis zum nächsten Taktstrich."},
    {1202, 0, "Legt fest, ob Triolen notiert werden dürfen."},
    {1390, 0, "Legt fest, wie die Melodie vorgespielt werden soll.\r\n'Originaltöne (über Wave)' schneidet die gefundenen Töne (orangen Kurven)\r\n aus dem Originalklang aus und spielt sie möglichst detailgetreu über\r\n Wave-Ausgabe der Soundkarte ab.\r\n Wenn dieser Wave-Sound mit dem übrigen Midi-Sound nicht synchron klingen sollte,\r\n passen Sie bitte die Midi-Latenzzeit unter 'Extras / Optionen / Sound' an.\r\n'Tonhöhenverläufe (über Midi)' spielt die gefundenen Tonhöhenverläufe (orangen Kurven)\r\n über Midi (mittels PitchBend-Event) ab. Dieser Klang ist bei Gesang noch\r\n einigermaßen am Original und bleibt auch bei Export als Midi-Datei erhalten.\r\n'Midi-Noten, unquantisiert (über Midi)' spielt die Midi-Noten (rote Kästchen).\r\n'Midi-Noten, wie Notenbild (über Midi)' spielt die quantisierten Midi-Noten\r\n (rote Kästchen, zeitlich verschoben wie das Notenbild). Eignet sich daher zur\r\n Kontrolle des Notenbilds. Die Quantisierungsoptionen sind nur bei erweiterter\r\n Ansicht sichtbar."},
    {1350, 0, "Wave-Lautstärke für die Melodie.\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Melodiestimmen."},
    {1351, 0, "Wave-Lautstärke für die Melodie.\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Melodiestimmen."},
    {1310, -1, "Legt fest, ob der Midi-Anschlag jedes Tons ein fester Wert sein soll, oder ob er\r\n sich jeweils nach der Lautstärke des Tons im Original richten soll.\r\nBei letzterer Wahl wird im Hauptfenster eine Farblegende eingeblendet, und die\r\n Anschläge der Midi-Noten dieser Stimme werden entsprechend visualisiert."},
    {1311, -1, "Legt fest, ob der Midi-Anschlag jedes Tons ein fester Wert sein soll, oder ob er\r\n sich jeweils nach der Lautstärke des Tons im Original richten soll.\r\nBei letzterer Wahl wird im Hauptfenster eine Farblegende eingeblendet, und die\r\n Anschläge der Midi-Noten dieser Stimme werden entsprechend visualisiert."},
    {1302, -1, "Midi-Instrument"},
    {1303, -1, "Midi-Instrument"},
    {1304, 0, "Oktavierung für Midi-Klang"},
    {1400, -1, "Notenschlüssel"},
    {1401, -1, "Notenschlüssel (Oktavierung)"},
    {1402, -1, "Wenn aktiv, werden durchgezogene Taktstriche zur nächsten Notenbildstimme notiert."},
};

// The configuration controls: the pitch area per voice type, the
// accompaniment's bar, the bass's two bars.
const char* const kPitchAreaTips[3] = {
    "In der oberen Leiste 'Analyse' legen Sie fest, welcher Tonhöhenbereich\r\n bei Erkennen der Melodie beachtet werden soll (die schrägen Linien sind\r\n Übergangsbereiche, dort muss ein Ton entsprechend lauter sein, um erkannt\r\n zu werden).\r\nIn der unteren Leiste 'Notation' bestimmen Sie, in welcher Tonhöhe die\r\n gefundenen Melodietöne notiert werden (Verschiebung in Oktaven).",
    "Die obere Leiste 'Analyse' legt fest, in welchem Tonhöhenbereich\r\n beim Erkennen der Begleitung nach Tönen gesucht wird (die schrägen Linien\r\n sind Übergangsbereiche, dort muss ein Ton entsprechend lauter sein, um erkannt\r\n zu werden). Diese Einstellung muss nur selten verändert werden; sie ist\r\n nur in der erweiterten Ansicht zugänglich.\r\nIn der unteren Leiste 'Notation' bestimmen Sie, in welcher Tonhöhe die\r\n gefundenen Begleitungstöne ausgesetzt werden (Oktavierung).",
    "Die obere Leiste 'Analyse' legt fest, in welchem Tonhöhenbereich\r\n nach Basstönen gesucht wird (die schrägen Linien sind Übergangsbereiche,\r\n dort muss ein Ton entsprechend lauter sein, um erkannt zu werden).\r\n Diese Einstellung muss nur selten verändert werden; sie ist nur in\r\n der erweiterten Ansicht zugänglich.\r\nIn der unteren Leiste 'Notation' bestimmen Sie, in welcher Tonhöhe die\r\n gefundenen Basstöne notiert werden (Oktavierung).",
};
const char* const kAccompTip =
    "Die Grafik zeigt einen Takt. Bearbeitung mit linker/rechter Maustaste.\r\nIn der oberen Leiste 'Harmonisierung' definieren Sie Bereiche gleichbleibender\r\n  Harmonik. D.h. sonolab betrachtet in jedem dieser Bereiche die Harmonik\r\n  als gleichförmig und analysiert aus dem Tonteppich ein entsprechendes Akkordsymbol.\r\n  Die erkannte Harmonik der ersten Begleitungsstimme (B1) erscheint oben im Notenbildfenster.\r\n  (Zur Analyse der Harmonik wird der Tonhöhenbereich verwendet, wie oben unter 'Analyse'\r\n  eingestellt, plus der Analyse-Tonhöhenbereich der Bassstimme Ba1).\r\nIn der unteren Leiste 'Rhythmus' legen Sie fest, nach welcher Form bzw. in welchem\r\n Rhythmus die gefundene Harmonik ausgesetzt werden soll. Dabei gibt es eine Reihe\r\n von Möglichkeiten, Details entnehmen Sie bitte dem Handbuch.";
// The index is that of m_bass: 0 for the permitted tone changes, 1 for the forced new attacks.
const char* const kBassTips[2] = {
    "Die Grafik zeigt einen Takt. Bearbeitung mit linker/rechter Maustaste.\r\nDefinieren Sie hier Bereiche, an deren Grenzen sich der Basston ändern darf.\r\n In jedem Bereich wird der Ton also als konstant angesehen; möchten Sie mehr\r\n Tonänderungen zulassen (z.B. Durchgangstöne), müssen Sie entsprechend mehr\r\n Bereiche erstellen.",
    "Die Grafik zeigt einen Takt. Bearbeitung mit linker/rechter Maustaste.\r\nErstellen Sie hier den gewünschten Rhythmus durch Anlegen von Bereichen.\r\n Beim Beginn jedes Bereichs wird der Basston neu angeschlagen.",
};

// Turns a note value into a list item: 8 gives item 3, "1 / 8". Values of 0 and below give item 0,
// as they have no logarithm. The list of rests starts with "[Keine Pause]", so its callers add 1.
int log2Item(int value) { return value <= 0 ? 0 : roundToInt(std::log2(static_cast<double>(value))); }

// A voice replaced by a preset or a file: the preview rests meanwhile. The
// page may be rebuilt on the way, so these hold only the dialog.
struct PausedPreview {
  // The two flags as they stood before the pause, so that a preview the user had switched off
  // stays off afterwards.
  bool sound, optic;
};
// The flags are saved before they are cleared, and the request lets the dialog act on the cleared
// state. Each call needs a resumePreview with the returned value, on failure paths too, or both
// previews stay off.
PausedPreview pausePreview(CToneCognDlg& dlg) {
  const PausedPreview was{dlg.m_bSoundPreview, dlg.m_bOpticPreview};
  dlg.m_bSoundPreview = dlg.m_bOpticPreview = false;
  dlg.requestRecognition();
  return was;
}
// Both flags must be back before the request, so that the recognition it leads to finds them set
// as they were.
void resumePreview(CToneCognDlg& dlg, const PausedPreview& was) {
  dlg.m_bSoundPreview = was.sound;
  dlg.m_bOpticPreview = was.optic;
  dlg.requestRecognition();
}
// The staff voices, their names and every page after a voice was replaced.
void afterVoiceReplaced(CToneCognDlg& dlg) {
  // The order matters. Names and staff voice lists are brought up to date before the pages refill
  // their lists from them, and transferPages(true) comes after the refill, because refilling loses
  // each page's selection and transferData sets it by its index.
  dlg.nameStaffVoices();
  dlg.collectStaffVoices();
  dlg.checkVoices();
  for (CToneCognPage* p : dlg.pages()) p->refillStaffVoices();
  dlg.m_bParamsChanged = true;
  dlg.transferPages(true);
  dlg.syncVoiceSettings(1, -1, false);
  dlg.notifyDocument();
}

// A check box that shows and sets a 0/1 flag, appended to box.
QCheckBox* addFlagCheck(const char* text, QWidget* parent, int id, int32_t& flag, QBoxLayout* box) {
  QCheckBox* c = check(text, parent, id);
  c->setChecked(flag != 0);
  // The check box writes straight into the caller's variable, without any transfer on closing. The
  // variable must therefore live as long as the parent; the callers pass members of the dialog
  // itself or of the recognition dialog's configuration.
  QObject::connect(c, &QCheckBox::clicked, parent, [&flag](bool on) { flag = on ? 1 : 0; });
  box->addWidget(c);
  return c;
}

// The closing buttons of a small dialog, right-aligned: yes (IDOK) after
// beforeOk, no (IDCANCEL) and, if wanted, "Hilfe" (IDHELP).
void addCloseButtons(CBaseDialog* dlg, QBoxLayout* box, const char* yesText, const char* noText, bool withHelp,
                     const std::function<void()>& beforeOk = {}) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  QPushButton* yes = button(yesText, dlg, IDOK);
  QPushButton* no = button(noText, dlg, IDCANCEL);
  row->addWidget(yes);
  row->addWidget(no);
  if (withHelp) row->addWidget(button("Hilfe", dlg, IDHELP));
  box->addLayout(row);
  // The lambda keeps its own copy of beforeOk, since the parameter is gone by the time of the
  // click. It runs before done(), while the controls still hold what the user chose; "no" skips
  // it.
  QObject::connect(yes, &QPushButton::clicked, dlg, [dlg, beforeOk] {
    if (beforeOk) beforeOk();
    dlg->done(IDOK);
  });
  QObject::connect(no, &QPushButton::clicked, dlg, [dlg] { dlg->done(IDCANCEL); });
}

}  // namespace

// ---- A voice page ------------------------------------------------------------------

CToneCognPage::CToneCognPage(CToneCognDlg& dlg, int index, const std::string& caption)
    : m_dlg(dlg), m_nVoice(index), m_caption(caption) {
  // The clamp guarantees a type of 0, 1 or 2, which later serves as an index into the pitch area
  // tooltips and as an offset for the page's name.
  m_nType = std::clamp<int>(dlg.m_param.vVoices[static_cast<size_t>(index)].nType, 0, 2);
  // Read once, here: controls are hidden or locked while the page is built, so another view mode
  // needs a newly built page.
  const bool extended = dlg.m_conf.m_bExtended != 0;
  // The extended pages are named page301 to page303, the simple ones page304 to page306. A simple
  // accompaniment page, type 1, is page305.
  setObjectName(QString("page%1").arg((extended ? 301 : 304) + m_nType));
  auto* box = new QVBoxLayout(this);

  auto* head = new QHBoxLayout;
  m_active = check("Aktiv", this, 1001);
  head->addWidget(m_active);
  head->addWidget(label("Notenbildstimme:", this));
  m_staffVoice = new QComboBox(this);
  m_staffVoice->setObjectName(ctlName(1002));
  head->addWidget(m_staffVoice, 1);
  QPushButton* presets = button("Vorgaben", this, 3000);
  head->addWidget(presets);
  box->addLayout(head);

  // "Tonhöhenbereich:" over the keyboard; its upper bar is editable for a
  // melody and otherwise only in the extended view.
  box->addWidget(label("Tonhöhenbereich:", this));
  m_pitchArea = new CPitchAreaControl;
  m_pitchArea->Create(CRect(0, 0, 440, 64), this, RGB(0xEA, 0xF2, 0xFB), m_nType == 0 || extended, true);
  m_pitchArea->setObjectName(ctlName(1102));
  m_pitchArea->setMinimumSize(440, 64);
  box->addWidget(m_pitchArea);
  connect(m_pitchArea, &CPitchAreaControl::configNotify, this, [this](int code) { onConfigNotify(code); });
  if (m_nType != CToneCognVoice::melody) {
    auto* cfgHead = new QHBoxLayout;
    cfgHead->addWidget(label(m_nType == 1 ? "Harmonisierung / Rhythmus:" : "Erlaubte Tonwechsel:", this));
    cfgHead->addStretch(1);
    QPushButton* cfgPresets = button("Vorgaben", this, 1210);
    cfgPresets->setToolTip(QString::fromUtf8(m_nType == 1 ? "Auswahl aus einer Reihe von Vorgaben für Harmonisierung und Rhythmus."
                                                          : "Auswahl aus einer Reihe von Vorgaben für die Spielweise."));
    cfgHead->addWidget(cfgPresets);
    box->addLayout(cfgHead);
    connect(cfgPresets, &QPushButton::clicked, this, [this] { showConfigMenu(); });
    if (m_nType == CToneCognVoice::accompaniment) {
      m_accomp = new CAccompHarmRhythmControl;
      m_accomp->Create(CRect(0, 0, 440, 90), this);
      m_accomp->setObjectName(ctlName(1200));
      m_accomp->setMinimumSize(440, 90);
      box->addWidget(m_accomp);
      // The control's own code is dropped. With -1, onConfigNotify passes by the pitch area's
      // codes 0 to 3 and reads the accompaniment and bass controls instead.
      connect(m_accomp, &CAccompHarmRhythmControl::configNotify, this, [this](int) { onConfigNotify(-1); });
    } else {
      // Control 0 edits bassChanges and control 1 bassAttacks. The same index goes into Create,
      // the control ids 1200 and 1201, the presets and the tooltips, so the order must not change.
      for (int i = 0; i < 2; ++i) {
        if (i == 1) box->addWidget(label("Erzwungene Wiederanschläge:", this));
        m_bass[i] = new CBassBeatAreaControl;
        m_bass[i]->Create(CRect(0, 0, 440, 40), this, i);
        m_bass[i]->setObjectName(ctlName(1200 + i));
        m_bass[i]->setMinimumSize(440, 40);
        box->addWidget(m_bass[i]);
        connect(m_bass[i], &CBassBeatAreaControl::configNotify, this, [this](int) { onConfigNotify(-1); });
      }
    }
  }

  auto* grid = new QGridLayout;
  box->addLayout(grid);
  int row = 0;
  // Builds one labelled row for parameter nr. addParam creates the slider and the edit field that
  // are placed here, and it writes into slot nr, so the lambda may not be called before the four
  // vectors below have their size.
  auto numeric = [&](int nr, const char* text, const Param& p) {
    addParam(nr, p);
    m_labels[static_cast<size_t>(nr)] = label(text, this);
    grid->addWidget(m_labels[static_cast<size_t>(nr)], row, 0);
    grid->addWidget(m_sliders[static_cast<size_t>(nr)], row, 1);
    grid->addWidget(m_edits[static_cast<size_t>(nr)], row, 2);
    ++row;
  };
  // Parameters 0 to 3 (threshold, base volume, fixed velocity, velocity factor) exist on each
  // page; 4 (shortest duration) and 5 (wave volume) belong to the melody. The number is the index
  // into all four vectors.
  m_params.resize(m_nType == CToneCognVoice::melody ? 6 : 4);
  m_edits.resize(m_params.size());
  m_sliders.resize(m_params.size());
  m_labels.resize(m_params.size());
  // A ratio from 10^-6 to 1 on a logarithmic slider of 1000 steps, shown as ten times its
  // logarithm: -60.0 to 0.0.
  numeric(0, "Schwellwert:", {1, 1101, 1100, -6, 0, 0, 1, 1000});
  if (m_nType == CToneCognVoice::melody) {
    // Counted in steps of 0.01: 5 to 50 steps are 0.05 to 0.50 seconds, which takes 45 slider
    // steps.
    numeric(4, "Dauer:", {3, 1107, 1106, 5, 50, 0.01, 2, 45});
    m_flags[0] = check("Gesang bevorzugen", this, 1103);
    m_flags[1] = check("hohe Töne bevorzugen", this, 1104);
    m_flags[2] = check("unsaubere Töne verbessern", this, 1105);
    for (QCheckBox* c : m_flags) {
      grid->addWidget(c, row++, 0, 1, 3);
      // clicked comes from the user and not from setChecked, so transferData can fill the boxes
      // without starting a recognition. The same holds for activated and setCurrentIndex in the
      // lists.
      connect(c, &QCheckBox::clicked, this, [this] { afterVoiceChange(); });
    }
    grid->addWidget(label("Art:", this), row, 0);
    m_playKind = new QComboBox(this);
    m_playKind->setObjectName(ctlName(1390));
    for (const char* t : {"Originaltöne (über Wave)", "Tonhöhenverläufe (über Midi)",
                          "Midi-Noten, unquantisiert (über Midi)", "Midi-Noten, wie Notenbild (über Midi)"})
      m_playKind->addItem(QString::fromUtf8(t));
    grid->addWidget(m_playKind, row++, 1, 1, 2);
    // afterVoiceChange first writes the new mode into the voice, because updateSoundGroups reads
    // it from there to swap the MIDI and wave controls.
    connect(m_playKind, &QComboBox::activated, this, [this] {
      afterVoiceChange();
      updateSoundGroups();
    });
    numeric(5, "Lautstärke:", {1, 1351, 1350, -2, 2, 0, 1, 1000});
    m_quantRow = new QWidget(this);
    auto* q = new QHBoxLayout(m_quantRow);
    q->setContentsMargins(0, 0, 0, 0);
    auto* gridCombo = new QComboBox(this);
    gridCombo->setObjectName(ctlName(1200));
    for (int d : {1, 2, 4, 8, 16, 32}) gridCombo->addItem(QString::fromStdString(fmt::format("1 / {}", d)));
    auto* restCombo = new QComboBox(this);
    restCombo->setObjectName(ctlName(1201));
    restCombo->addItem("[Keine Pause]");
    for (int d : {1, 2, 4, 8, 16, 32}) restCombo->addItem(QString::fromStdString(fmt::format("1 / {}", d)));
    auto* triplets = new QComboBox(this);
    triplets->setObjectName(ctlName(1202));
    triplets->addItem("Nicht erlaubt");
    triplets->addItem("Erlaubt");
    q->addWidget(label("Raster:", this));
    q->addWidget(gridCombo);
    q->addWidget(label("Kleinste Pause:", this));
    q->addWidget(restCombo);
    q->addWidget(label("Triolen:", this));
    q->addWidget(triplets);
    grid->addWidget(m_quantRow, row++, 0, 1, 3);
    for (QComboBox* c : {gridCombo, restCombo, triplets})
      connect(c, &QComboBox::activated, this, [this, gridCombo, restCombo, triplets] {
        // These three lists are written to the voice here, because transferData(false) does not
        // read them. Items are powers of two: grid item 3 is 1 << 3 = 8, an eighth. The list of
        // rests is one item ahead, so its item 3 is 1 << 2 = 4, a quarter.
        CToneCognMelodyParams& m = voice().melodySection;
        m.nGrid = 1 << gridCombo->currentIndex();
        m.nMinRest = restCombo->currentIndex() == 0 ? 0 : 1 << (restCombo->currentIndex() - 1);
        m.bTriplets = triplets->currentIndex();
        // The values are denominators, so the larger number is the shorter rest. Grid 8 with rest
        // 16 is corrected to rest 8, which is item log2(8) + 1 = 4. "[Keine Pause]" is 0 and never
        // triggers this.
        const bool corrected = m.nMinRest > m.nGrid;
        if (corrected) {
          m.nMinRest = m.nGrid;
          restCombo->setCurrentIndex(log2Item(m.nGrid) + 1);
        }
        afterVoiceChange();
        // The box comes last, when the corrected value is already in the voice and its recognition
        // requested.
        if (corrected)
          AfxMessageBox("Die kleinste Pause darf nicht kleiner sein als das Quantisierungsraster. Der Wert wurde "
                        "korrigiert.",
                        MB_OK | MB_ICONINFORMATION);
      });
  } else if (m_nType == CToneCognVoice::accompaniment) {
    QCheckBox* noSemis = check("keine Halbtöne", this, 1201);
    QCheckBox* group = check("Beginn Stimmengruppe", this, 1202);
    grid->addWidget(noSemis, row++, 0, 1, 3);
    grid->addWidget(group, row++, 0, 1, 3);
    connect(noSemis, &QCheckBox::clicked, this, [this](bool on) {
      // Written here because transferData(false) leaves the two accompaniment flags alone;
      // afterVoiceChange then collects the rest of the page.
      voice().accompSection.bNoSemitones = on ? 1 : 0;
      afterVoiceChange();
    });
    connect(group, &QCheckBox::clicked, this, [this](bool on) {
      voice().accompSection.bGroupStart = on ? 1 : 0;
      afterVoiceChange();
    });
  }
  numeric(1, "Grundlautstärke:", {2, 1301, 1300, 0, 127, 1, 0, 127});
  m_velFixed = new QRadioButton("fest", this);
  m_velFixed->setObjectName(ctlName(1310));
  m_velVar = new QRadioButton("variabel wie Original", this);
  m_velVar->setObjectName(ctlName(1311));
  grid->addWidget(m_velFixed, row, 0);
  grid->addWidget(m_velVar, row + 1, 0);
  // The radio buttons stand where the labels would be, so these two get their controls through
  // addParam alone and have no entry in m_labels. Code that goes through the labels must leave out
  // 2 and 3.
  addParam(2, {2, 1320, 1322, 1, 127, 1, 0, 126});
  addParam(3, {0, 1321, 1323, 0, 5, 0, 2, 1000});
  grid->addWidget(m_sliders[2], row, 1);
  grid->addWidget(m_edits[2], row, 2);
  grid->addWidget(m_sliders[3], row + 1, 1);
  grid->addWidget(m_edits[3], row + 1, 2);
  row += 2;
  for (QRadioButton* r : {m_velFixed, m_velVar})
    connect(r, &QRadioButton::clicked, this, [this] {
      // The two buttons share a parent and so exclude each other; one look at m_velVar settles it
      // for a click on either. updateEnabled then swaps which of the parameters 2 and 3 can be
      // edited.
      voice()._bVelVar() = m_velVar->isChecked() ? 1 : 0;
      m_dlg.m_bParamsChanged = true;
      updateEnabled();
      m_dlg.requestRecognition();
    });
  // row is passed by reference and comes back pointing below the instrument, octave and clef rows.
  buildSoundAndClefControls(grid, row, extended);
  QCheckBox* barLine = check("Taktstriche", this, 1402);
  grid->addWidget(barLine, row++, 0, 1, 3);
  connect(barLine, &QCheckBox::clicked, this, [this](bool on) {
    // The flag has to be in the voice before the settings are synchronised, and
    // transferData(false) does not read this box.
    voice()._bBarLine() = on ? 1 : 0;
    m_dlg.syncVoiceSettings(1, m_nVoice, false);
    m_dlg.notifyDocument();
    afterVoiceChange();
  });
  box->addStretch(1);

  // The simple view hides what is rarely needed.
  if (!extended) {
    // These controls are hidden, not left out: transferData still fills and reads the parameters
    // among them, so a simple page carries along what was set in the extended view.
    std::vector<int> hidden = {1310, 1311, 1320, 1321, 1322, 1323, 1402};
    for (int id : hidden)
      if (QWidget* w = findChild<QWidget*>(ctlName(id))) w->hide();
    if (m_quantRow) m_quantRow->hide();
  }

  connect(m_active, &QCheckBox::clicked, this, [this] { onActive(); });
  connect(m_staffVoice, &QComboBox::activated, this, [this] { onStaffVoice(); });
  connect(presets, &QPushButton::clicked, this, [this] { showMenu(); });

  // Tooltips of the controls every page has.
  const std::string W = m_nType == 0 ? "Melodie" : m_nType == 1 ? "Begleitungs" : "Bass";
  // Accompaniments can form groups, so their tooltips name a second key combination; for the other
  // types the addition is empty.
  const std::string G = m_nType == 1
                            ? "\r\nAlt+Strg-Taste bewirkt gemeinsame Anpassung bei allen Stimmen der Stimmengruppe."
                            : "";
  std::string activeTip = "Schaltet diese Erkennungsstimme (Registerkarte) an oder aus.\r\nWirkt sich sowohl "
                          "akustisch als auch optisch aus.\r\nAlt-Taste bewirkt gemeinsames Ein-/Ausschalten aller " +
                          W + "stimmen.";
  if (m_nType == 1)
    activeTip += "\r\nAlt+Strg-Taste bewirkt gemeinsames Ein-/Ausschalten aller Stimmen der Stimmengruppe.";
  m_active->setToolTip(QString::fromStdString(activeTip));
  presets->setToolTip(QString::fromStdString("Auswahl einer Vorgabe für diese " + W +
                                             "stimme (Registerkarte),\r\n oder Speichern oder Laden dieser Stimme "
                                             "als Datei."));
  const QString volTip = QString::fromStdString(
      "Midi-Grundlautstärke (0 - 127).\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen " + W + "stimmen." + G);
  m_edits[1]->setToolTip(volTip);
  m_sliders[1]->setToolTip(volTip);
  const QString fixedTip = QString::fromStdString(
      "Wert für festen Midi-Anschlag (1 - 127).\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen " + W + "stimmen." + G);
  m_sliders[2]->setToolTip(fixedTip);
  m_edits[2]->setToolTip(fixedTip);
  std::string factorTip =
      "Umrechnungsfaktor zwischen originaler Wave-Lautstärke und Midi-Anschlag.\r\n Alt-Taste bewirkt gemeinsame "
      "Anpassung bei allen " + W + "stimmen.\r\n";
  if (m_nType == 1) factorTip += " Alt+Strg-Taste bewirkt gemeinsame Anpassung bei allen Stimmen der Stimmengruppe.\r\n";
  factorTip += "Orientieren Sie sich an der Farblegende im Hauptfenster, um den Wert\r\n optimal einzustellen.";
  m_sliders[3]->setToolTip(QString::fromStdString(factorTip));
  m_edits[3]->setToolTip(QString::fromStdString(factorTip));
  m_pitchArea->setToolTip(QString::fromUtf8(kPitchAreaTips[m_nType]));
  if (m_accomp) m_accomp->setToolTip(QString::fromUtf8(kAccompTip));
  for (int i = 0; i < 2; ++i)
    if (m_bass[static_cast<size_t>(i)]) m_bass[static_cast<size_t>(i)]->setToolTip(QString::fromUtf8(kBassTips[i]));

  // The table runs last and replaces a tooltip set above for the same id. Controls this page does
  // not have are not found and are skipped.
  for (const PageTip& t : kPageTips)
    if (t.type < 0 || t.type == m_nType)
      if (QWidget* w = findChild<QWidget*>(ctlName(t.id))) w->setToolTip(QString::fromUtf8(t.text));

  refillStaffVoices();
  // Until this is set, transferData, onEdit and onSlider do nothing, so signals sent while the
  // controls are built cannot change the voice. The controls hold no voice data yet; a
  // transferData(true) has to follow.
  m_bInit = true;
}

// Looked up anew on each call instead of being stored, so the page follows when the dialog puts
// another voice at this index. m_nVoice must be a valid index; nothing is tested here.
CToneCognVoice& CToneCognPage::voice() { return m_dlg.m_param.vVoices[static_cast<size_t>(m_nVoice)]; }

// The caption alone or with the staff voice: "B2" and a staff voice "Flöte" give "B2: Flöte". An
// index outside the project's staff voices gives an empty name.
std::string CToneCognPage::getTabTitle(bool withStaffVoice) const {
  if (!withStaffVoice) return m_caption;
  const int s = m_dlg.m_param.vnScoreVoice[static_cast<size_t>(m_nVoice)];
  const auto& staff = m_dlg.host().voices();
  const std::string name = s >= 0 && s < static_cast<int>(staff.size()) ? staff[static_cast<size_t>(s)].name : "";
  return m_caption + ": " + name;
}

// Creates the edit field and slider of parameter nr without placing them; the caller puts them
// into the grid. Both report their changes by number, so one pair of handlers serves all
// parameters.
void CToneCognPage::addParam(int nr, const Param& p) {
  m_params[static_cast<size_t>(nr)] = p;
  auto* e = new QLineEdit(this);
  e->setObjectName(ctlName(p.edit));
  e->setMaximumWidth(70);
  auto* s = new QSlider(Qt::Horizontal, this);
  s->setObjectName(ctlName(p.slider));
  s->setRange(0, p.steps);
  // Kinds 0 and 1 are logarithmic and get one tick for each power of ten: the threshold's 1000
  // steps over 6 powers give an interval of 167. max() keeps the interval from becoming 0.
  if (p.kind <= 1) {
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(std::max(1, roundToInt(p.steps / (p.hi - p.lo))));
  }
  m_edits[static_cast<size_t>(nr)] = e;
  m_sliders[static_cast<size_t>(nr)] = s;
  connect(e, &QLineEdit::textChanged, this, [this, nr] { onEdit(nr); });
  // A slider moved by showParam or onEdit is stopped here by the guard. The edit field needs no
  // such test, since onEdit makes it itself.
  connect(s, &QSlider::valueChanged, this, [this, nr, s](int pos) {
    if (!m_guard) onSlider(nr, pos);
    (void)s;
  });
}

// Returns a reference, used for reading as well as writing. Parameters 1 and 2 are whole numbers
// and belong to getParamIntValue; callers choose by kind 2. Asking for a number of the wrong sort,
// or for 4 or 5 on a page that is no melody, ends in fatalError.
double& CToneCognPage::getParamDoubleValue(int nr) {
  CToneCognVoice& v = voice();
  switch (nr) {
    case 0: return v._dThr();
    case 3: return v._dVelVarF();
    case 4:
      if (m_nType == CToneCognVoice::melody) return v.melodySection.dMinDur;
      break;
    case 5:
      if (m_nType == CToneCognVoice::melody) return v.melodySection.dWaveVol;
      break;
    default: break;
  }
  fatalError("CToneCognPage::getParamDoubleValue - Invalid nr");
}

int32_t& CToneCognPage::getParamIntValue(int nr) {
  CToneCognVoice& v = voice();
  if (nr == 1) return v._nVol();
  if (nr == 2) return v._nVelFixed();
  fatalError("CToneCognPage::getParamIntValue - Invalid nr");
}

int CToneCognPage::sliderPos(int nr) const {
  const Param& p = m_params[static_cast<size_t>(nr)];
  // The getters return writable references and are not const; this method merely reads through
  // them.
  auto* self = const_cast<CToneCognPage*>(this);
  switch (p.kind) {
    case 0:
    case 1: {
      double v = self->getParamDoubleValue(nr);
      // A ratio of 0 has no logarithm, so it is treated as the lower end of the range, which puts
      // the slider at 0.
      if (v <= 0) v = std::pow(10.0, p.lo);
      // A threshold of 0.001 has the logarithm -3 and gives 1000 * (-3 + 6) / 6 = 500, the middle.
      // Values beyond the range stop at the nearer end.
      return std::clamp(roundToInt(p.steps * (std::log10(v) - p.lo) / (p.hi - p.lo)), 0, p.steps);
    }
    case 2: return std::clamp(self->getParamIntValue(nr) - static_cast<int>(p.lo), 0, p.steps);
    default:
      // A duration of 0.20 is 20 steps of 0.01; less the lower limit of 5 this is position 15.
      // Rounding is needed because such quotients are rarely exact.
      return std::clamp(roundToInt(self->getParamDoubleValue(nr) / p.step) - static_cast<int>(p.lo), 0, p.steps);
  }
}

// Shows the stored value in both controls. transferData(false) later reads the number from the
// text, so the digits written here are the precision that is kept.
void CToneCognPage::showParam(int nr) {
  const Param& p = m_params[static_cast<size_t>(nr)];
  std::string text;
  switch (p.kind) {
    case 0: text = formatSignificant(getParamDoubleValue(nr), 2); break;
    case 1: {
      double v = getParamDoubleValue(nr);
      // As in sliderPos, 0 is shown as the lower limit: a threshold of 0 appears as -60.0. The
      // voice itself is not changed by showing it.
      if (v <= 0) v = std::pow(10.0, p.lo);
      text = fmt::sprintf("%.1f", 10.0 * std::log10(v));
      break;
    }
    case 2: text = std::to_string(getParamIntValue(nr)); break;
    default: text = fmt::sprintf("%.*f", p.decimals, getParamDoubleValue(nr)); break;
  }
  // setText and setValue send the same signals as typing and dragging. Without the guard the
  // rounded text would be parsed and written over the value just shown.
  m_guard = true;
  m_edits[static_cast<size_t>(nr)]->setText(QString::fromStdString(text));
  m_sliders[static_cast<size_t>(nr)]->setValue(sliderPos(nr));
  m_guard = false;
}

// Turns text into the value to store, without touching the voice, and returns false for what
// cannot be accepted. It is the counterpart of showParam, so the two must agree on each kind's
// unit.
bool CToneCognPage::parseParam(int nr, const QString& text, double& value) const {
  const Param& p = m_params[static_cast<size_t>(nr)];
  bool ok = false;
  const QString t = text.trimmed();
  // Whole numbers must lie within the limits and are refused, not clamped: with limits of 1 and
  // 127, both 0 and 128 fail.
  if (p.kind == 2) {
    const int v = t.toInt(&ok);
    if (!ok || v < p.lo || v > p.hi) return false;
    value = v;
    return true;
  }
  const double x = t.toDouble(&ok);
  if (!ok || !std::isfinite(x)) return false;
  // Kinds 0 and 1 have no upper limit here. A wave volume of 25 is stored as 10^2.5, about 316,
  // although the slider ends at 100 and stays at its right end.
  switch (p.kind) {
    case 0:
      if (x <= 0) return false;
      value = x;
      return true;
    case 1: {
      // A level whose ratio is not finite (or 0) is no entry.
      const double v = std::pow(10.0, x / 10.0);
      // An entry of 4000 overflows to infinity and -4000 becomes 0; both are refused. An ordinary
      // -30 gives 0.001.
      if (!std::isfinite(v) || v <= 0) return false;
      value = v;
      return true;
    }
    default: {
      // The limits are checked on the rounded step, but the value is kept as typed: a duration of
      // 0.053 counts as step 5, is accepted and stays 0.053. 0.52 is step 52, above 50, and fails.
      const double steps = std::round(x / p.step);
      if (steps < p.lo || steps > p.hi) return false;
      value = x;
      return true;
    }
  }
}

// Runs on each keystroke. Text that is no value yet, such as a lone minus sign, is passed over in
// silence and the voice keeps its last valid value; the message comes from transferData(false).
// Other voices are not adjusted from here.
void CToneCognPage::onEdit(int nr) {
  if (m_guard || !m_bInit) return;
  double v = 0;
  if (!parseParam(nr, m_edits[static_cast<size_t>(nr)]->text(), v)) return;
  if (m_params[static_cast<size_t>(nr)].kind == 2) getParamIntValue(nr) = static_cast<int32_t>(v);
  else getParamDoubleValue(nr) = v;
  m_dlg.m_bParamsChanged = true;
  // The slider alone follows. Rewriting the text with showParam would change the field under the
  // user's hands while typing.
  m_guard = true;
  m_sliders[static_cast<size_t>(nr)]->setValue(sliderPos(nr));
  m_guard = false;
  m_dlg.requestRecognition();
}

// The inverse of sliderPos, followed by the joint adjustment. Position 500 of the threshold gives
// 10^(-6 + 0.5 * 6) = 0.001, position 99 of the fixed velocity 1 + 99 = 100, and position 15 of
// the duration (5 + 15) * 0.01 = 0.20.
void CToneCognPage::onSlider(int nr, int pos) {
  if (!m_bInit) return;
  const Param& p = m_params[static_cast<size_t>(nr)];
  double dv = 0;
  int iv = 0;
  switch (p.kind) {
    case 0:
    case 1: dv = std::pow(10.0, p.lo + static_cast<double>(pos) / p.steps * (p.hi - p.lo)); break;
    case 2: iv = static_cast<int>(p.lo) + pos; break;
    default: dv = (p.lo + pos) * p.step; break;
  }
  if (p.kind == 2) getParamIntValue(nr) = iv;
  else getParamDoubleValue(nr) = dv;
  showParam(nr);
  m_dlg.m_bParamsChanged = true;
  // Joint adjustment of the voices the modifier keys name.
  if (m_dlg.m_jointVoices.size() > 1)
    for (int other : m_dlg.m_jointVoices) {
      // The other voices receive the same value, not the same change, so differences between them
      // are lost. This page was served above.
      if (other == m_nVoice) continue;
      for (CToneCognPage* page : m_dlg.pages()) {
        // Voices of another type are left alone, even if the joint list names them: parameters 4
        // and 5 exist for melodies alone, and asking another page for them would be fatal.
        if (page->voiceIndex() != other || page->voiceType() != m_nType) continue;
        if (p.kind == 2) page->getParamIntValue(nr) = iv;
        else page->getParamDoubleValue(nr) = dv;
        page->showParam(nr);
      }
    }
  // One request after the loop covers this voice and those adjusted with it.
  m_dlg.requestRecognition();
}

// Item n of the list is entry n of m_namedStaffVoices, not staff voice n: with the entries 1, 4
// and 12, item 1 means staff voice 4. Refilling loses the selection, so transferData(true) has to
// follow.
void CToneCognPage::refillStaffVoices() {
  m_staffVoice->clear();
  for (int s : m_dlg.m_namedStaffVoices)
    m_staffVoice->addItem(QString::fromStdString(m_dlg.host().voices()[static_cast<size_t>(s)].name));
}

// Carries the page's data from the voice to the controls (true) or back (false). The result is
// false when a number cannot be read; what was copied before that number then stays in the
// parameters.
bool CToneCognPage::transferData(bool toControls) {
  if (!m_bInit) return true;
  CToneCognVoice& v = voice();
  auto& P = m_dlg.m_param;
  const size_t i = static_cast<size_t>(m_nVoice);
  if (toControls) {
    m_active->setChecked(P.vbActive[i] != 0);
    const auto& named = m_dlg.m_namedStaffVoices;
    // The list position has to be searched, as the parameters hold the staff voice's number. One
    // that is not in the list leaves the list without a selection.
    const auto it = std::find(named.begin(), named.end(), P.vnScoreVoice[i]);
    m_staffVoice->setCurrentIndex(it == named.end() ? -1 : static_cast<int>(it - named.begin()));
    for (int nr = 0; nr < paramCount(); ++nr) showParam(nr);
    m_velFixed->setChecked(!v._bVelVar());
    m_velVar->setChecked(v._bVelVar() != 0);
    if (auto* b = findChild<QCheckBox*>(ctlName(1402))) b->setChecked(v._bBarLine() != 0);
    refreshPitchAreas();
    if (m_accomp) m_accomp->setConfig(v.accompSection.accompConfig);
    if (m_bass[0]) m_bass[0]->setConfig(v.bassSection.bassChanges);
    if (m_bass[1]) m_bass[1]->setConfig(v.bassSection.bassAttacks);
    if (m_nType == CToneCognVoice::melody) {
      const CToneCognMelodyParams& m = v.melodySection;
      m_flags[0]->setChecked(m.bPreferSinging != 0);
      m_flags[1]->setChecked(m.bPreferHigh != 0);
      m_flags[2]->setChecked(m.bImproveUnclean != 0);
      m_playKind->setCurrentIndex(std::clamp<int>(m.nPlayMode, 0, 3));
      // findChild is told the class as well as the id. These ids mean other controls on the other
      // pages, so the lookups must stay inside the test for the type.
      findChild<QComboBox*>(ctlName(1200))->setCurrentIndex(std::clamp(log2Item(m.nGrid), 0, 5));
      // 0 means no rest and is item 0; a quarter, 4, is log2(4) + 1 = item 3. The lower clamp of 1
      // keeps a real rest from being shown as "[Keine Pause]".
      findChild<QComboBox*>(ctlName(1201))->setCurrentIndex(m.nMinRest <= 0 ? 0 : std::clamp(log2Item(m.nMinRest) + 1, 1, 6));
      findChild<QComboBox*>(ctlName(1202))->setCurrentIndex(m.bTriplets ? 1 : 0);
    } else if (m_nType == CToneCognVoice::accompaniment) {
      findChild<QCheckBox*>(ctlName(1201))->setChecked(v.accompSection.bNoSemitones != 0);
      findChild<QCheckBox*>(ctlName(1202))->setChecked(v.accompSection.bGroupStart != 0);
    }
    showSoundAndClef();
    updateEnabled();
    updateSoundGroups();
    return true;
  }
  P.vbActive[i] = m_active->isChecked() ? 1 : 0;
  const int sel = m_staffVoice->currentIndex();
  // Without a selection the staff voice in the parameters stays as it is.
  if (sel >= 0 && sel < static_cast<int>(m_dlg.m_namedStaffVoices.size()))
    P.vnScoreVoice[i] = m_dlg.m_namedStaffVoices[static_cast<size_t>(sel)];
  for (int nr = 0; nr < paramCount(); ++nr) {
    double x = 0;
    if (!parseParam(nr, m_edits[static_cast<size_t>(nr)]->text(), x)) {
      // The page is brought to the front first, since the field may be on a tab that is not
      // showing and could not take the focus otherwise.
      if (auto* sheet = m_dlg.sheet()) sheet->setCurrentWidget(this);
      m_dlg.requestRecognition();
      AfxMessageBox("Ungültige Eingabe.", MB_OK | MB_ICONERROR);
      // Set after the message box is closed, so that the cursor ends up in the field to be
      // corrected.
      m_edits[static_cast<size_t>(nr)]->setFocus();
      return false;
    }
    if (m_params[static_cast<size_t>(nr)].kind == 2) getParamIntValue(nr) = static_cast<int32_t>(x);
    else getParamDoubleValue(nr) = x;
  }
  v._bVelVar() = m_velVar->isChecked() ? 1 : 0;
  readSoundAndClef();
  m_pitchArea->getConfig(v._pitchArea());
  if (m_accomp) m_accomp->getConfig(v.accompSection.accompConfig);
  if (m_bass[0]) m_bass[0]->getConfig(v.bassSection.bassChanges);
  if (m_bass[1]) m_bass[1]->getConfig(v.bassSection.bassAttacks);
  // Grid, shortest rest and triplets are missing here on purpose of the layout above: their lists
  // write into the voice themselves when the user picks an item.
  if (m_nType == CToneCognVoice::melody) {
    CToneCognMelodyParams& m = v.melodySection;
    m.bPreferSinging = m_flags[0]->isChecked();
    m.bPreferHigh = m_flags[1]->isChecked();
    m.bImproveUnclean = m_flags[2]->isChecked();
    m.nPlayMode = m_playKind->currentIndex();
  }
  return true;
}

// Greys out the controls of a voice that is switched off. "Aktiv" and the staff voice list are not
// touched, so the voice can still be given another staff voice and be switched on again.
void CToneCognPage::updateEnabled() {
  const bool active = m_dlg.m_param.vbActive[static_cast<size_t>(m_nVoice)] != 0;
  const bool var = voice()._bVelVar() != 0;
  for (int nr = 0; nr < paramCount(); ++nr) {
    bool on = active;
    // Of the fixed velocity (2) and the velocity factor (3) one is in use at a time, so at most
    // one of the two rows can be edited.
    if (nr == 2) on = on && !var;
    if (nr == 3) on = on && var;
    m_edits[static_cast<size_t>(nr)]->setEnabled(on);
    m_sliders[static_cast<size_t>(nr)]->setEnabled(on);
  }
  for (QWidget* w : {static_cast<QWidget*>(m_velFixed), static_cast<QWidget*>(m_velVar)}) w->setEnabled(active);
  // Which of these exist depends on the voice type; a melody has no accompaniment or bass control
  // and no 1210. The null test lets one list serve all pages.
  for (QWidget* w : {static_cast<QWidget*>(m_pitchArea), static_cast<QWidget*>(m_accomp),
                     static_cast<QWidget*>(m_bass[0]), static_cast<QWidget*>(m_bass[1]),
                     findChild<QWidget*>(ctlName(1210)), findChild<QWidget*>(ctlName(3000))})
    if (w) w->setEnabled(active);
  updateSoundAndClefEnabled(active);
}

void CToneCognPage::updateSoundGroups() {
  if (m_nType != CToneCognVoice::melody) return;
  // Mode 0 plays the original sound as a wave, modes 1 to 3 play over MIDI. The base volume (1)
  // and the wave volume (5) replace each other accordingly, and the instrument goes with the MIDI
  // side.
  const bool midi = voice().melodySection.nPlayMode > 0;
  showInstrumentControls(midi);
  for (int nr : {1, 5}) {
    const bool show = nr == 1 ? midi : !midi;
    m_labels[static_cast<size_t>(nr)]->setVisible(show);
    m_edits[static_cast<size_t>(nr)]->setVisible(show);
    m_sliders[static_cast<size_t>(nr)]->setVisible(show);
  }
}

// Draws this voice's pitch area as the editable one and those of the other voices as passive
// background, in the colours of their staff voices. It reads the parameters, not the other pages,
// so a change must be stored there before it is called.
void CToneCognPage::refreshPitchAreas() {
  const auto& P = m_dlg.m_param;
  const auto& staff = m_dlg.host().voices();
  auto colourOf = [&](int voice) {
    const int s = P.vnScoreVoice[static_cast<size_t>(voice)];
    // A voice whose staff voice index is outside the project is drawn in black.
    return s >= 0 && s < static_cast<int>(staff.size()) ? static_cast<COLORREF>(staff[static_cast<size_t>(s)].colour)
                                                       : COLORREF(0);
  };
  m_pitchArea->setConfig(voice()._pitchArea(), colourOf(m_nVoice));
  std::vector<CPitchAreaConfig> others;
  std::vector<COLORREF> colours;
  for (int i = 0; i < P.getNumVoices(); ++i) {
    if (i == m_nVoice) continue;
    others.push_back(P.vVoices[static_cast<size_t>(i)]._pitchArea());
    colours.push_back(colourOf(i));
  }
  // Areas and colours are matched by position, so the loop above must add to both lists together.
  m_pitchArea->setPassiveConfigs(others, colours);
}

// Receives the codes of the pitch area and, as -1, any change in the accompaniment or bass
// controls. Codes 1 to 3 report the mouse and change no parameter, so they neither mark the
// parameters as changed nor ask for a recognition. They are stored as -1, 0 and 1.
void CToneCognPage::onConfigNotify(int code) {
  if (code >= 1 && code <= 3) {
    // The bar under the mouse marks its range in the preview.
    m_dlg.m_nMarkedPitchRange = code - 2;
    return;
  }
  CToneCognVoice& v = voice();
  if (code == 0) {
    // The new area must be in the voice before the loop, because the other pages draw it from
    // there as background.
    m_pitchArea->getConfig(v._pitchArea());
    for (CToneCognPage* p : m_dlg.pages())
      if (p != this) p->refreshPitchAreas();
  } else {
    if (m_accomp) m_accomp->getConfig(v.accompSection.accompConfig);
    if (m_bass[0]) m_bass[0]->getConfig(v.bassSection.bassChanges);
    if (m_bass[1]) m_bass[1]->getConfig(v.bassSection.bassAttacks);
  }
  m_dlg.m_bParamsChanged = true;
  m_dlg.requestRecognition();
}

// Offers presets for the graphic alone, not for the whole voice. Each item carries its command id,
// and onCommand takes the preset number back out of it: accompaniment preset 3 is 40949, bass
// preset 3 is 40970.
void CToneCognPage::showConfigMenu() {
  QMenu menu(this);
  std::vector<int> first, last;
  if (m_nType == CToneCognVoice::accompaniment) {
    appendMenuItem(&menu, "Standardwerte", 40945, true, false);
    CAccompHarmRhythmConfig::getPresetMenuGroups(first, last);
    for (size_t g = 0; g < first.size() && g < last.size(); ++g) {
      menu.addSeparator();
      // The groups are given by their first and last preset, both included, and are set apart by
      // separators.
      for (int p = first[g]; p <= last[g]; ++p)
        appendMenuItem(&menu, QString::fromStdString(CAccompHarmRhythmConfig::getPresetName(p)),
                       static_cast<unsigned>(40946 + p), true, false);
    }
  } else {
    appendMenuItem(&menu, "Standardwerte", 40966, true, false);
    CBassBeatAreaConfig::getPresetMenuGroups(first, last);
    for (size_t g = 0; g < first.size() && g < last.size(); ++g) {
      menu.addSeparator();
      for (int p = first[g]; p <= last[g]; ++p)
        appendMenuItem(&menu, QString::fromStdString(CBassBeatAreaConfig::getPresetName(p)),
                       static_cast<unsigned>(40967 + p), true, false);
    }
  }
  QWidget* b = findChild<QWidget*>(ctlName(1210));
  // The menu opens below its button and exec waits for the choice; it returns null when the menu
  // is closed without one.
  if (QAction* a = menu.exec(b->mapToGlobal(QPoint(0, b->height())))) onCommand(a->data().toInt());
}

// Reads the whole page into the voice, not just the control that changed, so an invalid number
// elsewhere on the page is reported at this point. Controls that transferData(false) does not read
// must be written by their own handler first.
void CToneCognPage::afterVoiceChange() {
  transferData(false);
  m_dlg.m_bParamsChanged = true;
  m_dlg.requestRecognition();
}

// With modifier keys held, the voices of the joint list are switched together, provided this
// page's voice is among them. Otherwise the click is handled by onStaffVoice, which reads the
// check box as well as the list.
void CToneCognPage::onActive() {
  auto& P = m_dlg.m_param;
  const size_t i = static_cast<size_t>(m_nVoice);
  const auto& joint = m_dlg.m_jointVoices;
  if (joint.size() > 1 && std::find(joint.begin(), joint.end(), m_nVoice) != joint.end()) {
    if (!m_active->isChecked()) {
      for (int v : joint) P.vbActive[static_cast<size_t>(v)] = 0;
    } else {
      // This first pass changes nothing: joint activation is all or nothing, so each staff voice
      // is checked for visibility before any voice is switched on.
      for (int v : joint) {
        const int s = P.vnScoreVoice[static_cast<size_t>(v)];
        if (std::find(m_dlg.m_visibleStaffVoices.begin(), m_dlg.m_visibleStaffVoices.end(), s) ==
            m_dlg.m_visibleStaffVoices.end()) {
          // Takes the user's click back. setChecked sends no clicked signal, so this does not lead
          // into the handler again.
          m_active->setChecked(false);
          std::string tab;
          for (CToneCognPage* p : m_dlg.pages())
            if (p->voiceIndex() == v) tab = p->caption();
          AfxMessageBox(fmt::format("Es können nicht alle gewünschten Registerkarten aktiviert werden, da die "
                                    "Notenbildstimme '{}' der Registerkarte '{}' nicht sichtbar ist oder ihre "
                                    "Midi-Noten nicht sichtbar sind. Ändern Sie dies im Dialog 'Stimmen'!",
                                    m_dlg.host().voices()[static_cast<size_t>(s)].name, tab),
                        MB_OK | MB_ICONERROR);
          return;
        }
      }
      for (int v : joint) {
        // Voices already on are skipped, so their settings are not synchronised a second time.
        if (P.vbActive[static_cast<size_t>(v)]) continue;
        P.vbActive[static_cast<size_t>(v)] = 1;
        m_dlg.syncVoiceSettings(0, v, false);
      }
    }
    // The loop above changed the parameters alone; this brings the check boxes and the enabled
    // state of the affected pages into line.
    for (CToneCognPage* p : m_dlg.pages()) p->transferData(true);
    m_dlg.m_bParamsChanged = true;
    m_dlg.requestRecognition();
    return;
  }
  onStaffVoice();
  (void)i;
}

// Handles a click on "Aktiv" and a choice in the staff voice list alike, by comparing the controls
// with the stored state. It keeps the rule that an active voice has a visible staff voice which no
// other active page uses.
void CToneCognPage::onStaffVoice() {
  auto& P = m_dlg.m_param;
  const size_t i = static_cast<size_t>(m_nVoice);
  // Copies, not references: they are compared further down, after the parameters have been
  // overwritten.
  const int32_t oldActive = P.vbActive[i], oldStaff = P.vnScoreVoice[i];
  const bool nowActive = m_active->isChecked();
  int staff = oldStaff;
  const int sel = m_staffVoice->currentIndex();
  if (sel >= 0 && sel < static_cast<int>(m_dlg.m_namedStaffVoices.size()))
    staff = m_dlg.m_namedStaffVoices[static_cast<size_t>(sel)];
  // A voice that is off may be given any listed staff voice, even a hidden one or one in use
  // elsewhere. The tests below apply once it is switched on.
  if (!nowActive) {
    P.vbActive[i] = 0;
    P.vnScoreVoice[i] = staff;
    if (staff != oldStaff) {
      m_dlg.m_bParamsChanged = true;
      voice().strName = m_dlg.host().voices()[static_cast<size_t>(staff)].name;
      m_dlg.checkVoices();
    }
    // A voice that was off already takes no part in the result, so a mere change of its staff
    // voice asks for no new recognition.
    if (oldActive) {
      m_dlg.m_bParamsChanged = true;
      updateEnabled();
      m_dlg.requestRecognition();
    }
    return;
  }
  // The list also reports when the user picks the item already shown; then there is nothing to do.
  if (oldActive && staff == oldStaff) return;
  const auto& visible = m_dlg.m_visibleStaffVoices;
  if (std::find(visible.begin(), visible.end(), staff) == visible.end()) {
    // The parameters have not been touched yet, so writing them to the controls puts the check box
    // and the list back to the state before the click.
    transferData(true);
    AfxMessageBox("Diese Stimme kann zur Zeit nicht aktiviert werden, da sie nicht sichtbar ist oder ihre Midi-Noten "
                  "nicht sichtbar sind. Ändern Sie dies im Dialog 'Stimmen'!",
                  MB_OK | MB_ICONERROR);
    return;
  }
  P.vbActive[i] = 1;
  P.vnScoreVoice[i] = staff;
  CToneCognPage* deactivated = nullptr;
  for (CToneCognPage* p : m_dlg.pages()) {
    const size_t j = static_cast<size_t>(p->voiceIndex());
    // Another active page with this staff voice has to give way, as two voices cannot write to one
    // staff voice. The loop stops at the first, since the rule allows no second.
    if (p != this && P.vbActive[j] && P.vnScoreVoice[j] == staff) {
      P.vbActive[j] = 0;
      p->transferData(true);
      deactivated = p;
      break;
    }
  }
  m_dlg.m_bParamsChanged = true;
  m_dlg.syncVoiceSettings(0, m_nVoice, false);
  m_dlg.checkVoices();
  transferData(true);
  m_dlg.requestRecognition();
  // The notice waits until both pages and the parameters agree, because the box blocks this method
  // while it is open.
  if (deactivated)
    AfxMessageBox(fmt::format("Hinweis: Die Registerkarte '{}' verwendete die gleiche Notenbildstimme '{}' und "
                              "wurde daher deaktiviert.",
                              deactivated->caption(), m_dlg.host().voices()[static_cast<size_t>(staff)].name),
                  MB_OK | MB_ICONINFORMATION);
}

// Offers defaults, loading, saving and the presets of the page's voice type. Preset p has the
// command id 40922 + p, which onCommand reverses.
void CToneCognPage::showMenu() {
  QMenu menu(this);
  appendMenuItem(&menu, "Standardwerte", 40919, true, false);
  appendMenuItem(&menu, "Laden...", 40920, true, false);
  appendMenuItem(&menu, "Speichern...", 40921, true, false);
  std::vector<int> first, last;
  CToneCognVoice::getPresetMenuGroups(m_nType, first, last);
  for (size_t g = 0; g < first.size() && g < last.size(); ++g) {
    menu.addSeparator();
    for (int p = first[g]; p <= last[g]; ++p)
      appendMenuItem(&menu, QString::fromStdString(CToneCognVoice::getPresetName(m_nType, p)),
                     static_cast<unsigned>(40922 + p), true, false);
  }
  QWidget* b = findChild<QWidget*>(ctlName(3000));
  if (QAction* a = menu.exec(b->mapToGlobal(QPoint(0, b->height())))) onCommand(a->data().toInt());
}

// Carries out a menu command and returns whether the id was one of this page's. The presets of the
// graphic are tested before those of the voice. An accompaniment's voice presets must therefore
// stay below number 23, as 40922 + 23 is 40945, the first id of the graphic; for a bass the limit
// is 44.
bool CToneCognPage::onCommand(int id) {
  if (id == 40920) {
    loadVoiceFile();
    return true;
  }
  if (id == 40921) {
    saveVoiceFile();
    return true;
  }
  const CTimeSignature ts = m_dlg.host().timeSignature();
  if (m_nType == CToneCognVoice::accompaniment && id >= 40945 && id < 40946 + CAccompHarmRhythmConfig::numPresets) {
    CAccompHarmRhythmConfig& c = voice().accompSection.accompConfig;
    if (id == 40945) c.reset(voice().bFirst != 0, ts);
    else c.setPreset(id - 40946, ts);
    // The preset went into the voice, so the control has to be given the new configuration; a
    // later transferData(false) would otherwise read the old one back from it.
    m_accomp->setConfig(c);
    m_dlg.m_bParamsChanged = true;
    m_dlg.requestRecognition();
    return true;
  }
  if (m_nType == CToneCognVoice::bass && id >= 40966 && id < 40967 + CBassBeatAreaConfig::numPresets) {
    // One bass command sets both graphics, the tone changes and the forced attacks; the index
    // tells the configuration which of the two it is.
    CBassBeatAreaConfig* c[2] = {&voice().bassSection.bassChanges, &voice().bassSection.bassAttacks};
    for (int i = 0; i < 2; ++i) {
      if (id == 40966) c[i]->reset(voice().bFirst, i, ts);
      else c[i]->setPreset(id - 40967, i, ts);
      m_bass[i]->setConfig(*c[i]);
    }
    m_dlg.m_bParamsChanged = true;
    m_dlg.requestRecognition();
    return true;
  }
  const int preset = id - 40922;
  // 40919 stands for the defaults and gives preset -3, so it has to be let through by name before
  // the range test.
  if (id != 40919 && (preset < 0 || preset >= CToneCognVoice::getNumPresets(m_nType))) return false;
  // The page may be rebuilt below: keep what is needed on the stack.
  CToneCognDlg& dlg = m_dlg;
  const int index = m_nVoice, type = m_nType;
  const PausedPreview was = pausePreview(dlg);
  // The reference may be used up to afterVoiceReplaced. From there on neither it nor a member of
  // this page is touched, just the dialog and the saved flags.
  CToneCognVoice& v = dlg.m_param.vVoices[static_cast<size_t>(index)];
  if (id == 40919) v.setType(type, v.bFirst, dlg.host().timeSignature());
  else v.setPreset(type, v.bFirst, preset, dlg.host().timeSignature());
  afterVoiceReplaced(dlg);
  resumePreview(dlg, was);
  return true;
}

void CToneCognPage::saveVoiceFile() {
  // Brings the controls into the voice so that the file holds what the page shows. An invalid
  // number has been reported by then and ends the saving before a file name is asked for.
  if (!transferData(false)) return;
  FileDialogRequest rq;
  rq.title = fmt::format("Erkennungsstimme '{}' speichern", getTabTitle(true));
  rq.fileName = voicePaths().save;
  rq.defaultExt = param_file::cognv.defaultExt;
  rq.flags = OFN_OVERWRITEPROMPT;
  rq.filter = param_file::cognv.filter;
  const auto chosen = fileDialogService().promptFileName(rq);
  // No value means that the user cancelled; the remembered path then stays as it was.
  if (!chosen) return;
  voicePaths().save = chosen->path;
  const CParamFileStatus st = saveCognVoiceFile(chosen->path, voice());
  if (st.result != ParamFileResult::ok) AfxMessageBox(st.message, MB_OK | MB_ICONERROR);
  else AfxMessageBox("Speichern erfolgreich.", MB_OK | MB_ICONINFORMATION);
}

// Replaces this page's voice by one from a file. The preview is paused once a file is chosen, and
// each outcome, good or bad, runs on to the resumePreview near the end; an early return in between
// would leave it off.
void CToneCognPage::loadVoiceFile() {
  FileDialogRequest rq;
  rq.openFileDialog = true;
  rq.title = fmt::format("Erkennungsstimme '{}' laden", m_caption);
  rq.fileName = voicePaths().load;
  rq.defaultExt = param_file::cognv.defaultExt;
  rq.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  rq.filter = param_file::cognv.filter;
  const auto chosen = fileDialogService().promptFileName(rq);
  if (!chosen) return;
  voicePaths().load = chosen->path;
  CToneCognDlg& dlg = m_dlg;
  const int index = m_nVoice, type = m_nType;
  const PausedPreview was = pausePreview(dlg);
  // The file is read into a separate voice, so that an unreadable file, one too new or one of
  // another type leaves the voice in use untouched.
  CToneCognVoice loaded;
  const CParamFileStatus st = loadCognVoiceFile(chosen->path, loaded);
  std::string notice;
  if (st.result == ParamFileResult::tooNew) {
    showFileVersionError(st.fileVersion, param_file::cognv.version);
  } else if (st.result != ParamFileResult::ok) {
    AfxMessageBox(st.message, MB_OK | MB_ICONERROR);
  } else if (loaded.nType != type) {
    AfxMessageBox(cognVoiceTypeMismatchText(loaded.nType, type), MB_OK | MB_ICONERROR);
  } else {
    CToneCognVoice& v = dlg.m_param.vVoices[static_cast<size_t>(index)];
    // This flag belongs to the place the voice takes in the dialog, so it is kept from the old
    // voice and not taken from the file.
    loaded.bFirst = v.bFirst;
    // Taken before setTimeSignature below, which would overwrite it; the comparison for the notice
    // needs the file's own value.
    const CTimeSignature fileTs = type == CToneCognVoice::accompaniment ? loaded.accompSection.accompConfig.timeSig
                                  : type == CToneCognVoice::bass        ? loaded.bassSection.bassChanges.timeSig
                                                                        : CTimeSignature();
    const CTimeSignature ts = dlg.host().timeSignature();
    loaded.setTimeSignature(ts);
    // The voice has to be in the parameters before afterVoiceReplaced, which fills the pages from
    // there.
    v = loaded;
    afterVoiceReplaced(dlg);
    if (!(fileTs == ts)) notice = cognVoiceTimeSignatureText(ts, fileTs);
  }
  resumePreview(dlg, was);
  // The notice was kept back until here, so that the new voice is in place and the preview flags
  // are restored while the box is open.
  if (!notice.empty()) AfxMessageBox(notice, MB_OK | MB_ICONINFORMATION);
}

// ---- "[Verwaltung]" ----------------------------------------------------------------

CToneCognAdminPage::CToneCognAdminPage(CToneCognDlg& dlg) {
  setObjectName("page307");
  auto* box = new QVBoxLayout(this);
  box->addWidget(label("Die Erkennungsparameter werden mit dem Spektrumprojekt gespeichert, wenn Sie den Dialog mit "
                       "'OK' oder 'Abbrechen - Parameter speichern' beenden. Mit 'Vorgaben' oben im Dialog "
                       "speichern und laden Sie sie als Datei, mit 'Vorgaben' jeder Registerkarte eine einzelne "
                       "Stimme.",
                       this, 10000));
  setCtrlColors(10000, 0xC04020, CLR_NONE);
  static_cast<QLabel*>(findChild<QWidget*>(ctlName(10000)))->setWordWrap(true);
  auto* add = new QHBoxLayout;
  const char* texts[3] = {"Neue Melodie (M)", "Neue Begleitung (B)", "Neuer Bass (Ba)"};
  for (int t = 0; t < 3; ++t) {
    QPushButton* b = button(texts[t], this, 1000 + t);
    add->addWidget(b);
    // t is the voice type: 0 melody, 1 accompaniment, 2 bass. The handlers hold the dialog and
    // nothing of this page, so they do not depend on the page after the call.
    connect(b, &QPushButton::clicked, this, [&dlg, t] { dlg.addVoice(t); });
  }
  box->addLayout(add);
  QPushButton* del = button("Stimme löschen...", this, 1003);
  QPushButton* order = button("Stimmen umordnen...", this, 1004);
  box->addWidget(del);
  box->addWidget(order);
  connect(del, &QPushButton::clicked, this, [&dlg] { dlg.deleteVoice(); });
  connect(order, &QPushButton::clicked, this, [&dlg] { dlg.reorderVoices(); });
  // The box changes the dialog's configuration at the click; this page has no transfer step of its
  // own.
  addFlagCheck("Melodie(n) beibehalten", this, 1010, dlg.m_conf.m_bKeepMelodies, box);
  box->addStretch(1);
}

// ---- Small dialogs -----------------------------------------------------------------

CToneCognVoiceDeleteDlg::CToneCognVoiceDeleteDlg(const std::vector<std::string>& names, QWidget* parent)
    : CBaseDialog(parent), m_names(names) {
  setWindowTitle("Stimme löschen");
  setProperty("helpId", 308);
  auto* box = new QVBoxLayout(this);
  box->addWidget(label("Vom jedem Stimmentyp (M = Melodie, B = Begleitung, Ba = Bass) muss immer mindestens eine "
                       "Stimme vorhanden sein.",
                       this, 10000));
  setCtrlColors(10000, 0xC04020, CLR_NONE);
  box->addWidget(label("Welche Stimme möchten Sie löschen?", this));
  auto* combo = new QComboBox(this);
  combo->setObjectName(ctlName(1000));
  for (const std::string& n : m_names) combo->addItem(QString::fromStdString(n));
  // An empty list is left without a selection, and OK then yields -1.
  combo->setCurrentIndex(m_names.empty() ? -1 : 0);
  box->addWidget(combo);
  // The choice is read on OK alone, as an index into the names given. After "Abbrechen"
  // m_nSelected keeps its earlier value.
  addCloseButtons(this, box, "OK", "Abbrechen", true, [this, combo] { m_nSelected = combo->currentIndex(); });
}

CToneCognVoiceOrderDlg::CToneCognVoiceOrderDlg(const std::vector<std::string> (&names)[3],
                                               const std::vector<int32_t> (&voices)[3], QWidget* parent)
    : CBaseDialog(parent) {
  setWindowTitle("Stimmen umordnen");
  setProperty("helpId", 309);
  auto* box = new QVBoxLayout(this);
  box->addWidget(label("Hier können Sie die Reihenfolge der Erkennungsstimmen (Registerkarten) umordnen.", this));
  const char* titles[3] = {"Melodien:", "Begleitungen:", "Bässe:"};
  // Each group uses three ids: list, up and down are 1010 to 1012 for the melodies, 1020 to 1022
  // for the accompaniments and 1030 to 1032 for the basses. The other methods find the controls by
  // the same sum.
  for (int g = 0; g < 3; ++g) {
    m_names[g] = names[g];
    m_voices[g] = voices[g];
    // Starts as 0, 1, 2 and so on. After moves, entry i holds the original position of the voice
    // that now stands at i.
    for (size_t i = 0; i < m_names[g].size(); ++i) m_positions[g].push_back(static_cast<int32_t>(i));
    box->addWidget(label(titles[g], this));
    auto* row = new QHBoxLayout;
    auto* list = new QListWidget(this);
    list->setObjectName(ctlName(1010 + 10 * g));
    list->setMaximumHeight(80);
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    QPushButton* up = button("", this, 1011 + 10 * g);
    QPushButton* down = button("", this, 1012 + 10 * g);
    up->setIcon(recogdlg::arrowIcon(true));
    down->setIcon(recogdlg::arrowIcon(false));
    // They carry no tooltip, so a screen reader needs their names.
    up->setAccessibleName(QStringLiteral("Nach oben"));
    down->setAccessibleName(QStringLiteral("Nach unten"));
    buttons->addWidget(up);
    buttons->addWidget(down);
    row->addLayout(buttons);
    box->addLayout(row);
    connect(up, &QPushButton::clicked, this, [this, g] { move(g, -1); });
    connect(down, &QPushButton::clicked, this, [this, g] { move(g, 1); });
    connect(list, &QListWidget::currentRowChanged, this, [this, g] { updateButtons(g); });
    // This must come after both buttons are created and named, since fill ends in updateButtons,
    // which looks them up and uses them without a test. Nothing is selected at first, so both
    // start disabled.
    fill(g, -1);
  }
  addFlagCheck("auch Notenbildstimmen umordnen", this, 1000, m_bReorderStaff, box);
  // No step before OK is needed, as each move changes the lists at once. They stay changed after
  // "Abbrechen" too, so the dialog's result decides whether they count.
  addCloseButtons(this, box, "OK", "Abbrechen", false);
}

// Rebuilds the list of group g from the names and selects a row, with -1 for none.
void CToneCognVoiceOrderDlg::fill(int g, int select) {
  auto* list = findChild<QListWidget*>(ctlName(1010 + 10 * g));
  // Clearing and filling would send currentRowChanged for passing states. With the signals
  // blocked, updateButtons has to be called by hand at the end.
  const QSignalBlocker block(list);
  list->clear();
  const std::string shortName = CToneCognVoice::getTypeString(g, true);
  for (size_t i = 0; i < m_names[g].size(); ++i) {
    std::string line = m_names[g][i];
    // A moved voice shows its new number, counted from 1. After the first two of three have
    // changed places the positions are 1, 0, 2: the first two lines get a note with the numbers 1
    // and 2, the third gets none.
    if (m_positions[g][i] != static_cast<int32_t>(i)) line += fmt::format("   (neu: {}{})", shortName, i + 1);
    list->addItem(QString::fromStdString(line));
  }
  list->setCurrentRow(select);
  updateButtons(g);
}

// A voice can move up unless it is first and down unless it is last. Without a selection the row
// is -1 and both buttons are off.
void CToneCognVoiceOrderDlg::updateButtons(int g) {
  auto* list = findChild<QListWidget*>(ctlName(1010 + 10 * g));
  const int sel = list->currentRow();
  findChild<QWidget*>(ctlName(1011 + 10 * g))->setEnabled(sel >= 1);
  findChild<QWidget*>(ctlName(1012 + 10 * g))->setEnabled(sel >= 0 && sel + 1 < list->count());
}

// Moves the selected voice by one place, -1 up or 1 down, and does nothing without a selection or
// at the end of the list.
void CToneCognVoiceOrderDlg::move(int g, int step) {
  const int sel = findChild<QListWidget*>(ctlName(1010 + 10 * g))->currentRow();
  const int other = sel + step;
  if (sel < 0 || other < 0 || other >= static_cast<int>(m_names[g].size())) return;
  // Names, original positions and voice numbers describe the same entries, so the three must be
  // swapped together; otherwise the order shown and the order returned would differ.
  std::swap(m_names[g][static_cast<size_t>(sel)], m_names[g][static_cast<size_t>(other)]);
  std::swap(m_positions[g][static_cast<size_t>(sel)], m_positions[g][static_cast<size_t>(other)]);
  std::swap(m_voices[g][static_cast<size_t>(sel)], m_voices[g][static_cast<size_t>(other)]);
  // The selection goes along with the moved voice, so that repeated clicks carry it further.
  fill(g, other);
}

CToneCognAbortDlg::CToneCognAbortDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Erkennung abbrechen");
  setProperty("helpId", 310);
  auto* box = new QVBoxLayout(this);
  auto* q = label("Sind Sie sicher, dass Sie die Erkennung abbrechen und die geänderten Erkennungsparameter "
                  "verwerfen möchten?",
                  this);
  q->setWordWrap(true);
  box->addWidget(q);
  auto* hint = label("Wenn Sie den Erkennungsdialog nur vorübergehend schließen und bei erneutem Öffnen die gleichen "
                     "Parameter vorfinden möchten, verwenden Sie stattdessen den Knopf 'Abbrechen - Parameter "
                     "speichern'.",
                     this, 10000);
  hint->setWordWrap(true);
  box->addWidget(hint);
  setCtrlColors(10000, 0xC04020, CLR_NONE);
  // The flag is set at the click on the box, so it holds whichever button then closes the dialog.
  addFlagCheck("diese Meldung nicht mehr anzeigen", this, 1000, m_bDontShowAgain, box);
  addCloseButtons(this, box, "Ja", "Nein", false);
}

CToneCognApplyDlg::CToneCognApplyDlg(const std::vector<std::string>& names, QWidget* parent)
    : CBaseDialog(parent), m_names(names) {
  setWindowTitle("Erkennungsergebnis übernehmen");
  setProperty("helpId", 311);
  // One choice of grammar for the three labels, which together form a single sentence; with one
  // name or none it is the singular.
  const bool plural = m_names.size() > 1;
  auto* box = new QVBoxLayout(this);
  QString first = QString::fromUtf8("Warnung: Die _Stimme_");
  first.replace("_Stimme_", plural ? "Stimmen" : "Stimme");
  box->addWidget(label("", this, 1000));
  findChild<QLabel*>(ctlName(1000))->setText(first);
  std::string joined;
  // Puts each name in quotes with a slash between: two names A and B become 'A' / 'B'.
  for (size_t i = 0; i < m_names.size(); ++i) joined += (i ? " / '" : "'") + m_names[i] + "'";
  box->addWidget(label("", this, 1001));
  findChild<QLabel*>(ctlName(1001))->setText(QString::fromStdString(joined));
  QString second = QString::fromUtf8(
      "_enthält_ im markierten Bereich bereits Noten. Diese _wird_ durch das Erkennungsergebnis ersetzt.");
  // The marked words are placeholders and have to match the text above letter by letter, or they
  // would stay visible in the message.
  second.replace("_enthält_", plural ? "enthalten" : QString::fromUtf8("enthält"));
  second.replace("_wird_", plural ? "werden" : "wird");
  box->addWidget(label("", this, 1002));
  findChild<QLabel*>(ctlName(1002))->setText(second);
  for (int id = 1000; id <= 1002; ++id) setCtrlColors(id, 0xC04020, CLR_NONE);
  addFlagCheck("diese Meldung nicht mehr anzeigen", this, 1010, m_bDontShowAgain, box);
  addCloseButtons(this, box, "OK", "Abbrechen", true);
}
