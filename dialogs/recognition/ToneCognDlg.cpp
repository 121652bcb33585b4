/*
 * Runs the tone recognition dialog: the user edits recognition voices on tabs, sees and hears the
 * outcome as a preview, and then applies it, discards it or keeps the parameters alone. Commands
 * meet in onCommand; those that affect the preview go on to requestRecognition, which copies the
 * parameters to the staff voices and hands them to a worker, whose posted generation number leads
 * back to onRecogResult. Operations that change the voice lists run between previewsOff and
 * previewsBack and rebuild the tabs in commonTail. opening saves the document's state at the first
 * show, and the three closing handlers put it back.
 */
#include "dialogs/recognition/ToneCognDlg.h"

#include "dialogs/recognition/RecogDlgWidgets.h"
#include "dialogs/recognition/ToneCognAssist.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "dialogs/records/ToneCognFiles.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/EventKeys.h"
#include "framework/ui/WndHelpers.h"
#include "platform/FileDialogService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace {

using recogdlg::button;
using recogdlg::drawnIcon;
using recogdlg::label;

// Upper bound of the staff voice loops below. Most of them start at 1, so they cover staff voices
// 1 to 13 and leave out voice 0.
constexpr int kStaffVoices = 14;

// What outlives one opening of the dialog for the run of the program.
struct CognRemembered {
  // Only the top left corner is used again; the size comes from the pages of the new dialog.
  QRect rect;
  bool rectSet = false;
  // May be too high for the next opening, when there are fewer voices; opening then falls back to
  // tab 0.
  int tab = 0;
  std::string loadPath, savePath;
};
// A static inside the function, so it is built at the first call and shared by all dialogs of the
// run.
CognRemembered& cognRemembered() {
  static CognRemembered r;
  return r;
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

void CToneCognDlg::resetRemembered() { cognRemembered() = CognRemembered{}; }

// Builds the widgets and connects them, but asks the host for nothing yet; that waits for opening.
// m_param and m_conf are the dialog's own copies, so edits do not reach the caller's objects.
CToneCognDlg::CToneCognDlg(CToneCognDlgHost& host, int channel, const CToneCognParam& param,
                           const CToneCognDlgConf& conf, QWidget* parent)
    : CBaseDialog(parent), m_param(param), m_conf(conf), m_host(host), m_nChannel(channel) {
  setWindowTitle("Ganzheitliche Tonerkennung");
  setProperty("helpId", 300);
  // Kept as a replaceable function. queryKeyboardModifiers asks the system for the current key
  // state, whereas keyboardModifiers would give the state of the last event Qt received, which can
  // be out of date when polled from a timer.
  m_modifierKeys = [] { return QGuiApplication::queryKeyboardModifiers(); };

  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* head = new QHBoxLayout;
  head->addWidget(label("Erkennungsparameter", this, 1000));
  head->addStretch(1);
  QPushButton* presets = button("Vorgaben", this, 1001);
  QPushButton* assistant = button("Assistent", this, 1002);
  m_extended = new QCheckBox("erweitert", this);
  m_extended->setObjectName(ctlName(1003));
  head->addWidget(presets);
  head->addWidget(assistant);
  head->addWidget(m_extended);
  left->addLayout(head);
  m_pSheet = new QTabWidget(this);
  m_pSheet->setObjectName(ctlName(1010));
  m_pSheet->setUsesScrollButtons(true);
  QVBoxLayout* right = recogdlg::previewColumn(top, left, m_pSheet, m_channelNote, this);
  auto* row = new QHBoxLayout;
  m_play = button("", this, 1110);
  m_eye = button("", this, 1111);
  m_eye->setIcon(drawnIcon(2));
  m_eye->setCheckable(true);
  m_play->setIcon(m_playIcons.play);
  QPushButton* options = button("Optionen", this, 1112);
  row->addWidget(m_play);
  row->addWidget(m_eye);
  row->addWidget(options);
  row->addStretch(1);
  right->addLayout(row);
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setObjectName(ctlName(1120));
  // Slider positions are not samples. sampleAt and positionOf convert between this fixed range and
  // the marked area.
  m_slider->setRange(0, m_nSliderRange);
  right->addWidget(m_slider);
  m_sliderKeys = new CEventKeys(m_slider);
  const recogdlg::CloseButtons close = recogdlg::finishPreviewColumn(
      top, right, "Original", "Erkennung", m_sources, [this](int i) { onCommand(1130 + i); }, this);
  QPushButton* ok = close.ok;

  // The buttons are found by the object name made from their id, and an id without a button is
  // passed over. The source buttons and the check box are connected separately.
  for (int id : std::initializer_list<int>{1001, 1002, 1110, 1111, 1112, IDOK, 1200, 1201})
    if (auto* b = findChild<QPushButton*>(ctlName(id)))
      connect(b, &QPushButton::clicked, this, [this, id] { onCommand(id); });
  // clicked, unlike toggled, does not fire on setChecked, so setting the box in opening does not
  // rebuild the pages a second time.
  connect(m_extended, &QCheckBox::clicked, this, [this] { onCommand(1003); });
  // sliderMoved comes from the user's drag and not from setValue, so the moves made by onPlayTick
  // do not feed back into the play cursor.
  connect(m_slider, &QSlider::sliderMoved, this, [this](int pos) { onSliderMoved(pos); });
  connect(m_slider, &QSlider::sliderReleased, this, [this] { onSliderReleased(); });
  // Qt emits actionTriggered before the slider's value has taken the new position. The queued call
  // runs after that, when value() is up to date.
  connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
    // Clicks beside the thumb and keys: the cursor to the new position.
    if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
      QMetaObject::invokeMethod(this, [this] { if (!m_bDragging) m_host.setPlayCursor(sampleAt(m_slider->value())); },
                                Qt::QueuedConnection);
  });
  // The tab widget also emits this while pages are removed, added or selected by code.
  // m_rebuilding silences those cases, and m_opened the time before the dialog is set up.
  connect(m_pSheet, &QTabWidget::currentChanged, this, [this] {
    if (!m_rebuilding && m_opened) onPageChanged();
  });

  presets->setToolTip(QString::fromUtf8(
      "Auswahl einer Vorgabe für die gesamten Erkennungsparameter (Musikensemble),\r\n oder Speichern oder Laden "
      "der Parameter als Datei.\r\nBitte beachten: Beim Laden / Auswahl einer Vorgabe findet standardmäßig\r\n kein "
      "Austausch der aktuellen Melodiestimme(n) statt; dieses Verhalten\r\n können Sie auf der Registerkarte "
      "[Verwaltung] anpassen."));
  m_extended->setToolTip(QString::fromUtf8(
      "Schaltet die erweiterte Ansicht der Parameter an oder aus.\r\nBei erweiterter Ansicht sind weitere Optionen "
      "verfügbar,\r\n die aber nicht so häufig gebraucht werden."));
  m_play->setToolTip(QString::fromUtf8("Schaltet die akustische Vorschau an oder aus (Start / Stopp)."));
  m_eye->setToolTip(QString::fromUtf8("Schaltet die optische Vorschau an oder aus."));
  m_slider->setToolTip(QString::fromUtf8(
      "Zeitliche Navigation (im markierten Bereich).\r\nKann auch bei eingeschaltetem Vorspiel verwendet "
      "werden.\r\nUmschalt-Taste verfeinert die Auflösung."));
  ok->setToolTip(QString::fromUtf8(
      "Schließt den Dialog und übernimmt das Vorschauergebnis\r\n (Töne und Akkordsymbole; nur aktive Stimmen) ins "
      "Projekt.\r\nAuch die Erkennungsparameter werden ins Projekt übernommen."));
  options->setToolTip(QString::fromUtf8(
      "Verschiedene Optionen, die Vorschau betreffend.\r\nU.a. Größe / Anordnung der verschiedenen Fenster."));
  for (QRadioButton* source : m_sources)
    source->setToolTip(QString::fromUtf8(
        "Auswahl, ob das Original oder das Ergebnis der Erkennung\r\n vorgespielt werden soll."));
  close.cancel->setToolTip(QString::fromUtf8(
      "Schließt den Dialog, wobei das Vorschauergebnis (Töne / Akkordsymbole)\r\n und die Erkennungsparameter "
      "verworfen werden."));
  close.keep->setToolTip(QString::fromUtf8(
      "Schließt den Dialog und verwirft das aktuelle Vorschauergebnis\r\n (Töne / Akkordsymbole).\r\nDie aktuellen "
      "Erkennungsparameter werden dagegen ins Projekt\r\n übernommen, so dass bei erneutem Öffnen des Dialogs die "
      "vorherigen\r\n Einstellungen bestehen."));
}

// The worker's callbacks use this object and the host, so it is stopped before the members go.
// After a normal close closeDown has already stopped it, so stop must bear a second call.
CToneCognDlg::~CToneCognDlg() {
  stopAssistant();
  if (m_worker) m_worker->stop();
}

