// The spectrum view's recognition commands and its voices dialogs: the model
// does the work, the view supplies the dialogs, the assistant and the
// cursor.
#include "app/AssistCtrl.h"
#include "app/Rahmen.h"
#include "audio/SoundServices.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/voices/VoicesDlgs.h"
#include "documents/DocServices.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWork.h"
#include "framework/UndoCache.h"
#include "recognition/RecogNote.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/model/CognPreviewFill.h"
#include "views/spectrum/CognWindowLayout.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/model/RecognitionCommands.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>

namespace {
constexpr int kRecognizeTones = 40060;
constexpr int kDetectVoices = 40061;
constexpr int kHolistic = 40062;
constexpr int kVoices = 40064;
constexpr int kDeleteCarpet = 40063;

// Input block for the background step: doBackgrWork takes a plain function and an untyped pointer,
// so its lambda can capture nothing and finds its values here. It sits on recogStep1's stack and
// points at the caller's parameters, so it must not be kept beyond that call.
struct Step1Work {
  CToneRecog* recog;
  const CToneExtractParam* param;
  int channel, first, last;
};

// The view's play tick reaches the recognition dialog whose preview is
// shown (synchronously, as the tick moves the cursor); null: none.
template <class Dlg>
void setPreviewTickDialog(CSpektrumAnsicht& view, Dlg* dialog) {
  // Null takes the hook away. Callers then have to name Dlg themselves, since it cannot be deduced
  // from nullptr.
  if (!dialog) {
    view.playbackDevices().onPreviewTick = nullptr;
    return;
  }
  // There is one slot, so a new dialog replaces the one before. The QPointer turns null when its
  // dialog is destroyed, and a tick that comes after that does nothing.
  view.playbackDevices().onPreviewTick = [d = QPointer<Dlg>(dialog)] {
    if (d) d->onPlayTick();
  };
}

// What the recognition dialog reaches of this view while it is open.
class ViewDlgHost : public CToneRecogDlgHost {
 public:
  // The document is dereferenced straight away, so a host may be built only for a view that has
  // one; onRecogCommand refuses to run a command without it.
  explicit ViewDlgHost(CSpektrumAnsicht& view) : m_view(view), m_doc(*view.GetDocument()) {}

  int channelCount() const override { return m_doc.m_nNumChan == 2 ? 2 : 1; }
  // The standard voice is entry 0 of the document's list. With an empty list the getters answer 0
  // and the setter does nothing.
  int standardVoiceProgram() const override { return m_doc.m_voices.empty() ? 0 : m_doc.m_voices[0].midiProgram; }
  int standardVoiceMidiChannel() const override {
    return m_doc.m_voices.empty() ? 0 : m_doc.m_voices[0].midiChannel;
  }
  void setStandardVoiceProgram(int program) override {
    if (m_doc.m_voices.empty()) return;
    // A note sounding with the old program would hang on.
    programSoundServices().getMidiChannelState().allNotesOff(m_doc.m_voices[0].midiChannel);
    m_doc.m_voices[0].midiProgram = program;
  }
  void setModified() override { m_doc.setModified(); }
  CMidiOutDevice* midiOutDevice() override { return &programSoundServices().getMidiDevice(); }

