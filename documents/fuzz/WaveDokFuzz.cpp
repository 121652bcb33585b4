// ".wavp" files as the wave-pool document reads them.
#include "documents/WaveDok.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, because the service is handed over by address and stays set after this call returns.
  static QuietMessageService quiet;
  setMessageService(&quiet);
  CMemFile f(std::vector<uint8_t>(data, data + size));
  CArchive ar(f, CArchive::load);
  CWaveDok doc;
  // Either of the two exceptions is a normal refusal of the input; only a document that loaded
  // completely goes on to be stored.
  try {
    doc.Serialize(ar);
  } catch (const CUserException&) {
    return 0;
  } catch (const CArchiveException&) {
    return 0;
  }
  CMemFile out;
  CArchive w(out, CArchive::store);
  doc.Serialize(w);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CWaveDok doc;
  doc.m_nNumChan = 2;
  for (auto& p : doc.m_pPool) {
    p->setSampleRate(8000);
    p->setSize(16);
  }
  doc.m_strSrcName = "song.wav";
  doc.m_strSrcFolder = "/music";
  doc.m_nDeriveMode = CWaveDok::kWholeFile;
  doc.m_viewStates.resize(2);
  CMemFile f;
  CArchive ar(f, CArchive::store);
  doc.Serialize(ar);
  // No mode byte in front, as the whole input is taken for the file.
  qsfuzz::writeFile(std::string(dir) + "/stereo.wavp", f.data());
}
