/*
 * Runs the dialog that edits a set of recognition parameters on tabbed pages and lets the user see
 * and hear the result before accepting it. The pages exchange values with m_param, and the host
 * does the recognition, the playback and the display of the preview tones. The play, preview and
 * source controls merely set flags; updatePreview then brings the host and the buttons in line
 * with them. What opening() saves from the host, closeDown and the three exits put back or
 * deliberately leave changed. Window place, tab and file paths survive in a static record for the
 * next opening.
 */
#include "dialogs/recognition/ToeneExtraktDlg.h"

#include "dialogs/recognition/RecogDlgWidgets.h"
#include "audio/MidiOutDevice.h"
#include "audio/ui/MidiSelectInstrDlg.h"
#include "dialogs/recognition/PitchEqEditor.h"
#include "dialogs/recognition/ToeneExtraktPages.h"
#include "dialogs/records/ParamFile.h"
#include "framework/Error.h"
#include "framework/ui/EventKeys.h"
#include "platform/FileDialogService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using recogdlg::button;
using recogdlg::drawnIcon;
using recogdlg::label;

// What outlives one opening of the dialog for the run of the program.
struct Remembered {
  QRect rect;
  // False until the dialog has been left once with OK or with the parameters kept; until then rect
  // holds no usable place.
  bool rectSet = false;
  int page = 0;
  std::string loadPath;
  std::string savePath;
};
Remembered& remembered() {
  static Remembered r;
  return r;
}

}  // namespace

// ---- "Erkennung abbrechen" -------------------------------------------------------

