/*
 * Holds the archive forms that the dialog records are built from. In each function one branch
 * writes and the other reads in the same order into locals, which are assigned to the caller's
 * fields last. An exception midway therefore leaves those fields as they were. Ranges are left to
 * the records.
 */
#include "dialogs/records/SharedDlgConf.h"

#include "platform/Archive.h"

int32_t serializeVersion(CArchive& ar, int32_t current) {
  // io works in the archive's direction: storing writes current and returns it, loading overwrites
  // v.
  int32_t v = current;
  ar.io(v);
  return v;
}

// A partial read may have written into its target: read into a local.
template <typename T>
void serializeOne(CArchive& ar, T& value) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << value;
    return;
  }
  int32_t v;
  T x;
  ar >> v >> x;
  value = x;
}

void serializeOneInt(CArchive& ar, int32_t& value) { serializeOne(ar, value); }

void serializeOneDouble(CArchive& ar, double& value) { serializeOne(ar, value); }

void serializeThreeInts(CArchive& ar, int32_t& a, int32_t& b, int32_t& c) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << a << b << c;
    return;
  }
  int32_t v, x, y, z;
  ar >> v >> x >> y >> z;
  a = x;
  b = y;
  c = z;
}

void serializeIntDouble(CArchive& ar, int32_t& a, double& b) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << a << b;
    return;
  }
  int32_t v, x;
  double y;
  ar >> v >> x >> y;
  a = x;
  b = y;
}

void serializeIntTwoDoubles(CArchive& ar, int32_t& a, double& b, double& c) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << a << b << c;
    return;
  }
  int32_t v, x;
  double y, z;
  ar >> v >> x >> y >> z;
  a = x;
  b = y;
  c = z;
}

int32_t checkedCount(CArchive& ar, int32_t count, uint64_t minItemBytes) {
  if (count <= 0) return 0;
  // Widening to 64 bits before multiplying avoids an int32 overflow: 2,000,000,000 items of 8
  // bytes give 16,000,000,000. The cast is sound because counts of 0 or less have already
  // returned.
  if (static_cast<uint64_t>(count) * minItemBytes > ar.bytesLeft())
    throw CArchiveException(CArchiveException::endOfFile, "count beyond the end of the archive");
  return count;
}

void serializeTextGrid(CArchive& ar, CTextGrid& grid) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(grid.size());
    for (const auto& column : grid) {
      ar << static_cast<int32_t>(column.size());
      for (const auto& entry : column) ar << entry;
    }
    return;
  }
  int32_t columns = 0;
  ar >> columns;
  // A column holds at least its entry count, an entry its length byte.
  columns = checkedCount(ar, columns, 4);
  // Starting from a full grid of empty texts fills whatever the archive lacks.
  CTextGrid t(textGridSize, std::vector<std::string>(textGridSize));
  for (int32_t c = 0; c < columns; ++c) {
    int32_t entries = 0;
    ar >> entries;
    entries = checkedCount(ar, entries, 1);
    for (int32_t e = 0; e < entries; ++e) {
      std::string s;
      ar >> s;
      // Entries beyond 7 x 7 are still read, then dropped, so that the archive stands at the next
      // field afterwards.
      if (c < textGridSize && e < textGridSize) t[c][e] = std::move(s);
    }
  }
  grid = std::move(t);
}

void serializeDoubleVector(CArchive& ar, std::vector<double>& v,
                           const std::vector<double>& defaults) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(v.size());
    for (double x : v) ar << x;
    return;
  }
  int32_t count = 0;
  ar >> count;
  count = checkedCount(ar, count, 8);
  // Stored values overwrite the defaults from the front. With four defaults of 1.0 and the stored
  // values 0.5 and 0.7, the result is 0.5, 0.7, 1.0, 1.0.
  std::vector<double> t = defaults;
  for (int32_t i = 0; i < count; ++i) {
    double x;
    ar >> x;
    if (static_cast<size_t>(i) < t.size()) t[static_cast<size_t>(i)] = x;
  }
  v = std::move(t);
}