void CToneCognDlg::showEvent(QShowEvent* e) {
  // A dialog can be shown more than once; the set-up must run once, or the saved originals would
  // be overwritten with changed voices.
  if (!m_opened) opening();
  CBaseDialog::showEvent(e);
}

void CToneCognDlg::opening() {
  // Set first, so that a show event arriving while the message box below is open does not start
  // the set-up again.
  m_opened = true;
  // 1. 2. 3.
  m_origNotation = m_host.notation();
  // The state from before any change, the one the closing handlers put back. m_baseVoices further
  // down is a different snapshot.
  m_origVoices = m_host.voices();
  // Counts the staff voices in use: a staff voice with an empty name counts as a free place
  // throughout this dialog.
  int named = 0;
  for (int i = 1; i < kStaffVoices && i < static_cast<int>(m_host.voices().size()); ++i)
    if (!m_host.voices()[static_cast<size_t>(i)].name.empty()) ++named;
  int active = 0;
  for (int32_t a : m_param.vbActive) active += a ? 1 : 0;
  // At least one voice is asked for, so a parameter set without active voices still leads to the
  // check when no staff voice is named.
  active = std::max(active, 1);
  // With 4 active voices and 3 named staff voices this holds. If any staff voice has tones, the
  // user is merely told and the voices stay; without tones the host sets up voices for the
  // recognition.
  if (named < active) {
    bool tones = false;
    for (int i = 1; i < kStaffVoices && !tones; ++i) tones = m_host.voiceHasTones(i);
    if (tones) {
      AfxMessageBox(
          "Warnung: Diese Funktion erkennt standardmäßig 4 Stimmen (Melodie, 2 Begleitungen und Bass), im Moment "
          "sind aber weniger als 4 Notenbildstimmen verfügbar. Sie können trotzdem fortfahren, aber dann nur "
          "einzelne der 4 Stimmen erkennen. Um die volle Funktionalität auszuschöpfen, schließen Sie den "
          "Erkennungsdialog wieder und richten Sie mindestens 4 Notenbildstimmen mithilfe des Dialogs 'Stimmen' "
          "ein. Oder löschen Sie einfach alle Midi-Noten, dann werden die 4 Notenbildstimmen automatisch erzeugt.",
          MB_OK | MB_ICONINFORMATION);
    } else {
      m_host.notation().showStandardVoice = 0;
      m_host.resetVoicesForCognition();
    }
  }
  // Taken after a possible reset and before the parameters are written to the voices.
  // keepOrRestoreMelodies returns to this state, not to m_origVoices, so a preset does not undo
  // the reset.
  m_baseVoices = m_host.voices();
  // 4.
  collectStaffVoices();
  // Works on the two lists that collectStaffVoices has just filled, so the order matters. The
  // settings are read from the staff voices afterwards, when the assignment is settled.
  checkVoices();
  syncVoiceSettings(0, -1, false);
  // 5. 6.
  m_bSoundPreview = m_bOpticPreview = false;
  // Playback starts with the recognition as its source; 0 would be the original.
  m_nPlaySource = 1;
  m_host.stopPlayback();
  m_nSavedSoundMode = m_host.soundMode();
  m_nSavedPlayCursor = m_host.playCursor();
  m_bSavedUniformVolume = m_host.uniformVolume();
  // Switched off while the dialog is open, after the old setting has been saved for the two cancel
  // paths.
  m_host.setUniformVolume(false);
  // 7. 8. 9.
  m_nSavedNotesHeight = m_host.notesHeight();
  notifyDocument();
  // The preview's layout once the pages have given the dialog its size.
  if (!m_host.previewLayoutOn() && cognRemembered().rectSet)
    move(keepOnScreen(QRect(cognRemembered().rect.topLeft(), frameGeometry().size())));
  applyNoteViewMode(false);
  m_bStep1Done = false;
  setCtrlFont(1000, 700, -1, -1);
  setCtrlFont(1100, 700, -1, -1);
  // 10. 11.
  rebuildPages();
  // There is one tab per voice and one for the administration. With 3 voices the valid tabs are 0
  // to 3, so a remembered 4 or more becomes 0.
  if (cognRemembered().tab >= m_param.getNumVoices() + 1) cognRemembered().tab = 0;
  // m_opened is already true, so without this flag the selection would run onPageChanged in the
  // middle of the set-up.
  m_rebuilding = true;
  m_pSheet->setCurrentIndex(cognRemembered().tab);
  m_rebuilding = false;
  // 12. 13. 14.
  m_sources[m_nPlaySource]->setChecked(true);
  // The note makes sense for a stereo recording of which one channel is used; otherwise the label
  // is hidden.
  if (m_host.channelCount() == 2 && (m_nChannel == 0 || m_nChannel == 1)) {
    m_channelNote->setText(m_nChannel == 0 ? "Nur L-Kanal!" : "Nur R-Kanal!");
    setCtrlColors(1300, 0x2000C0, CLR_NONE);
  } else {
    m_channelNote->hide();
  }
  m_extended->setChecked(m_conf.m_bExtended != 0);
  // 15. 16.
  updatePlayButton();
  int first = 0, last = 0;
  m_host.getArea(first, last);
  showActiveVoice(true, true);
  // The cursor goes to the start of the marked area. The old position was saved above and returns
  // when the dialog is cancelled.
  m_host.setPlayCursor(first);
  // 18. The modifier keys decide which voices are edited together.
  m_timer = new QTimer(this);
  // Ten times a second is enough to follow the modifier keys and to drive the assistant.
  m_timer->setInterval(100);
  connect(m_timer, &QTimer::timeout, this, [this] { onTimer(); });
  m_timer->start();
  if (m_host.previewLayoutOn()) {
    if (layout()) layout()->activate();
    // The host arranges the windows around the dialog, so the dialog takes its final size first.
    adjustSize();
    m_host.arrangeWindows(this);
    m_bWindowsArranged = true;
    showKeyboardRow();
  }
  startAssistant();
  // 17.
  m_worker = std::make_unique<CToneCognWorker>(
      [this](const CToneCognParam& p, CToneCognResult& out) { m_host.step2(p, out); },
      [this](uint64_t generation) {
        // The generation goes through an atomic, so that nothing the worker
        // wrote travels through Qt's queue, whose ordering ThreadSanitizer
        // does not see; the wake-up was made before the request, so that
        // posting it cannot fail. Wake-ups read the newest generation; an
        // older one would be stale.
        m_postedGeneration.store(generation, std::memory_order_release);
        // Uses the post that requestRecognition reserved beforehand. The numbers in the message
        // stay 0, as the receiver reads m_postedGeneration.
        m_resultTarget.postFinal(WM_APP, 0, 0);
      });
}

// Escape and the window's close button do nothing: only the three buttons
// close the dialog.
void CToneCognDlg::reject() {}
void CToneCognDlg::closeEvent(QCloseEvent* e) {
  // m_closed is set by the three closing handlers just before done.
  if (!m_closed) e->ignore();
  else CBaseDialog::closeEvent(e);
}
void CToneCognDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;
  CBaseDialog::keyPressEvent(e);
}

// Translates the current tab into an index into m_param, or -1 for the administration tab. The two
// orders differ, as the tabs are sorted by type: with types 0, 1, 2, 1 in m_param the tabs stand
// for voices 0, 1, 3, 2, so tab 2 is voice 3.
int CToneCognDlg::activeVoice() const {
  const int i = m_pSheet->currentIndex();
  if (i < 0 || i >= static_cast<int>(m_pages.size())) return -1;
  return m_pages[static_cast<size_t>(i)]->voiceIndex();
}

