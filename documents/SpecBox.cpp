/*
 * Stores, loads and compares the boxes laid over the spectrum, holds their bounds in range and
 * works out values that change across a box's width. A handle writes its version and bounds, then
 * a presence flag, the kind and the box's own versioned record. Loading goes into temporaries that
 * replace the target at the end, so an exception on the way leaves it unchanged. The factories
 * turn a stored kind back into an object, and comparison reuses the store path, so a field that
 * serialize leaves out does not count there either.
 */
#include "documents/SpecBox.h"

#include "framework/NumericHelpers.h"
#include "platform/Archive.h"
#include "recognition/ToneRecog.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

namespace {

[[noreturn]] void refuseSpecBox(const char* what) {
  throw CArchiveException(CArchiveException::badFormat, what);
}

// The pair flag of a record: the program writes only 0 and 1.
int32_t ioPairFlag(CArchive& ar, int32_t n, bool present) {
  // Callers assign the result back to the box, so storing one with n = 5 also sets its n to 1.
  // This keeps ioPair inside its two-element arrays.
  if (ar.IsStoring()) {
    const int32_t stored = n != 0 ? 1 : 0;
    ar << stored;
    return stored;
  }
  // Older records have no flag: nothing is read, and 0 says that a single value follows.
  if (!present) return 0;
  int32_t v = 0;
  ar >> v;
  if (v != 0 && v != 1) refuseSpecBox("invalid box value count");
  return v;
}

// The loop includes n: n = 0 moves v[0] alone, n = 1 both. When loading with n = 0, v[1] keeps its
// default.
void ioPair(CArchive& ar, int32_t n, double v[2]) {
  for (int i = 0; i <= n; ++i) ar.io(v[i]);
}

// Loads into a copy so that a refused record leaves the box as it was.
template <typename Box, typename Fn>
void serializeAtomically(Box& box, CArchive& ar, Fn fn) {
  if (ar.IsStoring()) {
    fn(box, ar);
    return;
  }
  // Starting from a default box also gives fields that an older record lacks their defaults.
  Box r;
  fn(r, ar);
  box = r;
}

// Records of an isolation or volume box: version 2, n, factor[0..n].
template <typename Box>
void serializeFactorBox(Box& box, CArchive& ar) {
  serializeAtomically(box, ar, [](Box& b, CArchive& a) {
    // The initial value is the version written when storing; loading overwrites it, and the checks
    // below then follow the record's own version.
    int32_t version = 2;
    a.io(version);
    b.n = ioPairFlag(a, b.n, version >= 2);
    ioPair(a, b.n, b.factor);
  });
}

void ioBounds(CArchive& ar, CSpecBoxHandle& h) {
  ar.io(h.first);
  ar.io(h.low);
  ar.io(h.end);
  ar.io(h.high);
  if (ar.IsStoring()) return;
  // No bound lies before the first sample or above the top row; the upper
  // ends are held to the spectrum by the project once it is loaded.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  h.first = ar.clampInto(h.first, 0, kMax);
  h.low = ar.clampInto(h.low, 0, kMax);
  h.end = ar.clampInto(h.end, 0, kMax);
  h.high = ar.clampInto(h.high, 0, kMax);
}

int32_t readPresence(CArchive& ar) {
  int32_t present = 0;
  ar >> present;
  if (present != 0 && present != 1) refuseSpecBox("invalid box presence flag");
  return present;
}

}  // namespace

// Clearing both keeps a caller from reusing the groups of a box it asked before.
void CToneViewBox::groupByValue(std::vector<double>& values, std::vector<std::vector<uint8_t>>& flags) const {
  values.clear();
  flags.clear();
}

void CFreqIsolBox::serialize(CArchive& ar) { serializeFactorBox(*this, ar); }
void CFreqVolumeBox::serialize(CArchive& ar) { serializeFactorBox(*this, ar); }
void CToneIsolBox::serialize(CArchive& ar) { serializeFactorBox(*this, ar); }

