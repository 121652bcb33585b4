/*
 * Turns the window layout into a flat array of 25 values and back. Both directions walk the same
 * pointer list, so they cannot disagree about the order.
 */
#include "records/WaveViewState.h"

#include <cstddef>

using std::size_t;

namespace {

// The fields in value order, after the placement.
template <typename S>
auto fieldList(S& s) {
  // The order must match the Index enum: entry 11, the zoom, lands at 11 + 11 = 22. For a const
  // object the pointers are const too.
  return std::array{&s.m_nCtrlPaneWidth, &s.m_scrollX,     &s.m_scrollY,    &s.m_bRangeMarked,
                    &s.m_nRangeStart,    &s.m_nRangeEnd,   &s.m_nCurPos,    &s.m_bGrid10s,
                    &s.m_bGrid1s,        &s.m_bGrid100ms,  &s.m_bGrid10ms,  &s.m_nZoom,
                    &s.m_nChannelSel,    &s.m_bFollowPlay};
}

}  // namespace

std::array<int32_t, CWaveViewState::valueCount> CWaveViewState::toValues() const {
  std::array<int32_t, valueCount> v{};
  for (size_t i = 0; i < m_placement.size(); ++i) v[i] = m_placement[i];
  const auto fields = fieldList(*this);
  for (size_t i = 0; i < fields.size(); ++i) v[idxCtrlPaneWidth + i] = *fields[i];
  return v;
}

CWaveViewState CWaveViewState::fromValues(const std::array<int32_t, valueCount>& v) {
  CWaveViewState s;
  for (size_t i = 0; i < s.m_placement.size(); ++i) s.m_placement[i] = v[i];
  const auto fields = fieldList(s);
  // Values are taken over unchecked.
  for (size_t i = 0; i < fields.size(); ++i) *fields[i] = v[idxCtrlPaneWidth + i];
  return s;
}
