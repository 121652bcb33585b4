/*
 * Shows the HTML manual and the quick starts in windows of their own and finds the page that
 * belongs to a command, a dialog or a named topic. Help asked for by number goes through
 * winHelp(), which turns the number into a topic name with the tables below; showHelpTopic() then
 * resolves the name to a file and an anchor and has a CHelpWnd load them. Placing a window beside
 * the program goes through FramePlacement, which stays attached to the window and corrects its
 * geometry until the frame has settled. buildHelpMenu() ties the menu, F1 and Shift+F1 to these
 * calls and keeps a plain pointer to the CHelpSystem, which must therefore outlive the frame.
 */
#include "app/HelpWnd.h"
#include "framework/ui/HelpHitTest.h"

#include "app/AssistWnd.h"

#include "framework/ui/BaseDialog.h"
#include "framework/ui/WndHelpers.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QKeySequence>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWhatsThis>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The frame's margins as the window system reports them now; QWidget's own
// copy follows only moves and resizes.
QMargins frameMarginsOf(const QWidget* w) { return w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins(); }

// Places a window by its outer frame: place gives the client rectangle
// (what setGeometry takes) for a frame of the given margins. A window
// manager frames a window after it shows and a restored window thicker than
// a maximised one, and no event tells when: the margins are looked at, and
// the window placed again while they change. The user's say ends that: a
// maximised, full-screen or minimised window, or one that stays at a place
// or size none of the placements asked for under a frame as it was (for a
// moment: the window manager may still be answering an older placement).
// At the latest it ends once the frame has stayed as placed for a while.
class FramePlacement : public QObject {
 public:
  // The object is a child of w, so callers create it with new and keep no pointer: it deletes
  // itself when done, or dies with the window. The place function is called again at each new
  // placement, long after the caller has returned, so it must capture its values by copy.
  FramePlacement(QWidget* w, std::function<QRect(const QMargins&)> place)
      : QObject(w), m_window(w), m_place(std::move(place)) {
    // A newer placement takes over from an older one, and knows what that
    // asked for: the window manager may still answer it.
    for (QObject* child : w->children())
      if (auto* older = dynamic_cast<FramePlacement*>(child); older && older != this) {
        // The rectangles pass down the chain: a third placement gets those of the first through
        // the second. Without them a late answer to the older request would look like a move by
        // the user and end the new placement after a second.
        m_asked.insert(m_asked.end(), older->m_asked.begin(), older->m_asked.end());
        // The older one may have finished already and only be waiting for its deletion; the steps
        // of finish() can be repeated without effect.
        older->finish();
      }
    apply();
    w->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    m_timer.start(50);
  }

  // Whether w is still placed again as its frame changes.
  static bool active(const QWidget* w) {
    // A finished placement stays a child until the event loop deletes it, so m_finished has to be
    // asked too; finding a child alone would report a placement that has ended.
    for (QObject* child : w->children())
      if (auto* p = dynamic_cast<FramePlacement*>(child); p && !p->m_finished) return true;
    return false;
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // The event comes after the state has changed, so leftNormalState() reads the new state. A
    // change back to normal does not end the placement, so the showNormal() that precedes it in
    // arrangeHelpWindow() cannot cancel it.
    if ((e->type() == QEvent::WindowStateChange && leftNormalState()) || e->type() == QEvent::Hide) finish();
    return false;
  }

 private:
  bool leftNormalState() const {
    return m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
  }

  // Runs at each tick of the timer, and the order of the tests matters. Changed margins are dealt
  // with before the geometry is compared, because a new frame may itself shift the client
  // rectangle, and that must lead to a new placement, not count as the user's doing.
  void check() {
    if (leftNormalState()) return finish();
    if (frameMarginsOf(m_window) != m_used) return apply();
    // A geometry found nowhere in m_asked only starts the m_elsewhere clock at first. The
    // placement ends when the window is still off at a tick more than a second later; a return to
    // an asked rectangle in between resets the clock below.
    if (std::find(m_asked.begin(), m_asked.end(), m_window->geometry()) == m_asked.end()) {
      if (!m_elsewhere.isValid()) m_elsewhere.start();
      else if (m_elsewhere.hasExpired(userMs)) finish();  // moved or resized by the user
      return;
    }
    m_elsewhere.invalidate();
    // The time runs from the last apply(), so each change of the frame starts the wait anew.
    if (m_sinceApplied.hasExpired(settledMs)) finish();
  }

  void apply() {
    // The margins are read once, used for the rectangle and remembered, so check() compares later
    // margins with those this placement was really made for.
    m_used = frameMarginsOf(m_window);
    m_window->setGeometry(m_place(m_used));
    // The geometry is read back instead of storing what was asked for. If 200 pixels of width are
    // asked for and the window's minimum is 300, geometry() says 300; storing 200 would make the
    // window look resized by the user at every check.
    m_asked.push_back(m_window->geometry());  // with Qt's limits applied
    m_elsewhere.invalidate();
    m_sinceApplied.start();
  }

  // Deletion is left to the event loop because this runs inside the object's own timer or event
  // filter, or while a newer placement's constructor walks the window's children; deleting at once
  // would pull the object from under that code.
  void finish() {
    m_finished = true;
    m_timer.stop();
    m_window->removeEventFilter(this);
    deleteLater();
  }

  // In milliseconds. With a tick every 50 ms that is about 20 looks before a foreign geometry
  // counts as the user's, and about 100 before a steady one ends the watching.
  static constexpr qint64 userMs = 1000, settledMs = 5000;
  QWidget* m_window;
  std::function<QRect(const QMargins&)> m_place;
  QMargins m_used;
  std::vector<QRect> m_asked;  // the client rectangles placed
  QTimer m_timer;
  // m_sinceApplied runs from the last apply(). m_elsewhere is valid only while the window lies at
  // a rectangle nobody here asked for.
  QElapsedTimer m_sinceApplied, m_elsewhere;
  bool m_finished = false;
};

// The window manager may maximise a window in one direction only (openbox
// on a right click at its maximise button); Qt's window state knows only
// both, and showNormal() leaves such a window as it is. Under X the window
// manager is asked to take both directions off, as a pager asks it.
void leaveMaximisedDirections(QWidget* w) {
  // Null when Qt runs on another platform than X11, under Wayland for example; the function then
  // does nothing.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  // The handle is tested before winId() is used further down, since winId() would create a native
  // window for a widget that has none yet.
  if (!c || !w->windowHandle()) return;
  // Asks the X server for an atom and waits for the reply. The 0 lets the server create a name it
  // does not know, so XCB_ATOM_NONE here stands for a failed request. The reply belongs to the
  // caller and is released with free(), which also takes null.
  const auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  const xcb_atom_t state = atom("_NET_WM_STATE"), vert = atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                   horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  if (state == XCB_ATOM_NONE || vert == XCB_ATOM_NONE || horz == XCB_ATOM_NONE) return;
  const auto window = xcb_window_t(w->winId());
  xcb_get_property_reply_t* p =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr);
  bool maximised = false;
  if (p && p->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
    // The value's length is in bytes and an atom takes four: 12 bytes are three states.
    const int n = xcb_get_property_value_length(p) / 4;
    for (int i = 0; i < n; ++i) maximised = maximised || atoms[i] == vert || atoms[i] == horz;
  }
  std::free(p);
  if (!maximised) return;
  // One message can name two states, so both directions are taken off in a single request, even
  // when only one of them is set.
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = state;
  e.data.data32[0] = 0;  // remove
  e.data.data32[1] = horz;
  e.data.data32[2] = vert;
  e.data.data32[3] = 1;  // from an application
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // The message goes to the root window with the substructure masks, the way a window manager
  // receives requests about windows of others. It is only a request: the state changes later, if
  // the window manager agrees, so the code after it cannot count on the new size yet.
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  // The request may otherwise stay in the connection's output buffer until something else sends it
  // off.
  xcb_flush(c);
}