// Common entry for buttons and menu items, which share one range of ids. Returns false for an id
// it does not handle.
bool CToneCognDlg::onCommand(int id) {
  switch (id) {
    case 1001: showPresetMenu(); return true;
    case 1002: toggleAssistant(); return true;
    case 1003: {
      m_conf.m_bExtended = m_extended->isChecked() ? 1 : 0;
      // The extended view changes the content of the pages but not the voices, so the same tab
      // index still means the same voice after the rebuild.
      const int tab = m_pSheet->currentIndex();
      rebuildPages();
      transferPages(true);
      m_rebuilding = true;
      m_pSheet->setCurrentIndex(std::clamp(tab, 0, m_pSheet->count() - 1));
      m_rebuilding = false;
      return true;
    }
    case 1110:
      m_bSoundPreview = !m_bSoundPreview;
      // The sound preview needs the optical one, because the recognition is requested for the
      // latter. Turning the sound on therefore turns the display on, and turning the display off
      // below also silences the sound.
      if (m_bSoundPreview) m_bOpticPreview = true;
      requestRecognition();
      return true;
    case 1111:
      m_bOpticPreview = !m_bOpticPreview;
      if (!m_bOpticPreview) m_bSoundPreview = false;
      requestRecognition();
      return true;
    case 1130:
    case 1131:
      m_nPlaySource = id == 1131 ? 1 : 0;
      // Keeps the radio button right when the command did not come from a click on it.
      m_sources[m_nPlaySource]->setChecked(true);
      requestRecognition();
      return true;
    case 1112: showOptionsMenu(); return true;
    case IDOK: onOk(); return true;
    case 1200: onCancelDiscard(); return true;
    case 1201: onCancelKeepParams(); return true;
    case 40900: applyPreset(-1); return true;
    case 40901: loadParamFile(); return true;
    case 40902: saveParamFile(); return true;
    case 40912:
      m_conf.m_bShowKeyboard = m_conf.m_bShowKeyboard ? 0 : 1;
      showKeyboardRow();
      return true;
    case 40918:
      // The setting affects both the drawn preview and the sound mode, so the whole request is run
      // again.
      m_conf.m_bShowInactiveOld = m_conf.m_bShowInactiveOld ? 0 : 1;
      requestRecognition();
      return true;
    default: break;
  }
  // 40903 is preset 0 and 40911 is preset 8. A further preset would need new ids, since 40912
  // already belongs to the keyboard item.
  if (id >= 40903 && id <= 40911) {
    applyPreset(id - 40903);
    return true;
  }
  // 40913 to 40917 are the note view modes 0 to 4, the same offset as in showOptionsMenu.
  if (id >= 40913 && id <= 40917) {
    m_conf.m_nNoteViewMode = id - 40913;
    applyNoteViewMode(false);
    showActiveVoice(true, true);
    return true;
  }
  return false;
}

// Shows the menu and passes the chosen item's id to onCommand, so a menu choice takes the same
// path as any other command. Closing the menu without a choice does nothing.
void CToneCognDlg::showPresetMenu() {
  QMenu menu(this);
  menu.setObjectName("presetMenu");
  appendMenuItem(&menu, "Standardwerte", 40900, true, false);
  appendMenuItem(&menu, "Laden...", 40901, true, false);
  appendMenuItem(&menu, "Speichern...", 40902, true, false);
  std::vector<int> first, last;
  CToneCognParam::getPresetMenuGroups(first, last);
  for (size_t g = 0; g < first.size() && g < last.size(); ++g) {
    menu.addSeparator();
    // Both ends belong to the group, so a group from 2 to 4 gives three items with ids 40905 to
    // 40907.
    for (int p = first[g]; p <= last[g]; ++p)
      appendMenuItem(&menu, QString::fromStdString(CToneCognParam::getPresetName(p)),
                     static_cast<unsigned>(40903 + p), true, false);
  }
  QWidget* b = control(1001);
  if (QAction* a = menu.exec(b->mapToGlobal(QPoint(0, b->height())))) onCommand(a->data().toInt());
}

void CToneCognDlg::showOptionsMenu() {
  QMenu menu(this);
  menu.setObjectName("optionsMenu");
  appendMenuItem(&menu, "Zeige Klaviatur / Vorzeichnung", 40912, true, m_conf.m_bShowKeyboard != 0);
  QMenu* sub = menu.addMenu(QString::fromUtf8("Notenbildfenster (Höhe)"));
  for (int mode = 0; mode < 5; ++mode) {
    if (mode == 4) sub->addSeparator();
    appendMenuItem(sub, QString::fromStdString(CToneCognDlgConf::getNoteViewModeString(mode)),
                   static_cast<unsigned>(40913 + mode), true, m_conf.m_nNoteViewMode == mode);
  }
  menu.addSeparator();
  appendMenuItem(&menu, "Alten Inhalt inaktiver Stimmen zeigen und spielen", 40918, true,
                 m_conf.m_bShowInactiveOld != 0);
  QWidget* b = control(1112);
  if (QAction* a = menu.exec(b->mapToGlobal(QPoint(0, b->height())))) onCommand(a->data().toInt());
}

void CToneCognDlg::onTimer() {
  // Other modifiers, such as the keypad flag, are masked out so that they do not count as a
  // change.
  const Qt::KeyboardModifiers keys =
      m_modifierKeys() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // The joint voices are recomputed only when the keys change, while the assistant gets its tick
  // every time.
  if (keys != m_keys) {
    m_keys = keys;
    updateJointVoices((keys & Qt::AltModifier) != 0, (keys & (Qt::ShiftModifier | Qt::ControlModifier)) != 0);
  }
  assistTick();
}

void CToneCognDlg::updatePlayButton() {
  m_playIcons.show(m_play, m_bSoundPreview);
}

void CToneCognDlg::notifyDocument() { m_host.notifyDocument(); }

// With false the controls are written to the parameters. It stops at the first page that refuses,
// so pages before that one may already have been transferred; callers then give up their action.
bool CToneCognDlg::transferPages(bool toControls) {
  for (CToneCognPage* p : m_pages)
    if (!p->transferData(toControls)) return false;
  return true;
}

// ---- The recognition and its preview -----------------------------------------------

void CToneCognDlg::requestRecognition() {
  // opening creates the worker as its last step, so requests made earlier, while pages are being
  // filled, end here.
  if (!m_worker) return;
  // The staff voices must carry the current settings before anything is drawn or played.
  syncVoiceSettings(1, -1, false);
  if (!m_bOpticPreview) {
    // Abort comes first, so that a result still under way is stale when it arrives and does not
    // bring the cleared preview back.
    m_worker->abort();
    if (m_host.hasPreview()) m_host.clearPreview();
  } else {
    bool requested = true;
    // Step 1 runs in the calling thread and, once it has succeeded, not again for this dialog. The
    // worker is aborted first so that step 2 does not run alongside it. If step 1 fails, both
    // previews go off and nothing is requested.
    if (!m_bStep1Done) {
      m_worker->abort();
      if (m_host.runStep1(m_nChannel)) {
        m_bStep1Done = true;
      } else {
        m_bSoundPreview = m_bOpticPreview = false;
        m_host.clearPreview();
        requested = false;
      }
    }
    if (requested) {
      // Must precede the request: the worker may finish at any moment afterwards and then needs
      // the reserved post.
      m_resultTarget.reserveFinalPost();
      // The worker gets the parameters as they are now; later edits need a request of their own.
      m_worker->request(m_param);
    }
  }
  if (!m_bSoundPreview) {
    if (m_host.isPlaying()) m_host.stopPlayback();
  } else {
    // Says whether the recognition has to be played with the old sound as well: either the user
    // wants the old content of inactive voices, or an active melody has play mode 0, which
    // syncVoiceSettings stores as wave sound on and MIDI off.
    bool oldSound = m_conf.m_bShowInactiveOld != 0;
    for (size_t i = 0; i < m_param.vVoices.size(); ++i)
      if (m_param.vVoices[i].nType == CToneCognVoice::melody && m_param.isActive(static_cast<int>(i)) &&
          m_param.vVoices[i].melodySection.nPlayMode == 0)
        oldSound = true;
    // The original gives mode 0. For the recognition, an active melody with play mode 0 gives 3;
    // if its play mode is 2 and old content is not wanted, the result is 2.
    const int wanted = m_nPlaySource == 0 ? 0 : oldSound ? 3 : 2;
    // Playback stops only for a change of mode, so a running loop goes on while parameters are
    // edited.
    if (wanted != m_host.soundMode()) {
      m_host.stopPlayback();
      m_host.setSoundMode(wanted);
    }
    // If the loop cannot start, the sound flag is withdrawn and the button below shows it.
    if (!m_host.isPlaying() && !m_host.startLoop()) m_bSoundPreview = false;
  }
  // The flags may have been changed above, so the buttons are set from them and not from the
  // click.
  m_eye->setChecked(m_bOpticPreview);
  updatePlayButton();
}

// The acquire load pairs with the release store in the worker's callback.
void CToneCognDlg::onRecogResultPosted() { onRecogResult(m_postedGeneration.load(std::memory_order_acquire)); }

void CToneCognDlg::onRecogResult(uint64_t generation) {
  if (!m_worker) return;
  // Filled by take with the parameters that belong to the result. They are used below in place of
  // m_param, which may have been edited since the request.
  CToneCognParam P;
  CToneCognResult result;
  // A result dropped by an abort or overtaken by a newer request is stale.
  if (!m_worker->take(generation, P, result)) return;
  // Position of the active tab's staff voice within the result, or -1 for the administration tab,
  // an inactive voice or one without a result. With staffVoices 1, 3, 4 and the active voice on
  // staff voice 3, h becomes 1.
  int h = -1;
  bool velVar = false;
  const int v = activeVoice();
  if (v >= 0 && P.isActive(v)) {
    const int staff = P.vnScoreVoice[static_cast<size_t>(v)];
    const auto it = std::find(result.staffVoices.begin(), result.staffVoices.end(), staff);
    if (it != result.staffVoices.end()) h = static_cast<int>(it - result.staffVoices.begin());
    velVar = h >= 0 && P.vVoices[static_cast<size_t>(v)]._bVelVar() != 0;
  }
  m_host.showPreview(P, result, h, velVar, m_nMarkedPitchRange, m_conf.m_bShowInactiveOld != 0, this);
  showActiveVoice(true, false);
}

