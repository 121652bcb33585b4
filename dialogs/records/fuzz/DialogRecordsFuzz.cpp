// The parameter records of the tool dialogs as the configuration file holds
// them: the first byte picks the record, the rest is its archive.
#include "dialogs/records/BarLineDlgConf.h"
#include "dialogs/records/ExportDlgConf.h"
#include "dialogs/records/FilterDlgConf.h"
#include "dialogs/records/ToneCognDlgConf.h"
#include "dialogs/records/ToneWaveDlgConf.h"
#include "platform/Archive.h"
#include "records/PaneMetrics.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes to a volatile cannot be dropped, so the reads that feed it are really carried out.
volatile double g_sink;

// Starts from the record's defaults. An exception from serialize passes through to the entry
// point, so a record that failed to load is never used.
template <typename T>
T loadRecord(CArchive& ar) {
  T t;
  t.serialize(ar);
  return t;
}

// Loads record `which` and uses its values as the dialogs and operations do
// first; returns false for an unknown selector.
bool run(int which, CArchive& ar) {
  // The at() calls state what a loaded record must guarantee: a container that is too short throws
  // std::out_of_range, which the entry point does not catch, so the run ends there.
  switch (which) {
    case 0: {
      const auto r = loadRecord<CMidiExportDlgConf>(ar);
      // The index comes from the archive and must fit the list of resolutions loaded with it.
      g_sink = r.m_vResolutions.at(static_cast<size_t>(r.m_nResolutionIndex)) * r.m_dStretch;
      return true;
    }
    case 1: {
      auto r = loadRecord<CNoteExportDlgConf>(ar);
      r.m_chordSymbols.validateId({1, 4, 7});
      g_sink = r.m_nBarsPerSystem;
      return true;
    }
    case 2: {
      const auto r = loadRecord<CMarkerSetAllDlgConf>(ar);
      g_sink = r.m_dFirstTime + r.m_nCount * r.m_dSpacing;
      return true;
    }
    case 3: {
      const auto r = loadRecord<CBarLineTapDlgConf>(ar);
      g_sink = CSpektrumRegelungBase::TimeStretchToPos(r.m_dTempoFactor);
      return true;
    }
    case 4: {
      const auto r = loadRecord<CVoiceMarkDlgConf>(ar);
      // Needs fourteen voice flags, however many the archive held.
      g_sink = r.m_vVoices.at(13) + r.m_nHighestPitch - r.m_nLowestPitch;
      return true;
    }
    case 5: {
      const auto r = loadRecord<CToneCognDlgConf>(ar);
      g_sink = static_cast<double>(CToneCognDlgConf::getNoteViewModeString(r.m_nNoteViewMode).size());
      return true;
    }
    case 6: {
      const auto r = loadRecord<CFilterMaskDlgConf>(ar);
      // Needs a grid of at least 7 by 7, two frequencies and four strengths.
      g_sink = static_cast<double>(r.m_grid.at(6).at(6).size()) + r.m_vFrequencies.at(1) +
               r.m_vStrengths.at(3);
      return true;
    }
    case 7: {
      const auto r = loadRecord<CFilterMorphDlgConf>(ar);
      g_sink = static_cast<double>(r.m_grid.at(6).at(6).size()) + r.m_nIterations;
      return true;
    }
    case 8: {
      const auto r = loadRecord<CFilterEqualizerDlgConf>(ar);
      g_sink = r.getLevel(60.0);
      return true;
    }
    case 9: {
      const auto r = loadRecord<CFilterForeBackgroundDlgConf>(ar);
      g_sink = r.m_nHalfSize;
      return true;
    }
    case 10: {
      const auto r = loadRecord<CToneWavePitchVibratoDlgConf>(ar);
      std::vector<double> out;
      // 100 values at 0.01 s cover one second, which is five periods at the default 5 Hz.
      r.getCurveValues(100, 0.01, out);
      return true;
    }
    case 11: {
      auto r = loadRecord<CToneWavePitchTrillDlgConf>(ar);
      // getCurveValues treats texts that do not parse as fatal, so they are tested first;
      // arbitrary texts are a normal input here.
      if (r.parseSequence() == CToneWavePitchTrillDlgConf::parseOk) {
        std::vector<double> out;
        double shift, segment;
        r.getCurveValues(100, 0.01, out, &shift, &segment);
      }
      return true;
    }
    case 12: {
      const auto r = loadRecord<CToneWaveAmplScaleDlgConf>(ar);
      // Uses the flag as an index into two entries, so loading must have made it 0 or 1.
      g_sink = r.m_dRelative[r.m_bInterp];
      return true;
    }
    default: return false;
  }
}

// Writes the selector and then the archive, the layout LLVMFuzzerTestOneInput takes apart.
template <typename T>
void writeSeed(const char* dir, uint8_t which, T record) {
  CMemFile f;
  {
    // The inner block ends the archive's life before the bytes are taken from f.
    CArchive ar(f, CArchive::store);
    record.serialize(ar);
  }
  const std::string path = std::string(dir) + "/record-" + std::to_string(which);
  if (std::FILE* fp = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&which, 1, 1, fp);
    std::fwrite(f.data().data(), 1, f.data().size(), fp);
    std::fclose(fp);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no selector, and data + 1 would point past the input.
  if (size < 1) return 0;
  CMemFile file(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(file, CArchive::load);
  // A CArchiveException is an expected answer to arbitrary bytes and ends the input quietly; other
  // exceptions are let through. An unknown selector simply does nothing.
  try {
    run(data[0], ar);
  } catch (const CArchiveException&) {
  }
  return 0;
}

// The numbers must match the cases of run, or a seed would be read as another record.
extern "C" void qsFuzzWriteSeeds(const char* dir) {
  writeSeed(dir, 0, CMidiExportDlgConf());
  writeSeed(dir, 1, CNoteExportDlgConf());
  writeSeed(dir, 2, CMarkerSetAllDlgConf());
  writeSeed(dir, 3, CBarLineTapDlgConf());
  writeSeed(dir, 4, CVoiceMarkDlgConf());
  writeSeed(dir, 5, CToneCognDlgConf());
  writeSeed(dir, 6, CFilterMaskDlgConf());
  writeSeed(dir, 7, CFilterMorphDlgConf());
  writeSeed(dir, 8, CFilterEqualizerDlgConf());
  writeSeed(dir, 9, CFilterForeBackgroundDlgConf());
  CToneWavePitchVibratoDlgConf vibrato;
  // With the default of 0 the smoothing would be skipped; 50 gives 50 * 0.0025 / 5 / 0.01 = 2.5
  // values as half window.
  vibrato.m_nSmoothing = 50;
  writeSeed(dir, 10, vibrato);
  writeSeed(dir, 11, CToneWavePitchTrillDlgConf());
  CToneWaveAmplScaleDlgConf scale;
  // With the flag set, the right entries are archived too: four doubles in place of two.
  scale.m_bInterp = 1;
  writeSeed(dir, 12, scale);
}
