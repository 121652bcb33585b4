// Seeded random sequences of tone-table edits, checked after every step
// against a plain model of the tones and against the table's invariants.
#include "recognition/ToneTable.h"

#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

constexpr int kSamples = 24;
constexpr int kProfiles = CToneNote::numProfiles;

int randomInt(int lo, int hi) {  // inclusive
  return lo + static_cast<int>(random01() * (hi - lo + 1));
}

// What a tone should be: its first sample, and per cell the active flag and
// the presence of each profile's line.
struct ModelTone {
  // active[i] and present[i] describe sample first + i, so both vectors must keep equal length,
  // and first must move whenever cells are added or cut at the front.
  int first = 0;
  std::vector<bool> active;
  std::vector<std::array<bool, kProfiles>> present;
  int last() const { return first + static_cast<int>(active.size()) - 1; }
};

using Model = std::map<const CToneNote*, ModelTone>;

// Reads the wave flags from the live note, not from the model, so callers must bring hasWave into
// its final state before they trim. Presence bits of an unflagged profile are ignored and may stay
// behind after a line is deleted.
bool needed(const ModelTone& m, const CToneNote* note, size_t i) {
  if (m.active[i]) return true;
  for (int k = 0; k < kProfiles; ++k)
    if (note->hasWave[k] && m.present[i][k]) return true;
  return false;
}

// Returns false when nothing of the tone is needed (it is then gone).
bool trimModel(ModelTone& m, const CToneNote* note) {
  // Cuts unneeded cells at the two ends only; a gap in the middle stays. With cells 1 and 4 of six
  // needed, lo ends at 1 and hi at 5, so four cells remain and first rises by 1. When nothing is
  // needed the model is left as it was and the caller must erase it.
  size_t lo = 0, hi = m.active.size();
  while (lo < hi && !needed(m, note, lo)) ++lo;
  while (hi > lo && !needed(m, note, hi - 1)) --hi;
  if (lo == hi) return false;
  m.active = std::vector<bool>(m.active.begin() + lo, m.active.begin() + hi);
  m.present = std::vector<std::array<bool, kProfiles>>(m.present.begin() + lo, m.present.begin() + hi);
  m.first += static_cast<int>(lo);
  return true;
}

void growModel(ModelTone& m, int newStart, int newEnd) {
  std::array<bool, kProfiles> none{};
  while (m.first > newStart) {
    m.active.insert(m.active.begin(), false);
    m.present.insert(m.present.begin(), none);
    --m.first;
  }
  while (m.last() < newEnd) {
    m.active.push_back(false);
    m.present.push_back(none);
  }
}

struct ToneRef {
  int s, c;
};

// The first cell of every tone, by note.
std::map<const CToneNote*, ToneRef> findTones(const CToneTable& t) {
  // A cell without a predecessor begins a tone, so one scan finds them all. The check below is
  // EXPECT and not ASSERT because gtest's ASSERT macros need a function that returns void.
  std::map<const CToneNote*, ToneRef> tones;
  for (int s = 0; s < t.getNumSamples(); ++s)
    for (int c = 0; c < t.getSample(s).getNumTones(); ++c)
      if (t.getCell(s, c).prev == -1) {
        const CToneNote* n = t.getCell(s, c).note;
        EXPECT_EQ(tones.count(n), 0u) << "two tones share a note";
        tones[n] = {s, c};
      }
  return tones;
}