void CFreqBridgeBox::serialize(CArchive& ar) {
  serializeAtomically(*this, ar, [](CFreqBridgeBox& b, CArchive& a) {
    int32_t version = 1;
    a.io(version);
    a.io(b.from);
    a.io(b.to);
  });
}

void CFreqTransposeBox::serialize(CArchive& ar) {
  serializeAtomically(*this, ar, [](CFreqTransposeBox& b, CArchive& a) {
    int32_t version = 1;
    a.io(version);
    // Here the flag is read for any version, whereas the volume and tone transposition records
    // gained it later.
    b.n = ioPairFlag(a, b.n, true);
    ioPair(a, b.n, b.semitones);
    ioPair(a, b.n, b.oldFactor);
    ioPair(a, b.n, b.newFactor);
  });
}

void CToneVolumeBox::serialize(CArchive& ar) {
  serializeAtomically(*this, ar, [](CToneVolumeBox& b, CArchive& a) {
    int32_t version = 2;
    a.io(version);
    b.n = ioPairFlag(a, b.n, version >= 2);
    ioPair(a, b.n, b.factor);
    ioPair(a, b.n, b.compensation);
  });
}

void CToneTransposeBox::serialize(CArchive& ar) {
  serializeAtomically(*this, ar, [](CToneTransposeBox& b, CArchive& a) {
    // The pair flag is read from version 3 on and the formant correction from version 2 on; a
    // version 1 record keeps correction 0.
    int32_t version = 3;
    a.io(version);
    b.n = ioPairFlag(a, b.n, version >= 3);
    ioPair(a, b.n, b.semitones);
    ioPair(a, b.n, b.oldFactor);
    ioPair(a, b.n, b.newFactor);
    if (a.IsStoring() || version >= 2) a.io(b.formantCorrection);
  });
}

void CToneMultiTransposeBox::serialize(CArchive& ar) {
  serializeAtomically(*this, ar, [](CToneMultiTransposeBox& b, CArchive& a) {
    int32_t version = 3;
    a.io(version);
    // The count written is the constant, while the loop below writes the whole vector. shifts must
    // therefore hold exactly 88 entries, or the record cannot be read back.
    int32_t count = kKeys;
    a.io(count);
    if (count != kKeys) refuseSpecBox("invalid key count of a multi-transposition box");
    for (double& s : b.shifts) a.io(s);
    a.io(b.oldFactor);
    a.io(b.newFactor);
    // Older records get 0 here, not the 0.0001 of a new box, so loading does not add a threshold
    // they never had.
    if (a.IsStoring() || version >= 3) a.io(b.threshold);
    else b.threshold = 0.0;
    if (a.IsStoring() || version >= 2) {
      a.io(b.setFrom);
      a.io(b.setTo);
      a.io(b.setMode);
      a.io(b.setValue);
    }
  });
}

int CToneMultiTransposeBox::countNonZeroValues() const {
  return static_cast<int>(std::count_if(shifts.begin(), shifts.end(), [](double s) { return s != 0; }));
}

// Key k covers the steps 10k to 10k + 9. With shifts 2, -1, 2 on the first three keys, values
// becomes {2, -1}; the first flag row marks steps 0..9 and 20..29, the second 10..19.
void CToneMultiTransposeBox::groupByValue(std::vector<double>& values,
                                          std::vector<std::vector<uint8_t>>& flags) const {
  values.clear();
  flags.clear();
  for (int k = 0; k < kKeys; ++k) {
    const double s = shifts[k];
    if (s == 0) continue;
    auto it = std::find(values.begin(), values.end(), s);
    // Taken before push_back, which may invalidate the iterator. For a new shift it equals the old
    // size, which is the index of the row about to be added.
    size_t i = static_cast<size_t>(it - values.begin());
    if (it == values.end()) {
      values.push_back(s);
      flags.emplace_back(880, 0);
    }
    std::fill_n(flags[i].begin() + 10 * k, 10, uint8_t{1});
  }
}