  // Both ends are inclusive sample indices in ascending order, whichever way the range was marked.
  // With 400 samples and a mark from 500 back to 200, n is 399, first becomes 200 and last is cut
  // to 399. With no samples n is 0 and both ends are 0.
  void getArea(int& first, int& last) const override {
    const CSpectrumViewModel& m = m_view.model();
    const int n = std::max(m.getNumSamples() - 1, 0);
    first = std::clamp(std::min(m.m_rangeStart, m.m_rangeEnd), 0, n);
    last = std::clamp(std::max(m.m_rangeStart, m.m_rangeEnd), 0, n);
  }
  // The dialog's play source is the view's sound mode: the recorded sound
  // or the recognised notes as MIDI.
  int playSource() const override { return m_view.model().m_soundMode == 2 ? 2 : 0; }
  // The test compares the reduced value, not the raw sound mode. If the view is in mode 1,
  // playSource() answers 0, so asking for source 0 leaves mode 1 as it is, while asking for 2 does
  // switch.
  void setPlaySource(int source) override {
    if (playSource() != source) m_view.playback().setSoundMode(source == 2 ? 2 : 0);
  }
  int playCursor() const override { return m_view.model().m_playCursor; }
  void setPlayCursor(int sample) override { m_view.playback().setPlayCursor(sample, true, false, false); }
  bool isPlaying() const override { return m_view.model().m_playMode != 0; }
  void stopPlayback() override { m_view.setPlayMode(0, 0); }
  void setPlayMode(int mode, int kind) override { m_view.setPlayMode(mode, kind); }

  bool recogStep1(int channel, const CToneExtractParam& param) override {
    Step1Work w{&m_view.model().m_toneRecog, &param, channel, 0, 0};
    // The range is read once, before the work starts, so a later change of the mark does not reach
    // a running step 1.
    getArea(w.first, w.last);
    return doBackgrWork(
        [](void* arg, CBackgrWorkProt* prot) {
          auto* p = static_cast<Step1Work*>(arg);
          return p->recog->toneRecog_step1(*p->param, p->channel, p->first, p->last, prot);
        },
        &w, "", "", {}, {}, nullptr, nullptr, 100);
  }
  void showPreviewTones(const CToneExtractParam& param, QWidget* tickWindow) override {
    // A tickWindow that is null or of another class leaves the present tick receiver in place,
    // because the cast gives null and nothing is set.
    if (auto* d = qobject_cast<CToeneExtraktDlg*>(tickWindow)) setPreviewTickDialog(m_view, d);
    m_preview.clear();
    // Step 2 is handed just the parameters and an output list; what it evaluates is the state
    // m_toneRecog holds from recogStep1. So step 1 has to have run first, and new parameters can
    // be tried without repeating it.
    m_view.model().m_toneRecog.toneRecog_step2(param, &m_preview);
    m_hasPreview = true;
    // Heard as the standard voice's notes while the preview is shown.
    CSpectrumViewModel& m = m_view.model();
    m.m_cognPreview.clear();
    // Voices and notes are parallel lists: the single entry pairs voice 0 with the whole preview.
    // Item 0 then selects that entry, while -1, as clearPreviewTones sets it, stands for no
    // preview.
    m.m_cognPreview.voices = {0};
    m.m_cognPreview.notes = {m_preview};
    m.m_cognPreviewItem = 0;
    // The sound is updated after the preview is filled in; done earlier, it would still find the
    // old notes.
    m_view.updateSound();
    m_view.invalidateView();
  }
  bool hasPreviewTones() const override { return m_hasPreview; }
  void clearPreviewTones() override {
    m_preview.clear();
    m_hasPreview = false;
    m_view.model().m_cognPreview.clear();
    m_view.model().m_cognPreviewItem = -1;
    m_view.invalidateView();
  }
  bool abortQuestionOff() const override { return s_abortQuestionOff; }
  void setAbortQuestionOff(bool off) override { s_abortQuestionOff = off; }

 private:
  CSpektrumAnsicht& m_view;
  CSpektrumDok& m_doc;
  int m_playSource = 0;
  std::vector<CRecogNote> m_preview;
  bool m_hasPreview = false;
  // Static, so the choice outlasts this host and holds for later dialogs until the program ends.
  // It is not stored in the configuration, and CognDlgHost keeps a separate one.
  static inline bool s_abortQuestionOff = false;
};

// What the holistic recognition dialog reaches of this view, its project
// and its panes while it is open. Its sound preview is the view's playback:
// the marked range in a loop with the preview's voices.
class CognDlgHost : public CToneCognDlgHost {
 public:
  explicit CognDlgHost(CSpektrumAnsicht& view) : m_view(view), m_doc(*view.GetDocument()) {}

