/*
 * Opens spectrum projects and restores the window layouts saved with them. OpenDocumentFile and
 * InitialUpdateFrame work together through the project's m_nWindowRecord: the first sets the
 * index, the second applies that record once the frame has had its initial update. The index must
 * therefore be set before a frame is made.
 */
#include "documents/SpektrumDokTemplate.h"

#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"

// The frame callback reads m_createSpektrumFrame when it is called. That member is initialised
// after the base class, so the callback must not run during base construction.
CSpektrumDokTemplate::CSpektrumDokTemplate(FrameFactory createFrame, DocumentFactory createDocument)
    : CMultiDocTemplate(
          CSpektrumDok::kDocString,
          createDocument ? std::move(createDocument)
                         : DocumentFactory([] { return std::make_unique<CSpektrumDok>(); }),
          [this](CDocument* doc, bool makeVisible) {
            CSpektrumFrameLayout* frame = m_createSpektrumFrame ? m_createSpektrumFrame(doc) : nullptr;
            if (!frame) return false;
            InitialUpdateFrame(frame, doc, makeVisible);
            return true;
          }),
      m_createSpektrumFrame(std::move(createFrame)) {}

CDocument* CSpektrumDokTemplate::OpenDocumentFile(const std::string& pathName, bool makeVisible) {
  // The first frame takes record 0 when the project set m_nWindowRecord.
  CDocument* doc = CMultiDocTemplate::OpenDocumentFile(pathName, makeVisible);
  auto* project = dynamic_cast<CSpektrumDok*>(doc);
  if (!project) return doc;
  if (docOptions().restoreViewLayouts) {
    const int count = static_cast<int>(project->m_windowRecords.size());
    // Three records give i = 1 and 2, two frames beside the first; with one record or none nothing
    // is added.
    for (int i = 1; i < count; ++i) {
      project->m_nWindowRecord = i;
      CreateNewFrame(project, makeVisible);
    }
  }
  // With -1 the range test in InitialUpdateFrame fails, so a frame opened later takes no saved
  // record.
  project->m_nWindowRecord = -1;
  return doc;
}

void CSpektrumDokTemplate::InitialUpdateFrame(CSpektrumFrameLayout* frame, CDocument* doc,
                                              bool makeVisible) {
  frame->initialUpdate(doc, makeVisible);
  auto* project = dynamic_cast<CSpektrumDok*>(doc);
  if (!project || !makeVisible) return;
  const int i = project->m_nWindowRecord;
  if (i >= 0 && i < static_cast<int>(project->m_windowRecords.size()))
    applyWindowRecord(*frame, project->m_windowRecords[i]);
}

void CSpektrumDokTemplate::applyWindowRecord(CSpektrumFrameLayout& frame, const CSpektrumViewConf& r) {
  frame.setWindowPlacement(r.m_placement);
  frame.setSplitterSize(0, 0, r.m_splitterSizes[0]);
  frame.recalcSplitterLayout(0);
  frame.setSplitterSize(1, 0, r.m_splitterSizes[1]);
  frame.setSplitterSize(1, 1, r.m_splitterSizes[2]);
  frame.recalcSplitterLayout(1);
  frame.setSplitterSize(2, 0, r.m_splitterSizes[3]);
  frame.setSplitterSize(2, 1, r.m_splitterSizes[4]);
  frame.recalcSplitterLayout(2);
  // A negative width or height in the record leaves the frame's current size.
  if (r.m_amplDiagrColWidth >= 0) frame.setRightPaneWidth(r.m_amplDiagrColWidth);
  if (r.m_lowerRowsHeight >= 0) frame.setLowerRowsHeight(r.m_lowerRowsHeight);
  frame.restoreWindowLayout(r);
}