// This array and the next two run in parallel: the index of a help window, 0 for the manual and 1
// to 3 for the quick starts, picks an entry in each. A further window needs an entry in all three.
const char* const windowTypes[] = {"defWnd", "quickstart1Wnd", "quickstart2Wnd", "quickstart3Wnd"};
const char* const pages[] = {"qntSonolab-2-de.html", "quickstart1.html", "quickstart2.html",
                             "quickstart3.html"};
// 1 gives the window a contents list to the left of the page. The constructor builds it by this
// flag, and besideRect() and paneRect() measure by it, so they must agree.
const int layoutFlags[] = {1, 0, 0, 0};
const char* const keywordPage = "stichwortverzeichnis.html";

// A range of ids with both ends included; one id has lo equal to hi. topicOf() searches a table
// from its top and takes the first range that fits, so if ranges ever overlap, the earlier one
// wins.
struct TopicEntry {
  unsigned lo, hi;
  const char* topic;      // or the wave pool's topic when the other is given
  const char* otherKind;  // the topic when the active document is no wave pool
};

// Second ids of commands that also have an id in commandTopics. topicOf() replaces the first
// number by the second before it searches: 40703 becomes 40065, which leads to
// "menu_spec_noten_darst". That way a topic is kept in one place.
const std::pair<unsigned, unsigned> contextCommands[] = {
    {40701, 40502}, {40702, 40503}, {40703, 40065}, {40704, 40072}, {40705, 40073}, {40706, 40074},
    {40707, 40076}, {40708, 40075}, {40709, 40024}, {40710, 40158}, {40711, 40159}, {40712, 40122},
    {40713, 40060}, {40714, 40077}, {40715, 40079}, {40716, 40081}, {40717, 40137}, {40718, 40004},
    {40719, 40064}, {40720, 40061}, {40721, 40127}, {40722, 40128}, {40723, 40083}, {40724, 40084},
    {40725, 40005}, {40726, 40504}, {40727, 40067}, {40728, 40125}, {40729, 40062}, {40730, 40080},
    {40731, 40160}, {40732, 40126},
};
// Looked up with the bare id, after 0x20000 has been taken off. Id 202, for example, falls in 200
// to 205 and gives "menu_spec_toene_extrakt". The search is linear, so the entries need no order
// and related ids can stand together.
const TopicEntry resourceTopics[] = {
    {101, 101, "introduction", nullptr},
    {102, 102, "ref_pool_gui", nullptr},
    {103, 103, "ref_spec_gui", nullptr},
    {105, 105, "ref_pool_ctrlWindow", nullptr},
    {106, 106, "tut_ctrlWindow", nullptr},
    {477, 477, "tut_ctrlWindow", nullptr},
    {518, 518, "tut_ctrlWindow", nullptr},
    {107, 107, "ref_scaleWindow", nullptr},
    {108, 108, "ref_noteWindow", nullptr},
    {109, 109, "ref_botMultifctWindow", nullptr},
    {110, 110, "ref_riMultifctWindow", nullptr},
    {111, 111, "ref_toneWindowVoiceMidi", nullptr},
    {112, 112, "ref_toneWindowWave", nullptr},
    {172, 172, "ref_startDlg", nullptr},
    {173, 174, "menu_pool_file", nullptr},
    {175, 175, "menu_spec_export_midi", nullptr},
    {176, 177, "menu_spec_export_note", nullptr},
    {517, 517, "menu_spec_export_note", nullptr},
    {178, 178, "menu_pool_edit_paste", nullptr},
    {179, 179, "menu_pool_select_area", "menu_spec_select_area"},
    {181, 181, "menu_spec_tone_backgr", nullptr},
    {182, 182, "menu_spec_ansicht_takt", nullptr},
    {183, 183, "menu_pool_lautst", nullptr},
    {184, 184, "menu_spec_lautst", nullptr},
    {185, 185, "menu_pool_remix_wave", nullptr},
    {186, 186, "menu_pool_signal_dc_hinzuf", nullptr},
    {187, 187, "menu_pool_signal_hinzuf", nullptr},
    {188, 188, "menu_pool_signal_rauschen_hinzuf", nullptr},
    {189, 189, "menu_spec_time_stretching", nullptr},
    {190, 190, "menu_spec_pitch_shifting", nullptr},
    {191, 191, "menu_spec_stimmung_erm", nullptr},
    {192, 192, "menu_spec_tonart_erm", nullptr},
    {200, 205, "menu_spec_toene_extrakt", nullptr},
    {300, 300, "tut-toneCogn", nullptr},
    {511, 511, "tut-toneCogn", nullptr},
    {301, 301, "tut_toneCognMel", nullptr},
    {304, 304, "tut_toneCognMel", nullptr},
    {302, 302, "tut_toneCognAcc", nullptr},
    {305, 305, "tut_toneCognAcc", nullptr},
    {303, 303, "tut_toneCognBass", nullptr},
    {306, 306, "tut_toneCognBass", nullptr},
    {307, 309, "tut_toneCognManag", nullptr},
    {311, 311, "tut_toneCognUse", nullptr},
    // Dialogs without a topic of their own share their family's.
    {310, 310, "tut_toneCognUse", nullptr},
    {484, 484, "menu_spec_teppich_extrakt", nullptr},
    {486, 486, "tut_playMouse", nullptr},
    {513, 513, "tut_toneCognUse", nullptr},
    {402, 402, "menu_spec_stimmen", nullptr},
    {404, 404, "ref_voiceOpt", nullptr},
    {405, 405, "menu_spec_noten_darst", nullptr},
    {507, 507, "menu_spec_noten_darst", nullptr},
    {406, 408, "menu_pool_signal_eig", nullptr},
    {409, 411, "menu_spec_eig", nullptr},
    {413, 413, "tut_onBoxesFrq", nullptr},
    {414, 414, "tut_offBoxesFrq", nullptr},
    {415, 415, "tut_bridgeBoxes", nullptr},
    {416, 416, "tut_transpBoxesFrq", nullptr},
    {417, 417, "tut_onBoxes", nullptr},
    {418, 418, "tut_offBoxes", nullptr},
    {419, 419, "tut_transpBoxesOpt", nullptr},
    {420, 420, "tut_mTranspBoxesOpt", nullptr},
    {422, 423, "tut_transpBoxesDuplDel", nullptr},
    {424, 424, "menu_spec_filter_threshold", nullptr},
    {425, 425, "menu_spec_filter_equalizer", nullptr},
    {428, 428, "menu_spec_filter_fore_background", nullptr},
    {429, 429, "menu_spec_filter_pitch_smooth", nullptr},
    {430, 430, "menu_spec_filter_harm_noise_minmax", nullptr},
    {431, 431, "menu_spec_filter_harm_noise_peak", nullptr},
    {432, 432, "menu_spec_filter_resol_increase", nullptr},
    {433, 433, "menu_spec_filter_mask", nullptr},
    {434, 434, "menu_spec_filter_morph", nullptr},
    {436, 436, "menu_spec_filter_profile", nullptr},
    {437, 437, "ref_barClock", nullptr},
    {438, 438, "ref_bar", nullptr},
    {508, 510, "ref_bar", nullptr},
    {439, 439, "ref_barConfig", nullptr},
    {440, 440, "ref_barAuto", nullptr},
    {441, 441, "menu_spec_tone_select", nullptr},
    {442, 442, "menu_spec_tone_midi_vel", nullptr},
    {443, 443, "menu_spec_tone_midi_transp", nullptr},
    {444, 444, "menu_spec_tone_midi_note", nullptr},
    {445, 445, "menu_spec_tone_wave_dupl", nullptr},
    {446, 446, "ref_tone_wave_mod", nullptr},
    {447, 447, "ref_tonesIns", nullptr},
    {448, 448, "tut_waveLines_formantCorr", nullptr},
    {449, 449, "ref_poolBut_wave_ampl_take", nullptr},
    {450, 450, "ref_poolBut_wave_ampl_scale", nullptr},
    {451, 451, "ref_poolBut_wave_ampl_smooth", nullptr},
    {452, 452, "ref_poolBut_wave_ampl_stretch", nullptr},
    {453, 453, "ref_poolBut_wave_ampl_vibr", nullptr},
    {454, 454, "ref_poolBut_wave_pitch_shift", nullptr},
    {455, 455, "ref_poolBut_wave_pitch_smooth", nullptr},
    {456, 456, "ref_poolBut_wave_pitch_stretch", nullptr},
    {457, 457, "ref_poolBut_wave_pitch_vibr", nullptr},
    {458, 458, "ref_poolBut_wave_pitch_trill", nullptr},
    {459, 459, "ref_poolBut_wave_pitch_tune", nullptr},
    {460, 460, "menu_pool_transf_neu_spek", nullptr},
    {462, 462, "menu_spec_transf_neu_pool", nullptr},
    {463, 463, "menu_spec_transf_neu_pool_toene", nullptr},
    {465, 465, "menu_opt_sound", nullptr},
    {466, 466, "menu_opt_transf", nullptr},
    {467, 467, "ref_waveInstrOpt", nullptr},
    {488, 490, "ref_waveInstrOpt", nullptr},
    {469, 469, "menu_opt_misc", nullptr},
    {471, 471, "menu_demo_oberton", nullptr},
    {472, 472, "ref_waveInstrDef", nullptr},
    {474, 474, "ref_waveInstrDef", nullptr},
    {473, 473, "ref_waveInstrExt", nullptr},
    {475, 476, "ref_ctrlWindow", nullptr},
    {478, 478, "ref_tone_diagr", nullptr},
    {479, 479, "ref_spec_cache", nullptr},
    {480, 481, "tut_channelSep_newProject", nullptr},
    {482, 483, "menu_spec_teppich_extrakt", nullptr},
    {485, 485, "ref_spec_saveHint", nullptr},
    {500, 500, "ref_assist", nullptr},
    {502, 502, "tut_newProject1", nullptr},
    {503, 503, "tut_newProject2", nullptr},
    {504, 504, "tut_newProject3", nullptr},
    {505, 505, "tut_mainWindow", nullptr},
    {506, 506, "tut_play", nullptr},
    {512, 512, "menu_spec_sound_klang_x", nullptr},
    {514, 514, "tut_toneCognChords", nullptr},
    {515, 516, "tut_toneCognMelBass", nullptr},
    {519, 519, "tut_waveLinesMotivation", nullptr},
    {520, 520, "tut-boxes", nullptr},
    {521, 523, "tut-waveLines", nullptr},
    {524, 524, "tut_toneClavNoteView", nullptr},
    {525, 525, "tut_specToPool", nullptr},
    {526, 526, "tut_recog_keyBar", nullptr},
    {535, 535, "tut_recog_keyBar", nullptr},
    {527, 529, "tut_recog_barlines", nullptr},
    {536, 537, "tut_recog_barlines", nullptr},
    {530, 530, "tut_recog_barlinesPostproc", nullptr},
    {538, 538, "tut_recog_barlinesPostproc", nullptr},
    {531, 531, "tut_recog_recog", nullptr},
    {539, 539, "tut_recog_recog", nullptr},
    {532, 532, "tut_recog_play", nullptr},
    {540, 540, "tut_recog_play", nullptr},
    {533, 533, "tut_recog_quant", nullptr},
    {534, 534, "tut_recog_exportMidi", nullptr},
    {541, 541, "tut_recog_voicesConfig", nullptr},
    {542, 542, "tut_recog_voicesSet", nullptr},
    {543, 544, "ref_tonesOverview", nullptr},
    {545, 545, "tut_recog_playNotes", nullptr},
    {546, 546, "tut_recog_exportNote", nullptr},
    // The tone-cognition assistant's step pages explain the holistic dialog.
    {600, 649, "tut-toneCogn", nullptr},
    {660, 660, "menu_chord_config", nullptr},
    {661, 661, "menu_chord_new", nullptr},
};
// Looked up with the bare command id, after 0x10000 has been taken off and contextCommands has
// been applied. Id 40072 gives "ref_poolSoundGen" while a wave pool is active and "tut_playKey"
// otherwise.
const TopicEntry commandTopics[] = {
    {57601, 57601, "menu_pool_file", "menu_spec_file"},
    {57603, 57604, "menu_pool_file", "menu_spec_file"},
    {57642, 57642, "menu_pool_edit_select_all", "menu_spec_edit_select_all"},
    {57643, 57643, "menu_pool_edit_undo", "menu_spec_edit_undo"},
    {57648, 57648, "menu_window_new", nullptr},
    {57649, 57649, "menu_window_arrange", nullptr},
    {57650, 57650, "menu_window_cascade", nullptr},
    {57651, 57651, "menu_window_tile_horz", nullptr},
    {57652, 57652, "menu_window_tile_vert", nullptr},
    {57666, 57666, "helpsystem", nullptr},
    {57669, 57669, "helpsystem", nullptr},
    {59393, 59393, "tut_menuBars", nullptr},
    {40001, 40001, "tut_newProject", nullptr},
    {40002, 40003, "menu_pool_file", nullptr},
    {40004, 40004, "menu_spec_export_midi", nullptr},
    {40005, 40005, "menu_spec_export_note", nullptr},
    {40006, 40006, "menu_pool_edit_cut", nullptr},
    {40007, 40007, "menu_pool_edit_copy", nullptr},
    {40008, 40008, "menu_pool_edit_paste", nullptr},
    {40009, 40009, "menu_spec_edit_cut", nullptr},
    {40010, 40010, "menu_spec_edit_copy", nullptr},
    {40011, 40011, "menu_spec_edit_paste", nullptr},
    {40012, 40012, "menu_spec_edit_clear", nullptr},
    {40013, 40013, "menu_pool_cut_to_area", nullptr},
    {40014, 40014, "menu_pool_select_area", "menu_spec_select_area"},
    {40015, 40015, "tut_menuBars", nullptr},
    {40016, 40016, "menu_spec_ansicht_assistent", nullptr},
    {40017, 40017, "tut_frqView", nullptr},
    {40018, 40019, "tut_toneClavNoteView", nullptr},
    {40020, 40024, "menu_spec_ansicht_windows", nullptr},
    {40025, 40025, "menu_spec_zeige_geaend_samples", nullptr},
    {40026, 40026, "menu_spec_zeige_extrakt_ton", nullptr},
    {40027, 40027, "menu_spec_zeige_toene", nullptr},
    {40028, 40030, "menu_spec_view_x_hz", nullptr},
    {40031, 40031, "menu_spec_tone_backgr", nullptr},
    {40032, 40032, "menu_spec_zeige_noten_sign", nullptr},
    {40033, 40033, "menu_spec_zeige_noten_linien", nullptr},
    {40034, 40034, "menu_spec_zeige_midi_vol_color", nullptr},
    {40035, 40035, "menu_spec_zeige_teppich_ber_info", nullptr},
    {40036, 40036, "menu_spec_zeige_panels", nullptr},
    {40037, 40037, "menu_spec_zeige_box_eig", nullptr},
    {40038, 40038, "menu_spec_zeige_okt_trenn", nullptr},
    {40039, 40039, "menu_spec_zeige_tempo_kurve", nullptr},
    {40040, 40040, "menu_spec_ansicht_takt", nullptr},
    {40041, 40044, "menu_pool_view_x_s", "menu_spec_view_x_s"},
    {40045, 40045, "menu_pool_view_x_s", nullptr},
    {40047, 40047, "menu_pool_lautst", nullptr},
    {40048, 40048, "menu_spec_lautst", nullptr},
    {40049, 40049, "menu_pool_remix_wave", nullptr},
    {40050, 40050, "menu_pool_signal_reset", nullptr},
    {40051, 40051, "menu_pool_signal_dc_hinzuf", nullptr},
    {40052, 40052, "menu_pool_signal_hinzuf", nullptr},
    {40053, 40053, "menu_pool_signal_rauschen_hinzuf", nullptr},
    {40054, 40054, "menu_spec_time_stretching", nullptr},
    {40056, 40056, "menu_spec_pitch_shifting", nullptr},
    {40057, 40057, "menu_spec_stimmung_erm", nullptr},
    {40058, 40058, "menu_spec_tonart_erm", nullptr},
    {40059, 40059, "menu_spec_teppich_extrakt", nullptr},
    {40060, 40060, "menu_spec_toene_extrakt", nullptr},
    {40061, 40061, "menu_spec_stimmen_extrakt", nullptr},
    {40129, 40130, "menu_spec_stimmen_extrakt", nullptr},
    {40062, 40062, "menu_spec_tone_cogn", nullptr},
    {40063, 40063, "menu_spec_teppich_loeschen", nullptr},
    {40064, 40064, "menu_spec_stimmen", nullptr},
    {40065, 40065, "menu_spec_noten_darst", nullptr},
    {40066, 40066, "menu_pool_signal_eig", nullptr},
    {40067, 40067, "menu_spec_eig", nullptr},
    {40071, 40071, "tut_playMouse", nullptr},
    {40072, 40074, "ref_poolSoundGen", "tut_playKey"},
    {40076, 40076, "ref_poolSoundGen", "tut_playKey"},
    {40075, 40075, "tut_playKey", nullptr},
    {40077, 40081, "menu_spec_sound_klang_x", nullptr},
    {40083, 40083, "menu_spec_sound_quant_dur", nullptr},
    {40084, 40084, "menu_spec_sound_quant_vol", nullptr},
    {40085, 40085, "menu_spec_sound_box_f", nullptr},
    {40086, 40086, "menu_spec_sound_box_t", nullptr},
    {40087, 40087, "menu_spec_sound_wave_mod", nullptr},
    {40088, 40088, "menu_spec_sound_metronome", nullptr},
    {40089, 40089, "menu_spec_sound_nur_mark_toene", nullptr},
    {40090, 40090, "menu_pool_sound_mitlesen", "menu_spec_sound_mitlesen"},
    {40092, 40092, "menu_spec_midi_off", nullptr},
    {40093, 40093, "tut_onBoxes", nullptr},
    {40094, 40094, "tut_offBoxes", nullptr},
    {40095, 40095, "tut_bridgeBoxes", nullptr},
    {40096, 40096, "tut_transpBoxes", nullptr},
    {40097, 40097, "tut_mTranspBoxes", nullptr},
    {40098, 40098, "tut_transpBoxesOpt", nullptr},
    {40099, 40103, "tut_transpBoxesDuplDel", nullptr},
    {40104, 40104, "tut_mTranspBoxesIns", nullptr},
    {40105, 40105, "tut_bridgeBoxesIns", nullptr},
    {40106, 40106, "menu_spec_filter_threshold", nullptr},
    {40107, 40107, "menu_spec_filter_equalizer", nullptr},
    {40110, 40110, "menu_spec_filter_fore_background", nullptr},
    {40111, 40111, "menu_spec_filter_pitch_smooth", nullptr},
    {40112, 40112, "menu_spec_filter_harm_noise_minmax", nullptr},
    {40113, 40113, "menu_spec_filter_harm_noise_peak", nullptr},
    {40114, 40114, "menu_spec_filter_resol_increase", nullptr},
    {40115, 40115, "menu_spec_filter_mask", nullptr},
    {40116, 40116, "menu_spec_filter_morph", nullptr},
    {40118, 40118, "menu_spec_filter_profile", nullptr},
    {40120, 40120, "menu_spec_filter_stereo", nullptr},
    {40121, 40121, "ref_barEdit", nullptr},
    {40124, 40125, "ref_barEdit", nullptr},
    {40122, 40122, "ref_barClock", nullptr},
    {40123, 40123, "ref_barConfig", nullptr},
    {40126, 40126, "ref_barAuto", nullptr},
    {40127, 40127, "menu_spec_tone_mark", nullptr},
    {40128, 40128, "menu_spec_tone_select", nullptr},
    {40131, 40131, "menu_spec_tone_midi_vel", nullptr},
    {40132, 40132, "menu_spec_tone_midi_transp", nullptr},
    {40133, 40133, "menu_spec_tone_midi_adjust_left", nullptr},
    {40134, 40134, "menu_spec_tone_midi_adjust_right", nullptr},
    {40135, 40136, "menu_spec_tone_midi_quant", nullptr},
    {40137, 40138, "menu_spec_tone_midi_quant_left", nullptr},
    {40139, 40139, "menu_spec_tone_midi_note", nullptr},
    {40140, 40140, "ref_poolBut_wave_ampl_scale", nullptr},
    {40141, 40141, "ref_poolBut_wave_pitch_shift", nullptr},
    {40142, 40142, "menu_spec_tone_wave_dupl", nullptr},
    {40143, 40144, "menu_spec_tone_wave_clear", nullptr},
    {40145, 40145, "ref_tone_wave_mod", nullptr},
    {40146, 40147, "menu_spec_tone_split", nullptr},
    {40148, 40148, "menu_spec_tone_merge", nullptr},
    {40149, 40150, "menu_spec_tone_dupl", nullptr},
    {40151, 40152, "menu_spec_tone_clear", nullptr},
    {40153, 40153, "ref_tonesIns", nullptr},
    {40154, 40155, "menu_pool_transf_neu_spek", nullptr},
    {40158, 40159, "menu_spec_transf_neu_pool", nullptr},
    {40160, 40161, "menu_spec_transf_neu_pool_toene", nullptr},
    {40162, 40162, "menu_opt_sound", nullptr},
    {40163, 40163, "menu_opt_transf", nullptr},
    {40164, 40164, "ref_waveInstrOpt", nullptr},
    {40166, 40166, "menu_opt_misc", nullptr},
    {40168, 40168, "menu_demo_oberton", nullptr},
    {40169, 40170, "ref_waveInstrExt", nullptr},
    {40173, 40174, "ref_waveInstrExt", nullptr},
    {40171, 40172, "ref_waveInstrDef", nullptr},
    {40175, 40175, "ref_waveInstrDef", nullptr},
    {40176, 40176, "helpsystem", nullptr},
    {40177, 40177, "quickstart1", nullptr},
    {40178, 40178, "quickstart2", nullptr},
    {40179, 40179, "quickstart3", nullptr},
    {40180, 40180, "soundExamples_tab", nullptr},
    {40181, 40181, "videos", nullptr},
    {40182, 40182, "helpsystem_arrange", nullptr},
    {40184, 40184, "menu_chord_config", nullptr},
    {40185, 40185, "menu_chord_play", nullptr},
    {40186, 40187, "menu_chord_compose", nullptr},
    {40188, 40189, "menu_chord_compose_all", nullptr},
    {40190, 40191, "menu_chord_analyze", nullptr},
    {40192, 40193, "menu_chord_cut", nullptr},
    {40194, 40195, "menu_chord_copy", nullptr},
    {40196, 40196, "menu_chord_paste", nullptr},
    {40197, 40198, "menu_chord_clear", nullptr},
    {40199, 40199, "menu_chord_new", nullptr},
    {40206, 40207, "ref_assist", nullptr},
    {40208, 40208, "tut_switchPanelOff", nullptr},
    {40501, 40501, "tut_frqView", nullptr},
    {40502, 40503, "tut_toneClavNoteView", nullptr},
    {40504, 40504, "tut_zoom", nullptr},
    {40505, 40509, "ref_riMultifctWindow", nullptr},
    {40510, 40512, "ref_botMultifctWindow", nullptr},
    {40513, 40522, "ref_ToneWindowMidi", nullptr},
    {40523, 40523, "tut_waveLines_formantCorr", nullptr},
    {40524, 40524, "ref_poolBut_wave_ampl_take", nullptr},
    {40529, 40529, "ref_poolBut_wave_ampl_take", nullptr},
    {40525, 40525, "ref_poolBut_wave_ampl_scale", nullptr},
    {40526, 40526, "ref_poolBut_wave_ampl_smooth", nullptr},
    {40527, 40527, "ref_poolBut_wave_ampl_stretch", nullptr},
    {40528, 40528, "ref_poolBut_wave_ampl_vibr", nullptr},
    {40530, 40531, "ref_poolBut_wave_ampl_draw", nullptr},
    {40532, 40532, "ref_poolBut_wave_pitch_shift", nullptr},
    {40533, 40533, "ref_poolBut_wave_pitch_smooth", nullptr},
    {40534, 40534, "ref_poolBut_wave_pitch_stretch", nullptr},
    {40535, 40535, "ref_poolBut_wave_pitch_vibr", nullptr},
    {40536, 40536, "ref_poolBut_wave_pitch_trill", nullptr},
    {40537, 40537, "ref_poolBut_wave_pitch_tune", nullptr},
    {40538, 40539, "ref_poolBut_wave_pitch_draw", nullptr},
};

