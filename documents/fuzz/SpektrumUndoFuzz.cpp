// The undo archives of the project's archive steps (tones, tuning, spectrum
// properties, MIDI notes, spectrum samples), restored into a small project
// as an undo file from disk would be. Whether refused or taken, the table
// must stay whole; refused, the project must be exactly as it was.
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumUndo.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "recognition/fuzz/TableSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 5;
constexpr int kKinds = 5;

// Two channels of five samples with the seed tones.
void buildProject(CSpektrumDok& doc) {
  for (auto& spec : doc.m_pSpectrum) {
    spec->init(kSamples, 6);
    spec->setSampleRate(100.0);
    for (int s = 0; s < kSamples; ++s)
      for (int f = 0; f < 6; ++f) spec->getSample(s)[f].amplCode = static_cast<uint8_t>(40 + s * 6 + f);
  }
  doc.m_nNumChan = 2;
  doc.m_pToneCarpet->setNumChan(2);
  doc.m_pToneCarpet->setNumSamples(kSamples);
  qsfuzz::buildSeedTable(*doc.toneTable(), 2);
}

// Shortening deletes the tones that cross the new end first.
void prepare(CSpektrumDok& doc, int kind) {
  if (kind == 2) doc.toneTable()->removeTone(1, 1, nullptr);
}

// The step of the kind, as its command records it before the change.
std::unique_ptr<CUndoStep> makeStep(CSpektrumDok& doc, int kind) {
  switch (kind) {
    case 0: return std::make_unique<CSpektrumUndoTones>(&doc, "Ton", 1, 3, std::vector<CToneRef>{{1, 0}, {1, 1}},
                                                        false, false);
    case 1: return std::make_unique<CSpektrumUndoTuning>(&doc, "Stimmung verändern");
    case 2: return std::make_unique<CSpektrumUndoSpecProps>(&doc, "Eigenschaften", 1, 3, 50.0, 442.0, false, 0, 0);
    case 3:
      return std::make_unique<CSpektrumUndoMidiNotes>(&doc, "Lautstärke von Midi-Noten ändern",
                                                      std::vector<CToneRef>{{1, 0}, {1, 1}, {4, 0}});
    default:
      return std::make_unique<CSpektrumUndoSamples>(&doc, "Lautstärke", 0, 1, 1, 3, true, true, true, true);
  }
}

// The change the step was recorded for.
void change(CSpektrumDok& doc, int kind) {
  CToneTable& table = *doc.toneTable();
  switch (kind) {
    case 0: table.removeTone(1, 1, nullptr); break;
    case 1: doc.setTuning(466.0); break;
    case 3:
      for (int i = 0; i < table.getNumNotes(); ++i) table.getNote(i)->velocity = 99;
      break;
    case 4:
      for (auto& spec : doc.m_pSpectrum) spec->scaleAmpl(1, 3, 0.5);
      break;
    case 2:
      doc.m_nNumChan = 1;
      for (auto& spec : doc.m_pSpectrum) {
        spec->setSampleCount(3);
        spec->setSampleRate(50.0);
      }
      doc.m_pToneCarpet->setNumChan(1);
      doc.m_pToneCarpet->setNumSamples(3);
      table.setNumChan(1);
      table.setNumSamples(3);
      doc.setTuning(442.0);
      break;
  }
}

// The project as the undo may see it: spectrum points and times, the
// table's cells, the note records, format, tuning and the modified flag.
std::vector<uint8_t> projectState(const CSpektrumDok& doc) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  ar << static_cast<int32_t>(doc.m_nNumChan) << doc.m_dStdPitch << static_cast<uint8_t>(doc.IsModified());
  for (const auto& spec : doc.m_pSpectrum) {
    ar << spec->getSampleRate() << static_cast<int32_t>(spec->getSampleCount());
    for (int s = 0; s < spec->getSampleCount(); ++s) {
      ar << spec->getSample(s).getTime();
      for (const CSpecPoint& p : spec->getSample(s).getPoints()) ar << p.amplCode << p.phaseCode << p.frqOffsetCode;
    }
  }
  const CToneTable& table = *doc.toneTable();
  ar << static_cast<int32_t>(table.getNumChan()) << static_cast<int32_t>(table.getNumSamples());
  for (int i = 0; i < table.getNumNotes(); ++i) {
    CToneNote note = *table.getNote(i);
    note.serialize(ar);
  }
  for (int s = 0; s < table.getNumSamples(); ++s)
    for (const CTableTone& c : table.getSample(s).cells) {
      ar << static_cast<int32_t>(c.note ? c.note->getIndex() : -1) << c.prev << c.next << c.active;
      for (int k = 0; k < CTableTone::numProfiles; ++k)
        ar << c.levelCodes[k][0] << c.levelCodes[k][1] << c.pitchCodes[k];
    }
  ar << static_cast<int32_t>(doc.m_pToneCarpet->getNumSamples());
  ar.Flush();
  return f.detach();
}

void writeSeed(const char* dir, const std::string& name, int kind, const std::vector<uint8_t>& body) {
  std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
  out.put(static_cast<char>(kind));
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietMessageService quiet;
  setMessageService(&quiet);
  if (size < 1) return 0;
  const int kind = data[0] % kKinds;
  CSpektrumDok doc;
  buildProject(doc);
  prepare(doc, kind);
  std::unique_ptr<CUndoStep> step = makeStep(doc, kind);
  change(doc, kind);
  doc.SetModifiedFlag(false);
  const std::vector<uint8_t> before = projectState(doc);
  CMemFile f(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(f, CArchive::load);
  try {
    step->restore(ar);
  } catch (const CArchiveException&) {
    if (projectState(doc) != before) std::abort();  // refused after a part was put back
  }
  CToneTable& table = *doc.toneTable();
  try {
    table.checkLinks(0, table.getNumSamples() - 1);
  } catch (const CArchiveException&) {
    std::abort();  // a restore left links that do not agree
  }
  qsfuzz::walkTable(table);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  static QuietMessageService quiet;
  setMessageService(&quiet);
  for (int kind = 0; kind < kKinds; ++kind) {
    CSpektrumDok doc;
    buildProject(doc);
    prepare(doc, kind);
    std::unique_ptr<CUndoStep> step = makeStep(doc, kind);
    CMemFile f;
    {
      CArchive ar(f, CArchive::store);
      step->store(ar);
      ar.Flush();
    }
    writeSeed(dir, "step" + std::to_string(kind), kind, f.data());
  }
  // The tones step's file damaged in sample 1: a cell of note -1, and a
  // link to a cell that sample 2 does not have.
  for (int damage = 0; damage < 2; ++damage) {
    CSpektrumDok doc;
    buildProject(doc);
    CToneTable& table = *doc.toneTable();
    CMemFile f;
    {
      CArchive ar(f, CArchive::store);
      for (int n = 0; n < 2; ++n) table.getNote(n)->serialize(ar);
      for (int s = 0; s < kSamples; ++s) {
        if (s != 1) {
          table.getSample(s).serialize(ar, table);
        } else if (damage == 0) {
          const uint8_t cell[] = {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0xff, 0xff, 0xff, 0xff};
          ar.Write(cell, sizeof cell);
        } else {
          CToneTableSample sample = table.getSample(1);
          sample.cells[0].next = 7;
          sample.serialize(ar, table);
        }
      }
      ar.Flush();
    }
    writeSeed(dir, damage == 0 ? "tones-note-minus-one" : "tones-dangling-link", 0, f.data());
  }
}
