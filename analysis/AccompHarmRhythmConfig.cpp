/*
 * Builds, edits and stores how an accompaniment plays within one bar. Two sorted lists hold
 * positions in beats, and a third holds one pattern for each gap between neighbouring rhythm
 * bounds, so bounds and areas have to change together. Presets start from a reset and then replace
 * what differs, while the add and remove calls edit single bounds. Loading fills a temporary
 * object, repairs values that do not fit, and only then replaces the current one.
 */
#include "analysis/AccompHarmRhythmConfig.h"

#include "analysis/model/VectorArchive.h"
#include "framework/Error.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxGrid = 32;

// The product is formed in 64 bits and capped before it is narrowed. Factor 2 gives 8 for
// denominator 4, and 32 for denominator 16 or more.
int grid2(int64_t d, int factor) { return static_cast<int>(std::min<int64_t>(factor * d, kMaxGrid)); }

// Each position is a product and not a running sum, so no rounding error builds up. With step 1 or
// 0.5 the last entry is exactly n: n = 3 and step 0.5 give seven bounds, hence six areas.
std::vector<double> beatBounds(int n, double step) {
  std::vector<double> v;
  for (int i = 0; i * step <= n; ++i) v.push_back(i * step);
  return v;
}

// The fewest bytes a stored pattern record takes (a version-1 record).
constexpr uint64_t kMinPatternBytes = 16;

void serializeDoubles(CArchive& ar, std::vector<double>& v) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(v.size());
    for (double x : v) ar << x;
    return;
  }
  v.resize(vector_archive_detail::readCount(ar, sizeof(double)));
  for (double& x : v) ar >> x;
}

}  // namespace

// The reads must follow the order of the store branch. A new field needs a higher version number
// and its own version test here, or older records would be read out of step.
void CAccompPatternRecord::serialize(CArchive& ar) {
  int32_t version = 4;
  ar.io(version);
  if (ar.IsStoring()) {
    ar << type << toneSelection << specialTonesActive;
    serializeVector(ar, specialTones);
    ar << grid << brokenDirection << sustain;
    return;
  }
  CAccompPatternRecord r;
  if (version < 2) {
    int32_t t = 0, g = 0, s = 0;
    ar >> t >> g >> s;
    r.type = t;
    r.toneSelection = 0;
    // For the other types the stored grid is dropped and the default of 8 stays.
    if (t == repeatedChords || t == brokenChords) r.grid = g;
    // The old sustain codes 1, 2 and 4 become 0, 1 and 2; another code leaves the default 1.
    if (t == brokenChords) {
      if (s == 1) r.sustain = 0;
      else if (s == 2) r.sustain = 1;
      else if (s == 4) r.sustain = 2;
    }
  } else {
    ar >> r.type >> r.toneSelection;
    if (version >= 3) {
      ar >> r.specialTonesActive;
      const uint32_t n = vector_archive_detail::readCount(ar, sizeof(int32_t));
      std::vector<int32_t> tones(4, 0);
      // Flags beyond the fourth are read and dropped, because the grid follows them in the
      // archive. With fewer than four, the rest stay 0.
      for (uint32_t i = 0; i < n; ++i) {
        int32_t flag = 0;
        ar >> flag;
        if (i < 4) tones[i] = flag;
      }
      if (std::find(tones.begin(), tones.end(), 1) == tones.end()) tones[0] = 1;
      r.specialTones = tones;
    }
    ar >> r.grid;
    if (version >= 4) ar >> r.brokenDirection;
    ar >> r.sustain;
  }
  // The grid is divided by, the codes pick menu texts and playing styles.
  const CAccompPatternRecord def;
  r.grid = ar.clampInto(r.grid, 1, kMaxGrid);
  r.type = ar.inRangeOr<int32_t>(r.type, rest, brokenChords, def.type);
  r.toneSelection = ar.inRangeOr(r.toneSelection, 0, 2, def.toneSelection);
  r.brokenDirection = ar.inRangeOr(r.brokenDirection, 0, 1, def.brokenDirection);
  r.sustain = ar.inRangeOr(r.sustain, 0, 2, def.sustain);
  *this = std::move(r);
}

CAccompHarmRhythmConfig::CAccompHarmRhythmConfig() { reset(true, CTimeSignature()); }

