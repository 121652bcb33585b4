#pragma once
// The road from a sound file to notes through a spectrum project, as the
// program takes it: a new project from the sound file with the recognition
// preset (one channel, the content kept in the project), the project's tone
// carpet on several workers, then the three steps of the tone-by-tone
// recognition with the project's parameters. From one channel the notes are
// those of TranscribeRoad's direct road, whose helpers for notes it shares;
// two channels the project mixes in the spectrum, the direct road at the
// import, so velocities and ends may differ by rounding.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/TranscribeRoad.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "platform/Document.h"
#include "platform/MessageService.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

// Runs the documents' background work inline and adds up the seconds of
// each operation; remembers the imported length.
class RoadWorkTimer : public IBackgrWorkService {
 public:
  static constexpr const char* kImportText = "Importiere Wave-Datei...";
  std::map<std::string, double> seconds;
  int importedSamples = 0;
  int importedRate = 0;

  bool run(const BackgrWorkRequest& r) override {
    CBackgrWorkProt prot(r.minIntervalMs);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = r.worker(r.arg, &prot) != 0;
    seconds[r.description] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The import's argument is its CImportParams.
    if (ok && r.description == kImportText) {
      const auto* p = static_cast<const CImportParams*>(r.arg);
      if (p->pool0) {
        importedSamples = p->pool0->getSize();
        importedRate = p->pool0->getSampleRate();
      }
    }
    return ok;
  }
};

// Binds recog to the project's spectra, carpet and table with its standard
// pitch and phase correction.
inline bool bindProjectRecogniser(CSpektrumDok& doc, CToneRecog& recog, std::string& error) {
  return recog.init(doc.m_pSpectrum[0].get(), doc.m_nNumChan == 2 ? doc.m_pSpectrum[1].get() : nullptr,
                    doc.m_pToneCarpet.get(), doc.m_pToneTable.get(), doc.m_dStdPitch, 0, doc.m_nPhaseCorrMode,
                    doc.m_nPhaseCorrParam, RGB(0, 128, 128), RGB(255, 128, 0), &error) != 0;
}

// The carpet of every sample on that many workers (0: one per processor),
// entered in the project as computed; a project whose content is kept
// outside stores it in the content cache when saved.
inline void calcProjectCarpet(CSpektrumDok& doc, CToneRecog& recog, int threads) {
  const int n = doc.getNumSamples();
  CCarpetWorkers::calcRange(&recog, 0, n - 1, threads, &doc.m_lock);
  doc.m_carpetComputed.assign(static_cast<size_t>(n), 1);
  if (doc.m_bContentOutside) {
    doc.m_carpetCached.assign(static_cast<size_t>(n), 1);
    doc.m_bCarpetChanged = 1;
    doc.updateCarpetSegments();
  }
}

class ProjectRoad {
 public:
  ProjectRoad() = default;
  ProjectRoad(const ProjectRoad&) = delete;
  ProjectRoad& operator=(const ProjectRoad&) = delete;
  ~ProjectRoad() { close(); }

  // A new project from the sound file, as "Neues Projekt" makes it for the
  // tone recognition: imported, one channel, content in the project (or,
  // with contentOutside, in the content cache, whose folder the caller
  // sets). The spectrum is made on one worker per processor, as in the
  // program. importSeconds and spectrumSeconds time the two parts.
  bool createProject(const std::string& path, std::string& error) {
    return create(error, [&] { return newProjectFromSoundFile(path, 0, false); });
  }

  bool bindRecogniser(std::string& error) {
    recog = std::make_unique<CToneRecog>();
    return bindProjectRecogniser(*doc, *recog, error);
  }

  void calcCarpet(int threads) { calcProjectCarpet(*doc, *recog, threads); }

  bool computeCarpet(int threads, std::string& error) {
    if (!bindRecogniser(error)) return false;
    recog->setStepWorkers(threads);
    calcCarpet(threads);
    return true;
  }

