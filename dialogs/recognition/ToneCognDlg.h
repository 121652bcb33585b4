#pragma once
#include "analysis/ToneCognParam.h"
#include "analysis/model/NotationConfig.h"
#include "dialogs/recognition/ToneCognDlgHost.h"
#include "dialogs/recognition/ToneCognWorker.h"
#include "dialogs/records/ToneCognDlgConf.h"
#include "documents/SpektrumVoice.h"
#include "dialogs/recognition/RecogDlgWidgets.h"
#include "framework/ui/BaseDialog.h"
#include "framework/ui/QtNotifyTarget.h"

#include <QIcon>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CEventKeys;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class CToneCognPage;
class CToneCognAdminPage;
class CToneCognAssistSteps;
class CToneCognAssistHighlight;
struct CToneCognAssistStepId;

// "Ganzheitliche Tonerkennung" (300): edits a copy of the project's
// tone-cognition parameters, one tab per recognition voice plus
// "[Verwaltung]", while a worker recomputes the recognition after every
// change and the view shows the result. It changes the project's staff
// voices and notation live and gives them back when it closes. exec() ends
// with IDOK (1), IDCANCEL (2) or 10 ("Abbrechen - Parameter speichern").
class CToneCognDlg : public CBaseDialog {
  Q_OBJECT
 public:
  static constexpr int resultKeep = 10;
  static constexpr int m_nSliderRange = 10000;

  CToneCognDlg(CToneCognDlgHost& host, int channel, const CToneCognParam& param, const CToneCognDlgConf& conf,
               QWidget* parent = nullptr);
  ~CToneCognDlg() override;

  CToneCognParam m_param;
  CToneCognDlgConf m_conf;
  bool m_bStep1Done = false;
  // On OK and 10: the project's notation and staff voices as the dialog
  // left them (the project itself is back as it was).
  CNotationConfig m_resultNotation;
  std::vector<CSpektrumVoice> m_resultVoices;
  bool m_bParamsChanged = false;
  std::vector<int> m_namedStaffVoices;
  std::vector<int> m_visibleStaffVoices;
  std::vector<int> m_jointVoices;
  int m_nMarkedPitchRange = -1;
  bool m_bSoundPreview = false;
  bool m_bOpticPreview = false;
  int m_nPlaySource = 1;

  // The menu and button commands (ids of the menus and buttons).
  bool onCommand(int id);
  // Starts a pass with the current parameters, or clears the preview when
  // the optical preview is off.
  void requestRecognition();
  void notifyDocument();
  bool transferPages(bool toControls);

  // Voice management.
  void collectStaffVoices();
  bool checkVoices();
  // direction 0: staff voice -> recognition voice; 1 the other way.
  void syncVoiceSettings(int direction, int voice, bool inactiveToo);
  void nameStaffVoices();
  void removeUnusedStaffVoices();
  void rebuildPages();
  void applyPreset(int preset);
  void keepOrRestoreMelodies(const CToneCognParam& old);
  void loadParamFile();
  void saveParamFile();
  void addVoice(int type);
  void deleteVoice();
  void reorderVoices();
  void applyNoteViewMode(bool force);
  void updateJointVoices(bool alt, bool ctrlOrShift);
  void onPageChanged();

  // The preview's result from the worker.
  void onRecogResult(uint64_t generation);
  // The worker's wake-up: the newest generation it posted.
  Q_INVOKABLE void onRecogResultPosted();
  void onPlayTick();

  QTabWidget* sheet() const { return m_pSheet; }
  const std::vector<CToneCognPage*>& pages() const { return m_pages; }
  CToneCognAdminPage* adminPage() const { return m_pAdminPage; }
  CToneCognDlgHost& host() { return m_host; }
  CToneCognWorker* worker() const { return m_worker.get(); }
  // The held modifier keys, read by the dialog's 100 ms timer (the slider
  // goes by its own mouse events); tests replace it.
  std::function<Qt::KeyboardModifiers()> m_modifierKeys;
  // The voice of the active tab, -1 on "[Verwaltung]".
  int activeVoice() const;
  bool isDragging() const { return m_bDragging; }
  // The small dialogs the dialog opens; tests answer them through onModal.
  static void resetRemembered();