// The bounds come first because they determine the number of areas. Numerator 6 gives bounds 0, 3,
// 6 and two areas; 3 or 5 gives one area over the whole bar.
void CAccompHarmRhythmConfig::reset(bool brokenChords, CTimeSignature ts) {
  timeSig = ts;
  const int n = ts.numerator;
  if (n > 3 && n % 2 == 0) {
    harmBounds = {0.0, double(n / 2), double(n)};
    rhythmBounds = harmBounds;
  } else {
    harmBounds = {0.0, double(n)};
    rhythmBounds = harmBounds;
  }
  CAccompPatternRecord area;
  area.type = brokenChords ? CAccompPatternRecord::brokenChords : CAccompPatternRecord::heldChord;
  area.grid = grid2(ts.denominator, 2);
  rhythmAreas.assign(rhythmBounds.size() - 1, area);
}

bool CAccompHarmRhythmConfig::setTimeSignature(bool brokenChords, CTimeSignature ts) {
  const CTimeSignature old = timeSig;
  timeSig = ts;
  if (ts.numerator == old.numerator) {
    if (ts.denominator == old.denominator) return false;
    // Bounds are in beats and stay valid, so only the grids change. From denominator 4 to 8 a grid
    // of 8 becomes 16. The cap can lose detail: 32 stays 32, and becomes 16 on the way back.
    const double f = double(ts.denominator) / old.denominator;
    for (CAccompPatternRecord& a : rhythmAreas)
      a.grid = static_cast<int32_t>(std::clamp(std::round(a.grid * f), 1.0, double(kMaxGrid)));
    return true;
  }
  reset(brokenChords, ts);
  return true;
}

