/*
 * Keeps the tables of the assistant's four scripts and manages the single step window. The
 * constructor fills the tables, and the step queries and the search for the previous or next step
 * read them. showStep closes the old window, which stores its corner, then creates the new one and
 * lets placeWindow choose its place from that corner. m_shown describes the step on display and is
 * what the express mode switch and the saved state work from. Screens, client area and dialogs
 * come from the environment where it supplies them, else from Qt or the program's own dialog.
 */
#include "app/AssistCtrl.h"

#include "app/AssistWnd.h"
#include "app/NewProjectDlg.h"
#include "documents/DocServices.h"
#include "framework/ui/WndHelpers.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// Steps 0 to 4 are the same in all scripts; getStepName takes the later names from laterSteps,
// where index 0 is step 5.
const char* const commonSteps[5] = {"Wave-Datei auswählen", "Erzeugen Spektrum", "Tonteppich und Zubehör",
                                    "Grundlegende Bedienung (1)", "Grundlegende Bedienung (2)"};

// One row per script, in the order of the titles. A row's length plus 5 must equal the script's
// entry in m_stepCounts, or getStepName reads past the row: 11 + 5 = 16 for the first.
const std::vector<std::vector<const char*>> laterSteps = {
    {"Takt, Tonart und Stimmung", "Taktstriche (Setzen)", "Taktstriche (Überprüfen)",
     "Taktstriche (Korrektur)", "Tonerkennung", "Vorspielen", "Nachbearbeitung (Gestaltung)",
     "Nachbearbeitung (Begleitung)", "Nachbearbeitung (Melodie/Bass 1)", "Nachbearbeitung (Melodie/Bass 2)",
     "Export"},
    {"Bearbeitungsprofile", "Wave-Bearbeitung", "Boxen", "Wave-Verläufe (Einführung)",
     "Wave-Verläufe (Originalzustand)", "Wave-Verläufe (Veränderung)", "Hinweise zur Ansicht",
     "Export als Wave-Datei"},
    {"Takt und Tonart", "Taktstriche (Einführung)", "Taktstriche (Setzen)", "Taktstriche (Überprüfen)",
     "Taktstriche (Korrektur)", "Tonerkennung", "Vorspielen", "Nachbearbeitung", "Export als Midi-Datei"},
    {"Takt, Tonart und Stimmung", "Taktstriche (Setzen)", "Taktstriche (Überprüfen)",
     "Taktstriche (Korrektur)", "Tonerkennung", "Vorspielen", "Stimmen einrichten",
     "Töne auf Stimmen aufteilen", "Nachbearbeitung (1)", "Nachbearbeitung (2)",
     "Vorspielen (Noten, Stimmen)", "Export als Notendatei"},
};

// Steps that express mode skips besides step 1.
const std::vector<std::vector<int>> expressSkips = {
    {}, {5, 6, 8, 9, 10, 11}, {5, 6, 7, 8, 9, 12}, {13, 14, 15}};

// The title and image getters return references, so an invalid script needs a string that outlives
// the call.
const std::string empty;

bool validScript(int script) { return script >= 0 && script < CAssistCtrl::scriptCount; }

}  // namespace

CAssistCtrl::CAssistCtrl(std::string imageFolder)
    : m_imageFolder(std::move(imageFolder)),
      m_scriptTitles{"Ganzheitliche Erkennung", "Wave-Bearbeitung", "Midi-Erkennung, Ton für Ton",
                     "Notenerkennung, Ton für Ton"},
      m_stepCounts{16, 13, 14, 17},
      m_defaultSteps{3, 3, 3, 3} {
  const char* images[scriptCount] = {"ImageToneCogn.png", "ImageWaveMod.png", "ImageMidiRecog.png",
                                     "ImageNoteRecog.png"};
  for (int s = 0; s < scriptCount; ++s) {
    m_scriptImages.push_back(m_imageFolder + "/" + images[s]);
    const int n = m_stepCounts[static_cast<size_t>(s)];
    std::vector<int> needsView(static_cast<size_t>(n)), inExpress(static_cast<size_t>(n), 1);
    // Steps 0 to 2 run while a project is being created and have no view yet.
    for (int i = 0; i < n; ++i) needsView[static_cast<size_t>(i)] = i > 2;
    inExpress[1] = 0;
    for (int i : expressSkips[static_cast<size_t>(s)]) inExpress[static_cast<size_t>(i)] = 0;
    m_stepNeedsView.push_back(std::move(needsView));
    m_stepInExpress.push_back(std::move(inExpress));
  }
}

CAssistCtrl::~CAssistCtrl() {
  // Deleted at once, not with deleteLater, because the window was given a pointer to this object.
  delete m_wnd;
  if (!m_registered) return;
  CDocOptions& o = docOptions();
  // The installed callbacks capture this, so they must not outlive it. The two step queries go
  // back to the values of a fresh CDocOptions.
  const CDocOptions defaults;
  o.closeAssistWnd = nullptr;
  o.assistDefaultStep = defaults.assistDefaultStep;
  o.assistStepAvailable = defaults.assistStepAvailable;
}