// Used by position in two places: topicOf() takes entry id - 40300, and the tutorial menu in
// buildHelpMenu() takes the entry of its own row. The order must stay that of the menu texts
// there.
const char* const tutorialTopics[] = {"tut-toneCogn", "tut-basics",      "tut-boxes",
                                      "tut-waveLines", "tut-recog",     "tut-misc"};

// Entries without a second topic give the first one whatever document is active.
std::string pick(const TopicEntry& e, bool wavePool) {
  return (e.otherKind && !wavePool) ? e.otherKind : e.topic;
}

// Help numbers carry their kind in their range: 0x10000 + 40065 is a command, 0x20000 + 101 a
// resource. A command id must stay below 0x10000, or its sum would be read as a resource.
// buildHelpMenu() writes the same two bases as plain numbers, so a change must be made there too.
constexpr unsigned long baseCommand = 0x10000, baseResource = 0x20000;

}  // namespace

// ---- CHelpWnd ----

CHelpWnd::CHelpWnd(int index, const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_index(index), m_folder(folder) {
  // Closing the window deletes it, so code that holds on to it across events needs a guarded
  // pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QString("helpWnd%1").arg(index));
  setWindowTitle(index == 0 ? "quintor sonolab - Handbuch" : "quintor sonolab - Schnellstart");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_browser = new QTextBrowser;
  m_browser->setObjectName("helpPage");
  m_browser->setSearchPaths({folder});
  // Links are followed in this browser; none is handed to the system's web browser.
  m_browser->setOpenExternalLinks(false);
  if (layoutFlags[index]) {
    // The manual's contents: the links of its first page.
    auto* split = new QSplitter;
    m_splitter = split;
    m_contents = new QListWidget;
    m_contents->setObjectName("helpContents");
    QFile f(QDir(folder).filePath(pages[0]));
    if (f.open(QIODevice::ReadOnly)) {
      // Takes the file name and the text of each link to an .html file and drops an anchor: <a
      // href="x.html#top">Title</a> gives the entry "Title" for x.html. Links that have only an
      // anchor, or markup inside their text, do not match and are left out of the list.
      static const QRegularExpression link(R"re(<a href="([^"#]+\.html)(?:#[^"]*)?"[^>]*>([^<]+)</a>)re");
      const QString html = QString::fromUtf8(f.readAll());
      for (auto it = link.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Creating the item with the list as its parent also appends it, and the list owns it. The
        // bare file name kept under UserRole is what showPage() takes and markShownPage()
        // compares.
        auto* item = new QListWidgetItem(m.captured(2), m_contents);
        item->setData(Qt::UserRole, m.captured(1));
      }
    }
    // Activation brings the Enter key, and the click handler below a single click on desktops
    // where activating takes a double click.
    connect(m_contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showPage(item->data(Qt::UserRole).toString(), {}); });
    connect(m_contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showPage(item->data(Qt::UserRole).toString(), {}); });
    // The list marks the page shown, however it came: a link, back or forward.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &CHelpWnd::markShownPage);
    // The contents must go in first: pageOffset() takes the splitter's size 0 as theirs.
    split->addWidget(m_contents);
    split->addWidget(m_browser);
    split->setSizes({180, 520});
    // When the window grows, the page gets the added width and the contents keep theirs.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
  } else {
    layout->addWidget(m_browser);
  }
  // Only a starting size; placeNewWindow() sets the geometry when the window is opened.
  resize(index == 0 ? 760 : 520, 600);
}

