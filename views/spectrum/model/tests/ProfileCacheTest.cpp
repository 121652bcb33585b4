#include "views/spectrum/model/ProfileCache.h"

#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "testsupport/AllocFailure.h"
#include "testsupport/HangGuard.h"
#include "testsupport/ThreadFailure.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Records what a worker posts and lets the test wait for it.
class RecordingTarget : public CNotifyTarget {
 public:
  void postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
    {
      std::lock_guard lock(m_mutex);
      m_posted.push_back({msg, wParam, lParam});
    }
    m_cv.notify_all();
  }
  LRESULT sendMessage(unsigned, WPARAM, LPARAM) override { return 0; }
  void waitForPosts(size_t n) {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_posted.size() >= n; });
  }
  std::vector<CNotifyQueue::Message> posted() {
    std::lock_guard lock(m_mutex);
    return m_posted;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<CNotifyQueue::Message> m_posted;
};

// A computation that writes the sample number into its profile and logs
// the order of samples. At holdAt it signals `reached` and then waits for
// the owner's stop request (holdUntilAbort) or for `release`.
struct Worker {
  CProfileCacheCore& core;
  int holdAt = -1;
  bool holdUntilAbort = false;
  std::latch reached{1};
  std::latch release{1};
  std::mutex mutex;
  std::vector<int> computed;

  explicit Worker(CProfileCacheCore& c) : core(c) {}
  std::function<CProfileCacheCore::Compute()> factory() {
    return [this] {
      return [this](int sample, CProfileCodes& out) {
        {
          std::lock_guard lock(mutex);
          computed.push_back(sample);
        }
        if (sample == holdAt) {
          reached.count_down();
          if (holdUntilAbort) core.waitForAbortRequest();
          else release.wait();
        }
        out.assign(4, static_cast<uint8_t>(sample));
      };
    };
  }
  std::vector<int> log() {
    std::lock_guard lock(mutex);
    return computed;
  }
};

std::vector<int> stepped(int first, int last, int step) {
  std::vector<int> v;
  for (int s = first; s <= last; s += step) v.push_back(s);
  return v;
}

struct CoreFixture : testing::Test {
  RecordingTarget window;
  CProfileCacheCore core{"CToneCache"};
  void SetUp() override { core.init(200, 5000, &window, profileCacheTone); }
};

// ---- Requests, stops and repaints --------------------------------------------

TEST_F(CoreFixture, AFinishedRunFillsEveryStepAndRepaintsOnce) {
  Worker w(core);
  core.doCalc(10, 50, 5, w.factory());
  window.waitForPosts(1);
  core.abortCalc();  // as drawing does before reading
  EXPECT_EQ(w.log(), stepped(10, 50, 5));
  for (int s = 0; s < 200; ++s) {
    const bool wanted = s >= 10 && s <= 50 && s % 5 == 0;
    ASSERT_EQ(core.hasProfile(s), wanted) << s;
    if (wanted) {
      EXPECT_EQ(core.getProfile(s, "getProfilePtr")->front(), s);
    }
  }
  ASSERT_EQ(window.posted().size(), 1u);
  EXPECT_EQ(window.posted()[0].msg, WM_PROFILE_CACHE_READY);
  EXPECT_EQ(window.posted()[0].wParam, WPARAM{profileCacheTone});

  // Kept profiles are skipped: a wider request computes only the new ones.
  core.doCalc(0, 60, 5, w.factory());
  window.waitForPosts(2);
  core.abortCalc();
  std::vector<int> expected = stepped(10, 50, 5);
  for (int s : {0, 5, 55, 60}) expected.push_back(s);
  EXPECT_EQ(w.log(), expected);
}

TEST_F(CoreFixture, TheSameRangeNeitherRestartsNorStops) {
  Worker w(core);
  w.holdAt = 20;
  core.doCalc(0, 40, 10, w.factory());
  w.reached.wait();
  core.doCalc(0, 40, 10, w.factory());
  EXPECT_TRUE(core.isCalculating());
  EXPECT_FALSE(core.abortRequested());
  w.release.count_down();
  window.waitForPosts(1);
  core.abortCalc();
  EXPECT_EQ(w.log(), stepped(0, 40, 10));
  EXPECT_EQ(window.posted().size(), 1u);
}

