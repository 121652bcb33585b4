#pragma once
#include "dialogs/recognition/ToneRecogDlgHost.h"
#include "dialogs/recognition/RecogDlgWidgets.h"
#include "framework/ui/BaseDialog.h"
#include "recognition/ToneExtractParam.h"

#include <QIcon>

#include <functional>
#include <string>

class CEventKeys;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class CToeneExtraktPage;
class CToeneExtraktPage0;
class CToeneExtraktPage1;
class CToeneExtraktPage2;
class CToeneExtraktPage3;
class CToeneExtraktPageFile;

// "Erkennung abbrechen" (206): asks before the recognition dialog drops
// changed settings.
class CRecogAbortDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CRecogAbortDlg(QWidget* parent = nullptr);
  bool m_bDontAskAgain = false;
};

// "Töne erkennen (Ton für Ton)" (200): edits a copy of the recognition
// settings on its pages while the view previews the recognition of the
// marked range and plays it. exec() ends with IDOK (1: recognise),
// IDCANCEL (2: settings dropped) or 10 (settings kept, nothing recognised).
// The view leaves the dialog with playback off, no preview tones and its
// play source restored.
class CToeneExtraktDlg : public CBaseDialog {
  Q_OBJECT
 public:
  static constexpr int resultKeep = 10;
  static constexpr int m_nSliderRange = 10000;

  // channel: -1 both, 0 left, 1 right.
  CToeneExtraktDlg(CToneRecogDlgHost& host, int channel, const CToneExtractParam& param,
                   QWidget* parent = nullptr);
  ~CToeneExtraktDlg() override;

  // The working copy; read it after exec() unless it ended with IDCANCEL.
  CToneExtractParam m_param;
  // Step 1 has run over the marked range with the current step-1 settings:
  // the command need not run it again.
  bool m_bStep1Current = false;
  // A setting changed since the dialog opened.
  bool m_bChanged = false;

  // Pages 0..3 in order; reading stops at the first invalid entry.
  bool exchangeAllPages(bool toControls);
  // Brings preview and playback to the state of the buttons; invalidate
  // drops the step-1 result and switches both off.
  void updatePreview(bool invalidate);
  // A switched-off detection becomes "on with threshold 1.0", which the
  // pages show as the slider at its right end.
  void normaliseDetectionFlags();
  void loadParamFile();
  void saveParamFile();
  void resetAllToDefaults();
  // The view's play tick while this dialog owns the preview.
  void onPlayTick();

  // The sheet and its pages.
  QTabWidget* m_pSheet = nullptr;
  CToeneExtraktPage0* m_pPage0 = nullptr;
  CToeneExtraktPage1* m_pPage1 = nullptr;
  CToeneExtraktPage2* m_pPage2 = nullptr;
  CToeneExtraktPage3* m_pPage3 = nullptr;
  CToeneExtraktPageFile* m_pPageFile = nullptr;

  bool isPlayOn() const { return m_bPlay; }
  bool isPreviewOn() const { return m_bPreview; }
  int source() const { return m_nSource; }
  bool isDragging() const { return m_bDragging; }


  // Forgets the place, page and paths remembered for the next opening.
  static void resetRemembered();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void opening();
  void onOk();
  void onKeep();
  void onCancel();
  void closeDown(bool keepCursor);
  void onPlayButton();
  void onPreviewButton();
  void onSource(int source);
  void onInstrument();
  void onSliderMoved(int pos);
  void onSliderReleased();
  void onSliderAction(int action);
  int sampleAt(int pos) const;
  int positionOf(int sample) const;
  void updatePlayIcon();

  CToneRecogDlgHost& m_host;
  int m_nChannel;
  bool m_opened = false;
  bool m_arranged = false;
  bool m_bDragging = false;
  bool m_bFine = false;
  int m_nDragSample = -1;
  int m_nDragPos = -1;
  bool m_bFrozen = false;
  bool m_bPlay = false;
  bool m_bPreview = false;
  int m_nSource = 1;
  int m_nSavedPlaySource = 0;
  int m_nSavedPlayCursor = 0;
  int m_nSavedInstrument = 0;
  recogdlg::PlayIcons m_playIcons;
  QPushButton *m_play = nullptr, *m_preview = nullptr;
  QLineEdit* m_instrument = nullptr;
  QSlider* m_slider = nullptr;
  // The modifiers of the slider's own mouse and key events.
  CEventKeys* m_sliderKeys = nullptr;
  QRadioButton* m_sources[2] = {};
  QLabel* m_channelNote = nullptr;
};
