/*
 * Crops a filter table to the smallest rectangle that still holds its nonzero values, rows first
 * and then columns.
 */
#include "audio/FilterKernel.h"

#include <algorithm>

namespace {
bool allZero(const std::vector<double>& row) {
  return std::all_of(row.begin(), row.end(), [](double v) { return v == 0.0; });
}
}  // namespace

CFilterKernel::CFilterKernel() : m_rows{{1.0}} {}

void CFilterKernel::trim() {
  while (m_rows.size() > 1 && allZero(m_rows.front())) {
    m_rows.erase(m_rows.begin());
    --m_rowOrigin;
  }
  while (m_rows.size() > 1 && allZero(m_rows.back())) m_rows.pop_back();
  if (m_rows.empty()) return;
  // Reads r[c] unchecked in each row, so the rows must have equal length. A table of zeros only
  // still keeps one element.
  const auto column = [&](size_t c) {
    return std::all_of(m_rows.begin(), m_rows.end(), [c](const auto& r) { return r[c] == 0.0; });
  };
  while (m_rows.front().size() > 1 && column(0)) {
    for (auto& r : m_rows) r.erase(r.begin());
    --m_columnOrigin;
  }
  while (m_rows.front().size() > 1 && column(m_rows.front().size() - 1))
    for (auto& r : m_rows) r.pop_back();
}