void CAccompHarmRhythmConfig::setPreset(int preset, CTimeSignature ts) {
  const int64_t dc = timeSig.denominator;
  const int gQ = static_cast<int>(std::min<int64_t>(dc, INT32_MAX));
  const int g8 = grid2(dc, 2), g16 = grid2(dc, 4);
  reset(true, ts);
  const int n = ts.numerator;

  // Sets the rhythm bounds and gives every area the default pattern with
  // the type and grid of fn(j).
  auto areas = [&](std::vector<double> bounds, auto fn) {
    rhythmBounds = std::move(bounds);
    // Sizing the areas from the new bounds keeps one area per gap. The list needs at least one
    // bound, or size() - 1 would wrap round.
    rhythmAreas.assign(rhythmBounds.size() - 1, CAccompPatternRecord());
    for (size_t j = 0; j < rhythmAreas.size(); ++j) fn(static_cast<int>(j), rhythmAreas[j]);
  };
  auto set = [](CAccompPatternRecord& a, int type, int grid) {
    a.type = type;
    a.grid = grid;
  };
  auto each = [&](int type, int grid) {
    for (CAccompPatternRecord& a : rhythmAreas) {
      // A negative type keeps the broken chords that reset has set; presets 4 to 6 use this to
      // change the grid alone.
      if (type >= 0) a.type = type;
      a.grid = grid;
    }
  };
  using P = CAccompPatternRecord;

  switch (preset) {
    case 0: reset(false, ts); break;
    case 1: each(P::repeatedChords, gQ); break;
    case 2: each(P::repeatedChords, g8); break;
    case 3: each(P::repeatedChords, g16); break;
    case 4: each(-1, gQ); break;
    case 5: each(-1, g8); break;
    case 6: each(-1, g16); break;
    case 7:
      harmBounds = beatBounds(n, 1);
      areas(beatBounds(n, 1), [&](int, P& a) { set(a, P::heldChord, g8); });
      break;
    case 8:
      reset(false, ts);
      // For n = 4 the bounds 0, 2, 4 become 0, 2, 3, 4, and the harmony bounds stay. In a one-beat
      // bar n - 1 is the bar start, so there is nothing to split.
      if (n >= 2) addRhythmBound(n - 1);
      break;
    case 9:
    case 10:
      areas(beatBounds(n, 0.5), [&](int j, P& a) { set(a, j % 2 == 0 ? P::rest : P::heldChord, g8); });
      if (preset == 10) {
        // Fewer than two areas exist only for an empty bar.
        if (rhythmAreas.size() > 1) set(rhythmAreas[1], P::repeatedChords, g16);
        if (!rhythmAreas.empty()) set(rhythmAreas.back(), P::repeatedChords, g16);
      }
      break;
    case 11: {
      std::vector<double> b{0.0};
      // For n = 4 the bounds are 0, 0.5, 1.5, 2.5, 3.5, 4. Areas 0 and n are the two half beats at
      // the ends.
      for (int i = 0; i < n; ++i) b.push_back(i + 0.5);
      b.push_back(n);
      // Three harmony bounds mean a bar split in halves. The middle one moves, for n = 4 from 2 to
      // 2.5, because the whole beat is no longer a rhythm bound.
      if (harmBounds.size() == 3) harmBounds[1] += 0.5;
      areas(b, [&](int j, P& a) {
        if (j == 0 || j == n) set(a, P::brokenChords, 1);
        else set(a, P::heldChord, g8);
      });
      break;
    }
    case 12:
      areas(beatBounds(n, 1), [&](int j, P& a) { set(a, j % 2 == 0 ? P::heldChord : P::repeatedChords, g8); });
      break;
    case 13:
    case 14: {
      std::vector<double> b = beatBounds(n, 1);
      // Preset 13 halves every second beat from the second on, 14 from the first on. For n = 4
      // this gives 0, 1, 1.5, 2, 3, 3.5, 4 or 0, 0.5, 1, 2, 2.5, 3, 4. The areas repeat in threes,
      // which is why the patterns depend on j % 3.
      for (int i = preset == 13 ? 1 : 0; i < n; i += 2) {
        // Kept sorted as addRhythmBound would keep it.
        const double pos = i + 0.5;
        b.insert(std::lower_bound(b.begin(), b.end(), pos), pos);
      }
      if (preset == 13) {
        areas(b, [&](int j, P& a) { set(a, j % 3 == 1 ? P::heldChord : P::brokenChords, g8); });
      } else {
        areas(b, [&](int j, P& a) {
          if (j % 3 == 0) set(a, P::brokenChords, g8);
          else if (j % 3 == 1) set(a, P::heldChord, g8);
          else set(a, P::brokenChords, g16);
        });
      }
      break;
    }
    case 15:
      areas(beatBounds(n, 0.5), [&](int j, P& a) {
        // Eight half-beat areas form a cycle of four beats; a longer bar starts it again, a
        // shorter one uses its beginning.
        switch (j % 8) {
          case 0: case 2: case 6: set(a, P::heldChord, g8); break;
          case 1: set(a, P::brokenChords, g16); break;
          case 4: set(a, P::repeatedChords, g16); break;
          default: set(a, P::brokenChords, g8); break;
        }
      });
      break;
    case 16:
      areas(beatBounds(n, 0.5), [&](int j, P& a) {
        switch (j % 8) {
          case 0: case 6: set(a, P::heldChord, g8); break;
          case 3: set(a, P::repeatedChords, g16); break;
          default: set(a, P::brokenChords, g16); break;
        }
      });
      break;
    case 17:
    case 18: {
      std::vector<double> b;
      for (int i = 0; i < n; ++i) b.push_back(i);
      // Halves the last beat: n = 4 gives 0, 1, 2, 3, 3.5, 4, so areas n - 1 and n are its two
      // halves.
      b.push_back(n - 0.5);
      b.push_back(n);
      areas(b, [&](int, P& a) { set(a, P::heldChord, g16); });
      if (preset == 18) {
        const auto at = [&](int j) -> P* {
          return j >= 0 && j < int(rhythmAreas.size()) ? &rhythmAreas[j] : nullptr;
        };
        if (P* a = at(n - 1)) a->type = P::rest;
        if (P* a = at(n)) set(*a, P::repeatedChords, g16);
        // In a shorter bar, area 1 is part of the halved last beat and must keep the pattern set
        // just above.
        if (n >= 3) set(rhythmAreas[1], P::brokenChords, g16);
      }
      break;
    }
    case 19:
      areas(beatBounds(n, 1), [&](int, P& a) { set(a, P::heldChord, g8); });
      // A one-beat bar keeps its held chord, since a rest would silence all of it.
      if (n >= 2) rhythmAreas[0].type = P::rest;
      break;
    default:
      break;
  }
}

std::string CAccompHarmRhythmConfig::getPresetName(int preset) {
  // The order must match the case numbers in setPreset.
  static const char* const names[numPresets] = {
      "gehaltene Akkorde",
      "wiederholte Akkorde",
      "wiederholte Akkorde, schnell",
      "wiederholte Akkorde, sehr schnell",
      "aufgebrochene Akkorde",
      "aufgebrochene Akkorde, schnell",
      "aufgebrochene Akkorde, sehr schnell",
      "Akkorde mit häufigem Harmonik-Wechsel",
      "letzter Schlag abgeteilt",
      "nachschlagend 1",
      "nachschlagend 2",
      "synkopisch",
      "Pop 1",
      "Pop 2",
      "Pop 3",
      "Rock 1",
      "Rock 2",
      "Tango 1",
      "Tango 2",
      "Walzer"};
  if (preset < 0 || preset >= numPresets)
    fatalError("CAccompHarmRhythmConfig::getPresetName - Invalid preset value");
  return names[preset];
}

void CAccompHarmRhythmConfig::getPresetMenuGroups(std::vector<int>& first, std::vector<int>& last) {
  // Entry i of both lists gives the inclusive ends of group i: 0 to 6, 7 to 8, 9 to 19. The groups
  // cover each preset once, so adding a preset means moving these limits.
  first = {0, 7, 9};
  last = {6, 8, 19};
}