  // The three steps over the whole spectrum into an emptied tone table; the
  // notes are the entered tones in candidate order. A tone's times are those
  // of its first sample and of the sample after its last, each at the centre
  // of its analysis window.
  void recognise() {
    CToneTable& table = *doc->m_pToneTable;
    const CToneExtractParam& params = doc->m_toneExtractParam;
    const int n = doc->getNumSamples();
    table.setNumSamples(0);
    table.setNumSamples(n);
    recog->toneRecog_step1(params, -1, 0, n - 1, nullptr);
    recog->toneRecog_step2(params, nullptr);
    std::vector<int> starts, firstCells;
    recog->toneRecog_step3(params, 0, starts, firstCells, nullptr);

    notes.clear();
    const CWaveSpectrum& spec = spectrum();
    const double period = spec.getSamplePeriod();
    const double centre = spec.getPhaseTimeOffset();
    for (size_t i = 0; i < starts.size(); ++i) {
      CToneRange range{starts[i], firstCells[i], starts[i], firstCells[i]};
      table.findActiveSegment(starts[i], firstCells[i], range);
      const CToneNote* note = table.getCell(starts[i], firstCells[i]).note;
      notes.push_back({range[0] * period + centre, (range[2] + 1) * period + centre, note->midiPitch,
                       note->velocity});
    }
  }

  // The whole road from a sound file to notes.
  bool transcribe(const std::string& path, int threads, std::string& error) {
    if (!createProject(path, error) || !computeCarpet(threads, error)) return false;
    recognise();
    return true;
  }

  double audioSeconds() const { return audioRate > 0 ? static_cast<double>(audioSamples) / audioRate : 0.0; }
  CWaveSpectrum& spectrum() const { return *doc->m_pSpectrum[0]; }

  // Closes the project, when there is one.
  void close() {
    recog.reset();
    if (doc) doc->OnCloseDocument();
    doc = nullptr;
  }

  bool contentOutside = false;
  CSpektrumDok* doc = nullptr;
  std::unique_ptr<CToneRecog> recog;
  std::vector<TranscribedNote> notes;
  double importSeconds = 0.0;
  double spectrumSeconds = 0.0;
  int audioSamples = 0;
  int audioRate = 0;

 private:
  // The application the documents open in: the program's, when it has the
  // spectrum template, else one of the road's own.
  static void ensureApplication() {
    if (CWinApp* app = AfxGetApp())
      for (CDocTemplate* t : app->getDocTemplates())
        if (t->getFilterExt() == ".fspec") return;
    static const std::unique_ptr<CWinApp> own = [] {
      auto app = std::make_unique<CWinApp>();
      app->AddDocTemplate(std::make_unique<CMultiDocTemplate>(
          CSpektrumDok::kDocString, [] { return std::make_unique<CSpektrumDok>(); },
          [](CDocument*, bool) { return true; }));
      return app;
    }();
  }

  template <typename Make>
  bool create(std::string& error, Make make) {
    close();
    ensureApplication();
    CDocOptions& opt = docOptions();
    // Content in the project never touches the cache folder.
    if (!docContentCache().m_bInit) docContentCache().setFolder(std::filesystem::temp_directory_path().string());
    const CDocOptions saved = opt;
    opt.specCreateDialog = [outside = contentOutside](CSpecCreateRequest& r) {
      r.storage = outside ? 0 : 1;
      return true;
    };
    opt.showFirstFrame = nullptr;
    ScriptedMessageService messages;
    ScopedMessageService scopedMessages(messages);
    RoadWorkTimer timer;
    IBackgrWorkService* previous = &backgrWorkService();
    setBackgrWorkService(&timer);
    doc = make();
    setBackgrWorkService(previous);
    opt.specCreateDialog = saved.specCreateDialog;
    opt.showFirstFrame = saved.showFirstFrame;
    if (!doc) {
      error = messages.shown().empty() ? std::string("Aktion abgebrochen.") : messages.shown().back().text;
      return false;
    }
    if (timer.importedRate > 0) {
      audioSamples = timer.importedSamples;
      audioRate = timer.importedRate;
    }
    importSeconds = 0.0;
    spectrumSeconds = 0.0;
    for (const auto& [text, s] : timer.seconds) (text == RoadWorkTimer::kImportText ? importSeconds : spectrumSeconds) += s;
    return true;
  }
};