// The file is a bare name inside m_folder, the form that both the contents list and resolve()
// deliver. An empty anchor shows the page from its top.
void CHelpWnd::showPage(const QString& file, const QString& anchor) {
  QUrl url = QUrl::fromLocalFile(QDir(m_folder).filePath(file));
  if (!anchor.isEmpty()) url.setFragment(anchor);
  m_anchor = anchor;
  m_browser->setSource(url);
  if (!anchor.isEmpty()) m_browser->scrollToAnchor(anchor);
}

// Connected only in a window with a contents list, so m_contents is set here. Bare file names are
// compared, so a page reached through an anchor is still found; when two entries lead to the same
// page, the first is marked. Setting the row sends neither of the signals that call showPage(), so
// the page is not loaded again.
void CHelpWnd::markShownPage(const QUrl& url) {
  // The browser tells before its source() has changed.
  const QString page = QFileInfo(url.toLocalFile()).fileName();
  for (int i = 0; i < m_contents->count(); ++i)
    if (m_contents->item(i)->data(Qt::UserRole).toString() == page) {
      m_contents->setCurrentRow(i);
      m_contents->scrollToItem(m_contents->item(i));
      return;
    }
  // A page the list does not hold (the contents page itself): none marked.
  m_contents->setCurrentRow(-1);
  m_contents->clearSelection();
}

