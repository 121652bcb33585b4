// Every dialog with a "Standardwerte..." button: Enter with the focus on
// that button confirms the dialog as its default button does, and asks
// nothing about the defaults.
#include "app/OptionDialogs.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/export/ExportDialogs.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "dialogs/recognition/tests/FakeRecogHost.h"
#include "dialogs/spectrum/BarLineDlgs.h"
#include "dialogs/spectrum/BoxDlgs.h"
#include "dialogs/spectrum/FilterDlgs.h"
#include "dialogs/spectrum/NewSpectrumDlgs.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "dialogs/spectrum/SpectrumPropDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "dialogs/tones/MidiNoteDlgs.h"
#include "dialogs/tones/WaveEditDlgs.h"
#include "dialogs/tones/WaveLineDlgs.h"
#include "dialogs/wave/WaveDialogs.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "recognition/ToneNote.h"
#include "recognition/ToneTable.h"

#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;
using namespace dlgtest::common;

// A bar-line tap host that plays nothing.
struct SilentTapHost : CBarLineTapHost {
  int numerator() const override { return 4; }
  double samplePeriod() const override { return 0.01; }
  int outputLatencyMs() const override { return 0; }
  int playPosition() const override { return 0; }
  // Both ends are handed back through the references; the range is fixed and not empty.
  void markedRange(int& first, int& last) const override { first = 100, last = 2000; }
  // Starting changes nothing here, so playPosition() stays at 0 however the dialog drives its
  // host.
  void startCalibration(int, int) override {}
  void startTapping(double) override {}
  void setSpeed(double) override {}
  void stopPlayback() override {}
};

// A project with one marked tone that has a wave line in the first profile.
struct ToneProject {
  // The dialogs made by waveLine() receive this document's address, so the project has to outlive
  // them.
  CSpektrumDok doc;
  CToneRange tone;
  // Builds the smallest table the wave-line dialogs can be given: one channel, 600 samples and a
  // single tone from sample 100 to 200. The table's dimensions are set before the tone goes in.
  ToneProject() {
    doc.m_nNumChan = 1;
    doc.m_profileNames = {"Ist", "Soll A", "Soll B", "Soll C", "Soll D", "Soll E"};
    CToneTable& t = *doc.toneTable();
    t.setNumChan(1);
    t.setNumSamples(600);
    CToneNote* note = t.addNote();
    // Index 0 is the first profile, "Ist"; waveLine() hands over a tone that has its wave line
    // there.
    note->hasWave[0] = 1;
    // One cell for each sample with both ends included: 200 - 100 + 1 = 101.
    std::vector<CTableTone> cells(101);
    for (CTableTone& c : cells) {
      // All cells point to the same note, which makes them one tone rather than 101 separate ones.
      c.note = note;
      c.levelCodes[0][0] = c.levelCodes[0][1] = 200;
    }
    int firstCell = -1;
    // The table picks the cell index at sample 100 and reports it through firstCell, which the
    // range below needs.
    t.insertTone(cells, 100, &firstCell);
    // A range is first sample, cell there, last sample, cell there. The index may differ between
    // samples, so the end cell is looked up by following the tone from sample 100 to 200.
    tone = {100, firstCell, 200, t.getCellAt(100, firstCell, 200)};
  }
  // Takes the dialog by its own type because setContext() is not part of QDialog, then gives
  // ownership back as the base type that the rows share.
  template <class D>
  std::unique_ptr<QDialog> waveLine(std::unique_ptr<D> d) {
    d->setContext(&doc, false, 0, 0, {tone}, 0, false, 0, 0);
    return d;
  }
};

