/*
 * Computes the tone view's staff geometry in one pass and answers y lookups on it. calcStaffLayout
 * fixes the step size and each staff's middle line, assigns every key per spelling to one staff,
 * then derives note heads, pitch rows and bands from that. It uses the two lookup methods itself,
 * so m_staffRefY and the key tables must be filled before the later loops run. Without staff rows
 * the lookups return 0 and all pitch rows become kNoRow.
 */
#include "views/spectrum/model/StaffLayout.h"

#include "analysis/model/MusicPitch.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double CStaffLayout::getStaffRowY(int staff, double offset) const {
  if (staff < 0 || staff >= static_cast<int>(m_staffRefY.size())) return 0.0;
  return m_staffRefY[static_cast<size_t>(staff)] - offset * m_staffStep;
}

// The nearest key, clamped to 21..108, picks staff and position; the remainder shifts it by two
// steps per semitone. With the default scale, pitch 60.25 lies half a step above key 60. Beyond
// the range the end key stays and the offset grows.
double CStaffLayout::getStaffPitchY(int p, double pitch) const {
  const int key = std::clamp(roundToInt(pitch) - 21, 0, kKeys - 1);
  const size_t sp = static_cast<size_t>(std::clamp(p + 1, 0, kSpellings - 1));
  const int staff = m_keyStaff[sp][static_cast<size_t>(key)];
  const int pos = m_keyStaffPos[sp][static_cast<size_t>(key)];
  return getStaffRowY(staff, pos + 2.0 * (pitch - (key + 21)) * m_pitchOffsetScale);
}

