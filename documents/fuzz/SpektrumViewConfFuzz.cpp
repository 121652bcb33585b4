// A spectrum window record as a project file holds it, and the carpet-sound
// and keyboard-sound records inside it on their own.
#include "audio/ClavSoundSettings.h"
#include "documents/CarpetSoundConf.h"
#include "documents/SpektrumViewConf.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Lets fn write its record to memory and puts the mode byte in front, where the entry point looks
// for it.
void writeSeed(const char* dir, const char* name, uint8_t mode, const std::function<void(CArchive&)>& fn) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  fn(ar);
  qsfuzz::writeFile(std::string(dir) + "/" + name, static_cast<uint8_t>(mode), f.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A byte of 5 gives 2, the keyboard sound. The modes of the seeds below have to agree with the
  // branches here.
  const int mode = data[0] % 3;
  CMemFile f(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(f, CArchive::load);
  CMemFile out;
  CArchive w(out, CArchive::store);
  // One block covers both loading and storing, so an archive error in either ends the input
  // quietly.
  try {
    if (mode == 0) {
      CSpektrumViewConf r;
      r.serialize(ar);
      // The document keeps records in a vector and saves them again.
      std::vector<CSpektrumViewConf> records(2, r);
      // The vector was filled by copy construction; this assigns over an existing record, and the
      // assigned one is then stored, so both ways of copying are run.
      records[1] = records[0];
      records[1].serialize(w);
    } else if (mode == 1) {
      CCarpetSoundConf c;
      c.Serialize(ar);
      c.Serialize(w);
    } else {
      CClavSoundSettings s;
      s.serialize(ar);
      s.serialize(w);
    }
  } catch (const CArchiveException&) {
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  writeSeed(dir, "window", 0, [](CArchive& ar) { CSpektrumViewConf().serialize(ar); });
  // Same mode as the plain window seed, but with entries in the lists and names, so that the parts
  // of variable length have content to read.
  writeSeed(dir, "window-marked", 0, [](CArchive& ar) {
    CSpektrumViewConf r;
    r.m_markedTones = {10, 20};
    r.m_markedToneCounts = {0, 1};
    r.m_voiceViewFlags.resize(16);
    r.m_carpetSound->instrumentNames.push_back("Geige");
    r.m_clavSound[1].waveInstrName = "Orgel";
    r.m_panelSizes = {1, 2, 3};
    r.serialize(ar);
  });
  writeSeed(dir, "carpetsound", 1, [](CArchive& ar) { CCarpetSoundConf().Serialize(ar); });
  writeSeed(dir, "clavsound", 2, [](CArchive& ar) { CClavSoundSettings().serialize(ar); });
}
