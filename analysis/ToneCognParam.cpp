/*
 * Builds, adapts and stores the set of recognition voices, kept as three parallel vectors in which
 * one index means one voice. The constructor gives the default set. setPreset() starts from that
 * set and rebuilds it as an ensemble, while checkActiveVoices() later fits it to the score voices
 * and the time signature at hand. serialize() reads both the current layout and the older
 * three-voice one into a temporary set. The vectors are public and can differ in length, so index
 * checks and the shortest length guard their joint use.
 */
#include "analysis/ToneCognParam.h"

#include "analysis/model/VectorArchive.h"
#include "framework/Error.h"
#include "platform/Archive.h"

#include <algorithm>

namespace {

// Far below what the smallest stored voice takes.
constexpr uint64_t kMinVoiceBytes = 100;

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

// For indices 0 to 2 the voice type equals the index; voice 3 is an accompaniment again, but with
// its first flag at 0, which selects other defaults.
CToneCognParam::CToneCognParam() : vbActive{1, 1, 1, 1}, vnScoreVoice{1, 4, 12, 5}, vVoices(4) {
  const CTimeSignature fourFour;
  for (int i = 0; i < 3; ++i) vVoices[i].setType(i, 1, fourFour);
  vVoices[3].setType(CToneCognVoice::accompaniment, 0, fourFour);
}

bool CToneCognParam::isActive(int voice) const {
  return voice >= 0 && voice < getNumVoices() && voice < int(vbActive.size()) && vbActive[voice] != 0;
}

double CToneCognParam::getPitchWeight(int voice, double pitch) const {
  if (voice < 0 || voice >= getNumVoices()) return 0;
  return vVoices[voice]._pitchArea().getWeight(pitch);
}

// The order of the passes matters: switch off, then move, then resolve duplicates. With the
// default score voices 1, 4, 12, 5 and both lists holding 1 and 4, voices 2 and 3 are switched off
// and then moved to score voice 1. They stay inactive, so sharing that score voice with the melody
// is no conflict.
bool CToneCognParam::checkActiveVoices(const std::vector<int>& existing, const std::vector<int>& usable,
                                       CTimeSignature ts) {
  bool changed = false;
  const size_t n = std::min({vbActive.size(), vnScoreVoice.size(), vVoices.size()});
  for (size_t i = 0; i < n; ++i) {
    if (vbActive[i] && !contains(usable, vnScoreVoice[i])) {
      vbActive[i] = 0;
      changed = true;
    }
  }
  // With no score voice at all there is nothing to move the voices to.
  if (!existing.empty()) {
    for (size_t i = 0; i < n; ++i) {
      if (!vbActive[i] && !contains(existing, vnScoreVoice[i])) {
        vnScoreVoice[i] = existing.front();
        changed = true;
      }
    }
  }
  // Two active voices must not write to the same score voice; the one with the lower index keeps
  // it.
  for (size_t i = 0; i < n; ++i) {
    if (!vbActive[i]) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (vbActive[j] && vnScoreVoice[j] == vnScoreVoice[i]) {
        vbActive[j] = 0;
        changed = true;
      }
    }
  }
  // Inactive voices are adapted too, so they already fit the time signature when switched on
  // later.
  for (CToneCognVoice& v : vVoices)
    if (v.setTimeSignature(ts)) changed = true;
  return changed;
}

std::string CToneCognParam::getPresetName(int preset) {
  static const char* const names[numPresets] = {
      "Klavier, einfach (+ Melodie)", "Klavier, Pop 2 (+ Melodie)", "Klavier, Pop 3 (+ Melodie)",
      "Gitarre mit Cello (+ Melodie)", "Streichquartett (+ Melodie)", "Blasquartett (+ Melodie)",
      "Orchester (+ Melodie)", "Band (+ Melodie)", "Chor (+ Melodie)"};
  if (preset < 0 || preset >= numPresets)
    fatalError("CToneCognParam::getPresetName - Invalid preset value");
  return names[preset];
}

// Both ends are inclusive: presets 0 to 2 form one group, 3 to 8 the other.
void CToneCognParam::getPresetMenuGroups(std::vector<int>& first, std::vector<int>& last) {
  first = {0, 3};
  last = {2, 8};
}