void calcStaffLayout(CStaffLayout& L, const CStaffLayoutInput& in) {
  const int k = in.keyHeight;
  const int contentHeight = 88 * k;
  // Twelve keys are as high as seven steps: with k = 10 an octave takes 120 pixels and a step
  // about 17.14.
  const double d = k * 12.0 / 7.0;
  // Start from a fresh object: m_minBandHeight is only ever lowered below, so an old minimum would
  // survive.
  L = CStaffLayout();
  L.m_staffLineDist = 2 * d;
  L.m_staffStep = d;
  L.m_lineWidthKeyboard = 2 * d * L.m_tenth;
  L.m_lineWidthStaff = 2 * d / 7;

  const size_t staffCount = in.rows.size();
  std::vector<CMusicKey> keys(staffCount, in.key);
  std::vector<std::vector<int>> keyAlters(staffCount);
  L.m_staffRefY.resize(staffCount);
  for (size_t s = 0; s < staffCount; ++s) {
    const CStaffRowConf& row = in.rows[s];
    const int step = row.clef.getStepOfStaffPos(0);
    // 49 * k is the lower edge of MIDI 60's key, and an untransposed step 60 lies half a step
    // above it. A transposition of 12 puts the staff 7 steps lower, which makes up for the key
    // loop below looking up m + transposition.
    L.m_staffRefY[s] = 49.0 * k - ((step - row.transposition * 7.0 / 12.0 - 60) + 0.5) * d;
    keys[s].transpose(row.transposition);
    keys[s].getStepAlterations(keyAlters[s]);
  }

  CAlterationSet sets[CStaffLayout::kSpellings];
  sets[0].setAllLowered();
  sets[1] = in.alterations;
  sets[2].setAllRaised();
  L.m_staffPosMin.assign(staffCount, 0);
  L.m_staffPosMax.assign(staffCount, -1);
  std::vector<bool> used(staffCount, false);
  for (size_t sp = 0; sp < CStaffLayout::kSpellings; ++sp) {
    std::vector<int> stepTable, alterTable;
    sets[sp].getStepAlterTables(stepTable, alterTable);
    for (size_t key = 0; key < CStaffLayout::kKeys; ++key) {
      const int m = static_cast<int>(key) + 21;
      int bestStaff = 0, bestPos = 0, bestAlter = 0, bestAcc = 0;
      bool found = false;
      for (size_t s = 0; s < staffCount; ++s) {
        CMusicPitch pitch;
        int step = 0;
        const int c = pitch.setFromMidi(keys[s], keyAlters[s], stepTable, alterTable,
                                        m + in.rows[s].transposition, &step);
        const int pos = in.rows[s].clef.getStaffPos(step);
        // The upper staff row keeps a key both place alike.
        if (!found || std::abs(pos) < std::abs(bestPos)) {
          found = true;
          bestStaff = static_cast<int>(s);
          bestPos = pos;
          bestAlter = pitch.alteration;
          // c indexes the key signature's alterations, so a tone altered just as the signature
          // says gets 0, and an unaltered tone on a raised step gets -1.
          bestAcc = pitch.alteration - keyAlters[s][static_cast<size_t>(c)];
        }
      }
      L.m_keyStaff[sp][key] = bestStaff;
      L.m_keyStaffPos[sp][key] = bestPos;
      L.m_keyAlteration[sp][key] = bestAlter;
      L.m_keyAccidental[sp][key] = bestAcc;
      if (!found) continue;
      const size_t s = static_cast<size_t>(bestStaff);
      if (!used[s]) {
        used[s] = true;
        L.m_staffPosMin[s] = L.m_staffPosMax[s] = bestPos;
      } else {
        L.m_staffPosMin[s] = std::min(L.m_staffPosMin[s], bestPos);
        L.m_staffPosMax[s] = std::max(L.m_staffPosMax[s], bestPos);
      }
    }
  }

  for (size_t sp = 0; sp < CStaffLayout::kSpellings; ++sp)
    for (size_t key = 0; key < CStaffLayout::kKeys; ++key) {
      const int staff = L.m_keyStaff[sp][key];
      const int pos = L.m_keyStaffPos[sp][key];
      L.m_keyHeadTop[sp][key] = roundToInt(L.getStaffRowY(staff, pos + L.m_headHalfHeight));
      L.m_keyHeadBottom[sp][key] = roundToInt(L.getStaffRowY(staff, pos - L.m_headHalfHeight));
    }

  // Row r's pitch on the tone scale of MIDI 21..108 in tenths.
  auto rowPitch = [](int r) { return 20.5 + (r + 0.5) * 0.1; };
  for (size_t sp = 0; sp < CStaffLayout::kSpellings; ++sp) {
    auto& bottom = L.m_rowBottomY[sp];
    auto& top = L.m_rowTopY[sp];
    for (int r = 0; r < CStaffLayout::kRows; ++r) {
      const int y = staffCount ? roundToInt(L.getStaffPitchY(static_cast<int>(sp) - 1, rowPitch(r)))
                               : CStaffLayout::kNoRow;
      bottom[static_cast<size_t>(r)] = y >= 0 && y < contentHeight ? y : CStaffLayout::kNoRow;
    }
    for (int r = 0; r < CStaffLayout::kRows; ++r) {
      const int y = bottom[static_cast<size_t>(r)];
      if (y == CStaffLayout::kNoRow) {
        top[static_cast<size_t>(r)] = CStaffLayout::kNoRow;
        continue;
      }
      const int above = r + 1 < CStaffLayout::kRows ? bottom[static_cast<size_t>(r) + 1] : CStaffLayout::kNoRow;
      // A row reaches up to just below the next row's y: y 100 under a next row at 96 gives
      // 97..100. Where the next row is missing or not higher, as when the following key shares the
      // staff position, the row is one pixel high.
      top[static_cast<size_t>(r)] = above != CStaffLayout::kNoRow && above < y ? std::max(above + 1, 0) : y;
    }
  }

  L.m_staffBandTop.assign(staffCount, {});
  L.m_staffBandBottom.assign(staffCount, {});
  for (size_t s = 0; s < staffCount; ++s)
    for (int q = L.m_staffPosMin[s]; q <= L.m_staffPosMax[s]; ++q) {
      const int t = roundToInt(L.getStaffRowY(static_cast<int>(s), q + L.m_bandHalfHeight));
      const int b = roundToInt(L.getStaffRowY(static_cast<int>(s), q - L.m_bandHalfHeight));
      L.m_staffBandTop[s].push_back(t);
      L.m_staffBandBottom[s].push_back(b);
      L.m_minBandHeight = std::min(L.m_minBandHeight, b - t + 1);
    }
  L.m_fontSize = L.m_staffLineDist * L.m_fontSizeFactor;
}