TEST_F(CoreFixture, ANewRangeStopsTheOldRunAndKeepsItsProfiles) {
  Worker w(core);
  w.holdAt = 20;
  w.holdUntilAbort = true;
  core.doCalc(0, 40, 10, w.factory());
  w.reached.wait();
  // The old run is held at 20 until this request stops it; it finishes 20
  // and never reaches 30.
  core.doCalc(100, 120, 10, w.factory());
  window.waitForPosts(1);
  core.abortCalc();
  EXPECT_EQ(w.log(), (std::vector<int>{0, 10, 20, 100, 110, 120}));
  for (int s : {0, 10, 20, 100, 110, 120}) EXPECT_TRUE(core.hasProfile(s)) << s;
  EXPECT_FALSE(core.hasProfile(30));
  // Only the second run repainted.
  EXPECT_EQ(window.posted().size(), 1u);
}

TEST_F(CoreFixture, AnAbortedRunNeverRepaints) {
  Worker w(core);
  w.holdAt = 10;
  w.holdUntilAbort = true;
  core.doCalc(0, 40, 10, w.factory());
  w.reached.wait();
  core.abortCalc();
  EXPECT_FALSE(core.isCalculating());
  EXPECT_FALSE(core.abortRequested());
  EXPECT_TRUE(window.posted().empty());
  EXPECT_EQ(core.countProfiles(), 2);

  // clear() stops a run too, and frees everything.
  Worker w2(core);
  w2.holdAt = 30;
  w2.holdUntilAbort = true;
  core.doCalc(0, 40, 10, w2.factory());
  w2.reached.wait();
  core.clear();
  EXPECT_EQ(core.countProfiles(), 0);
  EXPECT_EQ(core.getNumSamples(), 200);
  EXPECT_TRUE(window.posted().empty());
}

// A run whose computation runs out of memory ends its thread's work, not
// the program: it still posts, and the owner's next request throws the
// failure on the owner's thread, once; that request is not tried again
// until another one comes.
TEST_F(CoreFixture, AWorkersFailureReachesTheOwnersThreadOnce) {
  Worker w(core);
  auto failing = [&w] {
    return [inner = w.factory()()](int sample, CProfileCodes& out) {
      if (sample == 20) throw std::bad_alloc();
      inner(sample, out);
    };
  };
  core.doCalc(0, 40, 10, failing);
  window.waitForPosts(1);
  EXPECT_THROW(core.doCalc(0, 40, 10, w.factory()), std::bad_alloc);
  EXPECT_FALSE(core.isCalculating());
  EXPECT_NO_THROW(core.doCalc(0, 40, 10, w.factory()));
  EXPECT_FALSE(core.isCalculating());
  EXPECT_EQ(w.log(), (std::vector<int>{0, 10}));
  // Another request runs, and the first one again after it.
  core.doCalc(50, 60, 10, w.factory());
  window.waitForPosts(2);
  core.doCalc(0, 40, 10, w.factory());
  window.waitForPosts(3);
  core.abortCalc();
  for (int s : {0, 10, 20, 30, 40, 50, 60}) EXPECT_TRUE(core.hasProfile(s)) << s;
}

TEST(ProfileCacheCore, TheCapacityFreesEverythingWhenKeptAndNewExceedIt) {
  struct Case {
    int kept;     // profiles 0 .. kept-1, outside the new range
    int first, last, step;
    bool freed;
  } cases[] = {
      {60, 100, 149, 1, true},   // 60 + 50 > 100
      {50, 100, 149, 1, false},  // 50 + 50 = 100
      {60, 100, 198, 2, true},   // 50 samples by step 2
      {60, 100, 137, 1, false},  // 60 + 38
      {60, 0, 59, 1, false},     // all kept inside the new range
  };
  for (const Case& c : cases) {
    RecordingTarget window;
    CProfileCacheCore core("CToneCache");
    core.init(200, 100, &window, profileCacheTone);
    Worker w(core);
    core.doCalc(0, c.kept - 1, 1, w.factory());
    window.waitForPosts(1);
    core.doCalc(c.first, c.last, c.step, w.factory());
    window.waitForPosts(2);
    core.abortCalc();
    const int inRange = (c.last - c.first + c.step) / c.step;
    const bool keptInside = c.first == 0;
    EXPECT_EQ(core.hasProfile(0), !c.freed) << c.kept << " " << c.first;
    EXPECT_EQ(core.countProfiles(), c.freed ? inRange : keptInside ? c.kept : c.kept + inRange)
        << c.kept << " " << c.first;
  }
}