// Each row is built, shown and confirmed in turn, and the recorded messages must still be empty
// afterwards. The helper reports whether Enter closed the dialog as its default button would; the
// message check covers the question about the defaults.
TEST(DefaultsButtons, EnterOnThemConfirmsTheDialogWithoutAskingAboutTheDefaults) {
  Messages m;
  // This and the hosts, hooks and spectrum below are captured by reference in the rows, so they
  // are declared first and live until the last dialog is gone.
  ToneProject project;
  SilentTapHost tapHost;
  FakeRecogHost recogHost;
  const CSpectrumPreviewHooks none;
  CWaveSpectrum spectrum;
  // The numbers fit together: an FFT of 64 values gives 64 / 2 + 1 = 33 frequencies, 8000 / 64 =
  // 125 Hz apart and reaching 4000 Hz. At 250 spectrum samples a second against 8000 wave samples,
  // neighbours lie 32 wave samples apart, half an FFT length.
  spectrum.init(6, 33);
  spectrum.setFFTFrqs(8000, 64);
  spectrum.setWaveSampleRate(8000);
  spectrum.setSampleRate(250);
  spectrum.setFFT(1);
  struct Row {
    const char* name;
    // A factory instead of a finished dialog, so that only one exists at a time and each is built
    // after the remembered state has been reset.
    std::function<std::unique_ptr<QDialog>()> make;
    // The control number of the defaults button; rows whose dialog numbers it differently give
    // their own.
    int button = 3000;
    // Stays -1 for a dialog without tabs. The fields are filled by position, so a row that names a
    // page must also write out its button, even when that is 3000.
    int page = -1;  // of a property sheet
  };
  // Shared by five rows, one for each tab, because every page of this sheet has its own defaults
  // button. Each call makes a new dialog.
  auto recognition = [&] { return std::make_unique<CToeneExtraktDlg>(recogHost, -1, CToneExtractParam{}); };
  // A new dialog with a defaults button needs a row here; nothing finds it by itself. Lambdas that
  // use the project, hosts, hooks or spectrum capture by reference, the others need no capture.
  const std::vector<Row> rows = {
      {"Optionen Sound", [] { return std::make_unique<CSoundOptionsDlg>(CSoundOptions{}, std::vector<std::string>{},
                                                                         std::vector<std::string>{}, false); },
       1070},
      {"Optionen Transformation", [] { return std::make_unique<CTransformOptionsDlg>(CTransformOptions{}, 44100); },
       1030},
      {"Optionen Verschiedenes", [] { return std::make_unique<CMiscOptionsDlg>(CMiscOptions{}); }, 1070},
      {"Midi-Export", [] { return std::make_unique<CMidiExportDlg>(); }},
      {"Akkordsymbol-Export", [] { return std::make_unique<CChordSymbolExportDlg>(); }},
      {"Notenexport", [] { return std::make_unique<CNoteExportDlg>(); }},
      {"Töne erkennen: Standard", recognition, 3000, 0},
      {"Töne erkennen: Erweitert", recognition, 3000, 1},
      {"Töne erkennen: Profi", recognition, 3000, 2},
      {"Töne erkennen: Experte", recognition, 3000, 3},
      {"Töne erkennen: Laden / Speichern", recognition, 1002, 4},
      {"Lautstärke", [&] { return std::make_unique<CVolumeDlg>(CVolumeDlgConf{}, none); }},
      {"Pitch-Shifting", [&] { return std::make_unique<CPitchShiftDlg>(CPitchShiftDlgConf{}, 2, 3, none); }},
      {"Time-Stretching", [] { return std::make_unique<CTimeStretchDlg>(); }},
      {"Alle Marker setzen", [] { return std::make_unique<CMarkerSetAllDlg>(CMarkerSetAllDlgConf{}); }},
      {"Schwellwert", [&] { return std::make_unique<CFilterThresholdDlg>(CFilterThresholdDlgConf{}, none); }},
      {"Equalizer", [&] { return std::make_unique<CFilterEqualizerDlg>(CFilterEqualizerDlgConf{}, 440.0, none); },
       1102},
      {"Vordergrund/Hintergrund",
       [&] { return std::make_unique<CFilterForeBackgroundDlg>(CFilterForeBackgroundDlgConf{}, 0, 1, none); }},
      {"Tonhöhenglättung", [&] { return std::make_unique<CFilterPitchSmoothDlg>(CFilterPitchSmoothDlgConf{}, none); }},
      {"Harmonik/Rauschen (Min/Max)",
       [&] { return std::make_unique<CFilterHarmNoiseMinMaxDlg>(CFilterHarmNoiseDlgConf{}, none); }},
      {"Harmonik/Rauschen (Peak)",
       [&] { return std::make_unique<CFilterHarmNoisePeakDlg>(CFilterHarmNoisePeakDlgConf{}, none); }},
      {"Auflösungsverbesserung",
       [&] { return std::make_unique<CFilterResolutionDlg>(CFilterResolutionDlgConf{}, nullptr, none); }},
      {"Maske", [&] { return std::make_unique<CFilterMaskDlg>(CFilterMaskDlgConf{}, &spectrum, 0, 1, none); }, 1402},
      {"Morphologie", [] { return std::make_unique<CFilterMorphDlg>(CFilterMorphDlgConf{}); }, 1402},
      {"Kanaltrennung", [] { return std::make_unique<CChannelSepFinalDlg>(CChannelSepFinalDlgConf{}, nullptr,
                                                                          nullptr, CSpectrumPreviewHooks{}); }},
      {"Box duplizieren", [&] { return std::make_unique<CBoxDuplicateDlg>(project.doc, 0); }},
      {"Boxen duplizieren", [&] { return std::make_unique<CBoxesDuplicateDlg>(project.doc, 0, 0); }},
      {"Mitklopfen", [&] { return std::make_unique<CBarLineTapDlg>(tapHost); }, 4000},
      {"Feste Taktstriche einfügen", [] { return std::make_unique<CBarLineInsertDlg>(); }},
      {"Automatische Taktstriche", [] { return std::make_unique<CBarLineAutoDlg>(); }},
      {"Spektrum-Kanalformat", [] { return std::make_unique<CSpektrumChannelFormatDlg>(true); }},
      {"Wave-Export", [] { return std::make_unique<CWaveExportDlg>(); }},
      {"Bei Bereich einfügen", [] { return std::make_unique<CWavePasteDlg>(true); }},
      {"Wave-Lautstärke", [] { return std::make_unique<CWaveVolumeDlg>(); }},
      {"Stereokanäle abmischen", [] { return std::make_unique<CWaveChannelMixDlg>(); }},
      {"DC-Anteil", [] { return std::make_unique<CWaveDCOffsetDlg>(); }},
      {"Rauschen", [] { return std::make_unique<CWaveNoiseDlg>(); }},
      {"Signal", [] { return std::make_unique<CWaveAddSignalDlg>(440.0); }},
      {"Wave-Pool-Kanalformat", [] { return std::make_unique<CWavePoolChannelFormatDlg>(true); }},
      {"Wave-Verläufe duplizieren", [&] { return std::make_unique<CToneWaveDuplicateDlg>(project.doc, 0); }},
      {"Midi-Noten Lautstärke", [] { return std::make_unique<CMidiNoteVolumeDlg>(CMidiNoteVolumeDlgConf{}); }},
      {"Midi-Noten Tonhöhe", [] { return std::make_unique<CMidiNotePitchDlg>(CMidiNotePitchDlgConf{}); }},
      {"aus Spektrum/Tonteppich übernehmen",
       [&] { return project.waveLine(std::make_unique<CToneWaveFromSpecDlg>()); }},
      {"Ampl skalieren", [&] { return project.waveLine(std::make_unique<CToneWaveAmplScaleDlg>()); }},
      {"Tonhöhe verschieben", [&] { return project.waveLine(std::make_unique<CToneWavePitchShiftDlg>()); }},
      {"Ampl glätten", [&] { return project.waveLine(std::make_unique<CToneWaveAmplSmoothDlg>()); }},
      {"Tonhöhe glätten", [&] { return project.waveLine(std::make_unique<CToneWavePitchSmoothDlg>()); }},
      {"Ampl-Schwankung", [&] { return project.waveLine(std::make_unique<CToneWaveAmplFluctDlg>()); }},
      {"Tonhöhen-Schwankung", [&] { return project.waveLine(std::make_unique<CToneWavePitchFluctDlg>()); }},
      {"Ampl-Vibrato", [&] { return project.waveLine(std::make_unique<CToneWaveVibratoDlg>(false)); }},
      {"Tonhöhen-Vibrato", [&] { return project.waveLine(std::make_unique<CToneWaveVibratoDlg>(true)); }},
      {"Triller/Verzierung", [&] { return project.waveLine(std::make_unique<CToneWavePitchTrillDlg>()); }},
      {"Ton stimmen", [&] { return project.waveLine(std::make_unique<CToneWaveTuneDlg>()); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Has to come before make(): the state belongs to the class, not to one dialog, and would
    // otherwise carry over from one recognition row to the next.
    CToeneExtraktDlg::resetRemembered();
    std::unique_ptr<QDialog> d = row.make();
    d->show();
    // The page is brought to the front before Enter is pressed, as a button on a hidden page
    // cannot hold the keyboard focus.
    if (row.page >= 0) ctl<QTabWidget>(d.get(), 1010)->setCurrentIndex(row.page);
    // An expectation rather than an assertion, so one failing dialog does not keep the remaining
    // rows from being tried; the trace names the row.
    EXPECT_TRUE(enterOnButtonConfirms(*d, row.button));
    // Comparing with an empty list, instead of testing for emptiness, prints the text of an
    // unexpected message when this fails.
    EXPECT_EQ(m.texts(), std::vector<std::string>{});
    // Without this, a message from one dialog would be counted against all the rows after it.
    m.service.clear();
  }
}

}  // namespace
