#pragma once
#include "audio/WavePool.h"
#include "framework/FileHelpers.h"
#include "platform/Document.h"
#include "records/WaveViewState.h"

#include <experimental/propagate_const>
#include <memory>
#include <string>
#include <vector>

class CArchive;

// Sent to every view of a document before its content changes: the views
// stop playback and work that depends on the content.
constexpr unsigned WM_DOC_CONTENT_CHANGING = WM_APP + 14;

// What a wave window gives the document when it is saved and takes back
// when it opens again; the wave view implements it.
class CWaveViewStateOwner {
 public:
  virtual ~CWaveViewStateOwner() = default;
  virtual void saveViewState(CWaveViewState& state) = 0;
  virtual void restoreViewState(const CWaveViewState& state) = 0;
};

// The document of a wave pool: one or two channels of samples at one rate,
// saved as ".wavp". It remembers the sound file it came from, so that a
// spectrum project made from it can recover its content from that file.
class CWaveDok : public CDocument {
 public:
  static constexpr int kFileVersion = 3;
  // m_nDeriveMode: the sound file was taken whole.
  static constexpr int kWholeFile = 0x7fffffff;
  static constexpr const char* kDocString =
      "\nWave\nWave-Pool\nWave-Pool-Dateien (*.wavp)\n.wavp\nWavePoolDokument\nWave-Pool-Datei";

  int m_nNumChan = 2;
  std::experimental::propagate_const<std::unique_ptr<CWavePool>> m_pPool[2];
  double m_dStdPitch = 440.0;
  std::string m_strSrcName;
  std::string m_strSrcFolder;
  FILETIME m_srcTime;
  // kWholeFile, a stereo-to-mono mode 0..3, or -1: no longer the file's.
  int m_nDeriveMode = -1;
  std::vector<CWaveViewState> m_viewStates;
  // Layout the next window to be set up applies; -1 none.
  int m_nViewState = -1;
  std::string m_strFilePath;
  std::string m_strSuggestedName;

  // Registers with the undo cache; the destructor drops its steps.
  CWaveDok();
  ~CWaveDok() override;

  // Both directions. Damaged files are refused with a message
  // (CUserException).
  void Serialize(CArchive& ar) override;
  // Two channels of 20 s silence at 22050 Hz.
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  // The save with file dialog, suggesting m_strSuggestedName in the folder
  // of the sound file the pool came from.
  bool DoSave(const std::string& path, bool replace);

  void setChannelPool(int channel, std::unique_ptr<CWavePool> pool);
  // Marks the document modified. False without a source file; else, with
  // breakDerivation, the samples no longer correspond to the file.
  bool setModifiedAndCheck(bool breakDerivation);
};

// Sends WM_DOC_CONTENT_CHANGING to every view of the document.
void notifyDocViews(CDocument* doc);

// Opens one window per stored layout when the option asks for it.
class CWaveDokTemplate : public CMultiDocTemplate {
 public:
  explicit CWaveDokTemplate(FrameFactory createFrame = {});
  CDocument* OpenDocumentFile(const std::string& pathName, bool makeVisible = true) override;
  // Applies the layout the document names (m_nViewState ≥ 0) to the frame
  // with the given view; the frame factory calls it after making a window.
  static void applyViewState(CWaveDok* doc, CWaveViewStateOwner* view);
};