// The distance from the window's left edge to its page pane: a contents list of 180 and a handle
// of 5 pixels give 185. besideRect() moves the window left by this much. Without a contents list
// it is 0.
int CHelpWnd::pageOffset() const {
  if (!m_splitter || !m_contents || m_contents->isHidden()) return 0;
  // The splitter's own sizes: they hold before the window was ever laid out.
  return m_splitter->sizes().value(0) + m_splitter->handleWidth();
}

// The name without folder and anchor; empty as long as no page has been loaded.
QString CHelpWnd::currentPage() const { return QFileInfo(m_browser->source().toLocalFile()).fileName(); }

// ---- CHelpSystem ----

CHelpSystem::CHelpSystem(std::string programFolder, QMainWindow* mainWindow)
    : m_program(std::move(programFolder)), m_main(mainWindow) {}

// showHelpTopic() creates the windows without naming a parent, so those still open are deleted
// here. Entries that hold null need no test, since deleting null does nothing.
CHelpSystem::~CHelpSystem() {
  for (auto& w : m_windows) delete w.data();
}

// The first folder is used when it exists. The second is returned without a look at the disk, so a
// missing manual shows only when resolve() finds no page in it.
QString CHelpSystem::folder() const {
  const QString doc = QString::fromStdString(m_program + "/Doc/qntSonolab-2-de");
  if (QFileInfo::exists(doc)) return doc;
  return QString::fromStdString(m_program + "/Doku/Handbuch/qntSonolab-2-de");
}

// Writes the folder and the window type in the form HTML Help uses, so index 0 gives the folder
// followed by ">defWnd". The index must be 0 to 3.
std::string CHelpSystem::getHelpFilePath(int index) const {
  return folder().toStdString() + ">" + windowTypes[index];
}

