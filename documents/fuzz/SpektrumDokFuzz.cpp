// ".fspec" project files as the spectrum project reads them.
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "documents/tests/OldProjectFile.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

void writeSeed(CSpektrumDok& doc, const std::string& path) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  doc.Serialize(ar);
  qsfuzz::writeFile(path, f.data());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietMessageService quiet;
  setMessageService(&quiet);
  CMemFile f(std::vector<uint8_t>(data, data + size));
  CArchive ar(f, CArchive::load);
  CSpektrumDok doc;
  try {
    doc.Serialize(ar);
  } catch (const CUserException&) {
    return 0;
  } catch (const CArchiveException&) {
    return 0;
  }
  // Each window record as a window applies it: every index it holds is
  // brought into the spectrum and the tables before anything reads them.
  for (const CSpektrumViewConf& record : doc.m_windowRecords) {
    CSpectrumViewModel view;
    view.setDocument(&doc);
    view.resetState();
    view.applyRecord(record);
    view.onUpdate(4, true);
    CSpecSample sample;
    view.getSpecSample(view.m_rangeStart, sample, false);
    view.getSpecSample(view.m_playCursor, sample, false);
    view.markTonesInRange(view.m_rangeStart, view.m_rangeEnd, 0, 127, nullptr);
    view.setViewMode(1, 1);
    CSpektrumViewConf back;
    view.fillRecord(back);
  }
  CMemFile out;
  CArchive w(out, CArchive::store);
  doc.m_bContentOutside = 0;
  doc.Serialize(w);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  static QuietMessageService quiet;
  setMessageService(&quiet);
  CSpektrumDok doc;
  for (auto& spec : doc.m_pSpectrum) {
    spec->setFFTFrqs(8000, 16);
    spec->init(4, 9);
    spec->setSampleRate(100.0);
    spec->setSampleTimes(0, 3);
  }
  doc.OnNewDocument();
  doc.m_fixedBarLines = {{1, 0, 0}};
  doc.m_chordSymbols.resize(1);
  doc.m_windowRecords.resize(1);
  doc.m_windowRecords[0].m_rangeEnd = 40;
  doc.m_windowRecords[0].m_markedTones = {2, 9};
  doc.m_windowRecords[0].m_markedToneCounts = {0, 1};
  writeSeed(doc, std::string(dir) + "/stereo.fspec");
  doc.m_nNumChan = 1;
  writeSeed(doc, std::string(dir) + "/mono.fspec");
  // Older layouts: the plain spectrum with 16-bit points, the saver, the old
  // tone table and carpet.
  doc.m_nNumChan = 2;
  for (int v : {5, 8, 49}) {
    const std::vector<uint8_t> bytes = old_project::oldProjectBytes(v, doc);
    qsfuzz::writeFile(std::string(dir) + "/version" + std::to_string(v) + ".fspec", bytes);
  }
}