TEST(ProfileCacheCore, NothingHappensBeforeInitAndInitClears) {
  RecordingTarget window;
  CProfileCacheCore core("CToneCache");
  Worker w(core);
  core.doCalc(0, 10, 1, w.factory());
  core.abortCalc();
  core.clear();
  EXPECT_FALSE(core.isCalculating());
  EXPECT_TRUE(w.log().empty());
  EXPECT_FALSE(core.hasProfile(0));

  core.init(20, 0, &window, profileCacheTone);
  EXPECT_EQ(core.getCapacity(), 1);
  core.doCalc(0, 0, 1, w.factory());
  window.waitForPosts(1);
  core.abortCalc();
  EXPECT_TRUE(core.hasProfile(0));
  core.init(8, 10, &window, profileCacheTone);
  EXPECT_EQ(core.getNumSamples(), 8);
  EXPECT_EQ(core.countProfiles(), 0);
}

// A request whose worker cannot be made (an allocation of the start fails,
// or no thread is to be had) leaves nothing that claims to run: the stop,
// the next request and the destructor return.
TEST(ProfileCacheCore, AWorkerThatCannotStartLeavesNothingToWaitFor) {
  CHangGuard hang("a profile cache whose worker did not start");
  RecordingTarget window;
  long failed = 0;
  for (long i = 0;; ++i) {
    hang.at("allocation " + std::to_string(i) + " failed");
    auto core = std::make_unique<CProfileCacheCore>("CToneCache");
    core->init(200, 5000, &window, profileCacheTone);
    Worker w(*core);
    const auto factory = w.factory();
    bool threw = false;
    allocfail::failAt(i);
    try {
      core->doCalc(0, 40, 10, factory);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool hit = allocfail::fired();
    allocfail::disarm();
    if (threw) {
      EXPECT_FALSE(core->isCalculating()) << "allocation " << i;
    }
    core->abortCalc();
    EXPECT_FALSE(core->isCalculating());
    if (!hit) break;
    ++failed;
  }
  EXPECT_GT(failed, 0);

  hang.at("no thread to be had");
  CProfileCacheCore core("CToneCache");
  core.init(200, 5000, &window, profileCacheTone);
  Worker w(core);
  const size_t posted = window.posted().size();
  {
    threadfail::NoThreads none;
    try {
      core.doCalc(0, 40, 10, w.factory());
      ADD_FAILURE() << "no failure";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
    }
    EXPECT_FALSE(core.isCalculating());
    core.abortCalc();
    // The same request, as the next repaint asks for it, waits for another.
    EXPECT_NO_THROW(core.doCalc(0, 40, 10, w.factory()));
    EXPECT_FALSE(core.isCalculating());
  }
  core.doCalc(50, 60, 10, w.factory());
  window.waitForPosts(posted + 1);
  core.doCalc(0, 40, 10, w.factory());
  window.waitForPosts(posted + 2);
  core.abortCalc();
  EXPECT_EQ(w.log(), (std::vector<int>{50, 60, 0, 10, 20, 30, 40}));
}

// The same under a real limit: a new thread's stack finds no room in the
// address space, and the start throws what the system's refusal is.
TEST(ProfileCacheDeath, UnderAnAddressSpaceLimitTheWorkerCannotStartAndNothingWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto requestUnderTheLimit = [] {
    RecordingTarget window;
    CProfileCacheCore core("CToneCache");
    core.init(20, 100, &window, profileCacheTone);
    Worker w(core);
    const auto factory = w.factory();
    // glibc hands the stack of an ended thread to a new one: a default
    // stack larger than any it keeps must be mapped anew.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t{1} << 30);
    pthread_setattr_default_np(&attr);
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages <= 0) std::_Exit(2);
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    int verdict = 4;
    try {
      core.doCalc(0, 9, 1, factory);
    } catch (const std::system_error& e) {
      verdict = e.code() == std::errc::resource_unavailable_try_again ? 0 : 5;
    }
    if (core.isCalculating()) verdict = 6;
    core.abortCalc();
    std::fprintf(stderr, "verdict %d\n", verdict);
    std::fflush(stderr);
    return verdict;
  };
  // The destructor returns too: the child exits after the cache is gone.
  EXPECT_EXIT(std::_Exit(requestUnderTheLimit()), testing::ExitedWithCode(0), "verdict 0");
}

// ---- Programming errors ----------------------------------------------------------

TEST(ProfileCacheDeath, ReadingWhileTheWorkerRunsIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto readWhileRunning = [] {
    RecordingTarget window;
    CProfileCacheCore core("CToneCache");
    core.init(20, 100, &window, profileCacheTone);
    Worker w(core);
    w.holdAt = 3;
    w.holdUntilAbort = true;
    core.doCalc(0, 9, 1, w.factory());
    w.reached.wait();
    core.getProfile(1, "getProfilePtr");
  };
  EXPECT_EXIT(readWhileRunning(), testing::ExitedWithCode(1), "CToneCache::getProfilePtr - Invalid profile access");
}