// The numbers are stored in projects and must match each class's getKind. Callers have to check
// for null.
std::unique_ptr<CFreqViewBox> createFreqViewBox(int kind) {
  switch (kind) {
    case 0: return std::make_unique<CFreqIsolBox>();
    case 1: return std::make_unique<CFreqVolumeBox>();
    case 2: return std::make_unique<CFreqBridgeBox>();
    case 3: return std::make_unique<CFreqTransposeBox>();
    default: return nullptr;
  }
}

std::unique_ptr<CToneViewBox> createToneViewBox(int kind) {
  switch (kind) {
    case 0: return std::make_unique<CToneIsolBox>();
    case 1: return std::make_unique<CToneVolumeBox>();
    case 2: return std::make_unique<CToneTransposeBox>();
    case 3: return std::make_unique<CToneMultiTransposeBox>();
    default: return nullptr;
  }
}

// Each handle owns its box alone, so a copy gets a clone and later edits to one do not show in the
// other.
CSpecBoxHandle::CSpecBoxHandle(const CSpecBoxHandle& o)
    : first(o.first), low(o.low), end(o.end), high(o.high), box(o.box ? o.box->clone() : nullptr) {}

CSpecBoxHandle& CSpecBoxHandle::operator=(const CSpecBoxHandle& o) {
  if (this != &o) {
    first = o.first;
    low = o.low;
    end = o.end;
    high = o.high;
    box = o.box ? o.box->clone() : nullptr;
  }
  return *this;
}

namespace {

void storeHandle(CArchive& ar, CSpecBoxHandle& h, int32_t version) {
  ar << version;
  ioBounds(ar, h);
  ar << int32_t{h.box ? 1 : 0};
  if (h.box) {
    ar << int32_t{h.box->getKind()};
    h.box->serialize(ar);
  }
}

// The presence flag and, when present, the kind and the box's record.
template <typename Factory>
void loadPresentBox(CArchive& ar, CSpecBoxHandle& r, Factory create) {
  if (!readPresence(ar)) return;
  int32_t kind = 0;
  ar >> kind;
  r.box = create(kind);
  if (!r.box) refuseSpecBox("invalid box kind");
  r.box->serialize(ar);
}

}  // namespace

void CSpecBoxHandle::serializeFreq(CArchive& ar, int legacyKind) {
  if (ar.IsStoring()) {
    storeHandle(ar, *this, 2);
    return;
  }
  CSpecBoxHandle r;
  int32_t version = 0;
  ar >> version;
  ioBounds(ar, r);
  if (version == 1) {
    double value = 0;
    // Read for any legacy kind to keep the archive in step; just the isolation and volume boxes
    // use it.
    ar >> value;
    r.box = createFreqViewBox(legacyKind);
    if (!r.box) refuseSpecBox("invalid box kind");
    if (auto* iso = dynamic_cast<CFreqIsolBox*>(r.box.get())) {
      iso->n = 0;
      iso->factor[0] = value;
    } else if (auto* vol = dynamic_cast<CFreqVolumeBox*>(r.box.get())) {
      vol->n = 0;
      vol->factor[0] = value;
    }
  } else {
    loadPresentBox(ar, r, createFreqViewBox);
  }
  *this = std::move(r);
}

void CSpecBoxHandle::serializeTone(CArchive& ar) {
  if (ar.IsStoring()) {
    storeHandle(ar, *this, 1);
    return;
  }
  CSpecBoxHandle r;
  int32_t version = 0;
  ar >> version;
  ioBounds(ar, r);
  // low is the index of a row and ends at 879; high is exclusive and starts at 1.
  r.low = ar.clampInto(r.low, 0, kToneRows - 1);
  r.high = ar.clampInto(r.high, 1, kToneRows);
  loadPresentBox(ar, r, createToneViewBox);
  *this = std::move(r);
}