void CToneCognDlg::onPlayTick() {
  // During a drag the thumb belongs to the user; setting it from the cursor would pull it out of
  // the hand.
  if (m_bDragging) return;
  m_slider->setValue(positionOf(m_host.playCursor()));
}

// Maps the slider linearly onto the marked area. For an area from 1000 to 5000 the middle of the
// slider gives 1000 + 0.5 * 4000 = 3000.
int CToneCognDlg::sampleAt(int pos) const {
  int first = 0, last = 0;
  m_host.getArea(first, last);
  return first + roundToInt(static_cast<double>(pos) / m_nSliderRange * (last - first));
}

int CToneCognDlg::positionOf(int sample) const {
  int first = 0, last = 0;
  m_host.getArea(first, last);
  // An empty area would divide by zero.
  if (last <= first) return 0;
  // The cursor may lie outside the marked area, so the position is limited to the ends of the
  // slider.
  return std::clamp(roundToInt(static_cast<double>(sample - first) / (last - first) * m_nSliderRange), 0,
                    m_nSliderRange);
}

// A drag with Shift or Ctrl held moves the cursor finely: the whole slider
// width is 1000 samples from where the fine mode began, until the drag ends.
void CToneCognDlg::onSliderMoved(int pos) {
  int first = 0, last = 0;
  m_host.getArea(first, last);
  // The first move opens the drag. It clears the fine mode, remembers whether playback was running
  // and freezes it; onSliderReleased starts the loop again.
  if (!m_bDragging) {
    m_bDragging = true;
    m_nFineAnchorSample = m_nFineAnchorPos = -1;
    m_bWasPlaying = m_host.isPlaying();
    if (m_bWasPlaying) m_host.freezePlayback();
  }
  const bool fine = (m_sliderKeys->held() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
  // The fine mode starts from the cursor, not from the thumb, so pressing the key does not make
  // the cursor jump. A negative anchor means that the mode has not begun.
  if (fine && m_nFineAnchorSample < 0) {
    m_nFineAnchorSample = std::clamp(m_host.playCursor(), first, last);
    m_nFineAnchorPos = pos;
  }
  // Tests the anchor and not the key, which is why the fine mode lasts after the key is let go.
  // From anchor 50000, a move by a tenth of the slider gives 50000 + 100 = 50100.
  if (m_nFineAnchorSample >= 0)
    m_host.setPlayCursor(std::clamp(
        m_nFineAnchorSample + roundToInt((pos - m_nFineAnchorPos) / static_cast<double>(m_nSliderRange) * 1000.0),
        first, last));
  else
    m_host.setPlayCursor(sampleAt(pos));
}

void CToneCognDlg::onSliderReleased() {
  if (!m_bDragging) return;
  m_bDragging = false;
  // After a fine drag the thumb has moved much further than the cursor, so it is put where the
  // cursor really is. The blocker keeps this from looking like a change of value.
  if (m_nFineAnchorSample >= 0) {
    const QSignalBlocker block(m_slider);
    m_slider->setValue(positionOf(m_host.playCursor()));
  }
  if (m_bWasPlaying) m_host.startLoop();
}

// ---- Closing -----------------------------------------------------------------------

void CToneCognDlg::closeDown(bool restoreCursor) {
  // Takes the dialog's effects back in order. The timer stops first, so that no tick highlights
  // voices or drives the assistant again, and the worker stops before the preview is cleared. All
  // members tested here may still be unset.
  if (m_timer) m_timer->stop();
  stopAssistant();
  m_host.highlightVoices({});
  if (m_worker) m_worker->stop();
  m_host.stopPlayback();
  // Playback is stopped before the sound mode changes, as in requestRecognition.
  m_host.setSoundMode(m_nSavedSoundMode);
  m_host.clearPreview();
  if (m_bWindowsArranged) m_host.restoreWindows();
  m_bWindowsArranged = false;
  // False comes from onOk, which leaves the cursor and the volume setting as they are.
  if (restoreCursor) {
    m_host.setPlayCursor(m_nSavedPlayCursor);
    m_host.setUniformVolume(m_bSavedUniformVolume);
  }
}

// Moves the outcome into the m_result members and puts the original notation and voices back into
// the document, so the dialog itself leaves no change there. Both callers run closeDown first,
// which has cleared the preview by then.
void CToneCognDlg::captureResultsAndRestore() {
  m_resultNotation = m_host.notation();
  m_resultVoices = m_host.voices();
  m_host.notation() = m_origNotation;
  m_host.voices() = m_origVoices;
  notifyDocument();
  // Stored here and not in closeDown, so discarding the dialog leaves the remembered place and tab
  // as they were.
  cognRemembered().rect = geometry();
  cognRemembered().rectSet = true;
  cognRemembered().tab = m_pSheet->currentIndex();
}

// Applies the outcome. Everything that can still be refused, the page transfer and the warning,
// comes before closeDown; after that there is no way back into the dialog.
void CToneCognDlg::onOk() {
  if (!transferPages(false)) return;
  if (!m_host.applyWarningOff()) {
    int first = 0, last = 0;
    m_host.getArea(first, last);
    std::vector<std::string> names;
    // Collects the staff voices that an active recognition voice writes to and that already have
    // tones in the marked area. Here voice 0 is included. Tones outside the area do not lead to
    // the warning.
    for (int s = 0; s < kStaffVoices && s < static_cast<int>(m_host.voices().size()); ++s) {
      bool targeted = false;
      for (int i = 0; i < m_param.getNumVoices(); ++i)
        if (m_param.isActive(i) && m_param.vnScoreVoice[static_cast<size_t>(i)] == s) targeted = true;
      if (targeted && m_host.voiceHasTonesIn(s, first, last))
        names.push_back(m_host.voices()[static_cast<size_t>(s)].name);
    }
    if (!names.empty()) {
      CToneCognApplyDlg d(names, this);
      if (d.exec() != IDOK) return;
      // Remembered only after the user has confirmed; declining returns to the dialog and leaves
      // the warning on.
      if (d.m_bDontShowAgain) m_host.setApplyWarningOff(true);
    }
  }
  // A last transfer from the parameters to the staff voices, so that the captured voices contain
  // edits just read from the pages.
  syncVoiceSettings(1, -1, false);
  closeDown(false);
  captureResultsAndRestore();
  m_closed = true;
  done(IDOK);
}

// Discards preview and parameters. The pages are not transferred, so an invalid entry in a control
// cannot prevent it. The question appears if parameters were changed and the user has not switched
// it off.
void CToneCognDlg::onCancelDiscard() {
  if (m_bParamsChanged && !m_host.abortQuestionOff()) {
    CToneCognAbortDlg d(this);
    if (d.exec() != IDOK) return;
    if (d.m_bDontShowAgain) m_host.setAbortQuestionOff(true);
  }
  closeDown(true);
  m_host.notation() = m_origNotation;
  m_host.voices() = m_origVoices;
  notifyDocument();
  // Forced, so the saved height returns whatever view mode is set.
  applyNoteViewMode(true);
  m_closed = true;
  done(IDCANCEL);
}

void CToneCognDlg::onCancelKeepParams() {
  // Unlike discarding, this needs valid entries, because the parameters are kept.
  if (!transferPages(false)) return;
  syncVoiceSettings(1, -1, false);
  closeDown(true);
  captureResultsAndRestore();
  m_closed = true;
  // A result code of its own tells the caller to take the parameters without the tones.
  done(resultKeep);
}

// ---- Voice management --------------------------------------------------------------

void CToneCognDlg::collectStaffVoices() {
  // Rebuilds both lists from the host. They are snapshots, so they must be collected again after
  // staff voices have been named, cleared or shown. A voice can be in one list, in both or in
  // neither.
  m_namedStaffVoices.clear();
  m_visibleStaffVoices.clear();
  const auto& voices = m_host.voices();
  for (int i = 1; i < kStaffVoices && i < static_cast<int>(voices.size()); ++i) {
    if (!voices[static_cast<size_t>(i)].name.empty()) m_namedStaffVoices.push_back(i);
    if (m_host.isVoiceMidiVisible(i)) m_visibleStaffVoices.push_back(i);
  }
}

// The return value tells loadParamFile whether the parameters had to be adapted to this project.
bool CToneCognDlg::checkVoices() {
  return m_param.checkActiveVoices(m_namedStaffVoices, m_visibleStaffVoices, m_host.timeSignature());
}

// Copies settings between recognition voices and their staff voices: direction 0 reads from the
// staff voices into the parameters, any other value writes back. A voice of -1 means all, and
// inactive voices take part only with inactiveToo. Assignments outside the list of staff voices
// are skipped.
void CToneCognDlg::syncVoiceSettings(int direction, int voice, bool inactiveToo) {
  auto& staff = m_host.voices();
  const int n = m_param.getNumVoices();
  // Names are read for inactive voices too, as they appear on the tabs; the other settings below
  // respect inactiveToo.
  if (direction == 0)
    for (int i = 0; i < n; ++i)
      if (voice < 0 || voice == i) {
        const int s = m_param.vnScoreVoice[static_cast<size_t>(i)];
        if (s >= 0 && s < static_cast<int>(staff.size()))
          m_param.vVoices[static_cast<size_t>(i)].strName = staff[static_cast<size_t>(s)].name;
      }
  for (int i = 0; i < n; ++i) {
    if (voice >= 0 && voice != i) continue;
    if (!inactiveToo && !m_param.isActive(i)) continue;
    const int s = m_param.vnScoreVoice[static_cast<size_t>(i)];
    if (s < 0 || s >= static_cast<int>(staff.size())) continue;
    CToneCognVoice& r = m_param.vVoices[static_cast<size_t>(i)];
    CSpektrumVoice& sv = staff[static_cast<size_t>(s)];
    if (direction == 0) {
      r._nVol() = sv.midiVolume;
      r._nInstr() = sv.midiProgram;
      r._clef() = sv.notation.clef;
      r._bBarLine() = sv.notation.barLinesThrough;
      if (r.nType == CToneCognVoice::melody) {
        CToneCognMelodyParams& m = r.melodySection;
        m.nGrid = sv.notation.display.grid;
        m.nMinRest = sv.notation.display.smallestRest;
        m.bTriplets = sv.notation.display.triplets;
        // Derives the play mode from the staff voice's flags: MIDI off gives 0, wave as MIDI gives
        // 1. Modes 2 and 3 are written back with the same flags, so they cannot be told apart
        // here; an existing 2 or 3 stays, and anything else becomes 2.
        if (!sv.midiOn) m.nPlayMode = 0;
        else if (sv.waveAsMidi) m.nPlayMode = 1;
        else if (m.nPlayMode != 2 && m.nPlayMode != 3) m.nPlayMode = 2;
        m.dWaveVol = sv.waveVolume;
        // Semitones to whole octaves, limited to two either way: 12 gives 1, and 40 gives 3 and
        // then 2.
        m.nMidiOctave = std::clamp(roundToInt(sv.midiPitchShift / 12.0), -2, 2);
      }
    } else {
      sv.midiVolume = r._nVol();
      sv.midiProgram = r._nInstr();
      sv.notation.clef = r._clef();
      sv.notation.barLinesThrough = r._bBarLine();
      if (r.nType == CToneCognVoice::melody) {
        const CToneCognMelodyParams& m = r.melodySection;
        sv.notation.display.grid = static_cast<uint8_t>(m.nGrid);
        sv.notation.display.smallestRest = static_cast<uint8_t>(m.nMinRest);
        sv.notation.display.triplets = static_cast<uint8_t>(m.bTriplets);
        sv.notation.display.chordMinTime = 0;
        // The reverse of the derivation above. Mode 0 plays the recording alone, the other modes
        // use MIDI.
        if (m.nPlayMode == 0) {
          sv.waveSoundOn = 1;
          sv.midiOn = 0;
        } else {
          sv.waveSoundOn = 0;
          sv.midiOn = 1;
          sv.waveAsMidi = m.nPlayMode == 1 ? 1 : 0;
          if (m.nPlayMode == 1) sv.modulatePitch = 1;
        }
        // Rounded to three decimals, so 0.70711 is stored as 0.707.
        sv.waveVolume = std::round(m.dWaveVol * 1000.0) / 1000.0;
        sv.midiPitchShift = m.nMidiOctave * 12;
      } else {
        // The finest note value the voice can produce. A bass has two grids, for changes and for
        // attacks, and the larger number counts.
        int finest = r.nType == CToneCognVoice::accompaniment
                         ? r.accompSection.accompConfig.getFinestNoteValue()
                         : std::max(r.bassSection.bassChanges.getGridResolution(),
                                    r.bassSection.bassAttacks.getGridResolution());
        finest = std::clamp(finest, 1, 32);
        // The grid is raised but not lowered: grid 8 with finest 16 becomes 16, while grid 16 with
        // finest 8 stays 16. The user's finer display is therefore kept.
        sv.notation.display.grid = static_cast<uint8_t>(std::max<int>(sv.notation.display.grid, finest));
        sv.notation.display.smallestRest =
            static_cast<uint8_t>(std::max<int>(sv.notation.display.smallestRest, finest));
        sv.notation.display.chordMinTime = 10000;
        sv.midiOn = 1;
        sv.waveAsMidi = 0;
      }
    }
  }
}

// Gives the staff voices the names of the recognition voices assigned to them, makes these names
// unique and prepares staff voices that were free until now.
void CToneCognDlg::nameStaffVoices() {
  auto& staff = m_host.voices();
  const int n = m_param.getNumVoices();
  std::map<int, int> target;  // staff voice -> recognition voice
  // Inactive voices are entered first and active ones second, so an active voice wins a staff
  // voice that both use. Within a pass the later voice wins.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < n; ++i)
      if ((m_param.isActive(i) ? 1 : 0) == pass) target[m_param.vnScoreVoice[static_cast<size_t>(i)]] = i;
  // Noted before any name is written, since the loop below fills the empty names by which a new
  // voice is recognised.
  std::vector<bool> isNew(staff.size(), false);
  for (auto& [s, i] : target)
    if (s > 0 && s < static_cast<int>(staff.size())) isNew[static_cast<size_t>(s)] = staff[static_cast<size_t>(s)].name.empty();
  for (auto& [s, i] : target) {
    if (s <= 0 || s >= static_cast<int>(staff.size())) continue;
    const std::string base = m_param.vVoices[static_cast<size_t>(i)].strName;
    auto taken = [&](const std::string& name) {
      for (int o = 1; o < static_cast<int>(staff.size()); ++o) {
        if (o == s) continue;
        // The map runs in ascending order. Target voices above s still have their old names and
        // get new ones later, so they do not block a name; lower targets and voices that are no
        // target do.
        const bool targeted = target.count(o) != 0;
        if ((!targeted || o < s) && staff[static_cast<size_t>(o)].name == name) return true;
      }
      return false;
    };
    std::string name = base;
    // Two staff voices with the base name Melodie become Melodie and Melodie a. The search ends
    // after z, and the last name tried is then used.
    for (char c = 'a'; taken(name) && c <= 'z'; ++c) name = base + " " + c;
    staff[static_cast<size_t>(s)].name = name;
    // Other recognition voices on the same staff voice take the final name too, so the next call
    // starts from the same base for all of them.
    for (int j = 0; j < n; ++j)
      if (m_param.vnScoreVoice[static_cast<size_t>(j)] == s) m_param.vVoices[static_cast<size_t>(j)].strName = name;
    if (isNew[static_cast<size_t>(s)]) {
      const CToneCognVoice& rv = m_param.vVoices[static_cast<size_t>(i)];
      m_host.setVoiceDefaults(s, rv.nType, rv.bFirst != 0);
      m_host.showVoice(s, true);
    }
  }
}

// Frees staff voices by clearing their names, provided that no recognition voice, active or not,
// points to them and they hold no tones. The callers run it before nameStaffVoices, so the freed
// names are available again.
void CToneCognDlg::removeUnusedStaffVoices() {
  auto& staff = m_host.voices();
  for (int s = 1; s < kStaffVoices && s < static_cast<int>(staff.size()); ++s) {
    if (staff[static_cast<size_t>(s)].name.empty() || contains(m_param.vnScoreVoice, s) || m_host.voiceHasTones(s))
      continue;
    staff[static_cast<size_t>(s)].name.clear();
  }
}

// Replaces all tabs. Pointers to old pages must not be used afterwards, and the caller selects the
// tab to be shown.
void CToneCognDlg::rebuildPages() {
  m_rebuilding = true;
  while (m_pSheet->count() > 0) {
    QWidget* w = m_pSheet->widget(0);
    // removeTab detaches the page without deleting it, so the page still has to be disposed of.
    m_pSheet->removeTab(0);
    // A page's own button may have started this: it goes when its handler ends.
    w->hide();
    w->deleteLater();
  }
  m_pages.clear();
  // Pages are sorted by type and, within a type, by place in m_param, and numbered from 1 per
  // type. Each page keeps its voice index, which is how a tab finds its voice.
  for (int type = 0; type < 3; ++type) {
    int k = 0;
    for (int i = 0; i < m_param.getNumVoices(); ++i) {
      if (m_param.vVoices[static_cast<size_t>(i)].nType != type) continue;
      const std::string caption = CToneCognVoice::getTypeString(type, true) + std::to_string(++k);
      auto* page = new CToneCognPage(*this, i, caption);
      page->enableHelp();
      m_pages.push_back(page);
    }
  }
  m_pAdminPage = new CToneCognAdminPage(*this);
  m_pAdminPage->enableHelp();
  const auto& staff = m_host.voices();
  for (CToneCognPage* p : m_pages) {
    const int s = m_param.vnScoreVoice[static_cast<size_t>(p->voiceIndex())];
    QPixmap pm(12, 12);
    pm.fill(Qt::white);
    {
      QPainter g(&pm);
      g.setRenderHint(QPainter::Antialiasing);
      // A dot in the staff voice's colour marks the tab. The lowest byte is red, then come green
      // and blue, so 0x0000FF is pure red; an assignment outside the list gives black.
      const COLORREF c = s >= 0 && s < static_cast<int>(staff.size()) ? static_cast<COLORREF>(staff[static_cast<size_t>(s)].colour) : 0;
      g.setBrush(QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)));
      g.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
      g.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    }
    m_pSheet->addTab(p, QIcon(pm), QString::fromStdString(p->getTabTitle(true)));
  }
  // Comes last, so its index equals the number of voice pages; activeVoice relies on this to
  // return -1.
  m_pSheet->addTab(m_pAdminPage, "[Verwaltung]");
  for (CToneCognPage* p : m_pages) p->transferData(true);
  m_rebuilding = false;
}

