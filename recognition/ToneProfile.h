#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/OTProfileFormat.h"
#include "recognition/OTStructure.h"

class CWaveSpectrum;
class CSpecSample;

// Tone profiles (one energy per index of a format's extended scale) and
// overtone profiles (one COTStructure per index of its tone scale). All
// functions write into caller-owned vectors, keep no state and may run on
// several threads at once.

// One entry of an overtone map: index p (the map's slot) is where overtone
// k + 1 of the fundamental a (in format A) lies; b is that fundamental's
// index in format B.
struct COTMapEntry {
  int32_t k;
  int32_t a;
  int32_t b;
};
// Four map entries side by side, one for each index of a group of four
// neighbouring indices p: flat positions b * 16 + k in the plausibility and
// a * 16 + k in the result, -1 where that index has no entry left.
struct COTMapSlot {
  int32_t weight[4];
  int32_t target[4];
};

// Per index of A's extended scale, its entries (from buildOTMap in ascending
// k). A plain value once made: the entries' ranges and a regrouping for four
// indices at a time are worked out on construction, so that the mapping
// checks a map in constant time and runs four indices side by side.
class COTMap {
 public:
  COTMap() = default;
  explicit COTMap(std::vector<std::vector<COTMapEntry>> lists);

  size_t size() const { return m_lists.size(); }
  const std::vector<COTMapEntry>& operator[](size_t p) const { return m_lists[p]; }
  std::vector<std::vector<COTMapEntry>>::const_iterator begin() const { return m_lists.begin(); }
  std::vector<std::vector<COTMapEntry>>::const_iterator end() const { return m_lists.end(); }

  // True when every entry lies inside profiles of numPitchesA (a) and
  // numPitchesB (b) structures.
  bool fits(int32_t numPitchesA, int32_t numPitchesB) const;

  // Group g covers the indices 4g..4g+3 with the slots
  // getSlots()[getGroupStarts()[g] .. getGroupStarts()[g + 1]); slot j holds
  // entry j of each index. Only when hasSlots(): every position fits 32 bits.
  bool hasSlots() const { return m_slotsUsable; }
  const std::vector<COTMapSlot>& getSlots() const { return m_slots; }
  const std::vector<uint32_t>& getGroupStarts() const { return m_groupStarts; }
  // The most slots of a group.
  int getMaxGroupSlots() const { return m_maxGroupSlots; }

  size_t getMemSize() const;

 private:
  void prepare();

  std::vector<std::vector<COTMapEntry>> m_lists;
  bool m_hasEntries = false;
  int32_t m_minK = 0, m_maxK = 0, m_minA = 0, m_maxA = 0, m_minB = 0, m_maxB = 0;
  bool m_slotsUsable = false;
  int m_maxGroupSlots = 0;
  std::vector<COTMapSlot> m_slots;
  std::vector<uint32_t> m_groupStarts;
};

// Raises the fundamental of the share strategy, ramping in from loIndex
// (nothing) to hiIndex (full).
struct COTFundBoost {
  double factor = 0.0;
  int32_t loIndex = 0;
  int32_t hiIndex = 0;
};

// The levels of the sample's points summed by the extended-scale index of
// their real frequency's pitch; numExtPitches entries.
void getToneProfileFromSpectrum(const CWaveSpectrum* spectrum, const CSpecSample& sample,
                                const COTProfileFormat& format, std::vector<double>& out);
// Every point feeds each fundamental of which it can be an overtone;
// numPitches entries.
void getOTProfileFromSpectrum(const CWaveSpectrum* spectrum, const CSpecSample& sample,
                              const COTProfileFormat& format, std::vector<COTStructure>& out);
// For a known fundamental frequency f0: each point is assigned to the
// harmonic n = round(F / f0) (1..16) of the fundamental F / n.
void getOTProfileFromSpectrumF0(const CWaveSpectrum* spectrum, const CSpecSample& sample,
                                const COTProfileFormat& format, double f0,
                                std::vector<COTStructure>& out);

// Sliding sum with a window of 2 halfWidth + 1 values scaled to maximum 1;
// terms outside the profile are dropped, nothing renormalised.
void smoothToneProfile(std::vector<double>& profile, int32_t halfWidth, int32_t windowKind,
                       double windowParam);
// The same on each overtone row.
void smoothOTProfile(std::vector<COTStructure>& profile, int32_t halfWidth, int32_t windowKind,
                     double windowParam);
// Keeps what looks like a peak of the width of a Gauss bump: each value is
// scaled by the correlation of its centred neighbourhood with the bump.
void filterHarmToneProfile(std::vector<double>& profile, int32_t halfWidth);
// Keeps only what rose above the mean of the earlier profiles' local maxima
// (most recent first, each of the profile's size).
void filterOnsetToneProfile(const std::vector<const std::vector<double>*>& earlier,
                            std::vector<double>& profile, int32_t spread);
// The mean of both channels.
void getMonoToneProfile(const std::vector<double>& left, const std::vector<double>& right,
                        std::vector<double>& out);
// value k of entry i = tone[i + otOffsets[k]]; tone has numExtPitches entries.
void getOTProfileFromToneProfile(const COTProfileFormat& format, const std::vector<double>& tone,
                                 std::vector<COTStructure>& out);

// For each index of A's extended scale, the fundamentals (in A and in B) of
// which it can be an overtone.
void buildOTMap(const COTProfileFormat& a, const COTProfileFormat& b, COTMap& out);
// Distributes each tone-profile entry over the fundamentals that can explain
// it, weighted by the plausibility (B.numPitches structures). Strategy 0:
// the most plausible takes all; 1: shared in proportion, with the optional
// fundamental boost.
void getOTProfileFromToneProfileMapOT(const COTProfileFormat& a, const COTProfileFormat& b,
                                      const COTMap& map, const std::vector<double>& tone,
                                      int32_t strategy,
                                      const std::vector<COTStructure>& plausibility,
                                      std::vector<COTStructure>& out, const COTFundBoost* boost);