  // The tone-cognition assistant (ToneCognAssist.cpp). Set before exec():
  // open the step window at once, and the list of steps (-1 ordinary, 0 and
  // 1 the example songs).
  bool m_bOpenAssistant = false;
  int m_nAssistStep = -1;
  // The step window names the control to frame.
  void setCurrentStep(const CToneCognAssistStepId& id);
  CToneCognAssistSteps* assistSteps() const { return m_pAssistSteps.get(); }
  CToneCognAssistHighlight* assistHighlight() const { return m_assistHighlight.get(); }
  // The assistant's part of the 100 ms timer: the frame blinks.
  void assistTick();
  // ---- The panes around the preview (ToneCognDlgLayout.cpp) ----
  // The active voice's preview and staff in sight; highlight also renews
  // the joint voices.
  void showActiveVoice(bool scroll, bool highlight);
  // The keyboard row as "Zeige Klaviatur / Vorzeichnung" says.
  void showKeyboardRow();
  // A clef change shows the keyboard row for 1.5 s while it is off.
  void flashKeyboardRow();
  // Runs the function after ms milliseconds; tests run it themselves.
  static void defaultDelay(int ms, std::function<void()> then);
  std::function<void(int ms, std::function<void()>)> m_delay = defaultDelay;
  // The MIDI instrument chooser: the program in and out, every program
  // browsed to the callback; true when the user took another one.
  bool chooseInstrument(int& program, int channel, std::function<void(int)> browse);
  std::function<bool(int& program, int channel, std::function<void(int)> browse)> m_chooseInstrument =
      [this](int& program, int channel, std::function<void(int)> browse) {
        return chooseInstrument(program, channel, std::move(browse));
      };

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void opening();
  void onOk();
  void onCancelDiscard();
  void onCancelKeepParams();
  void closeDown(bool restoreCursor);
  void captureResultsAndRestore();
  void commonTail(int pageToShow);
  void updatePlayButton();
  void onTimer();
  void showPresetMenu();
  void showOptionsMenu();
  void onSliderMoved(int pos);
  void onSliderReleased();
  int sampleAt(int pos) const;
  int positionOf(int sample) const;
  struct PreviewFlags {
    bool sound, optic;
  };
  PreviewFlags previewsOff();
  void previewsBack(PreviewFlags f);
  void startAssistant();
  void stopAssistant();
  void toggleAssistant();

  CToneCognDlgHost& m_host;
  int m_nChannel;
  bool m_opened = false;
  bool m_closed = false;
  // The worker's wake-up, made ahead of each request so that posting it
  // cannot fail; it outlives the worker.
  QtNotifyTarget m_resultTarget{[this](unsigned, WPARAM, LPARAM) -> LRESULT {
    onRecogResultPosted();
    return 0;
  }};
  std::unique_ptr<CToneCognWorker> m_worker;
  std::atomic<uint64_t> m_postedGeneration{0};
  QTabWidget* m_pSheet = nullptr;
  std::vector<CToneCognPage*> m_pages;
  CToneCognAdminPage* m_pAdminPage = nullptr;
  bool m_rebuilding = false;
  CNotationConfig m_origNotation;
  std::vector<CSpektrumVoice> m_origVoices;
  std::vector<CSpektrumVoice> m_baseVoices;
  int m_nSavedSoundMode = 0;
  int m_nSavedPlayCursor = 0;
  bool m_bSavedUniformVolume = false;
  int m_nSavedNotesHeight = 0;
  bool m_bDragging = false;
  int m_nFineAnchorSample = -1, m_nFineAnchorPos = -1;
  bool m_bWasPlaying = false;
  Qt::KeyboardModifiers m_keys;
  class QTimer* m_timer = nullptr;
  recogdlg::PlayIcons m_playIcons;
  QPushButton *m_play = nullptr, *m_eye = nullptr;
  QCheckBox* m_extended = nullptr;
  QSlider* m_slider = nullptr;
  // The modifiers of the slider's own mouse and key events.
  CEventKeys* m_sliderKeys = nullptr;
  QRadioButton* m_sources[2] = {};
  QLabel* m_channelNote = nullptr;
  std::unique_ptr<CToneCognAssistSteps> m_pAssistSteps;
  std::unique_ptr<CToneCognAssistHighlight> m_assistHighlight;
  int m_nKeyboardFlashes = 0;
  bool m_bWindowsArranged = false;
};