CRecogAbortDlg::CRecogAbortDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Erkennung abbrechen");
  setProperty("helpId", 206);
  auto* box = new QVBoxLayout(this);
  auto* q = new QLabel("Sind Sie sicher, dass Sie die Erkennung abbrechen und die geänderten "
                       "Erkennungsparameter verwerfen möchten?",
                       this);
  q->setWordWrap(true);
  box->addWidget(q);
  auto* hint = label("Wenn Sie den Erkennungsdialog nur vorübergehend schließen und bei erneutem "
                     "Öffnen die gleichen Parameter vorfinden möchten, verwenden Sie stattdessen "
                     "den Knopf 'Abbrechen - Parameter speichern'.",
                     this, 10000);
  hint->setWordWrap(true);
  box->addWidget(hint);
  setCtrlColors(10000, RGB(0, 0, 255), CLR_NONE);
  auto* dontAsk = new QCheckBox("diese Meldung nicht mehr anzeigen", this);
  dontAsk->setObjectName(ctlName(1000));
  // The choice is stored at each click, but onCancel reads it only after "Ja", so ticking the box
  // and answering "Nein" has no effect.
  connect(dontAsk, &QCheckBox::clicked, this, [this, dontAsk] { m_bDontAskAgain = dontAsk->isChecked(); });
  box->addWidget(dontAsk);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  QPushButton* yes = button("Ja", this, IDOK);
  QPushButton* no = button("Nein", this, IDCANCEL);
  // Enter answers "Nein", so a hasty key press does not discard the changed parameters.
  no->setDefault(true);
  row->addWidget(yes);
  row->addWidget(no);
  box->addLayout(row);
  connect(yes, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(no, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

// ---- "Töne erkennen (Ton für Ton)" -----------------------------------------------

CToeneExtraktDlg::CToeneExtraktDlg(CToneRecogDlgHost& host, int channel,
                                   const CToneExtractParam& param, QWidget* parent)
    : CBaseDialog(parent), m_param(param), m_host(host), m_nChannel(channel) {
  setWindowTitle("Töne erkennen (Ton für Ton)");
  setProperty("helpId", 200);

  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(label("Erkennungsparameter", this, 1000));
  m_pSheet = new QTabWidget(this);
  m_pSheet->setObjectName(ctlName(1010));
  m_pPage0 = new CToeneExtraktPage0(this);
  m_pPage1 = new CToeneExtraktPage1(this);
  m_pPage2 = new CToeneExtraktPage2(this);
  m_pPage3 = new CToeneExtraktPage3(this);
  m_pPageFile = new CToeneExtraktPageFile(this);
  m_pSheet->addTab(m_pPage0, "Standard");
  m_pSheet->addTab(m_pPage1, "Erweitert");
  m_pSheet->addTab(m_pPage2, "Profi");
  m_pSheet->addTab(m_pPage3, "Experte");
  m_pSheet->addTab(m_pPageFile, "[ Laden / Speichern ]");
  // The pages have different types, and a braced list needs a single one, hence the casts to the
  // common base.
  for (CBasePropertyPage* p : {static_cast<CBasePropertyPage*>(m_pPage0),
                               static_cast<CBasePropertyPage*>(m_pPage1),
                               static_cast<CBasePropertyPage*>(m_pPage2),
                               static_cast<CBasePropertyPage*>(m_pPage3),
                               static_cast<CBasePropertyPage*>(m_pPageFile)})
    p->enableHelp();
  QVBoxLayout* right = recogdlg::previewColumn(top, left, m_pSheet, m_channelNote, this);
  auto* buttons = new QHBoxLayout;
  m_play = button("", this, 1110);
  m_preview = button("", this, 1111);
  m_play->setToolTip("Abspielen");
  m_preview->setToolTip("Vorschau");
  m_play->setCheckable(true);
  m_preview->setCheckable(true);
  buttons->addWidget(m_play);
  buttons->addWidget(m_preview);
  buttons->addStretch(1);
  right->addLayout(buttons);
  auto* instr = new QHBoxLayout;
  m_instrument = new QLineEdit(this);
  m_instrument->setObjectName(ctlName(1112));
  m_instrument->setReadOnly(true);
  QPushButton* choose = button("...", this, 1113);
  choose->setMaximumWidth(30);
  instr->addWidget(m_instrument);
  instr->addWidget(choose);
  right->addLayout(instr);
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setObjectName(ctlName(1120));
  right->addWidget(m_slider);
  // sliderMoved carries no modifier keys, so onSliderMoved asks this object whether Shift or Ctrl
  // is held.
  m_sliderKeys = new CEventKeys(m_slider);
  const recogdlg::CloseButtons close = recogdlg::finishPreviewColumn(
      top, right, "Original (Wave)", "Erkennung (Midi)", m_sources, [this](int i) { onSource(i); }, this);

  connect(close.ok, &QPushButton::clicked, this, [this] { onOk(); });
  connect(close.cancel, &QPushButton::clicked, this, [this] { onCancel(); });
  connect(close.keep, &QPushButton::clicked, this, [this] { onKeep(); });
  connect(m_play, &QPushButton::clicked, this, [this] { onPlayButton(); });
  connect(m_preview, &QPushButton::clicked, this, [this] { onPreviewButton(); });
  connect(choose, &QPushButton::clicked, this, [this] { onInstrument(); });
  // A drag arrives through sliderMoved and ends with sliderReleased, while key and page steps
  // arrive through actionTriggered. That last signal also fires for drags, which onSliderAction
  // filters out.
  connect(m_slider, &QSlider::sliderMoved, this, [this](int pos) { onSliderMoved(pos); });
  connect(m_slider, &QSlider::sliderReleased, this, [this] { onSliderReleased(); });
  connect(m_slider, &QSlider::actionTriggered, this, [this](int a) { onSliderAction(a); });
}

CToeneExtraktDlg::~CToeneExtraktDlg() = default;

void CToeneExtraktDlg::resetRemembered() { remembered() = Remembered{}; }

void CToeneExtraktDlg::showEvent(QShowEvent* e) {
  // A window can get several show events, for instance when it is shown again after being hidden.
  // Preparing twice would overwrite the saved host state with the dialog's own.
  if (!m_opened) {
    m_opened = true;
    opening();
  }
  CBaseDialog::showEvent(e);
}

// Prepares the dialog once, before it becomes visible. Playback is stopped first, then the host's
// source, cursor and instrument are saved, because later steps and the user's actions change them.
void CToeneExtraktDlg::opening() {
  m_bDragging = m_bPlay = m_bPreview = false;
  m_nSource = 1;
  if (m_host.isPlaying()) m_host.stopPlayback();
  m_nSavedPlaySource = m_host.playSource();
  m_nSavedPlayCursor = m_host.playCursor();
  m_nSavedInstrument = m_host.standardVoiceProgram();
  // A wanted window arrangement takes precedence over the remembered place. m_arranged notes it so
  // that each exit undoes just what was done here.
  if (m_host.previewLayoutWanted()) {
    m_host.arrangeWindows(this);
    m_arranged = true;
  } else if (remembered().rectSet) {
    setGeometry(remembered().rect);
  }
  setCtrlFont(1000, 700, -1, -1);
  setCtrlFont(1100, 700, -1, -1);
  // This has to come before the exchange, so that the pages show the normalised values.
  normaliseDetectionFlags();
  exchangeAllPages(true);
  m_pSheet->setCurrentIndex(std::clamp(remembered().page, 0, m_pSheet->count() - 1));
  m_sources[m_nSource]->setChecked(true);
  m_instrument->setText(QString::fromStdString(getMidiInstrName(m_host.standardVoiceProgram())));
  m_slider->setRange(0, m_nSliderRange);
  // The note matters only when one channel of a two-channel recording is examined; with one
  // channel, or with another channel number, it stays hidden.
  if (m_host.channelCount() == 2 && (m_nChannel == 0 || m_nChannel == 1)) {
    m_channelNote->setText(m_nChannel == 0 ? "Nur L-Kanal!" : "Nur R-Kanal!");
    setCtrlColors(1300, RGB(192, 0, 32), CLR_NONE);
    m_channelNote->show();
  } else {
    m_channelNote->hide();
  }
  m_preview->setIcon(drawnIcon(2));
  m_playIcons.showsPause = true;  // forces the first icon
  updatePlayIcon();
  int first = 0, last = 0;
  m_host.getArea(first, last);
  // Listening starts at the beginning of the area. The previous cursor was saved above and comes
  // back when the dialog is cancelled or left with the parameters kept.
  m_host.setPlayCursor(first);
}

// Fills the pages from the parameters, or reads them back. Reading stops at the first page that
// refuses its input and returns false, with later pages not yet read; filling ignores the pages'
// results and returns true. The file page takes no part.
bool CToeneExtraktDlg::exchangeAllPages(bool toControls) {
  for (CToeneExtraktPage* p : {static_cast<CToeneExtraktPage*>(m_pPage0),
                               static_cast<CToeneExtraktPage*>(m_pPage1),
                               static_cast<CToeneExtraktPage*>(m_pPage2),
                               static_cast<CToeneExtraktPage*>(m_pPage3)})
    if (!p->exchangeParams(toControls) && !toControls) return false;
  return true;
}

// Turns "off" into "on with threshold 1.0", so that the on flags are never 0 afterwards. A flag of
// 0 with threshold 0.4 becomes 1 with 1.0, while a pair already on keeps its threshold. It has to
// run again whenever the record is replaced, as after loading or resetting.
void CToeneExtraktDlg::normaliseDetectionFlags() {
  auto normalise = [](int32_t& on, double& threshold) {
    if (on == 0) {
      on = 1;
      threshold = 1.0;
    }
  };
  normalise(m_param.onsetOn, m_param.onsetThreshold);
  normalise(m_param.reattackOn, m_param.reattackThreshold);
  normalise(m_param.slowOnsetOn, m_param.slowOnsetThreshold);
}

// Makes the host match m_bPlay, m_bPreview and m_nSource. The preview is settled first because a
// failed recognition also clears m_bPlay, which the playback half then obeys. With invalidate set,
// both are switched off and the result of step 1 is dropped, so the next preview computes it anew.
void CToeneExtraktDlg::updatePreview(bool invalidate) {
  if (invalidate) m_bPlay = m_bPreview = m_bStep1Current = false;
  if (!m_bPreview) {
    if (m_host.hasPreviewTones()) m_host.clearPreviewTones();
  } else {
    // Step 1 runs only if its result is not current. Switching the preview off and on again
    // without invalidating therefore goes straight to showing the tones.
    if (!m_bStep1Current && m_host.recogStep1(m_nChannel, m_param)) m_bStep1Current = true;
    if (!m_bStep1Current) {
      // Cancelled or failed: both buttons are released silently.
      m_bPreview = m_bPlay = false;
      m_host.clearPreviewTones();
    } else {
      m_host.showPreviewTones(m_param, this);
    }
  }
  if (!m_bPlay) {
    if (m_host.isPlaying()) m_host.stopPlayback();
  } else {
    // Source 1, the recognised tones, is play source 2 for the host; source 0, the original, is 0.
    // A running playback is stopped before the switch and started again below.
    const int wanted = m_nSource == 1 ? 2 : 0;
    if (m_host.playSource() != wanted) {
      if (m_host.isPlaying()) m_host.stopPlayback();
      m_host.setPlaySource(wanted);
    }
    if (!m_host.isPlaying()) m_host.setPlayMode(2, 2);
    // If the host did not start, the flag is taken back so that the button does not claim to be
    // playing.
    if (!m_host.isPlaying()) m_bPlay = false;
  }
  // A checkable button toggles itself when clicked, so its state is set from the flags here.
  // setChecked emits no clicked signal and thus does not call the handlers again.
  m_play->setChecked(m_bPlay);
  m_preview->setChecked(m_bPreview);
  updatePlayIcon();
}

void CToeneExtraktDlg::updatePlayIcon() {
  m_playIcons.show(m_play, m_bPlay);
}

void CToeneExtraktDlg::onPlayButton() {
  m_bPlay = !m_bPlay;
  // Playing implies the preview, even for the original sound. onPreviewButton keeps the same rule
  // from its side by stopping playback when the preview goes off.
  if (m_bPlay) m_bPreview = true;
  updatePreview(false);
}

void CToeneExtraktDlg::onPreviewButton() {
  m_bPreview = !m_bPreview;
  if (!m_bPreview) m_bPlay = false;
  updatePreview(false);
}

void CToeneExtraktDlg::onSource(int source) {
  m_nSource = source;
  updatePreview(false);
}

void CToeneExtraktDlg::onInstrument() {
  int program = m_host.standardVoiceProgram();
  // No device is handed over while the host is playing.
  CMidiOutDevice* device = m_host.isPlaying() ? nullptr : m_host.midiOutDevice();
  // The lambda captures nothing and gets the host through the context pointer. A picked program
  // goes straight into the host, which is why onCancel has to put the saved one back.
  auto apply = [](void* context, int picked) {
    static_cast<CToneRecogDlgHost*>(context)->setStandardVoiceProgram(picked);
  };
  if (selectMidiInstrument(device, m_host.standardVoiceMidiChannel(), program, nullptr,
                           QString(), CLR_NONE, 0, apply, &m_host))
    m_instrument->setText(QString::fromStdString(getMidiInstrName(program)));
}

// ---- The play-position slider ----------------------------------------------------

int CToeneExtraktDlg::sampleAt(int pos) const {
  int first = 0, last = 0;
  m_host.getArea(first, last);
  // Position 0 gives first and the full range gives last. In an area from 1000 to 5000, the middle
  // of the slider gives sample 3000. The division is done in double, since integers would round
  // nearly all positions down to 0.
  return first + static_cast<int>(std::lround(double(pos) / m_nSliderRange * (last - first)));
}

int CToeneExtraktDlg::positionOf(int sample) const {
  int first = 0, last = 0;
  m_host.getArea(first, last);
  // An empty area would divide by zero below.
  if (last <= first) return 0;
  const double pos = double(sample - first) / (last - first) * m_nSliderRange;
  // The cursor may lie outside the area. In an area from 1000 to 5000, sample 6000 would come out
  // at 1.25 times the range and is held at the right end.
  return std::clamp(static_cast<int>(std::lround(pos)), 0, m_nSliderRange);
}

void CToeneExtraktDlg::onPlayTick() {
  // During a drag the handle belongs to the user; following the cursor would pull it away from the
  // mouse.
  if (m_bDragging) return;
  const QSignalBlocker block(m_slider);
  m_slider->setValue(positionOf(m_host.playCursor()));
}

void CToeneExtraktDlg::onSliderMoved(int pos) {
  // The first move opens the drag. A running playback is held for its duration, and m_bFrozen
  // remembers that onSliderReleased has to resume it.
  if (!m_bDragging) {
    m_bDragging = true;
    m_bFine = false;
    m_nDragSample = m_nDragPos = -1;
    m_bFrozen = m_host.isPlaying();
    if (m_bFrozen) m_host.setPlayMode(2, 0);
  }
  int first = 0, last = 0;
  m_host.getArea(first, last);
  // Once Shift or Ctrl has been seen, the drag stays fine until release, even if the key is let
  // go. The cursor and handle at that moment are the anchor, so the first fine move changes
  // nothing. A quarter of the slider's width then means 250 samples, however long the area is.
  if (m_bFine || (m_sliderKeys->held() & (Qt::ShiftModifier | Qt::ControlModifier))) {
    if (!m_bFine) {
      m_bFine = true;
      m_nDragSample = std::clamp(m_host.playCursor(), first, last);
      m_nDragPos = pos;
    }
    // The full slider width covers 1000 samples.
    const int delta = static_cast<int>(std::lround(double(pos - m_nDragPos) / m_nSliderRange * 1000));
    m_host.setPlayCursor(std::clamp(m_nDragSample + delta, first, last));
  } else {
    m_host.setPlayCursor(sampleAt(pos));
  }
}

void CToeneExtraktDlg::onSliderReleased() {
  // A press and release without a move in between never opened a drag, so there is nothing to end.
  if (!m_bDragging) return;
  m_bDragging = false;
  // Fine dragging moves the handle much further than the cursor, so the handle is put back to
  // where the cursor really is.
  if (m_bFine) {
    const QSignalBlocker block(m_slider);
    m_slider->setValue(positionOf(m_host.playCursor()));
  }
  m_bFine = false;
  if (m_bFrozen) m_host.setPlayMode(2, 2);
  m_bFrozen = false;
}

void CToeneExtraktDlg::onSliderAction(int action) {
  if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
  // At this signal Qt has already moved sliderPosition, but value still holds the old position.
  m_host.setPlayCursor(sampleAt(m_slider->sliderPosition()));
}

// ---- Ways out ------------------------------------------------------------------

void CToeneExtraktDlg::closeDown(bool keepCursor) {
  if (m_host.isPlaying()) m_host.stopPlayback();
  m_host.setPlaySource(m_nSavedPlaySource);
  if (keepCursor) m_host.setPlayCursor(m_nSavedPlayCursor);
  m_host.clearPreviewTones();
}

void CToeneExtraktDlg::onOk() {
  // If a page refuses its input, the dialog stays open, with preview and playback untouched.
  if (!exchangeAllPages(false)) return;
  closeDown(false);
  // The instrument is already in the host, so all that remains is to mark the change.
  if (m_host.standardVoiceProgram() != m_nSavedInstrument) m_host.setModified();
  remembered().rect = geometry();
  remembered().rectSet = true;
  remembered().page = m_pSheet->currentIndex();
  if (m_arranged) m_host.undoArrangement();
  done(IDOK);
}

void CToeneExtraktDlg::onKeep() {
  if (!exchangeAllPages(false)) return;
  // Differs from onOk in putting the old cursor back and in the result code; the pages must be
  // valid here too, since their values are to be kept.
  closeDown(true);
  if (m_host.standardVoiceProgram() != m_nSavedInstrument) m_host.setModified();
  remembered().rect = geometry();
  remembered().rectSet = true;
  remembered().page = m_pSheet->currentIndex();
  if (m_arranged) m_host.undoArrangement();
  done(resultKeep);
}

void CToeneExtraktDlg::onCancel() {
  // The question appears only if something was changed and the user has not switched it off.
  // "Nein" returns before anything is torn down. Place and tab are not remembered on this way out.
  if (m_bChanged && !m_host.abortQuestionOff()) {
    CRecogAbortDlg ask(this);
    if (ask.exec() != IDOK) return;
    m_host.setAbortQuestionOff(ask.m_bDontAskAgain);
  }
  closeDown(true);
  if (m_host.standardVoiceProgram() != m_nSavedInstrument)
    m_host.setStandardVoiceProgram(m_nSavedInstrument);
  if (m_arranged) m_host.undoArrangement();
  done(IDCANCEL);
}

// The dialog ends only through its three buttons.
void CToeneExtraktDlg::reject() {}

// Refuses the window's own close command, which arrives as an event and would otherwise bypass the
// buttons' clean-up.
void CToeneExtraktDlg::closeEvent(QCloseEvent* e) { e->ignore(); }

// ---- Parameter files -----------------------------------------------------------

namespace {
const char* const recogFilter = "Erkennungsparameter-Dateien (*.recog)|*.recog|";
}

void CToeneExtraktDlg::loadParamFile() {
  FileDialogRequest rq;
  rq.openFileDialog = true;
  rq.title = "Erkennungsparameter laden";
  rq.fileName = remembered().loadPath;
  rq.defaultExt = "recog";
  rq.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  rq.filter = recogFilter;
  const auto chosen = fileDialogService().promptFileName(rq);
  if (!chosen) return;
  // The path is stored before loading, so the next dialog offers it again even if this file is
  // refused.
  remembered().loadPath = chosen->path;
  // The preview is dropped before the record can change, and it stays off even if loading fails.
  updatePreview(true);
  // The file loads into a copy: a refused file leaves the settings alone.
  const CParamFileStatus st = loadParamRecord(chosen->path, param_file::recog, m_param);
  switch (st.result) {
    case ParamFileResult::ok:
      normaliseDetectionFlags();
      // Marks the loaded values as a change, so that cancelling asks first.
      m_bChanged = true;
      exchangeAllPages(true);
      break;
    case ParamFileResult::tooNew:
      showFileVersionError(st.fileVersion, param_file::recog.version);
      break;
    default:
      AfxMessageBox(st.message, MB_ICONERROR);
      break;
  }
}

void CToeneExtraktDlg::saveParamFile() {
  // The controls are read first so that the file gets what the pages show; refused input ends
  // here, before a file name is asked for.
  if (!exchangeAllPages(false)) return;
  FileDialogRequest rq;
  rq.title = "Erkennungsparameter speichern";
  rq.fileName = remembered().savePath;
  rq.defaultExt = "recog";
  rq.flags = OFN_OVERWRITEPROMPT;
  rq.filter = recogFilter;
  const auto chosen = fileDialogService().promptFileName(rq);
  if (!chosen) return;
  remembered().savePath = chosen->path;
  const CParamFileStatus st = saveParamRecord(chosen->path, param_file::recog, m_param);
  // Success is reported as well as failure. Saving does not clear m_bChanged, so cancelling
  // afterwards can still ask.
  AfxMessageBox(st.message, st.result == ParamFileResult::ok ? MB_ICONINFORMATION : MB_ICONERROR);
}

void CToeneExtraktDlg::resetAllToDefaults() {
  if (AfxMessageBox("Möchten Sie die kompletten Erkennungsparameter (alle Registerkarten) auf ihre "
                    "Standardwerte zurücksetzen?",
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  m_param.setDefaults(-1);
  normaliseDetectionFlags();
  m_bChanged = true;
  exchangeAllPages(true);
  // A hot node is an index into the node lists and would be stale after the reset, so the editor
  // drops it together with a drag in progress.
  m_pPage2->editor()->reset();
  updatePreview(true);
}