void CToneCognDlg::onPageChanged() {
  // onRecogResult marks the staff voice of the active tab, so the preview depends on the tab and
  // has to be made again.
  requestRecognition();
  showActiveVoice(true, true);
}

// Determines which voices are edited together. The active voice comes first; Alt adds the others
// of its type, and Alt with Ctrl or Shift limits accompaniments to the active voice's group.
// Without Alt it stays alone.
void CToneCognDlg::updateJointVoices(bool alt, bool ctrlOrShift) {
  m_jointVoices.clear();
  const int v = activeVoice();
  if (v >= 0) m_jointVoices.push_back(v);
  if (v >= 0 && alt) {
    const int type = m_param.vVoices[static_cast<size_t>(v)].nType;
    if (ctrlOrShift && type == CToneCognVoice::accompaniment) {
      // Groups: an accompaniment at position 1 or with "Beginn Stimmengruppe"
      // opens one; the following accompaniments belong to it.
      std::vector<int> group(static_cast<size_t>(m_param.getNumVoices()), -1);
      // Group numbers count up from 0, and voices of other types keep -1. With accompaniments at
      // 1, 3, 4 and 5 and a group start at 4, the groups are 0, 0, 1, 1; for active voice 5 the
      // joint voices are 5 and 4.
      int g = -1;
      for (int i = 0; i < m_param.getNumVoices(); ++i) {
        const CToneCognVoice& x = m_param.vVoices[static_cast<size_t>(i)];
        if (x.nType != CToneCognVoice::accompaniment) continue;
        if (i == 1 || x.accompSection.bGroupStart) ++g;
        group[static_cast<size_t>(i)] = g;
      }
      for (int i = 0; i < m_param.getNumVoices(); ++i)
        if (i != v && group[static_cast<size_t>(i)] >= 0 && group[static_cast<size_t>(i)] == group[static_cast<size_t>(v)])
          m_jointVoices.push_back(i);
    } else {
      for (int i = 0; i < m_param.getNumVoices(); ++i)
        if (i != v && m_param.vVoices[static_cast<size_t>(i)].nType == type) m_jointVoices.push_back(i);
    }
  }
  // Several recognition voices can share a staff voice, which is listed once. On the
  // administration tab the list is empty and the highlight disappears.
  std::vector<int> staff;
  for (int i : m_jointVoices) {
    const int s = m_param.vnScoreVoice[static_cast<size_t>(i)];
    if (!contains(staff, s)) staff.push_back(s);
  }
  m_host.highlightVoices(staff);
}

