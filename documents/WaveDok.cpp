/*
 * Holds a wave pool document: its channel pools, the sound file it came from and the layouts of
 * its windows, and moves them to and from disk. Loading reads into locals, checks them and only
 * then replaces the members, so a refused file leaves the old content in place. On saving, the
 * views hand over their layouts first and Serialize then writes them. On opening, m_nViewState
 * steers the windows: the document selects layout 0, the template counts on from 1 while it
 * creates further frames, and applyViewState passes the selected layout to a view.
 */
#include "documents/WaveDok.h"

#include "audio/PitchMath.h"
#include "documents/DocServices.h"
#include "framework/DocHelpers.h"
#include "framework/Error.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"

#include <cmath>

namespace {

[[noreturn]] void refuseFile() {
  AfxMessageBox("Fehler: Ungültiges Dateiformat.", MB_ICONERROR);
  throw CUserException();
}

// A stored layout takes its version and 24 or 25 values.
constexpr uint64_t kMinLayoutBytes = 4 + 24 * 4;

void serializeViewState(CArchive& ar, CWaveViewState& s) {
  if (ar.IsStoring()) {
    ar << int32_t{2};
    for (int32_t v : s.m_placement) ar << v;
    ar << s.m_nCtrlPaneWidth << s.m_scrollX << s.m_scrollY << s.m_bRangeMarked << s.m_nRangeStart << s.m_nRangeEnd
       << s.m_nCurPos << s.m_bGrid10s << s.m_bGrid1s << s.m_bGrid100ms << s.m_bGrid10ms << s.m_nZoom
       << s.m_nChannelSel << s.m_bFollowPlay;
    return;
  }
  // Read into a local, so that s keeps its value when the archive throws midway.
  CWaveViewState r;
  int32_t version = 0;
  ar >> version;
  for (int32_t& v : r.m_placement) ar >> v;
  ar >> r.m_nCtrlPaneWidth >> r.m_scrollX >> r.m_scrollY >> r.m_bRangeMarked >> r.m_nRangeStart >> r.m_nRangeEnd >>
      r.m_nCurPos >> r.m_bGrid10s >> r.m_bGrid1s >> r.m_bGrid100ms >> r.m_bGrid10ms >> r.m_nZoom >> r.m_nChannelSel;
  // Layouts before version 2 end here and get the value 1.
  if (version >= 2) ar >> r.m_bFollowPlay;
  else r.m_bFollowPlay = 1;
  // The finest grid wins.
  if (r.m_bGrid10ms) r.m_bGrid100ms = r.m_bGrid1s = r.m_bGrid10s = 0;
  else if (r.m_bGrid100ms) r.m_bGrid1s = r.m_bGrid10s = 0;
  else if (r.m_bGrid1s) r.m_bGrid10s = 0;
  s = r;
}

}  // namespace

CWaveDok::CWaveDok() {
  m_pPool[0] = std::make_unique<CWavePool>();
  m_pPool[1] = std::make_unique<CWavePool>();
  docUndoCache().registerDoc(this, docOptions().wavePoolUndoInFiles);
}

CWaveDok::~CWaveDok() { docUndoCache().unregisterDoc(this); }

void CWaveDok::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{kFileVersion} << int32_t{m_nNumChan} << m_dStdPitch;
    for (int c = 0; c < m_nNumChan; ++c) m_pPool[c]->serialize(ar);
    ar << m_strSrcName;
    // Folder, time and mode are written only along with a name. The loading branch makes the same
    // test, so both must change together.
    if (!m_strSrcName.empty()) {
      ar << m_strSrcFolder;
      serializeFileTime(ar, m_srcTime);
      ar << int32_t{m_nDeriveMode};
    }
    ar << static_cast<int32_t>(m_viewStates.size());
    for (CWaveViewState& s : m_viewStates) serializeViewState(ar, s);
    return;
  }
  int32_t version = 0, channels = 0;
  double stdPitch = 0;
  ar >> version;
  if (version < 0) refuseFile();
  if (version > kFileVersion) {
    showNewerOrForeignFileError(version, kFileVersion, m_strFilePath, "Wave-Pool-Datei");
    throw CUserException();
  }
  ar >> channels >> stdPitch;
  if (channels < 0 || channels > 2 || !isValidStdPitchFrq(stdPitch)) refuseFile();
  std::unique_ptr<CWavePool> pools[2] = {std::make_unique<CWavePool>(), std::make_unique<CWavePool>()};
  try {
    for (int c = 0; c < channels; ++c) pools[c]->serialize(ar);
  } catch (const CArchiveException& e) {
    // Only a format error turns into the file message; other archive errors reach the caller
    // unchanged.
    if (e.cause() == CArchiveException::badFormat) refuseFile();
    throw;
  }
  // The channels of one pool share their length and rate.
  for (int c = 0; c < channels; ++c)
    if (pools[c]->getSampleRate() <= 0 ||
        (c > 0 && (pools[c]->getSize() != pools[0]->getSize() ||
                   pools[c]->getSampleRate() != pools[0]->getSampleRate())))
      refuseFile();
  std::string srcName, srcFolder;
  FILETIME srcTime;
  // Files before version 3 store no source and keep the empty name and mode -1.
  int32_t deriveMode = -1;
  if (version >= 3) {
    ar >> srcName;
    if (!srcName.empty()) {
      ar >> srcFolder;
      serializeFileTime(ar, srcTime);
      ar >> deriveMode;
    }
  }
  std::vector<CWaveViewState> states;
  if (version >= 2) {
    int32_t count = 0;
    ar >> count;
    // Tested before the resize, so that a damaged count cannot demand huge memory: with 250 bytes
    // left, 250 / 100 allows at most 2 layouts.
    if (count < 0 || static_cast<uint64_t>(count) > ar.bytesLeft() / kMinLayoutBytes) refuseFile();
    states.resize(static_cast<size_t>(count));
    for (CWaveViewState& s : states) serializeViewState(ar, s);
  }
  // No member has changed up to here, and no check follows. For a mono file the second pool
  // becomes a new one without loaded samples.
  m_nNumChan = channels;
  m_dStdPitch = stdPitch;
  m_pPool[0] = std::move(pools[0]);
  m_pPool[1] = std::move(pools[1]);
  m_strSrcName = srcName;
  m_strSrcFolder = srcFolder;
  m_srcTime = srcTime;
  m_nDeriveMode = deriveMode;
  m_viewStates = std::move(states);
}