void CToneCognParam::setPreset(int preset, CTimeSignature ts) {
  *this = CToneCognParam();
  if (preset < 0 || preset >= numPresets) return;
  // Read after the reset above, so these are the defaults 1, 4 and 12, not the score voices the
  // set had before.
  const int m = vnScoreVoice[0], a = vnScoreVoice[1], b = vnScoreVoice[2];

  // Voices after the melody: type, first, voice preset, score voice.
  struct Entry {
    int type, first, preset, scoreVoice;
  };
  constexpr int A = CToneCognVoice::accompaniment, B = CToneCognVoice::bass;
  std::vector<Entry> entries;
  switch (preset) {
    case 0: entries = {{A, 1, 0, a}, {B, 1, 0, b}}; break;
    case 1: entries = {{A, 1, 1, a}, {B, 1, 1, b}}; break;
    case 2: entries = {{A, 1, 2, a}, {B, 1, 2, b}}; break;
    case 3: entries = {{A, 1, 3, a}, {B, 1, 3, b}}; break;
    // The order of entries fixes the voice indices: the first accompaniment lands at 1 and the
    // bass at 2. Here the five voices get score voices 1, 4, 12, 5 and 6.
    case 4: entries = {{A, 1, 8, a}, {B, 1, 3, b}, {A, 0, 10, a + 1}, {A, 0, 11, a + 2}}; break;
    case 5: entries = {{A, 1, 16, a}, {B, 1, 4, b}, {A, 0, 17, a + 1}, {A, 0, 18, a + 2}}; break;
    case 6:
      // The highest accompaniment score voice is a + 5 = 9, still below the bass at 12.
      entries = {{A, 1, 14, a},     {B, 1, 3, b},      {A, 0, 15, a + 1}, {A, 0, 6, a + 2},
                 {A, 0, 8, a + 3},  {A, 0, 10, a + 4}, {A, 0, 11, a + 5}};
      break;
    case 7:
      entries = {{A, 1, 19, a},    {B, 1, 1, b},     {A, 0, 13, a + 1}, {A, 0, 4, a + 2},
                 {A, 0, 5, a + 3}, {A, 0, 2, a + 4}, {B, 0, 5, b + 1}};
      break;
    default: entries = {{A, 1, 20, a}, {B, 1, 6, b}, {A, 0, 21, a + 1}, {A, 0, 22, a + 2}}; break;
  }
  const size_t n = entries.size() + 1;
  vbActive.assign(n, 1);
  vnScoreVoice.resize(n);
  vVoices.resize(n);
  vVoices[0].setType(CToneCognVoice::melody, 1, ts);
  vnScoreVoice[0] = m;
  for (size_t i = 1; i < n; ++i) {
    const Entry& e = entries[i - 1];
    vVoices[i].setPreset(e.type, e.first, e.preset, ts);
    vnScoreVoice[i] = e.scoreVoice;
  }
}

void CToneCognParam::serialize(CArchive& ar) {
  int32_t version = currentVersion;
  ar.io(version);
  if (ar.IsStoring()) {
    serializeVector(ar, vbActive);
    serializeVector(ar, vnScoreVoice);
    serializeVector(ar, vVoices);
    return;
  }
  // Reading goes into a temporary, so an exception on the way leaves this set as it was.
  CToneCognParam r;
  if (version >= 100) {
    using vector_archive_detail::readCount;
    // Every later use pairs the three vectors index by index.
    const uint32_t n = readCount(ar, sizeof(int32_t));
    r.vbActive.resize(n);
    for (int32_t& x : r.vbActive) ar >> x;
    if (readCount(ar, sizeof(int32_t)) != n)
      throw CArchiveException(CArchiveException::badFormat, "voice lists of unequal length");
    r.vnScoreVoice.resize(n);
    for (int32_t& x : r.vnScoreVoice) ar >> x;
    if (readCount(ar, kMinVoiceBytes) != n)
      throw CArchiveException(CArchiveException::badFormat, "voice lists of unequal length");
    r.vVoices.resize(n);
    for (CToneCognVoice& v : r.vVoices) v.serialize(ar);
  } else {
    // The old layout holds three pairs of flag and score voice, followed by a single voice that
    // supplies the settings for all three.
    r.vbActive.resize(3);
    r.vnScoreVoice.resize(3);
    r.vVoices.resize(3);
    for (int i = 0; i < 3; ++i) ar >> r.vbActive[i] >> r.vnScoreVoice[i];
    CToneCognVoice all;
    // A negative version would make the voice read a version number of its own, which this layout
    // doesn't hold; hence the lower limit of 0.
    all.serialize(ar, std::max(0, int(version)));
    for (int i = 0; i < 3; ++i) {
      r.vVoices[i] = all;
      // The copied voice carries the sections of all three types, so changing the type is enough
      // to select the right one.
      r.vVoices[i].nType = i;
      r.vVoices[i].bFirst = 1;
      r.vVoices[i].strName = CToneCognVoice::getTypeString(i, false);
    }
  }
  *this = std::move(r);
}
