#pragma once
#include "audio/WavePool.h"
#include "framework/BackgrWorkProt.h"
#include "platform/NotifyTarget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Loads with a progress protocol whose clock runs 10 ms a call, so every
// call may report; percents gets the percentages the window received.
inline Loaded loadWithProgress(PoolLoader loader, const std::string& path, int keepStereo,
                               std::vector<int>& percents) {
  CQueueNotifyTarget window([&](unsigned, WPARAM w, LPARAM) {
    percents.push_back(static_cast<int>(w));
    return LRESULT(1);
  });
  CBackgrWorkProt prot(&window, 0);
  uint64_t now = 0;
  prot.setClock([&] { return now += 10; });
  return loadWith(loader, path, keepStereo, &prot);
}

// The start of every reader's error text.
inline std::string loadErrorPrefix(const std::string& path) {
  return "Fehler beim Laden der Datei '" + path + "'";
}
