// The stored records of the wave window and the tone properties panel: the
// first byte picks the reader (0 wave-view settings, else the diagram
// configuration with that byte as the window record's version).
#include "platform/Archive.h"
#include "records/DiagrammKonfig.h"
#include "records/PaneMetrics.h"
#include "records/WaveViewSettings.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int useDiagram(const CDiagrammKonfig& k) {
  // What the diagrams do first with the values: pixel columns, key rows.
  int columns = 1000 / k.m_nSamplesPerPixel;
  int rows = 0;
  for (int y = 0; y < 1000; y += k.m_nKeyHeight) ++rows;
  return columns + rows + static_cast<int>(k.m_dAmplPixels > 0.0);
}

int useSettings(const CWaveViewSettings& s) {
  return CSpektrumRegelungBase::VisibilityToPos(s.m_volume.m_dFactor) +
         s.m_addSignal.m_nHarmonics + s.m_paste.m_nMode;
}

void writeSeed(const char* dir, const char* name, uint8_t selector,
               const std::vector<uint8_t>& bytes) {
  const std::string path = std::string(dir) + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&selector, 1, 1, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CMemFile file(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(file, CArchive::load);
  try {
    if (data[0] == 0) {
      CWaveViewSettings s;
      s.serialize(ar);
      return useSettings(s) == -1 ? 0 : 0;
    }
    CDiagrammKonfig k;
    k.serialize(ar, data[0]);
    return useDiagram(k) == -1 ? 0 : 0;
  } catch (const CArchiveException&) {
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CWaveViewSettings s;
  s.m_paste.m_nMode = 3;
  CMemFile f1;
  {
    CArchive ar(f1, CArchive::store);
    s.serialize(ar);
  }
  writeSeed(dir, "waveviewsettings", 0, f1.data());
  CDiagrammKonfig k;
  for (uint8_t version : {3, 28}) {
    CMemFile f;
    CArchive ar(f, CArchive::store);
    k.serialize(ar, version);
    writeSeed(dir, version == 3 ? "diagramm-v3" : "diagramm-v28", version, f.data());
  }
}
