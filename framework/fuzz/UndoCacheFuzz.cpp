// Undo files: a step is stored in file mode, its undo file is replaced by the
// input, and the undo reads it back. A damaged file must fail the undo with
// its message and leave the document's state as it was.
#include "audio/WavePool.h"
#include "framework/UndoCache.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/MessageService.h"

#include <cstdlib>

namespace {

// An edit of a wave pool: stores the pool, restores it into a new pool that
// replaces the document's only when complete.
class PoolStep : public CUndoStep {
 public:
  PoolStep(CWavePool* pool) : CUndoStep(pool, "Test"), m_pool(pool) {}
  void store(CArchive& ar) override { m_pool->serialize(ar); }
  int getSizeKB() override { return 0; }
  void restore(CArchive& ar) override {
    CWavePool restored;
    restored.serialize(ar);
    *m_pool = restored;
  }

 private:
  CWavePool* m_pool;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made in this order, gone in the reverse: the cache removes its files
  // while its folder and the message service are still there.
  static const qsfuzz::TempDir folder;
  static ScriptedMessageService messages;
  static CUndoCache cache;
  static bool configured = [] {
    setMessageService(&messages);
    return cache.configure(-1, 100000, folder.path());
  }();
  if (!configured) std::abort();
  messages.clear();
  CWavePool pool;
  pool.setSize(8);
  cache.registerDoc(&pool, true);
  if (!cache.pushStep(new PoolStep(&pool))) std::abort();
  const CWavePool before = pool;
  qsfuzz::writeFile(cache.getEntry(&pool, 0)->fileName, qsfuzz::bytes(data, size));
  if (!cache.undo(&pool)) {
    if (pool.getSamples() != before.getSamples() || cache.getLastError().empty()) std::abort();
  }
  volatile double seconds = pool.getSamplePeriod() * pool.getSize();
  (void)seconds;
  cache.unregisterDoc(&pool);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CWavePool pool;
  pool.setSampleRate(11025);
  pool.setSize(12);
  for (int i = 0; i < 12; ++i) pool[i] = static_cast<float>(i) / 12.0f;
  qsfuzz::writeSeed(dir, "pool-step", qsfuzz::store([&](CArchive& ar) { pool.serialize(ar); }));
}