  // A reference to the document's own list, not a copy: what the dialog writes through it is in
  // the document at once. The same holds for notation().
  std::vector<CSpektrumVoice>& voices() override { return m_doc.m_voices; }
  CNotationConfig& notation() override { return m_doc.m_notationConfig; }
  CTimeSignature timeSignature() const override { return m_doc.m_notationConfig.timeSignature; }
  int channelCount() const override { return m_doc.m_nNumChan == 2 ? 2 : 1; }
  bool voiceHasTones(int voice) const override { return voiceHasTonesIn(voice, 0, INT32_MAX); }
  // Walks the tone table sample by sample and stops at the first cell whose note belongs to the
  // voice. The bounds are inclusive and cut to the table, so voiceHasTones can pass INT32_MAX for
  // "to the end". With 100 samples, -5 to 500 becomes 0 to 99. A missing table or a range wholly
  // outside it gives false.
  bool voiceHasTonesIn(int voice, int first, int last) const override {
    const CToneTable* table = m_doc.toneTable();
    if (!table) return false;
    const int end = std::min(last, table->getNumSamples() - 1);
    for (int s = std::max(first, 0); s <= end; ++s)
      for (const CTableTone& cell : table->getSample(s).cells)
        if (cell.note && cell.note->voice == voice) return true;
    return false;
  }
  void resetVoicesForCognition() override { m_doc.resetVoices(1); }
  void setVoiceDefaults(int voice, int type, bool firstOfType) override {
    // Voice 0 is refused along with indices out of range: with three voices, just 1 and 2 can be
    // reset here.
    if (voice <= 0 || voice >= static_cast<int>(m_doc.m_voices.size())) return;
    m_doc.resetVoice(voice, 1, type, firstOfType);
    // The channel is assigned after the reset, so that it is chosen for the voice as the reset
    // leaves it.
    m_doc.assignFreeMidiChannel(voice);
  }
  bool isVoiceMidiVisible(int voice) const override {
    // The leading colons are needed: without them the name would find this member, which takes one
    // argument, and the call would not compile.
    return ::isVoiceMidiVisible(m_doc.m_voices, m_view.model().m_voiceViewFlags, voice);
  }
  // This can switch things on but not off: with sound false, soundOn keeps its value. The index is
  // checked against the flag list, not the voice list, as that is the one written to.
  void showVoice(int voice, bool sound) override {
    auto& flags = m_view.model().m_voiceViewFlags;
    if (voice < 0 || voice >= static_cast<int>(flags.size())) return;
    flags[static_cast<size_t>(voice)].shown = 1;
    if (sound) flags[static_cast<size_t>(voice)].soundOn = 1;
  }
  void notifyDocument() override {
    notifyDocViews(&m_doc);
    m_doc.UpdateAllViews(nullptr, 79);
  }

  void getArea(int& first, int& last) const override {
    const CSpectrumViewModel& m = m_view.model();
    const int n = std::max(m.getNumSamples() - 1, 0);
    first = std::clamp(std::min(m.m_rangeStart, m.m_rangeEnd), 0, n);
    last = std::clamp(std::max(m.m_rangeStart, m.m_rangeEnd), 0, n);
  }
  int playCursor() const override { return m_view.model().m_playCursor; }
  // A running loop goes on from the new place.
  void setPlayCursor(int sample) override { m_view.playback().setPlayCursor(sample, true, false, false); }
  int soundMode() const override { return m_view.model().m_soundMode; }
  void setSoundMode(int mode) override { m_view.playback().setSoundMode(mode); }
  bool uniformVolume() const override { return m_view.model().m_playUniformVolume; }
  void setUniformVolume(bool on) override {
    // An unchanged value returns early and spares the sound update.
    if (m_view.model().m_playUniformVolume == on) return;
    m_view.model().m_playUniformVolume = on;
    m_view.updateSound();
  }
  bool isPlaying() const override { return m_view.model().m_playMode != 0; }
  void stopPlayback() override {
    if (m_view.model().m_playMode != 0) m_view.setPlayMode(0, 0);
  }
  // The guard keeps a stopped view from being given mode 2, which would be more than a freeze.
  void freezePlayback() override {
    if (m_view.model().m_playMode != 0) m_view.setPlayMode(2, 0);
  }
  bool startLoop() override {
    // Whether the loop runs is read back from the play mode, so a start that leaves the mode at 0
    // is reported as false.
    m_view.setPlayMode(2, 2);
    return m_view.model().m_playMode != 0;
  }

