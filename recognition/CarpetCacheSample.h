#pragma once
#include <cstdint>
#include <vector>

#include "audio/EnvCache.h"
#include "recognition/OTStructure.h"

class CToneCarpet;

// One stored tone-carpet column unpacked onto the tuned fine scale (one entry
// per fine cell, 880). Entries no carpet cell reaches hold level code 127
// (0.0) and the default structure.
struct CCarpetCacheSample {
  // Level and onset level codes of both channels mixed.
  std::vector<uint8_t> toneCodes;
  std::vector<uint8_t> onsetCodes;
  // Per channel [0] and [1]; empty for a one-channel carpet.
  std::vector<std::vector<uint8_t>> chanToneCodes;
  std::vector<std::vector<uint8_t>> chanOnsetCodes;
  // The cells' overtone codes as stored in the carpet; getStructure decodes
  // them, so a sample costs 18 bytes a cell instead of 130.
  std::vector<COTStructureCode> structureCodes;

  int getNumPitches() const { return static_cast<int>(toneCodes.size()); }
  // The overtone structure of fine cell p, as the carpet cell holds it.
  COTStructure getStructure(int p) const;
  size_t getMemSize() const;
};

// Makes the carpet cache samples of the recogniser's carpet-sample cache.
class CCarpetCacheSampleCreator : public CEnvCacheCreator<CCarpetCacheSample> {
 public:
  // The carpet is not owned; shiftTenths is the tuning shift added to each
  // cell's pitch index.
  void init(const CToneCarpet* carpet, int numPitches, int shiftTenths);
  // The unpacked sample of the carpet's sample key. Fatal without a carpet.
  CCarpetCacheSample* createObject(int key) override;
  // The same into an object the caller reuses: its storage is kept, so a
  // run over many samples needs no fresh memory per sample. Any number of
  // threads at once, each on its own object.
  void fill(int key, CCarpetCacheSample& out) const;

 private:
  const CToneCarpet* m_carpet = nullptr;
  int m_numPitches = 0;
  int m_shiftTenths = 0;
};