// Saves the flags and switches both previews off; the request then aborts the worker, clears the
// preview and stops playback, so none of them works on lists that are about to change. Give the
// returned flags to previewsBack when the change is complete.
CToneCognDlg::PreviewFlags CToneCognDlg::previewsOff() {
  const PreviewFlags f{m_bSoundPreview, m_bOpticPreview};
  m_bSoundPreview = m_bOpticPreview = false;
  requestRecognition();
  return f;
}

void CToneCognDlg::previewsBack(PreviewFlags f) {
  m_bSoundPreview = f.sound;
  m_bOpticPreview = f.optic;
  requestRecognition();
}

// The common end of the voice operations.
void CToneCognDlg::commonTail(int pageToShow) {
  // The voice lists have changed, so the staff voice lists and the pages are brought up to date
  // before anything reads them. The document is notified once the staff voices have their new
  // settings.
  collectStaffVoices();
  rebuildPages();
  // From now on discarding the dialog asks for confirmation.
  m_bParamsChanged = true;
  transferPages(true);
  syncVoiceSettings(1, -1, false);
  notifyDocument();
  applyNoteViewMode(false);
  m_rebuilding = true;
  m_pSheet->setCurrentIndex(std::clamp(pageToShow, 0, m_pSheet->count() - 1));
  m_rebuilding = false;
  showActiveVoice(true, true);
  showKeyboardRow();
}