// The invariants every edit keeps, and agreement with the model.
void checkTable(const CToneTable& t, const Model& model, const std::string& step) {
  // An ASSERT here leaves only this function, so the caller has to look for a fatal failure
  // itself.
  SCOPED_TRACE(step);
  int cellsSeen = 0;
  for (int s = 0; s < t.getNumSamples(); ++s) {
    const auto& cells = t.getSample(s).cells;
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
      const CTableTone& x = cells[c];
      ASSERT_NE(x.note, nullptr);
      ASSERT_EQ(x.note->table, &t);
      ASSERT_EQ(t.getNote(x.note->getIndex()), x.note);
      // The bounds are asserted before the neighbour is read, since the index passed to getCell
      // comes from the very link under test.
      if (x.prev != -1) {
        ASSERT_GT(s, 0);
        ASSERT_LT(x.prev, t.getSample(s - 1).getNumTones());
        ASSERT_EQ(t.getCell(s - 1, x.prev).next, c) << "link back at " << s << "/" << c;
        ASSERT_EQ(t.getCell(s - 1, x.prev).note, x.note);
      }
      if (x.next != -1) {
        ASSERT_LT(s + 1, t.getNumSamples());
        ASSERT_LT(x.next, t.getSample(s + 1).getNumTones());
        ASSERT_EQ(t.getCell(s + 1, x.next).prev, c) << "link forward at " << s << "/" << c;
      }
      ++cellsSeen;
    }
  }
  const auto tones = findTones(t);
  ASSERT_EQ(tones.size(), model.size());
  int cellsInTones = 0;
  for (const auto& [note, ref] : tones) {
    auto it = model.find(note);
    ASSERT_NE(it, model.end()) << "a tone the model does not know";
    const ModelTone& m = it->second;
    std::vector<int> idx;
    t.getToneCellIndices(ref.s, ref.c, idx);
    ASSERT_EQ(ref.s, m.first);
    ASSERT_EQ(idx.size(), m.active.size());
    cellsInTones += static_cast<int>(idx.size());
    int activeRuns = 0, lineRuns[kProfiles] = {}, neededCells = 0;
    for (size_t i = 0; i < idx.size(); ++i) {
      const int s = ref.s + static_cast<int>(i);
      const CTableTone& x = t.getCell(s, idx[i]);
      ASSERT_EQ(bool(x.active), bool(m.active[i])) << "active at " << s;
      if (t.isToneStart(s, idx[i])) ++activeRuns;
      for (int k = 0; k < kProfiles; ++k) {
        if (!note->hasWave[k]) continue;
        ASSERT_EQ(x.isPresent(k), m.present[i][k]) << "line " << k << " at " << s;
        if (t.isWaveStart(s, idx[i], k)) ++lineRuns[k];
      }
      if (needed(m, note, i)) ++neededCells;
    }
    // Zero is allowed, because a tone may be held by wave lines alone.
    EXPECT_LE(activeRuns, 1);
    for (int k = 0; k < kProfiles; ++k) EXPECT_LE(lineRuns[k], 1) << "profile " << k;
    EXPECT_GE(neededCells, 1);
  }
  // Equal totals show that the walks from the first cells reach the whole table; a second tone
  // hidden behind a shared note would leave this sum short.
  EXPECT_EQ(cellsInTones, cellsSeen);
}

// ranges[i] belongs to order[i]. The map is sorted by note address, so without order nothing would
// tell which tone a range came from once the table has changed.
std::vector<CToneRange> currentRanges(const CToneTable& t,
                                      std::vector<const CToneNote*>& order) {
  std::vector<CToneRange> ranges;
  order.clear();
  for (const auto& [note, ref] : findTones(t)) {
    CToneRange r{};
    t.getToneRange(ref.s, ref.c, r);
    ranges.push_back(r);
    order.push_back(note);
  }
  return ranges;
}

// The ranges the caller held for the other tones must still name them.
void checkRanges(const CToneTable& t, const std::vector<CToneRange>& ranges,
                 const std::vector<const CToneNote*>& order, const CToneNote* edited,
                 const std::string& step) {
  SCOPED_TRACE(step + ": ranges");
  const auto tones = findTones(t);
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == edited) continue;
    auto it = tones.find(order[i]);
    ASSERT_NE(it, tones.end());
    CToneRange r{};
    t.getToneRange(it->second.s, it->second.c, r);
    EXPECT_EQ(ranges[i], r);
  }
}

std::vector<uint8_t> storeBytes(CToneTable& t) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  t.serialize(ar);
  return f.data();
}

void loadBytes(CToneTable& t, const std::vector<uint8_t>& bytes) {
  CMemFile f(bytes);
  CArchive ar(f, CArchive::load);
  t.serialize(ar);
  EXPECT_EQ(ar.bytesLeft(), 0u);
}