// Fills the map from anchor to file at the first topic that is no page name, since it has to read
// all pages of the folder. It does so once: pages that change afterwards are not seen.
void CHelpSystem::indexTopics() const {
  if (m_indexed) return;
  m_indexed = true;
  // The name or id of whatever element counts as an anchor, not only that of a link.
  static const QRegularExpression anchor(R"re((?:name|id)="([^"]+)")re");
  const QDir dir(folder());
  // The files come sorted by name, and emplace() keeps an entry that is already there, so an
  // anchor found in several files belongs to the first of them.
  for (const QString& file : dir.entryList({"*.html"}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(file));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString html = QString::fromUtf8(f.readAll());
    for (auto it = anchor.globalMatch(html); it.hasNext();)
      m_anchors.emplace(it.next().captured(1), file);
  }
}

// Gives a file and an anchor; an empty file means there is nothing to show. A page that bears the
// topic's name is tried first, which spares reading the whole manual: "quickstart1" is found as
// quickstart1.html, while "tut_mainWindow" is looked up as an anchor if there is no such page.
std::pair<QString, QString> CHelpSystem::resolve(const QString& topic, int index) const {
  const QDir dir(folder());
  const QString own = pages[index];
  if (topic.isEmpty()) return {dir.exists(own) ? own : QString(), {}};
  if (dir.exists(topic + ".html")) return {topic + ".html", {}};
  indexTopics();
  if (const auto it = m_anchors.find(topic); it != m_anchors.end()) return {it->second, topic};
  // An unknown topic still opens the window's own page. The caller reports an error only when that
  // page is missing too.
  return {dir.exists(own) ? own : QString(), topic};
}

// Null stands both for an index out of range and for a window that is not open.
CHelpWnd* CHelpSystem::openWindow(int index) const {
  return index >= 0 && index < windowCount ? m_windows[static_cast<size_t>(index)].data() : nullptr;
}

// Opens the page in window number index and creates that window if needed. The result is false
// when no page was found and, with showAndArrange, also when the windows could not be arranged.
bool CHelpSystem::showHelpTopic(int index, int mode, const std::string& topic) {
  if (index < 0 || index >= windowCount) return false;
  // Closed at the end through the event loop, so that the new window is up before the old one
  // goes. The timer has the old window as its context, so nothing is called if it is gone by then.
  CHelpWnd* other = nullptr;
  for (int i = 0; i < windowCount && !other; ++i)
    if (i != index) other = openWindow(i);
  std::pair<QString, QString> target;
  // Modes other than the topic modes and contents ask for the keyword page. If that does not
  // exist, target stays empty and the message below follows.
  if (mode == showTopic || mode == showAndArrange) target = resolve(QString::fromStdString(topic), index);
  else if (mode == contents) target = resolve({}, index);
  else if (QDir(folder()).exists(keywordPage)) target = {keywordPage, {}};
  // Tested before a window is made or touched, so a failed request leaves the open help as it was.
  if (target.first.isEmpty()) {
    AfxMessageBox("Fehler beim Aufruf der Hilfe.", MB_ICONERROR);
    return false;
  }
  CHelpWnd* w = openWindow(index);
  const bool made = !w;
  if (made) {
    w = new CHelpWnd(index, folder());
    m_windows[static_cast<size_t>(index)] = w;
    // A first placement before show() lets the window come up near its final place; the one after
    // show() takes over from it. A window that was already open is not placed again and stays
    // where the user put it.
    placeNewWindow(w);
  }
  w->showPage(target.first, target.second);
  w->show();
  // Shown, its panes have their real widths.
  if (made) placeNewWindow(w);
  // Must follow show(): it needs the native window handle, which a new widget does not have
  // before.
  keepUsableBesideDialog(w);
  w->raise();
  m_helpWindow = w;
  if (mode == showAndArrange) {
    if (!arrangeHelpWindow(index)) return false;
    if (m_main) {
      m_main->raise();
      m_main->activateWindow();
    }
  }
  // One help window at a time: the other closes once this one shows.
  if (other && other != w) QTimer::singleShot(0, other, [other] { other->close(); });
  return true;
}

// A negative index takes the first help window that is open, as the menu entry for arranging does;
// otherwise only the named window will do.
bool CHelpSystem::arrangeHelpWindow(int index) {
  CHelpWnd* w = nullptr;
  if (index >= 0) w = openWindow(index);
  else
    for (int i = 0; i < windowCount && !w; ++i) w = openWindow(i);
  if (!w || !m_main) {
    AfxMessageBox("Im Moment ist kein Hilfefenster geöffnet. Rufen Sie zunächst die Hilfe auf, und "
                  "wählen Sie dann erneut dieses Kommando.",
                  MB_ICONERROR);
    return false;
  }
  const QRect work = workArea();
  // The program gets three quarters of the width: a work area 1920 wide that starts at 0 is split
  // at 1440, which leaves 480 for the help page.
  const int split = work.left() + static_cast<int>(std::lround(work.width() * 0.75));
  // Both frames, title bars and borders, inside the work area.
  leaveMaximisedDirections(m_main);
  // The window must be back to normal before it is placed, since check() ends the placement of a
  // maximised or minimised window at its first tick.
  m_main->showNormal();
  const QRect mainFrame(work.left(), work.top(), split - work.left(), work.height());
  // The rectangle is that of the outer frame. For 1440 x 1040 at 0, 0 and margins of 30 at the top
  // and 5 on the other sides, the client area becomes 1430 x 1005 at 5, 30.
  new FramePlacement(m_main, [mainFrame](const QMargins& m) { return mainFrame.marginsRemoved(m); });
  // A maximised or minimised help window would not go beside it.
  leaveMaximisedDirections(w);
  w->showNormal();
  // The plain pointer to w holds as long as it is used, because the placement is a child of w. The
  // width of the contents pane is read again at each placement, not fixed here.
  new FramePlacement(w, [w, split, work](const QMargins& m) { return besideRect(w, split, work.top(), work, m); });
  m_main->raise();
  m_main->activateWindow();
  return true;
}

bool CHelpSystem::placing(const QWidget* w) { return w && FramePlacement::active(w); }

// The screen the program window is on, else the primary one, without the space taken by panels.
// The area of a second screen may begin far from 0, so callers add its left and top. The fixed
// size serves when there is no screen at all.
QRect CHelpSystem::workArea() const {
  QScreen* screen = m_main && m_main->screen() ? m_main->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Gives the client rectangle. With a work area of 1920 x 1040 at 0, 0, a split at 1440, a page
// offset of 185 and margins of 30 at the top and 5 elsewhere, the result is 660 x 1005 at 1255,
// 30. The page then starts at 1440, and the contents list lies over the program window's edge.
QRect CHelpSystem::besideRect(const CHelpWnd* w, int split, int top, const QRect& work, const QMargins& frame) {
  // With the contents pane the page pane begins at the split.
  const int left = split - (layoutFlags[w->index()] ? w->pageOffset() : 0);
  // The edges are computed as left + width and top + height, because QRect's right() and bottom()
  // give one less than that.
  return QRect(left, top + frame.top(), work.left() + work.width() - frame.right() - left,
               work.top() + work.height() - frame.bottom() - top - frame.top());
}

void CHelpSystem::placeNewWindow(CHelpWnd* w) const {
  // Beside the program window, below its menu bar and toolbars.
  const QRect work = workArea();
  const int split = work.left() + static_cast<int>(std::lround(work.width() * 0.75));
  int top = work.top();
  if (m_main && m_main->isVisible()) {
    const QWidget* client = m_main->centralWidget() ? m_main->centralWidget() : m_main.data();
    // The top follows the program's client area but stays in the upper half of the work area: at a
    // height of 1040 it is at most 520, so a program window far down still leaves the help half
    // the height.
    top = std::clamp(client->mapToGlobal(QPoint(0, 0)).y(), work.top(), work.top() + work.height() / 2);
  }
  new FramePlacement(w, [w, split, top, work](const QMargins& m) { return besideRect(w, split, top, work, m); });
}

void CHelpSystem::keepUsableBesideDialog(CHelpWnd* w) const {
  // A modal dialog blocks every window but its own: the help window it
  // asked for becomes one of them until the dialog goes.
  QWidget* modal = QApplication::activeModalWidget();
  // The help window cannot be made its own transient parent.
  if (modal == w) return;
  QWindow* own = w->windowHandle();
  QWindow* dialog = modal ? modal->window()->windowHandle() : nullptr;
  // Without a modal dialog the wanted parent is null, so the next page shown also undoes a tie to
  // an earlier dialog.
  if (own && own->transientParent() != dialog) own->setTransientParent(dialog);
}

// The part of the window that must not overlap the program window. For the manual that is only the
// page: besideRect() lets the contents list reach over the program window, so the whole frame
// would intersect it even when neatly arranged.
QRect CHelpSystem::paneRect(const CHelpWnd* w) const {
  if (!layoutFlags[w->index()]) return w->frameGeometry();
  const QWidget* pane = w->pagePane();
  return QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size());
}

// Moves the activation between the program and the first help window that lies clear of it. Where
// the two overlap nothing happens, since raising one would cover the other.
void CHelpSystem::switchActivationByMouse(bool towardsHelp) {
  if (!m_main) return;
  const QRect mainRect = m_main->frameGeometry();
  for (int i = 0; i < windowCount; ++i) {
    CHelpWnd* w = openWindow(i);
    if (!w || paneRect(w).intersects(mainRect)) continue;
    // Activation brings the window to the front, as it does on Windows,
    // so the manual's contents show over the program window's edge.
    if (!towardsHelp) {
      m_main->raise();
      m_main->activateWindow();
      return;
    }
    const QRect assistant = assistantWindowRect ? assistantWindowRect() : QRect();
    // The help window stays back only when it would cover an assistant that lies clear of the
    // program window. With no assistant, one it does not touch, or one that overlaps the program
    // window as well, it comes to the front.
    if (assistant.isNull() || !w->frameGeometry().intersects(assistant) ||
        mainRect.intersects(assistant)) {
      w->raise();
      w->activateWindow();
      return;
    }
  }
}

void CHelpSystem::closeHelpWindows() {
  m_helpWindow = nullptr;
  // close() only requests the deletion, which the event loop carries out later, so the loop does
  // not free a window while it is still closing.
  for (auto& w : m_windows)
    if (w) w->close();
}

// Gives the topic of a help number, or an empty string when it has none, which winHelp() answers
// with a message. Resources are tested first because their numbers also lie above the base of the
// commands. Example: 0x20000 + 101 gives "introduction", and 0x10000 + 40302 gives "tut-boxes",
// entry 2 of the tutorials.
std::string CHelpSystem::topicOf(unsigned long helpData, bool wavePool) {
  if (helpData >= baseResource) {
    const unsigned long id = helpData - baseResource;
    for (const TopicEntry& e : resourceTopics)
      if (id >= e.lo && id <= e.hi) return pick(e, wavePool);
    return {};
  }
  // The dialog help handler in buildHelpMenu() passes 0 for a dialog without an id; it ends here
  // with no topic.
  if (helpData < baseCommand) return {};
  unsigned long id = helpData - baseCommand;
  // The loop runs on after a match. That does no harm as long as none of the replacing ids is
  // itself listed as a first number; otherwise an id could be replaced twice.
  for (const auto& [context, command] : contextCommands)
    if (id == context) id = command;
  for (const TopicEntry& e : commandTopics)
    if (id >= e.lo && id <= e.hi) return pick(e, wavePool);
  if (id >= 40210 && id <= 40220) return "tut_menuBars";
  // The range covers exactly the six entries of tutorialTopics; a further tutorial needs both to
  // grow.
  if (id >= 40300 && id <= 40305) return tutorialTopics[id - 40300];
  if (id >= 40400 && id <= 40413) return "menu_spec_tone_voice";
  return {};
}

// Gives 0 when the dialog is not known. A "helpId" property goes before the table, so a dialog can
// name its help without an entry here. The class name must match exactly: a derived class with its
// own meta object is not found under the name of its base.
int CHelpSystem::dialogResourceId(const QWidget* dialog) {
  if (!dialog) return 0;
  if (const QVariant v = dialog->property("helpId"); v.isValid()) return v.toInt();
  static const std::pair<const char*, int> known[] = {
      {"CSoundOptionsDlg", 465}, {"CTransformOptionsDlg", 466}, {"CMiscOptionsDlg", 469},
      {"CWelcomeDlg", 172},      {"COpenWaveDlg", 173},         {"CNewWindowDlg", 487},
      {"CInfoTextDlg", 171}};
  const QString cls = dialog->metaObject()->className();
  for (const auto& [name, id] : known)
    if (cls == name) return id;
  return 0;
}

// Handles the index and context requests and silently ignores other commands. The index request
// does not use helpData. When wavePoolActive is not set, topics are chosen as if no wave pool were
// active. Both kinds open in the manual's window.
void CHelpSystem::winHelp(unsigned long helpData, unsigned command) {
  if (command == helpIndex) {
    showHelpTopic(0, keywordIndex, {});
    return;
  }
  if (command != helpContext) return;
  const std::string topic = topicOf(helpData, wavePoolActive && wavePoolActive());
  if (topic.empty()) {
    AfxMessageBox("Zu diesem Thema steht keine Hilfe zur Verfügung.", MB_ICONERROR);
    return;
  }
  showHelpTopic(0, showTopic, topic);
}

// ---- menus ----

namespace {

// The text may carry a shortcut after a tab: "&Direkthilfe\tShift+F1" gives that label and the key
// Shift+F1. The key is read in Qt's portable form, so it does not depend on the user's language.
// The id kept as data is what commandAt() and removeUnavailableMenuItems() look for.
QAction* addCommand(QMenu* menu, const QString& text, unsigned id) {
  QAction* a = menu->addAction(text.section('\t', 0, 0));
  a->setData(id);
  a->setObjectName(QString("cmd%1").arg(id));
  if (text.contains('\t')) a->setShortcut(QKeySequence(text.section('\t', 1), QKeySequence::PortableText));
  return a;
}

// The command under the mouse in a menu or toolbar, for Shift+F1; the
// status bar counts as its own command.
unsigned commandAt(QWidget* w, QPoint global) {
  // An entry without an id gives 0, as does a spot between entries, and the caller then tries its
  // other sources.
  if (auto* menu = qobject_cast<QMenu*>(w)) {
    QAction* a = menu->actionAt(menu->mapFromGlobal(global));
    return a ? a->data().toUInt() : 0;
  }
  if (auto* button = qobject_cast<QToolButton*>(w); button && button->defaultAction())
    return button->defaultAction()->data().toUInt();
  // The click usually falls on a child of the bar, so the parents are searched up to the window.
  for (QWidget* p = w; p; p = p->parentWidget())
    if (p->objectName() == "ctl59393") return 59393;
  // The assistant's command buttons stand for the commands they run.
  if (auto* assistant = qobject_cast<CAssistWnd*>(w->window()))
    return assistant->helpCommandAt(assistant->mapFromGlobal(global));
  return 0;
}

}  // namespace

void buildHelpMenu(QMainWindow* frame, QMenu* help, CHelpSystem& system) {
  // The connections, the event filters and the dialog help handler below all keep this pointer, so
  // the system must live as long as they can still be called.
  CHelpSystem* s = &system;
  QObject::connect(addCommand(help, "In&halt", 40176), &QAction::triggered, frame,
          [s] { s->showHelpTopic(0, CHelpSystem::contents, {}); });
  QObject::connect(addCommand(help, "&Stichwortsuche", 57666), &QAction::triggered, frame,
                   [s] { s->winHelp(0, CHelpSystem::helpIndex); });
  help->addSeparator();
  const char* quick[] = {"Schnellstart Notenerkennung (Song '&Go')",
                         "Schnellstart Notenerkennung (Song '&Epitaphs')",
                         "Schnellstart &Wave-Bearbeitung"};
  for (int i = 0; i < 3; ++i)
    QObject::connect(addCommand(help, QString::fromUtf8(quick[i]), 40177 + i), &QAction::triggered,
                     frame, [s, i] {
                       // Window 0 is the manual, so entry i belongs to window i + 1: the first
                       // entry opens window 1 with "quickstart1".
                       s->showHelpTopic(i + 1, CHelpSystem::showAndArrange,
                                        "quickstart" + std::to_string(i + 1));
                     });
  QMenu* tutorials = help->addMenu("&Lehrgang");
  tutorials->setObjectName("menuTutorial");
  const char* tutorialTexts[] = {"Lehrgang &1: Noten- und Midi-Erkennung (ganzheitlich)",
                                 "Lehrgang &2: Fundierte Grundlagen",
                                 "Lehrgang &3: Wave-Bearbeitung mit Boxen",
                                 "Lehrgang &4: Wave-Bearbeitung mit Wave-Verläufen",
                                 "Lehrgang &5: Noten- und Midi-Erkennung (Ton für Ton)",
                                 "Lehrgang &6: Spezielle Anwendungen"};
  // The ids from 40300 on are those topicOf() maps to the same topics, so Shift+F1 on an entry
  // leads to the page the entry opens.
  for (int i = 0; i < 6; ++i)
    QObject::connect(addCommand(tutorials, QString::fromUtf8(tutorialTexts[i]), 40300 + i),
                     &QAction::triggered, frame, [s, i] {
                       s->showHelpTopic(0, CHelpSystem::showAndArrange, tutorialTopics[i]);
                     });
  help->addSeparator();
  QObject::connect(addCommand(help, "Sound-&Beispiele / Notenergebnisse", 40180), &QAction::triggered,
                   frame, [s] { s->showHelpTopic(0, CHelpSystem::showTopic, "soundExamples_tab"); });
  QObject::connect(addCommand(help, "&Videos ansehen", 40181), &QAction::triggered, frame,
                   [s] { s->showHelpTopic(0, CHelpSystem::showTopic, "videos"); });
  help->addSeparator();
  QObject::connect(addCommand(help, "Hilfefenster &anordnen", 40182), &QAction::triggered, frame,
                   [s] { s->arrangeHelpWindow(-1); });
  QAction* direct = addCommand(help, "&Direkthilfe\tShift+F1", 57669);
  QObject::connect(direct, &QAction::triggered, frame, [frame, s] {
    // Context help mode: the next click names the command or window.
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    // Installed on the application, so it sees the next mouse or key press in whichever of the
    // program's windows it falls. It serves for one press and then removes itself.
    struct Filter : QObject {
      CHelpSystem* system;
      QMainWindow* frame;
      bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::KeyPress) return false;
        // The press reaches the window first, then the widget under it.
        auto* w = qobject_cast<QWidget*>(watched);
        // The filter stays in place here and waits for the same press to arrive at the widget.
        if (!w) return false;
        QApplication::restoreOverrideCursor();
        // It must be gone before winHelp() runs: that may open a message box, and the click on its
        // button would be caught as the next choice.
        qApp->removeEventFilter(this);
        deleteLater();
        // A key press leaves the mode without showing help, and the key itself has no further
        // effect.
        if (e->type() == QEvent::KeyPress) return true;
        const QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        unsigned long data = 0;
        // From the most exact source to the most general: the command under the mouse, the part of
        // the window that was hit, the dialog or window as a whole, and last the introduction,
        // resource 101.
        if (const unsigned id = commandAt(w, global)) data = 0x10000 + id;
        else if (const unsigned long hit = helpHitTestAt(w, global)) data = hit;
        else if (int res = CHelpSystem::dialogResourceId(w->window()))
          data = 0x20000 + static_cast<unsigned long>(res);
        else data = 0x20000 + 101;
        system->winHelp(data, CHelpSystem::helpContext);
        // The press goes no further, so the button or entry that was asked about does not act.
        return true;
      }
    };
    auto* f = new Filter;
    f->setParent(frame);
    f->system = s;
    f->frame = frame;
    qApp->installEventFilter(f);
  });
  // F1: the active dialog's topic, else the program's introduction.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), frame);
  f1->setObjectName("cmd57670");
  // F1 then also works while another window of the program is active, not only the frame.
  f1->setContext(Qt::ApplicationShortcut);
  auto contextHelp = [s] {
    // The assistant's step window: the command of a held button, else its page.
    if (auto* assistant = qobject_cast<CAssistWnd*>(QApplication::activeWindow());
        assistant && !QApplication::activeModalWidget()) {
      s->winHelp(assistant->helpData(), CHelpSystem::helpContext);
      return;
    }
    // A pane holding the focus (the tone properties panel) names its own topic.
    if (!QApplication::activeModalWidget())
      if (const unsigned long id = commandHelpOf(QApplication::focusWidget())) {
        s->winHelp(id, CHelpSystem::helpContext);
        return;
      }
    // Without a modal dialog the id is 0, and the introduction is shown; the same holds for a
    // dialog that has no id.
    const int res = CHelpSystem::dialogResourceId(QApplication::activeModalWidget());
    s->winHelp(0x20000 + static_cast<unsigned long>(res ? res : 101), CHelpSystem::helpContext);
  };
  QObject::connect(f1, &QShortcut::activated, frame, contextHelp);
  // A modal dialog blocks the frame's shortcuts: F1 pressed in it reaches
  // the help here.
  struct DialogF1 : QObject {
    std::function<void()> help;
    bool eventFilter(QObject* watched, QEvent* e) override {
      // The native window object receives the key before the widget does; it is passed over here,
      // so the test below deals with widgets only.
      if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
      auto* k = static_cast<QKeyEvent*>(e);
      // Only the plain key: Shift+F1 belongs to the direct help.
      if (k->key() != Qt::Key_F1 || k->modifiers() != Qt::NoModifier) return false;
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || static_cast<QWidget*>(watched)->window() != modal) return false;
      help();
      // Ends the event here; otherwise it could travel on to the parent widgets and open the help
      // again for each of them.
      return true;
    }
  };
  auto* dialogF1 = new DialogF1;
  dialogF1->setParent(frame);
  dialogF1->help = contextHelp;
  // One filter on the application covers dialogs created at a later time without a call in each of
  // them.
  qApp->installEventFilter(dialogF1);
  setDialogHelpHandler([s](QWidget* dialog) {
    const int res = CHelpSystem::dialogResourceId(dialog);
    // Unlike F1, this gives the message that there is no help when the dialog has no id, not the
    // introduction.
    s->winHelp(res ? 0x20000 + static_cast<unsigned long>(res) : 0, CHelpSystem::helpContext);
  });
}

// Searches each menu of the menu bar, submenus included, once for each id. Entries are only taken
// out of the menu and not deleted, so an action that is used elsewhere stays alive.
void removeUnavailableMenuItems(QMainWindow* frame) {
  const unsigned removed[] = {57600, 40165, 40167};
  for (QAction* top : frame->menuBar()->actions()) {
    QMenu* m = top->menu();
    if (!m) continue;
    for (unsigned id : removed) {
      std::vector<QMenu*> stack{m};
      while (!stack.empty()) {
        QMenu* cur = stack.back();
        stack.pop_back();
        // actions() returns a copy of the list, so removing an entry inside the loop does not
        // disturb it.
        for (QAction* a : cur->actions()) {
          if (a->menu()) stack.push_back(a->menu());
          else if (a->data().isValid() && a->data().toUInt() == id) cur->removeAction(a);
        }
      }
    }
    // Done once all ids are through, since only then is it known which separators are left without
    // entries between them.
    removeSurplusSeparators(m);
  }
}