void CAssistCtrl::registerWithDocuments() {
  m_registered = true;
  CDocOptions& o = docOptions();
  o.closeAssistWnd = [this] { closeWnd(); };
  o.assistDefaultStep = [this](int script) { return defaultStep(script); };
  o.assistStepAvailable = [this](int script, int step, bool express) {
    // Creation steps count as unavailable here even outside express mode, since they do not belong
    // to a view.
    return stepNeedsView(script, step) && (!express || stepInExpress(script, step));
  };
}

const std::string& CAssistCtrl::scriptTitle(int script) const {
  return validScript(script) ? m_scriptTitles[static_cast<size_t>(script)] : empty;
}

const std::string& CAssistCtrl::scriptImage(int script) const {
  return validScript(script) ? m_scriptImages[static_cast<size_t>(script)] : empty;
}

int CAssistCtrl::stepCount(int script) const {
  return validScript(script) ? m_stepCounts[static_cast<size_t>(script)] : 0;
}

bool CAssistCtrl::stepNeedsView(int script, int step) const {
  // An invalid script has a step count of 0, so the range test fails before either table is
  // indexed.
  return step >= 0 && step < stepCount(script) &&
         m_stepNeedsView[static_cast<size_t>(script)][static_cast<size_t>(step)];
}

bool CAssistCtrl::stepInExpress(int script, int step) const {
  return step >= 0 && step < stepCount(script) &&
         m_stepInExpress[static_cast<size_t>(script)][static_cast<size_t>(step)];
}

int CAssistCtrl::defaultStep(int script) const {
  // An unknown script gets the default step of script 0.
  return validScript(script) ? m_defaultSteps[static_cast<size_t>(script)] : m_defaultSteps[0];
}

std::string CAssistCtrl::getStepName(int script, int step) const {
  if (step < 0 || step >= stepCount(script)) return {};
  if (step < 5) return commonSteps[step];
  return laterSteps[static_cast<size_t>(script)][static_cast<size_t>(step - 5)];
}

int CAssistCtrl::prevAvailableStep(int script, int express, int step) const {
  // The step passed in is not a candidate itself, and one beyond the end starts the search at the
  // last step. In script 1 with express on, going back from 12 passes over 11 to 8 and returns 7.
  // From step 3 the result is -1, because the creation steps are never offered.
  for (int s = std::min(step, stepCount(script)) - 1; s >= 0; --s)
    if (stepNeedsView(script, s) && (!express || stepInExpress(script, s))) return s;
  return -1;
}

int CAssistCtrl::nextAvailableStep(int script, int express, int step) const {
  // A negative step starts the search at 0.
  for (int s = std::max(step + 1, 0); s < stepCount(script); ++s)
    if (stepNeedsView(script, s) && (!express || stepInExpress(script, s))) return s;
  return -1;
}

std::vector<CAssistScreen> CAssistCtrl::screens() const {
  if (m_env.screens) return m_env.screens();
  std::vector<CAssistScreen> out;
  for (QScreen* s : QGuiApplication::screens()) out.push_back({s->geometry(), s->availableGeometry()});
  return out;
}

QRect CAssistCtrl::clientArea() const {
  if (m_env.clientArea) return m_env.clientArea();
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry();
  return QRect(0, 0, 1024, 768);
}

QPoint CAssistCtrl::placeWindow(const QRect& r, int captionHeight, QPoint remembered,
                                const std::vector<CAssistScreen>& screens, const QRect& client) {
  if (remembered.x() != noPosition) {
    // The middle of the caption bar at the remembered place.
    const int mid = remembered.x() + r.width() / 2;
    // A strip 20 pixels wide and as high as the caption, as both corners are inclusive. For a
    // width of 270 at x = 100 the middle is 235 and the strip runs from 225 to 244.
    const QRect strip(QPoint(mid - 10, remembered.y()), QPoint(mid + 9, remembered.y() + captionHeight - 1));
    const CAssistScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const CAssistScreen& s : screens) {
      const QRect i = s.geometry.intersected(strip);
      const qint64 area = i.isEmpty() ? 0 : qint64(i.width()) * i.height();
      // Starting from 0 with a strict comparison leaves best null when no screen touches the
      // strip, and keeps the first screen on a tie.
      if (area > bestArea) {
        bestArea = area;
        best = &s;
      }
    }
    // The whole strip must lie in the work area, so the caption can still be grabbed with the
    // mouse. The rest of the window may hang off the screen.
    if (best && best->workArea.contains(strip)) return remembered;
  }
  // Beside a client area that reaches past the screen, the window stays on it.
  std::vector<QRect> workAreas;
  for (const CAssistScreen& s : screens) workAreas.push_back(s.workArea);
  // QRect::right() is the last pixel inside, hence the + 1. A client area 1024 wide at 0, 0 and a
  // window 270 wide give x = 749 and y = 5.
  return keepOnScreen(QRect(QPoint(client.right() + 1 - r.width() - 5, client.top() + 5), r.size()), workAreas);
}