void runSequence(uint64_t seed, int steps) {
  seedRandom(seed);
  CToneTable t;
  t.setNumSamples(kSamples);
  Model model;
  for (int step = 0; step < steps; ++step) {
    const auto tones = findTones(t);
    std::vector<const CToneNote*> order;
    std::vector<CToneRange> ranges = currentRanges(t, order);
    const int op = tones.empty() ? 0 : randomInt(0, 7);
    // A random existing tone.
    auto pick = tones.begin();
    std::advance(pick, tones.empty() ? 0 : randomInt(0, static_cast<int>(tones.size()) - 1));
    const CToneNote* target = tones.empty() ? nullptr : pick->first;
    const ToneRef ref = tones.empty() ? ToneRef{0, 0} : pick->second;
    std::string name = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op ";
    int s = -1, c = -1;
    switch (op) {
      case 0: {  // insert
        name += "insert";
        const int n = randomInt(1, 6);
        const int s0 = randomInt(0, kSamples - n);
        // The active run lies inside the new cells and has at least one sample, so an inserted
        // tone is never empty: n = 4 and s0 = 10 put a0 in 10..13 and a1 in a0..13.
        const int a0 = randomInt(s0, s0 + n - 1), a1 = randomInt(a0, s0 + n - 1);
        CToneNote* note = t.addNote();
        ModelTone m;
        m.first = s0;
        std::vector<CTableTone> cells(static_cast<size_t>(n));
        const int k = randomInt(0, kProfiles - 1);
        const bool line = random01() < 0.5;
        const int w0 = randomInt(s0, s0 + n - 1), w1 = randomInt(w0, s0 + n - 1);
        if (line) note->hasWave[k] = 1;
        for (int i = 0; i < n; ++i) {
          const int ss = s0 + i;
          cells[i].note = note;
          cells[i].active = ss >= a0 && ss <= a1;
          std::array<bool, kProfiles> p{};
          if (line && ss >= w0 && ss <= w1) {
            // 127 is the lowest level code that counts as present, so a cell drawn here belongs to
            // the line.
            cells[i].levelCodes[k][0] = static_cast<uint8_t>(randomInt(127, 254));
            p[k] = true;
          }
          m.active.push_back(cells[i].active);
          m.present.push_back(p);
        }
        // The model is not trimmed, because insertTone keeps every cell it is given, including
        // edge cells that carry nothing.
        t.insertTone(cells, s0, &c);
        model[note] = m;
        break;
      }
      case 1: {  // remove
        name += "remove";
        // The note may be gone after this call, so target serves only as a key from here on.
        t.removeTone(ref.s, ref.c, &ranges);
        model.erase(target);
        checkRanges(t, ranges, order, target, name);
        break;
      }
      case 2: {  // duplicate
        name += "duplicate";
        t.duplicateTone(ref.s, ref.c, &c);
        const CToneNote* copy = t.getCell(ref.s, c).note;
        ASSERT_NE(copy, target);
        model[copy] = model[target];
        break;
      }
      case 3: {  // split inside the active run, as a note is split
        name += "split";
        CToneRange run{-1, -1, -1, -1};
        t.findActiveSegment(ref.s, ref.c, run);
        // A split needs an active cell on either side: a run of 5..8 allows 6, 7 or 8, and a run
        // of one sample is skipped. The table is unchanged then, so the step needs no check.
        if (run[0] == -1 || run[2] <= run[0]) continue;
        const int at = randomInt(run[0] + 1, run[2]);
        ModelTone& m = model[target];
        ModelTone second;
        const size_t cut = static_cast<size_t>(at - m.first);
        second.first = at;
        second.active.assign(m.active.begin() + cut, m.active.end());
        second.present.assign(m.present.begin() + cut, m.present.end());
        bool keepFirst[kProfiles], keepSecond[kProfiles];
        for (int k = 0; k < kProfiles; ++k) {
          keepFirst[k] = keepSecond[k] = true;
          if (!target->hasWave[k]) continue;
          int lo = -1, hi = -1;
          for (size_t i = 0; i < m.present.size(); ++i)
            if (m.present[i][k]) {
              if (lo < 0) lo = m.first + static_cast<int>(i);
              hi = m.first + static_cast<int>(i);
            }
          if (lo < 0) continue;
          // For a line on 4..6, a split at 4 leaves it wholly to the second tone, one at 7 wholly
          // to the first, and one at 5 gives both a part.
          if (at <= lo) keepFirst[k] = false;
          else if (at > hi) keepSecond[k] = false;
        }
        bool had[kProfiles];
        for (int k = 0; k < kProfiles; ++k) had[k] = target->hasWave[k] != 0;
        // The first half may shrink only now, since the second half and the line extents were read
        // from the full tone.
        m.active.resize(cut);
        m.present.resize(cut);
        t.splitTone(ref.s, ref.c, at, &c);
        const CToneNote* n2 = t.getCell(at, c).note;
        for (int k = 0; k < kProfiles; ++k) {
          EXPECT_EQ(bool(target->hasWave[k]), had[k] && keepFirst[k]) << name << " profile " << k;
          EXPECT_EQ(bool(n2->hasWave[k]), had[k] && keepSecond[k]) << name << " profile " << k;
        }
        model[n2] = second;
        break;
      }
      case 4:
      case 5: {  // tone times
        name += "setToneTimes";
        const int a = randomInt(0, kSamples - 1), b = randomInt(a, std::min(kSamples - 1, a + 8));
        ModelTone& m = model[target];
        // Growing comes first so that every sample of a..b has a cell to switch on. A tone at 5..8
        // moved to 10..12 grows to 5..12, and the trim then cuts the front cells that no line
        // holds.
        growModel(m, a, b);
        for (size_t i = 0; i < m.active.size(); ++i) {
          const int ss = m.first + static_cast<int>(i);
          m.active[i] = ss >= a && ss <= b;
        }
        ASSERT_TRUE(trimModel(m, target));  // the new extent is active
        t.setToneTimes(ref.s, ref.c, a, b, &s, &c, &ranges);
        ASSERT_EQ(s, m.first) << name;
        checkRanges(t, ranges, order, target, name);
        break;
      }
      case 6: {  // define a wave line
        name += "setWaveLine";
        const int k = randomInt(0, kProfiles - 1);
        const int a = randomInt(0, kSamples - 1), b = randomInt(a, std::min(kSamples - 1, a + 8));
        CToneNote* note = const_cast<CToneNote*>(target);
        ModelTone& m = model[target];
        growModel(m, a, b);
        for (size_t i = 0; i < m.present.size(); ++i) {
          const int ss = m.first + static_cast<int>(i);
          m.present[i][k] = ss >= a && ss <= b;
        }
        // Must precede trimModel: without the flag, cells held only by the new line would count as
        // unneeded and be cut.
        note->hasWave[k] = 1;
        ASSERT_TRUE(trimModel(m, target));
        t.setWaveLine(ref.s, ref.c, k, a, b, &s, &c, &ranges);
        ASSERT_EQ(s, m.first) << name;
        checkRanges(t, ranges, order, target, name);
        break;
      }
      case 7: {  // delete a wave line
        name += "deleteWaveLine";
        const int k = randomInt(0, kProfiles - 1);
        CToneNote* note = const_cast<CToneNote*>(target);
        ModelTone& m = model[target];
        // Clearing the flag for a moment makes trimModel work out the tone without this line; it
        // is set again so that deleteWaveLine starts with the line defined, even when the note had
        // none.
        note->hasWave[k] = 0;
        const bool kept = trimModel(m, target);
        note->hasWave[k] = 1;
        t.deleteWaveLine(ref.s, ref.c, k, &s, &c, &ranges);
        // A tone that only this line held disappears, which the call reports as sample -1.
        if (kept) {
          ASSERT_EQ(s, m.first) << name;
        } else {
          ASSERT_EQ(s, -1) << name;
          model.erase(target);
        }
        checkRanges(t, ranges, order, target, name);
        break;
      }
    }
    checkTable(t, model, name);
    if (testing::Test::HasFatalFailure()) return;
  }
  // The archive keeps the runs, not the cells between them, so a table whose
  // tones begin with cells that carry nothing (a split leaves them) may come
  // back in another tone order; from then on store and load are stable.
  const std::vector<uint8_t> first = storeBytes(t);
  CToneTable once, twice;
  loadBytes(once, first);
  const std::vector<uint8_t> second = storeBytes(once);
  // Only the sizes are compared here, as the tones may have changed order; the second round trip
  // must match byte for byte.
  EXPECT_EQ(second.size(), first.size()) << "seed " << seed;
  loadBytes(twice, second);
  EXPECT_EQ(storeBytes(twice), second) << "seed " << seed;
}

TEST(ToneTableEditSequenceTest, RandomEditsKeepTheInvariants) {
  for (uint64_t seed : {1u, 2u, 3u, 42u, 1234u}) runSequence(seed, 400);
}

}  // namespace