// Step 4 of a preset or a loaded file: the old melodies stay (each gives way
// to another active voice on its staff voice) and the other staff voices
// return to their state after the start-up check; or, without keeping, all
// staff voices return.
void CToneCognDlg::keepOrRestoreMelodies(const CToneCognParam& old) {
  auto& staff = m_host.voices();
  if (!m_conf.m_bKeepMelodies) {
    staff = m_baseVoices;
  } else {
    CToneCognParam next;
    // A new parameter set may already contain voices; the lists are emptied so that put alone
    // fills them.
    next.vbActive.clear();
    next.vnScoreVoice.clear();
    next.vVoices.clear();
    std::vector<size_t> oldMelodies;
    for (size_t i = 0; i < old.vVoices.size(); ++i)
      if (old.vVoices[i].nType == CToneCognVoice::melody) oldMelodies.push_back(i);
    // The old melodies: the first at position 0, the others after the
    // leading accompaniment and bass.
    auto put = [&](const CToneCognParam& from, size_t i) {
      // The three lists are parallel, one entry per voice, and must grow together.
      next.vbActive.push_back(from.vbActive[i]);
      next.vnScoreVoice.push_back(from.vnScoreVoice[i]);
      next.vVoices.push_back(from.vVoices[i]);
    };
    std::vector<size_t> others;
    for (size_t i = 0; i < m_param.vVoices.size(); ++i)
      if (m_param.vVoices[i].nType != CToneCognVoice::melody) others.push_back(i);
    // The first three places belong to the leading voices. Old melodies A and B with new voices C,
    // D and E give A, C, D, B, E.
    if (!oldMelodies.empty()) put(old, oldMelodies[0]);
    for (size_t k = 0; k < others.size() && k < 2; ++k) put(m_param, others[k]);
    for (size_t k = 1; k < oldMelodies.size(); ++k) put(old, oldMelodies[k]);
    for (size_t k = 2; k < others.size(); ++k) put(m_param, others[k]);
    // The extra voices stay sorted by type.
    std::vector<size_t> order(next.vVoices.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting starts behind the three leading places, and the limit covers shorter lists. Being
    // stable, it keeps the order within a type.
    std::stable_sort(order.begin() + std::min<size_t>(3, order.size()), order.end(),
                     [&](size_t a, size_t b) { return next.vVoices[a].nType < next.vVoices[b].nType; });
    CToneCognParam sorted = next;
    for (size_t i = 0; i < order.size(); ++i) {
      sorted.vbActive[i] = next.vbActive[order[i]];
      sorted.vnScoreVoice[i] = next.vnScoreVoice[order[i]];
      sorted.vVoices[i] = next.vVoices[order[i]];
    }
    // A kept melody gives way to another active voice on its staff voice.
    for (size_t i = 0; i < sorted.vVoices.size(); ++i) {
      // An inactive melody claims no staff voice, so it needs no check.
      if (sorted.vVoices[i].nType != CToneCognVoice::melody || !sorted.vbActive[i]) continue;
      for (size_t j = 0; j < sorted.vVoices.size(); ++j)
        if (j != i && sorted.vVoices[j].nType != CToneCognVoice::melody && sorted.vbActive[j] &&
            sorted.vnScoreVoice[j] == sorted.vnScoreVoice[i])
          sorted.vbActive[i] = 0;
    }
    // If the combined lists are not valid, m_param stays as the preset or the file set it, with
    // its own melodies.
    if (cognVoiceListsValid(sorted)) m_param = sorted;
    // Staff voices that carry a melody keep their present settings; the others go back to the
    // state of m_baseVoices.
    for (int s = 1; s < kStaffVoices && s < static_cast<int>(staff.size()); ++s) {
      bool kept = false;
      for (size_t i = 0; i < m_param.vVoices.size(); ++i)
        if (m_param.vVoices[i].nType == CToneCognVoice::melody && m_param.vnScoreVoice[i] == s) kept = true;
      if (!kept && s < static_cast<int>(m_baseVoices.size())) staff[static_cast<size_t>(s)] = m_baseVoices[static_cast<size_t>(s)];
    }
  }
}

// Preset -1 stands for the default values. The old parameters are copied first, because the
// melodies to be kept come from them.
void CToneCognDlg::applyPreset(int preset) {
  const PreviewFlags f = previewsOff();
  const CToneCognParam old = m_param;
  if (preset < 0) m_param = CToneCognParam();
  else m_param.setPreset(preset, m_host.timeSignature());
  keepOrRestoreMelodies(old);
  // Clearing comes before naming, so that names of staff voices no longer needed do not force a
  // suffix on the new ones.
  removeUnusedStaffVoices();
  nameStaffVoices();
  auto& staff = m_host.voices();
  for (int i = 0; i < m_param.getNumVoices(); ++i) {
    const int s = m_param.vnScoreVoice[static_cast<size_t>(i)];
    if (s < 0 || s >= static_cast<int>(staff.size())) continue;
    // A staff voice that now receives tones must not stay in display mode 0; other modes are left
    // as they are.
    if (staff[static_cast<size_t>(s)].displayMode == 0) staff[static_cast<size_t>(s)].displayMode = 2;
    m_host.showVoice(s, false);
  }
  // Naming has changed which staff voices are in use, so the lists are collected again for
  // checkVoices.
  collectStaffVoices();
  checkVoices();
  commonTail(0);
  previewsBack(f);
}

void CToneCognDlg::loadParamFile() {
  FileDialogRequest rq;
  rq.openFileDialog = true;
  rq.title = "Erkennungsparameter laden";
  rq.fileName = cognRemembered().loadPath;
  rq.defaultExt = param_file::cogn.defaultExt;
  rq.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  rq.filter = param_file::cogn.filter;
  const auto chosen = fileDialogService().promptFileName(rq);
  if (!chosen) return;
  // Remembered as soon as it is chosen, so the next dialog starts here even if the file cannot be
  // loaded.
  cognRemembered().loadPath = chosen->path;
  const PreviewFlags f = previewsOff();
  // Loading works on a copy, so a failure leaves m_param as it was.
  CToneCognParam loaded = m_param;
  const CParamFileStatus st = loadCognParamFile(chosen->path, loaded);
  if (st.result != ParamFileResult::ok) {
    if (st.result == ParamFileResult::tooNew) showFileVersionError(st.fileVersion, param_file::cogn.version);
    else AfxMessageBox(st.message, MB_OK | MB_ICONERROR);
    return;  // the previews stay off
  }
  const CToneCognParam old = m_param;
  // The time signature is read straight after this, before checkVoices can adapt the patterns to
  // the project.
  m_param = loaded;
  // The file's time signature: that of the leading accompaniment's pattern.
  const CTimeSignature fileTs = m_param.vVoices[1].accompSection.accompConfig.timeSig;
  keepOrRestoreMelodies(old);
  removeUnusedStaffVoices();
  nameStaffVoices();
  collectStaffVoices();
  const bool changed = checkVoices();
  commonTail(0);
  // commonTail has written the active voices; this also brings the loaded settings of inactive
  // voices to their staff voices.
  syncVoiceSettings(1, -1, true);
  previewsBack(f);
  const CTimeSignature ts = m_host.timeSignature();
  // An adaptation alone gives no message; it is reported when the time signatures differ as well,
  // since that is the cause the text names.
  if (changed && !(fileTs == ts))
    AfxMessageBox("Erkennungsparameter erfolgreich geladen. Es konnten allerdings nicht alle Einstellungen exakt "
                  "übernommen werden, da das aktuelle Projekt einen anderen Takt verwendet (" +
                      ts.getText() + "), als in der Erkennungsparameter-Datei gespeichert (" + fileTs.getText() +
                      ").",
                  MB_OK | MB_ICONINFORMATION);
}

void CToneCognDlg::saveParamFile() {
  // Brings the latest entries from the controls into m_param, so the file contains what the pages
  // show.
  if (!transferPages(false)) return;
  FileDialogRequest rq;
  rq.title = "Erkennungsparameter speichern";
  rq.fileName = cognRemembered().savePath;
  rq.defaultExt = param_file::cogn.defaultExt;
  rq.flags = OFN_OVERWRITEPROMPT;
  rq.filter = param_file::cogn.filter;
  const auto chosen = fileDialogService().promptFileName(rq);
  if (!chosen) return;
  cognRemembered().savePath = chosen->path;
  const CParamFileStatus st = saveCognParamFile(chosen->path, m_param);
  if (st.result != ParamFileResult::ok) AfxMessageBox(st.message, MB_OK | MB_ICONERROR);
  else AfxMessageBox("Speichern erfolgreich.", MB_OK | MB_ICONINFORMATION);
}

void CToneCognDlg::addVoice(int type) {
  const PreviewFlags f = previewsOff();
  // n becomes the number of the new voice within its type, used in its name, and ref the last
  // existing voice of that type.
  int n = 1, ref = -1;
  for (int i = 0; i < m_param.getNumVoices(); ++i)
    if (m_param.vVoices[static_cast<size_t>(i)].nType == type) {
      ++n;
      ref = i;
    }
  // Behind the three leading places the voices are sorted by type, so the new one goes before the
  // first higher type. With types 0, 1, 2, 1, 2 a new voice of type 1 goes to place 4, with n 3
  // and ref 3.
  int pos = m_param.getNumVoices();
  for (int i = 3; i < m_param.getNumVoices(); ++i)
    if (m_param.vVoices[static_cast<size_t>(i)].nType > type) {
      pos = i;
      break;
    }
  CToneCognVoice voice;
  voice.setType(type, 0, m_host.timeSignature());
  collectStaffVoices();
  const int firstNamed = m_namedStaffVoices.empty() ? 0 : m_namedStaffVoices.front();
  // All three lists get the entry at the same place. The voice starts inactive on the first named
  // staff voice and stays that way if no free one is found below.
  m_param.vVoices.insert(m_param.vVoices.begin() + pos, voice);
  m_param.vbActive.insert(m_param.vbActive.begin() + pos, 0);
  m_param.vnScoreVoice.insert(m_param.vnScoreVoice.begin() + pos, firstNamed);
  const size_t p = static_cast<size_t>(pos);
  // The staff voice of the reference. If the reference lies at or behind the new place, the
  // insertion has moved it up by one.
  const int r = ref >= 0 ? m_param.vnScoreVoice[static_cast<size_t>(ref < pos ? ref : ref + 1)] : 1;
  auto& staff = m_host.voices();
  const auto unnamed = [&](int s) { return s >= 1 && s < kStaffVoices && s < static_cast<int>(staff.size()) && staff[static_cast<size_t>(s)].name.empty(); };
  // With fewer named staff voices than recognition voices, a free one is taken into use: the
  // nearest above the reference, or else the nearest below it. With reference 4 and voices 1 to 4
  // named, that is 5.
  if (static_cast<int>(m_namedStaffVoices.size()) < m_param.getNumVoices()) {
    int s = -1;
    for (int k = r + 1; k <= 13 && s < 0; ++k)
      if (unnamed(k)) s = k;
    for (int k = r - 1; k >= 1 && s < 0; --k)
      if (unnamed(k)) s = k;
    if (s > 0) {
      staff[static_cast<size_t>(s)].name = fmt::format("{} {}", CToneCognVoice::getTypeString(type, false), n);
      // nameStaffVoices takes this as its base name, so it must be set before the call below.
      m_param.vVoices[p].strName = staff[static_cast<size_t>(s)].name;
      m_param.vbActive[p] = 1;
      m_param.vnScoreVoice[p] = s;
      m_host.setVoiceDefaults(s, type, false);
      m_host.showVoice(s, true);
      nameStaffVoices();
    }
  } else {
    // There are enough named staff voices, so none is created. The voice is assigned to the next
    // named one after the reference and stays inactive.
    for (int s : m_namedStaffVoices)
      if (s > r) {
        m_param.vnScoreVoice[p] = s;
        break;
      }
  }
  commonTail(0);
  // The new voice's page.
  for (size_t k = 0; k < m_pages.size(); ++k)
    if (m_pages[k]->voiceIndex() == pos) {
      // The tab is found through the voice index, since tabs and voices are ordered differently.
      // The flag keeps onPageChanged from running before the previews are back.
      m_rebuilding = true;
      m_pSheet->setCurrentIndex(static_cast<int>(k));
      m_rebuilding = false;
    }
  previewsBack(f);
}

void CToneCognDlg::deleteVoice() {
  // The three leading places must stay filled, so with three voices there is nothing to delete.
  if (m_param.getNumVoices() <= 3) {
    AfxMessageBox("Im Moment kann keine Stimme gelöscht werden. Von jedem Typ (M = Melodie, B = Begleitung, Ba = "
                  "Bass) muss jeweils mindestens eine Stimme vorhanden sein.",
                  MB_OK | MB_ICONERROR);
    return;
  }
  std::vector<std::string> names;
  std::vector<int> voices;
  int counts[3] = {};
  for (const CToneCognVoice& v : m_param.vVoices) ++counts[std::clamp<int>(v.nType, 0, 2)];
  for (CToneCognPage* p : m_pages)
    if (counts[p->voiceType()] > 1) {
      names.push_back(p->getTabTitle(true));
      voices.push_back(p->voiceIndex());
    }
  CToneCognVoiceDeleteDlg d(names, this);
  if (d.exec() != IDOK || d.m_nSelected < 0 || d.m_nSelected >= static_cast<int>(voices.size())) return;
  const PreviewFlags f = previewsOff();
  const int v = voices[static_cast<size_t>(d.m_nSelected)];
  const size_t vi = static_cast<size_t>(v);
  const int s = m_param.vnScoreVoice[vi];
  bool shared = false;
  for (int i = 0; i < m_param.getNumVoices(); ++i)
    if (i != v && m_param.vnScoreVoice[static_cast<size_t>(i)] == s) shared = true;
  auto& staff = m_host.voices();
  // The staff voice becomes free again if no other recognition voice uses it and it has no tones.
  // This is decided before the lists are changed, while the index still fits.
  if (!shared && !m_host.voiceHasTones(s) && s > 0 && s < static_cast<int>(staff.size()))
    staff[static_cast<size_t>(s)].name.clear();
  const int type = m_param.vVoices[vi].nType;
  const bool leading = m_param.vVoices[vi].bFirst != 0;
  m_param.vVoices.erase(m_param.vVoices.begin() + v);
  m_param.vbActive.erase(m_param.vbActive.begin() + v);
  m_param.vnScoreVoice.erase(m_param.vnScoreVoice.begin() + v);
  if (leading) {
    // The next voice of the type takes the leading place.
    for (int i = 0; i < m_param.getNumVoices(); ++i) {
      if (m_param.vVoices[static_cast<size_t>(i)].nType != type || i < 3) continue;
      CToneCognVoice moved = m_param.vVoices[static_cast<size_t>(i)];
      const int32_t a = m_param.vbActive[static_cast<size_t>(i)], sv = m_param.vnScoreVoice[static_cast<size_t>(i)];
      m_param.vVoices.erase(m_param.vVoices.begin() + i);
      m_param.vbActive.erase(m_param.vbActive.begin() + i);
      m_param.vnScoreVoice.erase(m_param.vnScoreVoice.begin() + i);
      moved.bFirst = 1;
      m_param.vVoices.insert(m_param.vVoices.begin() + v, moved);
      m_param.vbActive.insert(m_param.vbActive.begin() + v, a);
      m_param.vnScoreVoice.insert(m_param.vnScoreVoice.begin() + v, sv);
      break;
    }
  }
  commonTail(static_cast<int>(m_param.vVoices.size()));
  m_rebuilding = true;
  m_pSheet->setCurrentWidget(m_pAdminPage);
  m_rebuilding = false;
  previewsBack(f);
}

void CToneCognDlg::reorderVoices() {
  std::vector<std::string> names[3];
  std::vector<int32_t> voices[3];
  for (int i = 0; i < m_param.getNumVoices(); ++i) {
    const int t = std::clamp<int>(m_param.vVoices[static_cast<size_t>(i)].nType, 0, 2);
    // The titles come from the pages, which are ordered differently from m_param, so the page is
    // searched by its voice index.
    for (CToneCognPage* p : m_pages)
      if (p->voiceIndex() == i) names[t].push_back(p->getTabTitle(true));
    voices[t].push_back(i);
  }
  CToneCognVoiceOrderDlg d(names, voices, this);
  if (d.exec() != IDOK) return;
  const PreviewFlags f = previewsOff();
  int message = 0;
  // Voices are copied from this state below. Reading from m_param while overwriting it would lose
  // one of two swapped voices.
  const CToneCognParam old = m_param;
  auto& staff = m_host.voices();
  const std::vector<CSpektrumVoice> oldStaff = staff;
  for (int t = 0; t < 3; ++t) {
    if (d.m_voices[t] == voices[t]) continue;
    // Says what happens to the staff voices of this type: 0 they move along, 1 the user did not
    // ask for it, 2 one is not visible, 3 one is shared, 4 one already has tones. Apart from 0,
    // the recognition voices keep their assignments when they move.
    int s = 1;
    if (d.m_bReorderStaff) {
      s = 0;
      // Looks at voices that change place and stops at the first obstacle; a single one prevents
      // the move of staff voices for the whole type.
      for (size_t k = 0; k < voices[t].size() && s == 0; ++k) {
        const int v = d.m_voices[t][k];
        if (v == voices[t][k]) continue;
        const int sv = old.vnScoreVoice[static_cast<size_t>(v)];
        bool shared = false;
        for (int j = 0; j < old.getNumVoices(); ++j)
          if (j != v && old.vnScoreVoice[static_cast<size_t>(j)] == sv) shared = true;
        if (!contains(m_visibleStaffVoices, sv)) s = 2;
        else if (shared) s = 3;
        else if (m_host.voiceHasTones(sv)) s = 4;
        if (s) message = s;
      }
    }
    // The slots of this type keep their places; the voices move through them.
    for (size_t k = 0; k < voices[t].size(); ++k) {
      const size_t slot = static_cast<size_t>(voices[t][k]);
      const size_t from = static_cast<size_t>(d.m_voices[t][k]);
      m_param.vVoices[slot].copyFrom(old.vVoices[from]);
      // Being a leading voice depends on the place and not on the voice, so the flag is set anew
      // after the copy.
      m_param.vVoices[slot].bFirst = slot < 3 ? 1 : 0;
      m_param.vbActive[slot] = old.vbActive[from];
      m_param.vnScoreVoice[slot] = old.vnScoreVoice[from];
      if (s == 0) {
        // The staff voices move with the tabs; each keeps its MIDI channel.
        const int keep = old.vnScoreVoice[slot], moved = old.vnScoreVoice[from];
        // The slot stays on its staff voice and takes over the content of the other. If slots 3
        // and 4 on staff voices 5 and 6 are swapped, 5 receives the old content of 6 and the
        // reverse.
        m_param.vnScoreVoice[slot] = keep;
        if (keep != moved && keep >= 0 && moved >= 0 && keep < static_cast<int>(staff.size()) &&
            moved < static_cast<int>(staff.size())) {
          const int32_t channel = staff[static_cast<size_t>(keep)].midiChannel;
          staff[static_cast<size_t>(keep)] = oldStaff[static_cast<size_t>(moved)];
          staff[static_cast<size_t>(keep)].midiChannel = channel;
        }
      }
    }
  }
  commonTail(0);
  m_rebuilding = true;
  m_pSheet->setCurrentWidget(m_pAdminPage);
  m_rebuilding = false;
  previewsBack(f);
  static const char* const reasons[] = {
      "Es konnten aber nicht alle Notenbildstimmen umgeordnet werden, da einige von ihnen oder ihre Midi-Noten nicht "
      "sichtbar sind (Änderung im Dialog 'Stimmen').",
      "Es konnten aber nicht alle Notenbildstimmen umgeordnet werden, da im Moment keine eindeutige Auswahl der "
      "Notenbildstimmen bei den Registerkarten besteht (Änderung im oberen Bereich der Karten).",
      "Es konnten aber nicht alle Notenbildstimmen umgeordnet werden, da einige von ihnen bereits Töne im Dokument "
      "besitzen. Umordnung ist nur möglich, solange noch keine Töne vorhanden sind."};
  // 2 is the first obstacle code and so matches the first text. If several types were blocked, the
  // last one decides the text.
  if (message >= 2)
    AfxMessageBox(std::string("Registerkarten erfolgreich umgeordnet.\n\n") + reasons[message - 2],
                  MB_OK | MB_ICONERROR);
}

// Sets the height of the notes window. Mode 0 gives the full height needed, modes 1 to 3 limit it
// to a number of staves passed to the host, and mode 4 or force gives the height saved at the
// start.
void CToneCognDlg::applyNoteViewMode(bool force) {
  int height = m_nSavedNotesHeight;
  const int mode = m_conf.m_nNoteViewMode;
  if (!force && mode != 4) {
    const int needed = m_host.neededNotesHeight();
    // The limit only ever reduces: if fewer staves are needed than the mode allows, the window
    // gets just the needed height.
    height = mode == 0 ? needed : std::min(needed, m_host.notesHeightForStaves(mode == 1 ? 4 : mode == 2 ? 2 : 0));
  }
  m_host.setNotesHeight(height);
}