  bool runStep1(int channel) override {
    struct Work {
      CToneCogn* cogn;
      int channel, first, last;
    } w{&m_view.model().m_toneCogn, channel, 0, 0};
    getArea(w.first, w.last);
    return doBackgrWork(
        [](void* arg, CBackgrWorkProt* prot) {
          auto* p = static_cast<Work*>(arg);
          // Step 1 answers with a number here, and any value but 0 counts as success. As in
          // ViewDlgHost, the work block lives on this stack frame and the range is fixed before
          // the work begins.
          return p->cogn->toneCogn_step1(p->channel, p->first, p->last, prot) != 0;
        },
        &w, "", "", {}, {}, nullptr, nullptr, 100);
  }
  void step2(const CToneCognParam& param, CToneCognResult& out) override {
    // Works on what runStep1 left in m_toneCogn and spreads its results over the fields of out, so
    // runStep1 comes first.
    m_view.model().m_toneCogn.toneCogn_step2(0, &param, &out.staffVoices, &out.tones, &out.value, &out.chords);
  }
  void showPreview(const CToneCognParam& param, const CToneCognResult& r, int highlighted, bool variableVelocity,
                   int markedPitchRange, bool showInactiveOld, QWidget* tickWindow) override {
    CSpectrumViewModel& m = m_view.model();
    // The item is 1 here and 0 in ViewDlgHost; hasPreview() asks for no more than a value of at
    // least 0, and clearPreview goes back to -1.
    m.m_cognPreviewItem = 1;
    // The dialog's slider follows the play cursor while its preview is shown.
    if (auto* d = qobject_cast<CToneCognDlg*>(tickWindow)) setPreviewTickDialog(m_view, d);
    fillCognPreview(m.m_cognPreview, param, r.staffVoices, r.tones, r.value, r.chords, highlighted,
                    variableVelocity, markedPitchRange, showInactiveOld);
    m_view.invalidateView();
    m_view.invalidateOtherViews();
  }
  void clearPreview() override {
    CSpectrumViewModel& m = m_view.model();
    m.m_cognPreviewItem = -1;
    m.m_cognPreview.clear();
    m_view.invalidateView();
    m_view.invalidateOtherViews();
  }
  bool hasPreview() const override { return m_view.model().m_cognPreviewItem >= 0; }
  void scrollToPreviewVoice() override { m_view.scrollToCognPreviewItem(); }

  bool previewLayoutOn() const override {
    return mainFrame() && mainFrame()->config().misc.m_bRecogPreviewLayout != 0;
  }
  void arrangeWindows(QWidget* dialog) override {
    // arrange and restore go through the same m_layout, so both calls must be made on one host,
    // within the life of one dialog.
    if (CSpektrumRahmen* f = m_view.getRahmen()) m_layout.arrange(*f, mainFrame(), dialog);
  }
  void restoreWindows() override {
    if (CSpektrumRahmen* f = m_view.getRahmen()) m_layout.restore(*f, mainFrame());
  }
  void showKeyboardRow(bool on) override {
    if (CSpektrumRahmen* f = m_view.getRahmen()) showCognKeyboardRow(*f, on);
  }
  void repaintNotes() override {
    if (CSpektrumNoten* n = notes()) n->repaint();
  }
  void scrollNotesToVoice(int voice) override {
    if (CSpektrumNoten* n = notes()) n->scrollToVoice(voice);
  }
  void highlightVoices(const std::vector<int>& voices) override {
    if (CSpektrumNoten* n = notes()) n->setHighlightedVoices(voices);
  }
  CMidiOutDevice* instrumentDevice() override {
    // While the view plays, the dialog gets no device, so callers must be ready for null.
    if (isPlaying()) return nullptr;
    return &programSoundServices().getMidiDevice();
  }
  int generalMidiChannel() const override { return mainFrame() ? mainFrame()->config().sound.m_nMidiChannel : 0; }
  void allNotesOff(int midiChannel) override { programSoundServices().getMidiChannelState().allNotesOff(midiChannel); }