bool operator==(const CSpecBoxHandle& a, const CSpecBoxHandle& b) {
  if (a.first != b.first || a.low != b.low || a.end != b.end || a.high != b.high) return false;
  if (!a.box || !b.box) return !a.box && !b.box;
  const CSpecBox& boxA = *a.box;
  const CSpecBox& boxB = *b.box;
  // Comparing kinds would not do: the frequency and tone isolation boxes are both kind 0 and store
  // the same fields. typeid needs the references to see the dynamic type.
  if (typeid(boxA) != typeid(boxB)) return false;
  auto bytes = [](const CSpecBox& box) {
    // serialize is not const and may normalise n, so it runs on a clone. With n = 0 the second
    // value is not stored, and boxes differing only there are equal.
    std::unique_ptr<CSpecBox> copy = box.clone();
    CMemFile f;
    CArchive ar(f, CArchive::store);
    copy->serialize(ar);
    return f.detach();
  };
  return bytes(boxA) == bytes(boxB);
}

// The sum is 64 bits wide so that extreme bounds cannot overflow. Both ends are clamped
// separately: 870..880 moved by 20 becomes 879..880, still one row high.
void CSpecBoxHandle::retune(double oldStdPitch, double newStdPitch) {
  const int64_t d = int64_t{stdPitchFrqToShiftTenths(oldStdPitch)} - stdPitchFrqToShiftTenths(newStdPitch);
  low = static_cast<int32_t>(std::clamp<int64_t>(low + d, 0, kToneRows - 1));
  high = static_cast<int32_t>(std::clamp<int64_t>(high + d, 1, kToneRows));
}

bool CSpecBoxHandle::clampBounds(int32_t samples, int32_t rows) {
  const int32_t was[4] = {first, low, end, high};
  // std::clamp is undefined when the upper limit is below the lower. An empty spectrum would give
  // 0..-1 for first, which this turns into 0..0.
  auto into = [](int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, std::max(lo, hi)); };
  first = into(first, 0, samples - 1);
  end = into(end, std::min(1, samples), samples);
  low = into(low, 0, rows - 1);
  high = into(high, std::min(1, rows), rows);
  return first != was[0] || low != was[1] || end != was[2] || high != was[3];
}

double calcBoxRampValue(const CSpecBoxHandle& h, int x, int n, const double values[2]) {
  if (n == 0) return values[0];
  // A box one sample wide would make the divisor below 0.
  if (h.end - h.first <= 1) return 0.5 * (values[0] + values[1]);
  // With first = 10, end = 15 and values 0 and 8, x = 12 gives t = 2 / 4 and the result 4; x = 14,
  // the last sample, gives 8.
  const double t = static_cast<double>(x - h.first) / (h.end - h.first - 1);
  return (1 - t) * values[0] + t * values[1];
}

// The weights add up to 1. With first = 100, end = 201, from = 20 and to = 60, the fade runs from
// 120 to 160, and x = 140 gives 0.5 each. If both points coincide, the middle branch is not
// reached, so its divisor is never 0.
void calcFadeWeights(const CFreqBridgeBox& box, const CSpecBoxHandle& h, int x, double& left, double& right) {
  const double len = h.end - h.first - 1;
  const int p1 = h.first + roundToInt(len * box.from * 0.01);
  const int p2 = h.first + roundToInt(len * box.to * 0.01);
  if (x <= p1) {
    left = 1;
    right = 0;
  } else if (x < p2) {
    const double t = static_cast<double>(x - p1) / (p2 - p1);
    left = 1 - t;
    right = t;
  } else {
    left = 0;
    right = 1;
  }
}

// Leaves one sample free at each edge: with first = 100 and end = 201, 0 percent is 101 and 100
// percent is 199.
void calcPercentRange(const CSpecBoxHandle& h, double fromPercent, double toPercent, int& p1, int& p2) {
  const double len = h.end - h.first - 3;
  p1 = h.first + 1 + roundToInt(len * fromPercent * 0.01);
  p2 = h.first + 1 + roundToInt(len * toPercent * 0.01);
}
