// The view's profile caches: filled by their workers, which repaint the view
// through its message queue, and emptied when the settings they copy change.
#include "SpektrumWindowFixture.h"

#include "audio/DirectSoundDevice.h"
#include "audio/MidiOutDevice.h"
#include "audio/SoundServices.h"
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumSettings.h"
#include "documents/WaveDok.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumFilters.h"
#include "views/spectrum/model/ToneCarpetDriver.h"

#include <QEvent>

#include <functional>
#include <latch>

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Runs the event loop until cond holds; the limit only ends a hung test.
template <typename Cond>
bool waitFor(Cond cond) {
  return QTest::qWaitFor(cond, 120000);
}

class ProfileCacheView : public SpektrumWindow {
 protected:
  // 40 samples with a point at 440 Hz in both channels, then the document
  // update that initialises the caches.
  void SetUp() override {
    for (auto& spec : doc->m_pSpectrum) {
      spec->init(40, 3);
      spec->setFrequencies({0.0, 440.0, 880.0});
      for (int s = 0; s < 40; ++s)
        for (int i = 0; i < 3; ++i) {
          spec->getSample(s)[i].amplCode = i == 1 ? 228 : 127;
          spec->getSample(s)[i].frqOffsetCode = encodeRange16(1, 0.0);
        }
    }
    view->OnUpdate(nullptr, 0, nullptr);
    view->viewport()->installEventFilter(&counter);
    QApplication::processEvents();
  }

  PaintCounter counter;
};

TEST_F(ProfileCacheView, AFinishedWorkerRepaintsTheViewAndTheSettingsEmptyTheCaches) {
  CToneCache& tone = view->toneCache();
  CStereoCache& stereo = view->stereoCache();
  view->model().m_toneViewBg[0] = 2;
  const int before = counter.paints;
  tone.doCalc(0, 39, 1);
  stereo.doCalc(0, 39, 4);
  ASSERT_TRUE(waitFor([&] { return !tone.isCalculating() && !stereo.isCalculating() &&
                                   counter.paints > before; }));
  EXPECT_TRUE(tone.hasProfile(39));
  EXPECT_TRUE(stereo.hasProfile(36));
  EXPECT_FALSE(stereo.hasProfile(37));
  ASSERT_NE(tone.getProfilePtr(7), nullptr);
  EXPECT_EQ((*tone.getProfilePtr(7))[485], 228);

  // A new channel display empties the tone cache only; a new stereo range
  // both.
  view->setChannelDisplayMode(2);
  EXPECT_FALSE(tone.hasProfile(39));
  EXPECT_TRUE(stereo.hasProfile(36));
  tone.doCalc(0, 9, 1);
  ASSERT_TRUE(waitFor([&] { return !tone.isCalculating() && tone.hasProfile(9); }));
  view->setStereoFilterRange(-0.5, 0.5);
  EXPECT_FALSE(tone.hasProfile(9));
  EXPECT_FALSE(stereo.hasProfile(36));

  // An update that keeps the spectrum (hint bit 1) keeps the stereo
  // profiles; one that keeps the carpet (bit 2) keeps the tone profiles.
  stereo.doCalc(0, 3, 1);
  tone.doCalc(0, 3, 1);
  ASSERT_TRUE(waitFor([&] {
    return !tone.isCalculating() && !stereo.isCalculating() && tone.hasProfile(3) && stereo.hasProfile(3);
  }));
  view->OnUpdate(nullptr, 1, nullptr);
  EXPECT_TRUE(stereo.hasProfile(3));
  EXPECT_FALSE(tone.hasProfile(3));
  tone.doCalc(0, 3, 1);
  ASSERT_TRUE(waitFor([&] { return !tone.isCalculating() && tone.hasProfile(3); }));
  view->OnUpdate(nullptr, 2, nullptr);
  EXPECT_FALSE(stereo.hasProfile(3));
  EXPECT_TRUE(tone.hasProfile(3));
}

// What a recogniser holds of one sample: the sum of its tone profile and
// the loud cells of its carpet column, both read through its caches.
struct RecogView {
  double profileSum = 0.0;
  int loudCells = 0;
  bool operator==(const RecogView&) const = default;
};