  int notesHeight() const override {
    CSpektrumRahmen* f = m_view.getRahmen();
    return f && f->getNoten() ? f->getNoten()->height() : 0;
  }
  // Counts one staff for each voice that has a name and is visible as MIDI. Of five voices, one
  // unnamed and one hidden, three staves remain, and the height is the one for three.
  int neededNotesHeight() const override {
    int staves = 0;
    for (size_t i = 0; i < m_doc.m_voices.size(); ++i)
      if (!m_doc.m_voices[i].name.empty() && isVoiceMidiVisible(static_cast<int>(i))) ++staves;
    return CSpektrumNoten::getHeightForStaves(staves);
  }
  int notesHeightForStaves(int staves) const override { return CSpektrumNoten::getHeightForStaves(staves); }
  void setNotesHeight(int height) override {
    CSpektrumRahmen* f = m_view.getRahmen();
    // The frame takes both bottom rows in one call, so the keyboard's present height is passed
    // back unchanged. Without a keyboard pane nothing is resized.
    if (f && f->getKlav()) f->setBottomRowHeights(height, f->getKlav()->height());
  }

  bool abortQuestionOff() const override { return s_abortQuestionOff; }
  void setAbortQuestionOff(bool off) override { s_abortQuestionOff = off; }
  // Unlike the abort question, this choice is kept in the main frame's configuration. Without a
  // main frame the warning stays on and a change is dropped.
  bool applyWarningOff() const override {
    return mainFrame() && mainFrame()->config().misc.m_bHintOff[CMiscOptions::hintCognTakeOver] != 0;
  }
  void setApplyWarningOff(bool off) override {
    if (mainFrame()) mainFrame()->config().misc.m_bHintOff[CMiscOptions::hintCognTakeOver] = off ? 1 : 0;
  }