TEST(ProfileCacheDeath, BadRequestsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int first, last, step;
    const char* message;
  } cases[] = {
      {-1, 5, 1, "CToneCache::doCalc - Invalid sample indices"},
      {0, 20, 1, "CToneCache::doCalc - Invalid sample indices"},
      {6, 5, 1, "CToneCache::doCalc - Invalid sample indices"},
      {0, 5, 0, "CToneCache::doCalc - Invalid step size"},
  };
  for (const Case& c : cases) {
    auto request = [&] {
      RecordingTarget window;
      CProfileCacheCore core("CToneCache");
      core.init(20, 100, &window, profileCacheTone);
      Worker w(core);
      core.doCalc(c.first, c.last, c.step, w.factory());
    };
    EXPECT_EXIT(request(), testing::ExitedWithCode(1), c.message);
  }
}

// ---- The three caches on a small project ---------------------------------------------

// A stereo project of 6 samples whose points lie on 0 Hz, 440 Hz and 880
// Hz; the left channel holds 440 Hz at code 228, the right one is silent
// except where a test sets it.
struct Project {
  CSpektrumDok doc;
  CSpectrumViewModel view;
  RecordingTarget window;

  explicit Project(int channels = 2) {
    for (auto& spec : doc.m_pSpectrum) {
      spec = std::make_unique<CWaveSpectrum>();
      spec->init(6, 3);
      spec->setFrequencies({0.0, 440.0, 880.0});
      for (int s = 0; s < 6; ++s)
        for (int i = 0; i < 3; ++i) {
          spec->getSample(s)[i].amplCode = 127;
          spec->getSample(s)[i].frqOffsetCode = encodeRange16(1, 0.0);
        }
    }
    doc.m_nNumChan = channels;
    for (int s = 0; s < 6; ++s) doc.m_pSpectrum[0]->getSample(s)[1].amplCode = 228;
    view.setDocument(&doc);
  }
};

TEST(ToneCache, ProfilesFollowTheOverlayAndChannelOfTheRequest) {
  constexpr int k440 = (69 - 21) * 10 + 5;  // the centre step of key 69
  struct Case {
    int overlay, channelDisplay;
    uint8_t at440;
  } cases[] = {
      {2, 2, 228},  // left: the point's own level
      {2, 3, 127},  // right: silent
      {0, 2, 127},  // no spectrum content
      {1, 2, 127},
  };
  for (const Case& c : cases) {
    Project p;
    CToneCache cache;
    cache.init(&p.doc, &p.view, &p.window, 5000);
    p.view.m_toneViewBg[0] = c.overlay;
    p.view.m_channelDisplay = c.channelDisplay;
    EXPECT_EQ(cache.getProfilePtr(2), nullptr);
    cache.doCalc(0, 5, 2);
    p.window.waitForPosts(1);
    cache.abortCalc();
    EXPECT_TRUE(cache.hasProfile(4));
    EXPECT_FALSE(cache.hasProfile(5));
    const CProfileCodes* profile = cache.getProfilePtr(2);
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->size(), 880u);
    EXPECT_EQ((*profile)[k440], c.at440) << c.overlay << " " << c.channelDisplay;
    EXPECT_EQ((*profile)[k440 - 30], 127);
    EXPECT_EQ(p.window.posted()[0].wParam, WPARAM{profileCacheTone});
  }
}

TEST(ToneCache, SmoothingAndOvertoneSumsSpreadAroundThePeak) {
  constexpr int k440 = (69 - 21) * 10 + 5;  // the centre step of key 69
  for (int overlay : {3, 5}) {
    Project p;
    CToneCache cache;
    cache.init(&p.doc, &p.view, &p.window, 5000);
    p.view.m_toneViewBg = {overlay, 2, 2, 10};
    p.view.m_channelDisplay = 2;
    cache.doCalc(1, 1, 1);
    p.window.waitForPosts(1);
    cache.abortCalc();
    const CProfileCodes& profile = *cache.getProfilePtr(1);
    EXPECT_GT(profile[k440], 127) << overlay;
    EXPECT_GT(profile[k440 + 1], 127) << overlay;  // inside the smoothing window
    EXPECT_EQ(profile[k440 + 3], 127) << overlay;  // outside it
    if (overlay == 5) {
      EXPECT_GT(profile[k440 - 120], 127);  // 440 Hz is the second overtone of 220 Hz
    }
  }
}