RecogView readThroughCaches(CSpectrumViewModel& m, int sample) {
  RecogView r;
  if (!m.initToneRecog()) return r;
  std::vector<double>* p = m.m_toneRecog.getToneProfileCacheSample(0, sample, false);
  for (double v : *p) r.profileSum += v;
  m.m_toneRecog.unlockToneProfileCacheSample(p, 0, false);
  CCarpetCacheSample* c = m.m_toneRecog.getCarpetCacheSample(sample);
  for (uint8_t code : c->toneCodes) r.loudCells += decodeLevel(code) > 0.0 ? 1 : 0;
  m.m_toneRecog.unlockCarpetCacheSample(c);
  return r;
}

std::ostream& operator<<(std::ostream& o, const RecogView& r) {
  return o << "{profile sum " << r.profileSum << ", loud cells " << r.loudCells << "}";
}

// Carpet cells at six neighbouring pitches of one column.
void fillCarpetColumn(CToneCarpet& carpet, int sample) {
  std::vector<CToneCarpetCell>& cells = carpet.getSample(sample).getCells();
  cells.clear();
  for (int k = 0; k < 6; ++k) {
    CToneCarpetCell cell;
    cell.level[0] = cell.level[1] = encodeLevel(0.5);
    cell.pitchIndex = static_cast<int16_t>(480 + 10 * k);
    cells.push_back(cell);
  }
}

class EditedView : public ProfileCacheView {
 public:
  void SetUp() override {
    doc->toneTable()->setNumSamples(40);
    doc->m_pToneCarpet->setNumChan(2);
    doc->m_pToneCarpet->setNumSamples(40);
    fillCarpetColumn(*doc->m_pToneCarpet, kSample);
    ProfileCacheView::SetUp();
    view->model().m_rangeMarkOn = true;
    view->model().m_rangeStart = kSample;
    view->model().m_rangeEnd = kSample + 1;
  }
  ~EditedView() override {
    docUndoCache().clearDoc(doc.get());
    spectrumViewHooks().toneViewBackground = nullptr;
  }
  // The tone cache's profile of the sample, or null when it has none.
  const CProfileCodes* toneProfile() {
    view->toneCache().abortCalc();
    return view->toneCache().getProfilePtr(kSample);
  }
  // What a tone cache made now would hold for the sample.
  CProfileCodes freshToneProfile() {
    CSpecSample s;
    view->model().getSpecSample(kSample, s, false);
    CProfileCodes out;
    CToneCache::computeProfile(*doc->m_pSpectrum[0], s, view->model().m_toneViewBg, doc->m_dStdPitch, out);
    return out;
  }

  static constexpr int kSample = 7;
  ScriptedMessageService messages;
  ScopedMessageService scope{messages};
  CSpektrumSettings settings;
  CFilterDialogHooks hooks;
};