bool CAssistCtrl::keepsPlaceBeside(QPoint remembered, QSize size, const QRect& mainFrame, bool mainMaximised) {
  if (remembered.x() == noPosition || mainMaximised || mainFrame.isEmpty()) return false;
  if (size.isEmpty()) size = QSize(stepWndWidth, stepWndHeight);
  // Touching edges do not count as overlap: a window 270 wide at x = 0 is clear of a main frame
  // that begins at x = 270.
  return !mainFrame.intersects(QRect(remembered, size));
}

void CAssistCtrl::showStep(int script, int express, int step, CSpektrumAnsicht* view) {
  // Done before the comparison below, so a creation step counts as the same step whatever view the
  // caller passes.
  if (!stepNeedsView(script, step)) view = nullptr;
  const CAssistStep next{script, express, step, view};
  if (m_shown && *m_shown == next) return;
  // Must come before placeWindow, because it stores the old window's corner in m_wndPos; that is
  // how the next step opens where the user left the last one.
  closeWnd();
  m_wnd = new CAssistWnd(this, script, express, step, view);
  // Its frame: the client area below a caption of the usual height.
  QRect r(0, 0, m_wnd->width(), m_wnd->height() + stepWndCaption);
  r.moveTopLeft(placeWindow(r, stepWndCaption, m_wndPos, screens(), clientArea()));
  m_shown = next;
  m_shownRect = r;
  ++m_created;
  m_wnd->move(r.topLeft());
  m_wnd->show();
  // After show, since showing a window can take the keyboard focus.
  if (m_env.activateMainFrame) m_env.activateMainFrame();
}

void CAssistCtrl::closeWnd() {
  if (!m_shown) return;
  if (m_wnd) {
    // Where the user left it; the window may be closing from its own
    // handler, so it goes once that returns.
    m_shownRect.moveTopLeft(m_wnd->frameGeometry().topLeft());
    m_wnd->hide();
    m_wnd->deleteLater();
    // Cleared so that the destructor does not delete a window already handed to deleteLater.
    m_wnd = nullptr;
  }
  m_wndPos = m_shownRect.topLeft();
  m_shown.reset();
}

void CAssistCtrl::setExpressMode(int express) {
  if (!m_shown) return;
  // A copy, so m_shown goes on describing the window on the screen until showStep replaces it.
  CAssistStep s = *m_shown;
  const bool lacking = express && !stepInExpress(s.script, s.step);
  // A creation step has no project to fall back on.
  if (lacking && !s.view) return;
  // Else a step the new mode lacks gives way to the script's default step.
  if (lacking) s.step = defaultStep(s.script);
  // With express on, step 8 of script 1 is lacking and becomes step 3. A step that both modes have
  // keeps its number, but its window is made anew because the express flag is part of the
  // comparison in showStep.
  showStep(s.script, express, s.step, s.view);
}

bool CAssistCtrl::isAtRecognitionStep() const {
  // Tied to the tables: step 9 of script 0 is "Tonerkennung", entry 4 of its row in laterSteps.
  return m_shown && m_shown->script == 0 && m_shown->step == 9;
}

bool CAssistCtrl::runNewProjectDlg(int& script, int& express) {
  if (m_env.newProjectDialog) return m_env.newProjectDialog(script, express);
  // Stands in when the environment has no flag to remember; its value is lost when this call
  // returns.
  int collapsedHere = 1;
  CNewProjectAssistDlg dlg(this, m_env.newProjectCollapsed ? m_env.newProjectCollapsed : &collapsedHere,
                           m_env.background, m_env.dialogParent);
  dlg.m_script = script;
  dlg.m_express = express;
  // On cancel the caller's script and express keep their values.
  if (dlg.exec() != QDialog::Accepted) return false;
  script = dlg.m_script;
  express = dlg.m_express;
  return true;
}

void CAssistCtrl::saveState() {
  // There is one slot, so a second save replaces the first. Script -1 marks that no window was
  // showing; the other fields may then be stale, and restoreState does not read them.
  if (m_shown) m_savedState = *m_shown;
  else m_savedState.script = -1;
}

void CAssistCtrl::restoreState() {
  // The saved view is a plain pointer, so the view must still exist at this point. The slot is not
  // cleared, and restoring the step that is already showing changes nothing.
  if (m_savedState.script >= 0)
    showStep(m_savedState.script, m_savedState.express, m_savedState.step, m_savedState.view);
  else
    closeWnd();
}