TEST(StereoCache, MasksPassWhereTheChannelsAgree) {
  Project p;
  for (int s = 0; s < 6; ++s) p.doc.m_pSpectrum[1]->getSample(s)[1].amplCode = 228;
  p.view.m_stereoFilterKind = 2;  // intensity ratio in dB
  p.view.m_stereoFilterLo = -1.0;
  p.view.m_stereoFilterHi = 1.0;
  CStereoCache cache;
  cache.init(&p.doc, &p.view, &p.window, 5000);
  cache.doCalc(0, 5, 1);
  p.window.waitForPosts(1);
  cache.abortCalc();
  EXPECT_DOUBLE_EQ(cache.getProfileValue(3, 1), 1.0);
  EXPECT_DOUBLE_EQ(cache.getProfileValue(3, 0), 0.0);  // DC never passes
  EXPECT_EQ(p.window.posted()[0].wParam, WPARAM{profileCacheStereo});

  // The range is copied at the request: a new one needs clear().
  p.view.m_stereoFilterLo = 3.0;
  p.view.m_stereoFilterHi = 6.0;
  cache.clear();
  cache.doCalc(0, 5, 1);
  p.window.waitForPosts(2);
  cache.abortCalc();
  EXPECT_DOUBLE_EQ(cache.getProfileValue(3, 1), 0.0);
}

TEST(ToneEigCache, OvertoneSumsOfTheMonoMix) {
  constexpr int k440 = 69 - 21;
  Project p;
  COTProfileFormat keys;
  keys.initExtToneScala(21, 108, getOTPitchLimit(108), 1, 440.0);
  CToneEigCache cache;
  cache.init(&p.doc, &p.window, keys, 5000);
  cache.doCalc(0, 0, 1, CToneEigSettings{0, 10, false});
  p.window.waitForPosts(1);
  cache.abortCalc();
  EXPECT_GT(cache.getProfileValue(0, k440), 0.0);
  EXPECT_GT(cache.getProfileValue(0, k440 - 12), 0.0);  // a fundamental an octave down
  EXPECT_EQ(cache.getProfileValue(0, k440 + 1), 0.0);
  EXPECT_EQ(p.window.posted()[0].wParam, WPARAM{profileCacheToneEig});
}

TEST(ProfileCacheDeath, InitAndReadErrorsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Project stereo;
  Project mono(1);
  CStereoCache s;
  CToneCache t;
  CToneEigCache e;
  COTProfileFormat f;
  EXPECT_EXIT(s.init(nullptr, &stereo.view, &stereo.window, 1), testing::ExitedWithCode(1),
              "CStereoCache::init - No doc specified");
  EXPECT_EXIT(s.init(&stereo.doc, nullptr, &stereo.window, 1), testing::ExitedWithCode(1),
              "CStereoCache::init - No view specified");
  EXPECT_EXIT(s.init(&mono.doc, &mono.view, &mono.window, 1), testing::ExitedWithCode(1),
              "CStereoCache::init - Doc must have 2 channels");
  EXPECT_EXIT(t.init(nullptr, &stereo.view, &stereo.window, 1), testing::ExitedWithCode(1),
              "CToneCache::init - No doc specified");
  EXPECT_EXIT(t.init(&stereo.doc, &stereo.view, nullptr, 1), testing::ExitedWithCode(1),
              "CToneCache::init - No view specified");
  EXPECT_EXIT(e.init(nullptr, &stereo.window, f, 1), testing::ExitedWithCode(1),
              "CToneEigCache::init - No doc specified");
  EXPECT_EXIT(e.init(&stereo.doc, nullptr, f, 1), testing::ExitedWithCode(1),
              "CToneEigCache::init - No view specified");
  EXPECT_EXIT(s.getProfileValue(0, 0), testing::ExitedWithCode(1),
              "CStereoCache::getProfileValue - Invalid profile access");
  s.init(&stereo.doc, &stereo.view, &stereo.window, 10);
  EXPECT_EXIT(s.getProfileValue(0, 0), testing::ExitedWithCode(1),
              "CStereoCache::getProfileValue - Invalid profile access");
  e.init(&stereo.doc, &stereo.window, f, 10);
  EXPECT_EXIT(e.getProfileValue(0, 0), testing::ExitedWithCode(1),
              "CToneEigCache::getProfileValue - Invalid profile access");
  EXPECT_EXIT(e.doCalc(0, 6, 1, {}), testing::ExitedWithCode(1), "CToneEigCache::doCalc - Invalid sample indices");
}

}  // namespace
