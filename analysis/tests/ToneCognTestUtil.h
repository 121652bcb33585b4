#pragma once
#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/ToneCogn.h"
#include "framework/FastMath.h"
#include "recognition/CarpetCacheSample.h"
#include "recognition/ToneTable.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

// A small carpet for the tone cognition: level codes per sample and fine
// step (channel mix only), counting every lock.
class FakeCognSource : public CToneCognSource {
 public:
  explicit FakeCognSource(int numSamples, CToneTable* table = nullptr, int numChan = 1)
      : samples(numSamples), m_table(table), m_numChan(numChan) {
    for (CCarpetCacheSample& s : samples) {
      s.toneCodes.assign(880, encodeLevel(0.0));
      if (numChan == 2) s.chanToneCodes.assign(2, s.toneCodes);
    }
  }
  // Level v at fine step q over samples first..last.
  void setLevel(int q, int first, int last, double v) {
    for (int s = first; s <= last; ++s) samples[s].toneCodes[q] = encodeLevel(v);
  }
  int getNumSamples() const override { return int(samples.size()); }
  int getNumChan() const override { return m_numChan; }
  double getSamplePeriod() const override { return 0.01; }
  const CCarpetCacheSample* lockCarpetSample(int sample) override {
    if (sample == throwAt) throw std::runtime_error("carpet sample failed");
    ++locks;
    held.insert(sample);
    return &samples[sample];
  }
  void unlockCarpetSample(const CCarpetCacheSample* sample) override {
    ++unlocks;
    held.erase(int(sample - samples.data()));
  }
  double getFinePitch(int code) const override { return 21 + (code - 4.5) / 10.0; }
  CToneTable* getToneTable() const override { return m_table; }
  void measureOTAmpl(int, int) override { ++measured; }

  std::vector<CCarpetCacheSample> samples;
  int locks = 0, unlocks = 0, measured = 0;
  int throwAt = -1;
  std::multiset<int> held;

 private:
  CToneTable* m_table;
  int m_numChan;
};

// A cognition over a fake carpet with even 4/4 beats.
struct CognFixture {
  CBeatList beats;
  std::vector<CChordSymbolEntry> symbols;
  CChordList chordList;
  CToneTable table;
  FakeCognSource* source = nullptr;
  CToneCogn cogn;

  CognFixture(int numSamples, int beatPeriod, int numChan = 1) {
    for (int i = 0; i * beatPeriod <= numSamples + 4 * beatPeriod; ++i)
      beats.beats.push_back({i * beatPeriod, i % 4, 0, i / 4});
    table.setNumSamples(numSamples);
    auto src = std::make_unique<FakeCognSource>(numSamples, &table, numChan);
    source = src.get();
    CTimeSignature ts;
    cogn.init(CMusicKey(), ts, &beats, &symbols, &chordList, std::move(src));
  }
};

// Fine step of MIDI pitch p at fine position f.
inline int fineStep(int pitch, int f = 5) { return (pitch - 21) * 10 + f; }