 private:
  CSpektrumNoten* notes() const {
    CSpektrumRahmen* f = m_view.getRahmen();
    return f ? f->getNoten() : nullptr;
  }
  CSpektrumAnsicht& m_view;
  CSpektrumDok& m_doc;
  CCognWindowLayout m_layout;
  static inline bool s_abortQuestionOff = false;
};

// The view whose command runs: the hooks outlive the view that set them.
CSpektrumAnsicht* g_commandView = nullptr;

// Fills the hooks the program has not set otherwise (tests set their own).
// They outlive the view that installs them, so they reach the view through
// g_commandView, never a captured one.
void provideHooks(CSpektrumAnsicht*) {
  CRecognitionHooks& h = recognitionHooks();
  if (!h.toneRecogDialog)
    h.toneRecogDialog = [](CSpectrumViewModel&, int channel, CToneExtractParam& param, bool& step1Done) {
      CSpektrumAnsicht* view = g_commandView;
      // The cast gives this return the same type as the last one; a lambda whose return type is
      // deduced needs all its returns to agree.
      if (!view) return static_cast<int>(kRecogCancel);
      // The host is declared before the dialog, so it is destroyed after it and the dialog's
      // reference to it holds throughout.
      ViewDlgHost host(*view);
      CToeneExtraktDlg d(host, channel, param, view);
      const int result = d.exec();
      // The tick is unhooked as soon as the dialog closes, while the dialog object still exists.
      setPreviewTickDialog<CToeneExtraktDlg>(*view, nullptr);
      // The parameters are taken over for any result but IDCANCEL, and step1Done is reported even
      // then, since step 1 may have run before the dialog was cancelled. A result other than IDOK
      // or resultKeep reaches the caller as kRecogCancel.
      if (result != IDCANCEL) param = d.m_param;
      step1Done = d.m_bStep1Current;
      return result == IDOK || result == CToeneExtraktDlg::resultKeep ? result : kRecogCancel;
    };
  if (!h.toneCognDialog)
    h.toneCognDialog = [](CSpectrumViewModel&, int channel, bool guided, int exampleSong, CToneCognParam& param,
                          CNotationConfig& notation, std::vector<CSpektrumVoice>& voices, bool& step1Done) {
      CSpektrumAnsicht* view = g_commandView;
      if (!view || !view->GetDocument()) return static_cast<int>(kRecogCancel);
      CognDlgHost host(*view);
      CSpektrumSettings* settings = mainFrame() ? &mainFrame()->config().spectrumSettings : nullptr;
      // The dialog starts from a copy of the stored settings, or from defaults without a main
      // frame. The copy is written back below on IDOK or resultKeep, so a cancelled dialog leaves
      // the stored settings alone.
      const CToneCognDlgConf conf = settings ? settings->m_toneCognDlg : CToneCognDlgConf();
      CToneCognDlg d(host, channel, param, conf, view);
      d.m_bOpenAssistant = guided;
      d.m_nAssistStep = exampleSong;
      const int result = d.exec();
      setPreviewTickDialog<CToneCognDlg>(*view, nullptr);
      // Set before the cancel test, so that the caller learns it in either case. Parameters,
      // notation and voices come after the test and stay untouched on cancel.
      step1Done = d.m_bStep1Done;
      if (result != IDOK && result != CToneCognDlg::resultKeep) return static_cast<int>(kRecogCancel);
      param = d.m_param;
      notation = d.m_resultNotation;
      voices = d.m_resultVoices;
      if (settings) settings->m_toneCognDlg = d.m_conf;
      return result;
    };
  if (!h.waitCursor)
    h.waitCursor = [](bool on) {
      // Qt stacks override cursors, so each call with true needs one with false; otherwise the
      // wait cursor stays.
      if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
      else QApplication::restoreOverrideCursor();
    };
  if (!h.assistantSuspend)
    h.assistantSuspend = [] {
      if (CRahmen* f = mainFrame()) {
        // The state is saved before the window closes, so that it describes the assistant as it
        // stood. assistantResume is the counterpart and undoes the steps in reverse order.
        f->assistCtrl().saveState();
        f->assistCtrl().setCloseOnActivate(0);
        f->assistCtrl().closeWnd();
      }
    };
  if (!h.assistantResume)
    h.assistantResume = [] {
      if (CRahmen* f = mainFrame()) {
        f->assistCtrl().setCloseOnActivate(1);
        f->assistCtrl().restoreState();
      }
    };
  if (!h.assistantAtRecognitionStep)
    h.assistantAtRecognitionStep = [] { return mainFrame() && mainFrame()->assistCtrl().isAtRecognitionStep(); };
  if (!h.voiceOptions)
    h.voiceOptions = [](std::vector<CSpektrumVoice>& voices, int voice, int mode, bool checkChannel) {
      CSpektrumAnsicht* view = g_commandView;
      if (!view) return false;
      CVoiceOptionsDlg d(view);
      d.m_nFocusHint = mode;
      d.m_bCheckChannel = checkChannel ? 1 : 0;
      d.m_nVoice = voice;
      // The dialog edits a copy; the caller's list is replaced only when the dialog is accepted.
      d.m_voices = voices;
      if (CRahmen* f = mainFrame()) d.m_nGeneralMidiChannel = f->config().sound.m_nMidiChannel;
      d.m_instrumentNames = view->model().m_carpetSound.instrumentNames;
      if (d.exec() != QDialog::Accepted) return false;
      voices = d.m_voices;
      return true;
    };
  if (!h.repaintOtherViews)
    h.repaintOtherViews = [] {
      if (g_commandView) g_commandView->invalidateOtherViews();
    };
}

}  // namespace

