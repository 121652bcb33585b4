// Undo data: an edit of the wave window stores its step, the stored data
// are replaced by the input, and the undo reads them back into the real
// document. Kept in memory, where no checksum refuses them first, the data
// meet the read's own checks (on disk a checksum refuses any change). Data
// that cannot be read must fail the undo with its message and leave the
// whole document as the edit left it; data that can must bring back a pool
// of the size and format before the edit, which saves into a file that
// opens again as the same pool and takes the next edit.
#include "audio/WavePool.h"
#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "documents/WaveEdit.h"
#include "framework/UndoCache.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int kKinds = 7;
constexpr int kSize = 48;

struct DocState {
  int channels, deriveMode;
  double stdPitch;
  bool modified;
  std::vector<int> rates;
  std::vector<std::vector<float>> pools;
  bool operator==(const DocState&) const = default;
};

DocState stateOf(const CWaveDok& d) {
  DocState st{d.m_nNumChan, d.m_nDeriveMode, d.m_dStdPitch, d.IsModified(), {}, {}};
  for (const auto& p : d.m_pPool) {
    st.rates.push_back(p ? p->getSampleRate() : 0);
    st.pools.push_back(p ? p->getSamples() : std::vector<float>{});
  }
  return st;
}

CWaveEditRange rangeOf(int start, int end, int lastChan) {
  CWaveEditRange r;
  r.firstChan = 0;
  r.lastChan = lastChan;
  r.active = true;
  r.start = start;
  r.end = end;
  return r;
}

// Stereo (mono for the last kind) pool of distinct codes, undo in memory.
void buildDoc(CWaveDok& doc, int kind) {
  doc.m_nNumChan = kind == kKinds - 1 ? 1 : 2;
  for (int c = 0; c < 2; ++c) {
    CWavePool& p = *doc.m_pPool[c];
    p.setSampleRate(8000);
    p.setSize(c < doc.m_nNumChan ? kSize : 10);
    for (int i = 0; i < p.getSize(); ++i) p[i] = static_cast<float>((i * 37 - 900 * c) / 32768.0);
  }
  doc.m_strSrcName = "a.wav";
  doc.m_nDeriveMode = CWaveDok::kWholeFile;
  docUndoCache().unregisterDoc(&doc);
  docUndoCache().registerDoc(&doc, false);
}

// The wave window's edit of the kind, which stores one step.
bool edit(CWaveDok& doc, int kind) {
  CWaveClipboard clip;
  switch (kind) {
    case 0: {
      auto r = rangeOf(5, 20, 1);
      return waveCut(doc, r, clip);
    }
    case 1: {
      auto r = rangeOf(0, 3, 1);
      CWavePasteDlgConf conf;
      conf.m_nMode = 2;
      if (!waveCopy(doc, r, clip)) return false;
      r = rangeOf(10, 30, 1);
      return wavePaste(doc, r, clip, conf);
    }
    case 2: {
      auto r = rangeOf(7, 30, 1);
      return waveCrop(doc, r);
    }
    case 3: {
      CWaveVolumeDlgConf half;
      half.m_dFactor = 0.5;
      return waveVolume(doc, rangeOf(3, 40, 1), half);
    }
    default: {
      CWavePoolProps props = waveGetProperties(doc);
      props.size = 30;
      props.sampleRate = 4000;
      props.stdPitch = 441.0;
      // Stereo to mono; the channels kept; mono to stereo, moved right.
      props.channelFormat = kind == 4 ? 0 : 1;
      return waveSetProperties(doc, props, kind == 6 ? 2 : 0);
    }
  }
}

void setUp() {
  static QuietMessageService quiet;
  static const bool configured = [] {
    setMessageService(&quiet);
    return docUndoCache().configure(100000, -1, "");
  }();
  if (!configured) std::abort();
}

CMemFile& topData(const CWaveDok& doc) { return *docUndoCache().getEntry(&doc, 0)->memFile; }


// The pool as the undo left it: saved, opened again, it is the same pool,
// and a volume change over all of it runs.
void checkTaken(CWaveDok& doc) {
  qsfuzz::checkSavedOpensAsSaved(doc);
  CWaveVolumeDlgConf half;
  half.m_dFactor = 0.5;
  if (!waveVolume(doc, rangeOf(0, doc.m_pPool[0]->getSize() - 1, doc.m_nNumChan - 1), half)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  if (size < 1) return 0;
  const int kind = data[0] % kKinds;
  CWaveDok doc;
  buildDoc(doc, kind);
  const DocState original = stateOf(doc);
  if (!edit(doc, kind) || docUndoCache().getStepCount(&doc) != 1) std::abort();
  doc.SetModifiedFlag(false);
  const DocState edited = stateOf(doc);
  topData(doc) = CMemFile(qsfuzz::bytes(data + 1, size - 1));
  if (!docUndoCache().undo(&doc)) {
    // Refused: not a sample of it changed, and the user can be told why.
    if (!(stateOf(doc) == edited) || docUndoCache().getLastError().empty() || docUndoCache().canUndo(&doc))
      std::abort();
    return 0;
  }
  // Taken: whatever the samples, the channels in use have their old shape
  // again (a mono pool's unused second one is only kept small).
  const DocState back = stateOf(doc);
  if (back.channels != original.channels || back.stdPitch != original.stdPitch ||
      back.deriveMode != original.deriveMode)
    std::abort();
  for (int c = 0; c < back.channels; ++c)
    if (back.rates[c] != original.rates[c] || back.pools[c].size() != original.pools[c].size()) std::abort();
  if (back.channels == 1 && back.pools[1].size() > 10) std::abort();
  checkTaken(doc);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  setUp();
  for (int kind = 0; kind < kKinds; ++kind) {
    CWaveDok doc;
    buildDoc(doc, kind);
    if (!edit(doc, kind)) std::abort();
    std::vector<uint8_t> file{static_cast<uint8_t>(kind)};
    const std::vector<uint8_t>& body = topData(doc).data();
    file.insert(file.end(), body.begin(), body.end());
    qsfuzz::writeSeed(dir, "step" + std::to_string(kind), file);
  }
}
