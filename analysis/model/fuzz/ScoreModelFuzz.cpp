// The score-model records: the first byte picks the record (and for the key
// and time signature the enclosing version), the rest is the record. What
// loads is read out the way drawing and naming use it.
#include "analysis/model/AlterationSet.h"
#include "analysis/model/MusicClef.h"
#include "analysis/model/MusicKey.h"
#include "analysis/model/NotationConfig.h"
#include "analysis/model/NoteDisplayConf.h"
#include "analysis/model/TimeSignature.h"
#include "analysis/model/VoiceNotation.h"
#include "framework/fuzz/FuzzSupport.h"

#include <vector>

namespace {

void useKey(const CMusicKey& key, const CMusicClef& clef) {
  std::vector<int> alterations, positions;
  key.getStepAlterations(alterations);
  char accidental = 0;
  key.getDrawInfo(clef, accidental, positions);
  // getKeyName ends the program for a key such as 7, so this call relies on serialize having
  // refused fifths outside -6..6.
  CMusicKey::getKeyName(key.fifths);
  // transpose works in place, so a copy is shifted and the const key stays as loaded.
  CMusicKey moved(key);
  moved.transpose(7);
}

void useClef(const CMusicClef& clef) {
  char c = 0, o = 0;
  int cp = 0, op = 0;
  clef.getDrawInfo(c, cp, o, op);
  clef.getStaffPos(60);
  clef.getStepOfStaffPos(0);
  // Both name functions exit on values they do not know, type 4 or shift 2 for example, which
  // clef.serialize refuses while loading.
  CMusicClef::getTypeName(clef.type);
  CMusicClef::getOctName(clef.octaveShift);
  clef.toQntXML();
}

void useAlterations(const CAlterationSet& set) {
  std::vector<int> steps, alterations;
  set.getStepAlterTables(steps, alterations);
}

// Versions around the key's minor flag (63) and the current one.
constexpr int kVersions[] = {-1, 1, 62, 63, 71};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // One byte carries both choices: the remainder by 7 is the record, and the quotient, wrapped by
  // 5, is the version index. Byte 30 gives kind 2 and index 4, a time signature at version 71.
  const int kind = data[0] % 7;
  const int version = kVersions[(data[0] / 7) % 5];
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  switch (kind) {
    case 0: {
      CMusicKey key;
      if (qsfuzz::load(body, n, [&](CArchive& ar) { key.serialize(ar, version); }))
        useKey(key, CMusicClef());
      break;
    }
    case 1: {
      CMusicClef clef;
      if (qsfuzz::load(body, n, [&](CArchive& ar) { clef.serialize(ar); })) useClef(clef);
      break;
    }
    case 2: {
      CTimeSignature ts;
      // The version decides the layout here: -1 expects a version word before numerator and
      // denominator, 71 does not.
      if (qsfuzz::load(body, n, [&](CArchive& ar) { ts.serialize(ar, version); })) {
        ts.getText();
        ts.getBarLength();
      }
      break;
    }
    case 3: {
      CNotationConfig config;
      if (qsfuzz::load(body, n, [&](CArchive& ar) { config.serialize(ar); })) {
        useKey(config.key, CMusicClef());
        useAlterations(config.alterations);
        config.timeSignature.getBarLength();
      }
      break;
    }
    case 4: {
      CVoiceNotation voice;
      if (qsfuzz::load(body, n, [&](CArchive& ar) { voice.serialize(ar); })) useClef(voice.clef);
      break;
    }
    case 5: {
      CNoteDisplayConf display;
      // Loading is the whole exercise for this record, so the result of load is not needed.
      qsfuzz::load(body, n, [&](CArchive& ar) { display.serialize(ar); });
      break;
    }
    case 6: {
      CAlterationSet set;
      if (qsfuzz::load(body, n, [&](CArchive& ar) { set.serialize(ar); })) useAlterations(set);
      break;
    }
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  // Builds a seed's bytes: the selector first, then the record as its own store code writes it.
  // kind + 7 * versionIndex undoes the split above as long as kind stays below 7 and the index
  // below 5.
  auto seed = [&](const std::string& name, int kind, int versionIndex,
                  const std::function<void(CArchive&)>& store) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(kind + 7 * versionIndex)};
    const std::vector<uint8_t> body = qsfuzz::store(store);
    bytes.insert(bytes.end(), body.begin(), body.end());
    qsfuzz::writeSeed(dir, name, bytes);
  };
  CMusicKey key(-3, 1);
  seed("key-71", 0, 4, [&](CArchive& ar) { key.serialize(ar, 71); });
  // Storing writes the minor flag at version 62 too, while loading at 62 reads only the fifths, so
  // this seed ends in four unread bytes.
  seed("key-62", 0, 2, [&](CArchive& ar) { key.serialize(ar, 62); });
  CMusicClef clef(CMusicClef::bass, -1);
  seed("clef", 1, 0, [&](CArchive& ar) { clef.serialize(ar); });
  CTimeSignature ts;
  ts.numerator = 6;
  ts.denominator = 8;
  // Index 0 selects -1, matching the version passed to serialize; with another index the loader
  // would take the version word for the numerator.
  seed("time-standalone", 2, 0, [&](CArchive& ar) { ts.serialize(ar, -1); });
  seed("time-71", 2, 4, [&](CArchive& ar) { ts.serialize(ar, 71); });
  CNotationConfig config;
  config.key = key;
  seed("notation", 3, 0, [&](CArchive& ar) { config.serialize(ar); });
  CVoiceNotation voice;
  voice.clef = clef;
  voice.transposition = -12;
  seed("voice", 4, 0, [&](CArchive& ar) { voice.serialize(ar); });
  CNoteDisplayConf display;
  seed("display", 5, 0, [&](CArchive& ar) { display.serialize(ar); });
  CAlterationSet set;
  set.setAllLowered();
  seed("alterations", 6, 0, [&](CArchive& ar) { set.serialize(ar); });
}