bool CWaveDok::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  m_nNumChan = 2;
  for (auto& pool : m_pPool) {
    pool = std::make_unique<CWavePool>();
    pool->setSampleRate(22050);
    pool->setSize(441000);
    pool->zeroAll();
  }
  m_dStdPitch = 440.0;
  m_strSrcName.clear();
  m_strSrcFolder.clear();
  m_nDeriveMode = -1;
  m_viewStates.clear();
  return true;
}

bool CWaveDok::OnOpenDocument(const std::string& path) {
  // Set before loading, because Serialize passes this path to the message about a file that is too
  // new.
  m_strFilePath = path;
  {
    CDiskFile file;
    if (!file.open(path, CDiskFile::modeRead)) {
      AfxMessageBox("Fehler: Datei nicht lesbar.", MB_ICONERROR);
      return false;
    }
    if (file.getLength() == 0) {
      AfxMessageBox("Fehler: Datei enthält keinen Inhalt.", MB_ICONERROR);
      return false;
    }
  }
  if (!CDocument::OnOpenDocument(path)) return false;
  // Selects the layout for the first window; OpenDocumentFile of the template takes the others and
  // resets the index.
  if (docOptions().restoreViewLayouts && !m_viewStates.empty()) m_nViewState = 0;
  return true;
}

bool CWaveDok::OnSaveDocument(const std::string& path) {
  m_strFilePath = path;
  // Collected anew at each save, one entry per view that can give a layout, and before the base
  // class call that writes the document.
  m_viewStates.clear();
  for (CView* view : getViews()) {
    if (auto* owner = dynamic_cast<CWaveViewStateOwner*>(view)) {
      m_viewStates.emplace_back();
      owner->saveViewState(m_viewStates.back());
    }
  }
  return CDocument::OnSaveDocument(path);
}

bool CWaveDok::DoSave(const std::string& path, bool replace) {
  return doSaveDocument(this, path, replace, m_strSuggestedName, m_strSrcFolder);
}

void CWaveDok::setChannelPool(int channel, std::unique_ptr<CWavePool> pool) {
  // Neither length nor rate is compared with the other channel; the caller has to keep them equal.
  if (channel < 0 || channel > 1 || !pool) fatalError("CWaveDok::setChannelPool : Invalid channel");
  m_pPool[channel] = std::move(pool);
}

bool CWaveDok::setModifiedAndCheck(bool breakDerivation) {
  SetModifiedFlag(true);
  // Without a source name there is no derivation to break, so the result is true only when a name
  // exists and breakDerivation is set.
  if (m_strSrcName.empty()) return false;
  if (breakDerivation) m_nDeriveMode = -1;
  return breakDerivation;
}

void notifyDocViews(CDocument* doc) { sendToAllViews(doc, WM_DOC_CONTENT_CHANGING, 0, 0); }

CWaveDokTemplate::CWaveDokTemplate(FrameFactory createFrame)
    : CMultiDocTemplate(CWaveDok::kDocString, [] { return std::make_unique<CWaveDok>(); }, std::move(createFrame)) {}

CDocument* CWaveDokTemplate::OpenDocumentFile(const std::string& pathName, bool makeVisible) {
  CDocument* doc = CMultiDocTemplate::OpenDocumentFile(pathName, makeVisible);
  auto* wave = dynamic_cast<CWaveDok*>(doc);
  if (!wave) return doc;
  if (docOptions().restoreViewLayouts) {
    // Starts at 1 because the window opened above belongs to layout 0: three stored layouts give
    // two more frames here. The index must be set before CreateNewFrame, since the frame factory
    // reads it through applyViewState.
    for (size_t k = 1; k < wave->m_viewStates.size(); ++k) {
      wave->m_nViewState = static_cast<int>(k);
      CreateNewFrame(wave, makeVisible);
    }
  }
  // Windows opened later for this document then start without a stored layout.
  wave->m_nViewState = -1;
  return doc;
}

void CWaveDokTemplate::applyViewState(CWaveDok* doc, CWaveViewStateOwner* view) {
  if (!doc || !view || doc->m_nViewState < 0 || doc->m_nViewState >= static_cast<int>(doc->m_viewStates.size()))
    return;
  view->restoreViewState(doc->m_viewStates[static_cast<size_t>(doc->m_nViewState)]);
}
