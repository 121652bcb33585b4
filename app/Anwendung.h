#pragma once
#include "app/HelpWnd.h"
#include "app/Rahmen.h"
#include "app/RecentFiles.h"
#include "documents/SpektrumDokTemplate.h"
#include "platform/Document.h"

#include <QLockFile>

#include <memory>
#include <string>
#include <vector>

// The application object: single instance, templates, main frame, command
// line, placement and toolbars, File/Open.
class CAnwendung : public CWinApp {
 public:
  explicit CAnwendung(CAppFolders folders = CAppFolders::fromSystem());
  ~CAnwendung() override;

  // Start-up; false ends the program without a window. files: the command
  // line's file names.
  bool initInstance(const std::vector<std::string>& files);
  // A document that is open already is activated, not opened again.
  CDocument* openDocumentFile(const std::string& path);
  // The open document of that file, or null.
  CDocument* findOpenDocument(const std::string& path) const;
  void onFileOpen();

  CRahmen* frame() const { return m_frame.get(); }
  CDocTemplate* waveTemplate() const { return m_waveTemplate; }
  CDocTemplate* spectrumTemplate() const { return m_spectrumTemplate; }
  CHelpSystem* help() const { return m_help.get(); }
  CRecentFileList& recentFiles() { return m_recent; }

  // Makes the window of a wave pool; unset: pools open without a window.
  void setWaveFrameFactory(CDocTemplate::FrameFactory factory) { m_waveFrameFactory = std::move(factory); }
  // Makes the window of a spectrum project; may be set before or after
  // initInstance. Unset: no project can open.
  void setSpectrumFrameFactory(CSpektrumDokTemplate::FrameFactory factory) {
    m_spectrumFrameFactory = std::move(factory);
  }

 private:
  CAppFolders m_folders;
  std::unique_ptr<QLockFile> m_lock;
  CDocTemplate* m_waveTemplate = nullptr;
  CDocTemplate* m_spectrumTemplate = nullptr;
  std::unique_ptr<CHelpSystem> m_help;
  CRecentFileList m_recent;
  void installRecentFileMenu();
  CSpektrumDokTemplate::FrameFactory m_spectrumFrameFactory;
  CDocTemplate::FrameFactory m_waveFrameFactory;
  std::unique_ptr<CRahmen> m_frame;
};
