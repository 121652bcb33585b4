// Parameter files of the tool dialogs: the first byte picks the kind
// (0 .recog, 1 .wequ, 2 .wmask, 3 .wmorph, 4 .cogn, 5 .cognv), the rest is
// the file.
#include "analysis/ToneCognParam.h"
#include "dialogs/records/FilterDlgConf.h"
#include "dialogs/records/ParamFile.h"
#include "dialogs/records/ToneCognFiles.h"
#include "recognition/ToneExtractParam.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Volatile, so that the computations whose results end here are not optimized away.
volatile double g_sink;

// Follows the take-over pattern of the dialogs: serialize works on the copy t, and only the status
// ok moves it into record. After a failure use still runs, then on the defaults.
template <typename T, typename Use>
void loadKind(CArchive& ar, const CParamFileKind& kind, Use use) {
  T record;
  T t = record;
  const CParamFileStatus st = readParamFile(ar, kind, [&](CArchive& a) { t.serialize(a); });
  if (st.result == ParamFileResult::ok) record = t;
  use(record);
}

// What the mask dialogs do with a loaded grid.
void compileAndTrim(const CTextGrid& grid, bool unitRange) {
  CFilterKernel kernel;
  int c = 0, r = 0;
  // A refused grid leaves no kernel to work with, so trimming is skipped.
  if (!compileMaskGrid(grid, unitRange, kernel, c, r)) return;
  kernel.trim();
  // front() needs at least one row, so a kernel must not become empty through trim.
  g_sink = static_cast<double>(kernel.rows().size() + kernel.rows().front().size()) + kernel.getRowOrigin();
}

// The file name comes from the kind's extension, so the kinds need different extensions to keep
// their seeds apart.
template <typename T>
void writeSeed(const char* dir, uint8_t which, const CParamFileKind& kind, T record) {
  CMemFile f;
  {
    // The archive is gone at the end of this block, before f is read below.
    CArchive ar(f, CArchive::store);
    writeParamFile(ar, kind, [&](CArchive& a) { record.serialize(a); });
  }
  const std::string path = std::string(dir) + "/paramfile-" + kind.defaultExt;
  if (std::FILE* fp = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&which, 1, 1, fp);
    std::fwrite(f.data().data(), 1, f.data().size(), fp);
    std::fclose(fp);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CMemFile file(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(file, CArchive::load);
  // There is no try block here: a bad file has to come back as a status, and an exception would
  // end the run.
  switch (data[0]) {
    case 0:
      // Nothing is done with the values; this case exercises loading alone.
      loadKind<CToneExtractParam>(ar, param_file::recog, [](const CToneExtractParam&) {});
      break;
    case 1:
      loadKind<CFilterEqualizerDlgConf>(ar, param_file::wequ, [](const CFilterEqualizerDlgConf& r) {
        // The dialog's level axis divides by its span.
        int lo = 0, hi = 0;
        equalizerLevelAxis(r.getFloorLevel(), lo, hi);
        g_sink = r.getLevel(72.0) / (hi - lo);
      });
      break;
    case 2:
      loadKind<CFilterMaskDlgConf>(ar, param_file::wmask, [](const CFilterMaskDlgConf& r) {
        g_sink = static_cast<double>(r.m_grid.at(3).at(3).size()) + r.m_vStrengths.at(3);
        // The mask compiles with unitRange false, the morph grid below with true; otherwise both
        // take the same path.
        compileAndTrim(r.m_grid, false);
      });
      break;
    case 3:
      loadKind<CFilterMorphDlgConf>(ar, param_file::wmorph, [](const CFilterMorphDlgConf& r) {
        g_sink = static_cast<double>(r.m_grid.at(6).at(0).size()) + r.m_nIterations;
        compileAndTrim(r.m_grid, true);
      });
      break;
    case 4: {
      // As the recognition dialog reads it: the voice lists checked too.
      CToneCognParam r;
      // Success promises valid voice lists, so a status of ok with invalid ones stops the run at
      // once.
      if (readCognParamFile(ar, r).result == ParamFileResult::ok && !cognVoiceListsValid(r)) __builtin_trap();
      // Also reached after a failed load, when r still holds its defaults; the count is tested
      // before voice 0 is asked for.
      g_sink = r.getNumVoices() > 0 ? r.getPitchWeight(0, 60.0) : 0.0;
      break;
    }
    case 5: {
      CToneCognVoice v;
      // Unlike the case above, the voice is used only after a successful load.
      if (readCognVoiceFile(ar, v).result == ParamFileResult::ok) g_sink = v._dThr() + v._pitchArea().getWeight(60.0);
      break;
    }
    default: break;
  }
  return 0;
}

// The numbers must match the switch above, since they become the first byte of the files.
extern "C" void qsFuzzWriteSeeds(const char* dir) {
  writeSeed(dir, 0, param_file::recog, CToneExtractParam());
  writeSeed(dir, 1, param_file::wequ, CFilterEqualizerDlgConf());
  writeSeed(dir, 2, param_file::wmask, CFilterMaskDlgConf());
  writeSeed(dir, 3, param_file::wmorph, CFilterMorphDlgConf());
  const CToneCognParam cogn;
  // The voice seed is the first voice of the default parameter set; at throws if that set has
  // none.
  writeSeed(dir, 4, param_file::cogn, cogn);
  writeSeed(dir, 5, param_file::cognv, cogn.vVoices.at(0));
}