void CAccompHarmRhythmConfig::addHarmBound(double pos) {
  // Outside the bar it could not become a rhythm bound too.
  if (rhythmBounds.empty() || !(pos > rhythmBounds.front() && pos < rhythmBounds.back())) return;
  if (std::find(harmBounds.begin(), harmBounds.end(), pos) != harmBounds.end()) return;
  harmBounds.insert(std::lower_bound(harmBounds.begin(), harmBounds.end(), pos), pos);
  addRhythmBound(pos);
}

// Finds the area that contains pos and repeats its pattern for the second half. With bounds 0, 2,
// 4 and pos 3, k is 2, so area 1 is copied to index 2. Equality is exact, which suits positions
// such as halves and quarters of a beat.
void CAccompHarmRhythmConfig::addRhythmBound(double pos) {
  if (std::find(rhythmBounds.begin(), rhythmBounds.end(), pos) != rhythmBounds.end()) return;
  const auto it = std::lower_bound(rhythmBounds.begin(), rhythmBounds.end(), pos);
  const size_t k = static_cast<size_t>(it - rhythmBounds.begin());
  // Outside the bar there is no area to split: the callers never get here.
  if (k == 0 || k > rhythmAreas.size()) return;
  rhythmBounds.insert(it, pos);
  const CAccompPatternRecord copy = rhythmAreas[k - 1];
  rhythmAreas.insert(rhythmAreas.begin() + static_cast<long>(k), copy);
}

// The rhythm bound at the same place stays, so the areas are untouched.
void CAccompHarmRhythmConfig::removeHarmBound(int index) {
  if (index < 1 || index > int(harmBounds.size()) - 2)
    fatalError("CAccompHarmRhythmConfig::removeHarmBound - Invalid index");
  harmBounds.erase(harmBounds.begin() + index);
}

// The area before the bound takes over the space: removing index 1 from 0, 2, 4 leaves area 0
// running from 0 to 4 with its own pattern. The harmony bound goes too, as it would otherwise lie
// inside an area.
void CAccompHarmRhythmConfig::removeRhythmBound(int index) {
  if (index < 1 || index > int(rhythmBounds.size()) - 2)
    fatalError("CAccompHarmRhythmConfig::removeRhythmBound - Invalid index");
  const double pos = rhythmBounds[index];
  rhythmBounds.erase(rhythmBounds.begin() + index);
  if (index < int(rhythmAreas.size())) rhythmAreas.erase(rhythmAreas.begin() + index);
  const auto h = std::find(harmBounds.begin(), harmBounds.end(), pos);
  if (h != harmBounds.end()) harmBounds.erase(h);
}

int CAccompHarmRhythmConfig::getFinestNoteValue() const {
  int result = 1;
  for (double b : rhythmBounds) {
    const double whole = b / timeSig.denominator;
    int value = 32;
    // Takes the coarsest note value that divides the position. Beat 2.5 with denominator 4 is
    // 0.625 of a whole note, or 5/8, so the value is 8. A position that fits none counts as 32.
    for (int n = 1; n <= 32; n *= 2) {
      if (std::fmod(whole, 1.0 / n) == 0.0) {
        value = n;
        break;
      }
    }
    result = std::max(result, value);
  }
  for (const CAccompPatternRecord& a : rhythmAreas)
    if (a.type == CAccompPatternRecord::repeatedChords || a.type == CAccompPatternRecord::brokenChords)
      result = std::max(result, static_cast<int>(a.grid));
  return result;
}

void CAccompHarmRhythmConfig::serialize(CArchive& ar) {
  int32_t version = 1;
  ar.io(version);
  if (ar.IsStoring()) {
    timeSig.serialize(ar, -1);
    serializeDoubles(ar, harmBounds);
    serializeDoubles(ar, rhythmBounds);
    serializeVector(ar, rhythmAreas);
    return;
  }
  CAccompHarmRhythmConfig r;
  r.timeSig.serialize(ar, -1);
  serializeDoubles(ar, r.harmBounds);
  serializeDoubles(ar, r.rhythmBounds);
  // The minimum is the version-1 size because the archive may hold patterns shorter than those
  // written now.
  serializeVector(ar, r.rhythmAreas, kMinPatternBytes);
  // The cognition walks areas and bounds side by side.
  if (r.rhythmBounds.size() < 2 || r.rhythmAreas.size() != r.rhythmBounds.size() - 1)
    r.reset(true, r.timeSig);
  *this = std::move(r);
}