// Both handlers below ask this first. A new command needs its id here and a case in
// onRecogCommand's switch; with the id alone it would count as handled and do nothing.
bool CSpektrumAnsicht::hasRecogCommand(int id) {
  return id == kRecognizeTones || id == kDetectVoices || id == kHolistic || id == kVoices ||
         id == kDeleteCarpet;
}

bool CSpektrumAnsicht::onRecogCommand(int id) {
  if (!hasRecogCommand(id) || !GetDocument()) return false;
  provideHooks(this);
  // The previous view is kept and put back rather than set to null, because commands can nest: a
  // dialog opened by one runs an event loop in which another may start.
  CSpektrumAnsicht* const outer = g_commandView;
  g_commandView = this;
  switch (id) {
    case kRecognizeTones: recognizeTonesCommand(m_model); break;
    case kHolistic: holisticRecognitionCommand(m_model); break;
    case kDetectVoices: detectVoicesCommand(m_model); break;
    case kVoices: editVoices(); break;
    case kDeleteCarpet: OnDeleteToneCarpet(); break;
  }
  g_commandView = outer;
  invalidateView();
  // True means that the command was recognised, not that it changed something; a cancelled dialog
  // ends here too.
  return true;
}

bool CSpektrumAnsicht::onUpdateRecogCommand(int id, CCmdUI& ui) {
  if (!hasRecogCommand(id)) return false;
  ui.enabled = GetDocument() != nullptr;
  // Detecting voices works on marked tones, so it also needs view mode 1 and at least one marked
  // tone. The other commands need just a document.
  if (id == kDetectVoices) ui.enabled = ui.enabled && m_model.m_viewMode == 1 && !m_model.m_markedTones.empty();
  return true;
}

void CSpektrumAnsicht::OnDeleteToneCarpet() {
  if (m_model.setViewMode(1, -1)) invalidateView(true, true);
  // Without a usable range nothing is deleted. The range may have been marked backwards, hence min
  // and max below.
  if (!m_model.ensureMarkedRange()) return;
  deleteCarpetRange(std::min(m_model.m_rangeStart, m_model.m_rangeEnd),
                    std::max(m_model.m_rangeStart, m_model.m_rangeEnd));
}

bool CSpektrumAnsicht::configureVoice(int voice, int mode) {
  provideHooks(this);
  CSpektrumAnsicht* const outer = g_commandView;
  // The voiceOptions hook finds its view through this pointer and answers false without it, so it
  // must be set around the call even though no menu command runs.
  g_commandView = this;
  const bool ok = ::configureVoice(m_model, voice, mode);
  g_commandView = outer;
  return ok;
}

bool CSpektrumAnsicht::editVoices() {
  CSpektrumDok* doc = GetDocument();
  if (!doc) return false;
  CVoicesDlg d(doc, this);
  // The dialog works on copies of the voices and their view flags, so cancelling needs no
  // clean-up.
  d.m_voices = doc->m_voices;
  d.m_voiceFlags = m_model.m_voiceViewFlags;
  if (CRahmen* f = mainFrame()) d.m_nGeneralMidiChannel = f->config().sound.m_nMidiChannel;
  d.m_instrumentNames = m_model.m_carpetSound.instrumentNames;
  if (d.exec() != QDialog::Accepted) return false;
  notifyDocViews(doc);
  // The undo step is built while the document still holds the old voices; after the assignment
  // below it could find just the new ones. The view flags belong to this view's model, and the
  // step is given only the document.
  docUndoCache().pushStep(new CSpektrumUndoVoices(doc, "Stimmen konfigurieren"));
  doc->m_voices = d.m_voices;
  m_model.m_voiceViewFlags = d.m_voiceFlags;
  doc->setModified();
  doc->UpdateAllViews(nullptr, 79);
  return true;
}
