#pragma once
#include "audio/WavePool.h"
#include "framework/BackgrWorkProt.h"

#include <memory>
#include <string>

// What a sound-file reader returned, owned. The pool pointers start as
// non-null junk so that a reader which forgets to clear them is caught.
struct Loaded {
  int result = -1;
  std::unique_ptr<CWavePool> left, right;
  std::string error;
};

using PoolLoader = int (*)(const std::string&, int, CWavePool**, CWavePool**, std::string&,
                           CBackgrWorkProt*);

inline Loaded loadWith(PoolLoader loader, const std::string& path, int keepStereo,
                       CBackgrWorkProt* prot) {
  Loaded r;
  CWavePool* l = reinterpret_cast<CWavePool*>(1);
  CWavePool* rr = reinterpret_cast<CWavePool*>(1);
  r.result = loader(path, keepStereo, &l, &rr, r.error, prot);
  r.left.reset(l);
  r.right.reset(rr);
  return r;
}

// The start of every reader's error text.
inline std::string loadErrorPrefix(const std::string& path) {
  return "Fehler beim Laden der Datei '" + path + "'";
}