TEST_F(EditedView, AfterEveryEditTheRecogniserAndTheToneCacheGiveWhatFreshOnesGive) {
  struct Case {
    const char* edit;
    std::function<void(EditedView&)> run;
  } cases[] = {
      {"Lautstärke",
       [](EditedView& t) {
         t.hooks.volume = [](CVolumeDlgConf& c) {
           c.m_dFactor = 0.0;
           return true;
         };
         CSpectrumFilterCommands(t.view->model(), t.settings, t.hooks).run(40048);
       }},
      {"Filter",
       [](EditedView& t) {
         CSpectrumFilterCommands(t.view->model(), t.settings, t.hooks)
             .editRange("Filter", true, [&](const CSpecEditRange& r) {
               for (int c = r.firstChan; c <= r.lastChan; ++c)
                 t.doc->m_pSpectrum[static_cast<size_t>(c)]->getSample(kSample)[1].amplCode = 127;
             });
       }},
      {"Tonteppich berechnet",
       [](EditedView& t) {
         notifyDocViews(t.doc.get());
         t.doc->m_pToneCarpet->getSample(kSample).getCells().resize(2);
         t.doc->UpdateAllViews(nullptr, 47, nullptr);
       }},
      {"Tonteppich gelöscht",
       [](EditedView& t) {
         t.messages.answer(IDYES);
         deleteCarpetRange(t.view->model(), kSample, kSample);
       }},
      {"Hintergrund",
       [](EditedView& t) {
         spectrumViewHooks().toneViewBackground = [](std::array<int, 4>& v, bool) {
           v[0] = 3;
           v[2] = 4;
           return true;
         };
         t.view->onCommand(40031);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    // Everything read once before the edit, so that the caches hold it.
    view->model().m_toneViewBg = {2, 0, 2, 10};
    const RecogView before = readThroughCaches(view->model(), kSample);
    EXPECT_EQ(before.loudCells, 6);
    view->toneCache().doCalc(kSample, kSample, 1);
    ASSERT_TRUE(waitFor([&] { return !view->toneCache().isCalculating() && view->toneCache().hasProfile(kSample); }));

    c.run(*this);

    CSpectrumViewModel fresh;
    fresh.setDocument(doc.get());
    const RecogView expected = readThroughCaches(fresh, kSample);
    EXPECT_EQ(readThroughCaches(view->model(), kSample), expected);
    if (const CProfileCodes* p = toneProfile()) {
      EXPECT_EQ(*p, freshToneProfile());
    }

    // The next case starts from the same project.
    for (auto& spec : doc->m_pSpectrum) spec->getSample(kSample)[1].amplCode = 228;
    fillCarpetColumn(*doc->m_pToneCarpet, kSample);
    // Hint 0 leaves the carpet cache alone; the refilled column needs bit 32.
    doc->UpdateAllViews(nullptr, 32, nullptr);
  }
}

// Workers that keep reading the spectrum until they are asked to stop, as a
// long run over many samples does; the edit must not write under them.
TEST_F(ProfileCacheView, AnEditStopsBothWorkersBeforeItWritesTheSpectrum) {
  const CWaveSpectrum& left = *doc->m_pSpectrum[0];
  std::latch reading(2);
  auto reader = [&](CProfileCacheCore& core) {
    return [&core, &left, &reading]() -> CProfileCacheCore::Compute {
      return [&core, &left, &reading](int sample, CProfileCodes& out) {
        unsigned sum = left.getSample(sample)[1].amplCode;
        reading.count_down();
        do sum += left.getSample(sample)[1].amplCode;
        while (!core.abortRequested());
        out.assign(1, static_cast<uint8_t>(sum));
      };
    };
  };
  view->stereoCache().core().doCalc(0, 0, 1, reader(view->stereoCache().core()));
  view->toneCache().core().doCalc(0, 0, 1, reader(view->toneCache().core()));
  reading.wait();

  notifyDocViews(doc.get());
  EXPECT_FALSE(view->stereoCache().isCalculating());
  EXPECT_FALSE(view->toneCache().isCalculating());
  for (auto& spec : doc->m_pSpectrum) spec->getSample(0)[1].amplCode = 0;
  doc->UpdateAllViews(nullptr, 12, nullptr);
}

// Playback sounds the shown channels: a new display starts it again, in
// the same mode and kind, with the channels the display now shows.
TEST_F(ProfileCacheView, ANewChannelDisplayStartsPlaybackAgain) {
  using namespace std::chrono_literals;
  auto backend = std::make_shared<CCaptureSoundBackend>();
  auto before = replaceSoundServices(std::make_unique<CSoundServices>(backend, std::make_unique<CMidiRecordingBackend>()));
  std::string message;
  ASSERT_TRUE(theSoundServices().openSoundDevice("[Standardgerät]", 0.0, message)) << message;
  ScriptedMessageService messages;
  ScopedMessageService scoped(messages);
  for (auto& spec : doc->m_pSpectrum) spec->setSampleRate(100.0);
  CSpectrumViewModel& m = view->model();
  m.m_rangeMarkOn = true;
  m.m_rangeStart = 5;
  m.m_rangeEnd = 30;
  m.m_playCursor = 5;
  view->setPlayMode(2, 2);
  ASSERT_EQ(m.m_playMode, 2) << (messages.shown().empty() ? "" : messages.shown().back().text);
  auto stereo = backend->waitForCapture(1, 20s);
  ASSERT_TRUE(stereo);
  EXPECT_EQ(stereo->channels, 2);

  view->setChannelDisplayMode(1);  // both channels mixed
  auto mixed = backend->waitForCapture(2, 20s);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->channels, 1);
  EXPECT_EQ(m.m_playMode, 2);
  EXPECT_EQ(m.m_playKind, 2);
  view->setPlayMode(0, 0);
  theSoundServices().closeDevices();
  replaceSoundServices(std::move(before));
}

TEST_F(ProfileCacheView, ClosingTheWindowStopsARunningWorker) {
  view->model().m_toneViewBg[0] = 6;
  view->toneCache().doCalc(0, 39, 1);
  delete subWindow.data();  // must join the worker, not leave it reading a freed view
  EXPECT_TRUE(subWindow.isNull());
}

}  // namespace
