#pragma once
#include <array>
#include <cstdint>

// The stored layout of one wave window: 25 int32 values. The wave-pool
// document keeps one per window in its file; the wave view fills and reads
// them. This header fixes the order of the values; the document's file
// format archives them.
struct CWaveViewState {
  // The frame's window placement: 44 bytes as 11 int32 (length, flags, show
  // command, minimised and maximised positions, normal rectangle).
  std::array<int32_t, 11> m_placement{};
  int32_t m_nCtrlPaneWidth = 0;
  int32_t m_scrollX = 0;
  int32_t m_scrollY = 0;
  int32_t m_bRangeMarked = 1;
  int32_t m_nRangeStart = 0;
  int32_t m_nRangeEnd = 0;
  int32_t m_nCurPos = 0;
  int32_t m_bGrid10s = 1;
  int32_t m_bGrid1s = 0;
  int32_t m_bGrid100ms = 0;
  int32_t m_bGrid10ms = 0;
  int32_t m_nZoom = 500;
  int32_t m_nChannelSel = 0;
  int32_t m_bFollowPlay = 1;

  // Indices of the values (0..10 are the placement).
  enum Index {
    idxCtrlPaneWidth = 11,
    idxScrollX = 12,
    idxScrollY = 13,
    idxRangeMarked = 14,
    idxRangeStart = 15,
    idxRangeEnd = 16,
    idxCurPos = 17,
    idxGrid10s = 18,
    idxGrid1s = 19,
    idxGrid100ms = 20,
    idxGrid10ms = 21,
    idxZoom = 22,
    idxChannelSel = 23,
    idxFollowPlay = 24,
    valueCount = 25,
  };
  static constexpr int32_t placementLength = 44;

  std::array<int32_t, valueCount> toValues() const;
  static CWaveViewState fromValues(const std::array<int32_t, valueCount>& v);
  bool operator==(const CWaveViewState&) const = default;
};
