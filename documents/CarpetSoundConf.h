#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;

// How the tone carpet sounds in the carpet sound mode of a spectrum window
// (dialog "Sound-Einstellungen Tonteppich").
class CCarpetSoundConf {
 public:
  // 0 the stored overtone structure, otherwise the most similar instrument of
  // the list.
  int32_t kind = 1;
  std::vector<std::string> instrumentNames{"Klavier [Std]"};
  int32_t similarityMeasure = 0;  // 0 correlation, 1 scalar product
  int32_t exactSemitone = 1;      // 1 the exact semitone, 0 the pitch centre of each semitone
  double threshold = 0.2;         // least similarity m that sounds
  double volumeFactor = 1.0;
  double volumeWeight = 1.0;
  double volumeShift = -0.2;  // volume = factor × max(0, weight × m + shift)

  // Version 1 (read, not tested). Loading keeps the switches 0 or 1 and the
  // numbers finite, takes nothing over when the archive ends early, and
  // refuses a name count that the bytes left cannot hold.
  void Serialize(CArchive& ar);
  friend bool operator==(const CCarpetSoundConf&, const CCarpetSoundConf&) = default;
};

// Owns the carpet-sound settings of a window record. A copy gets its own
// object equal to the source's; assignment assigns into the object it has.
class CCarpetSoundHolder {
 public:
  CCarpetSoundHolder() : m_conf(std::make_unique<CCarpetSoundConf>()) {}
  CCarpetSoundHolder(const CCarpetSoundHolder& o) : m_conf(std::make_unique<CCarpetSoundConf>(*o.m_conf)) {}
  CCarpetSoundHolder& operator=(const CCarpetSoundHolder& o) {
    *m_conf = *o.m_conf;
    return *this;
  }
  ~CCarpetSoundHolder() = default;

  CCarpetSoundConf& get() { return *m_conf; }
  const CCarpetSoundConf& get() const { return *m_conf; }
  CCarpetSoundConf* operator->() { return m_conf.get(); }
  const CCarpetSoundConf* operator->() const { return m_conf.get(); }
  friend bool operator==(const CCarpetSoundHolder& a, const CCarpetSoundHolder& b) { return *a.m_conf == *b.m_conf; }

 private:
  std::unique_ptr<CCarpetSoundConf> m_conf;
};
