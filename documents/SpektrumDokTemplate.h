#pragma once
#include "documents/SpektrumViewConf.h"
#include "platform/Document.h"

#include <functional>
#include <memory>
#include <string>

// What the project template needs of a spectrum window's frame: its
// initial update and the operations that restore a saved window layout.
// The spectrum frame implements it.
class CSpektrumFrameLayout {
 public:
  virtual ~CSpektrumFrameLayout() = default;
  // The framework's initial update: the frame's views show the document.
  virtual void initialUpdate(CDocument* doc, bool makeVisible) = 0;
  virtual void setWindowPlacement(const WINDOWPLACEMENT& placement) = 0;
  // Splitter 0..2: the size of column or row `index`, then its layout anew.
  virtual void setSplitterSize(int splitter, int index, int size) = 0;
  virtual void recalcSplitterLayout(int splitter) = 0;
  // The amplitude-diagram column.
  virtual void setRightPaneWidth(int width) = 0;
  // The score row and the keyboard row.
  virtual void setLowerRowsHeight(int height) = 0;
  // The spectrum view's own part of the record.
  virtual void restoreWindowLayout(const CSpektrumViewConf& record) = 0;
};

// The template of spectrum projects: a project saved with several spectrum
// windows opens one frame per window record (when the option to restore
// window layouts is on), each with its saved layout.
class CSpektrumDokTemplate : public CMultiDocTemplate {
 public:
  // Makes a frame with its views for the project (owned by the window
  // system); null when none could be made.
  using FrameFactory = std::function<CSpektrumFrameLayout*(CDocument* doc)>;

  // Without a document factory the template makes CSpektrumDok objects.
  explicit CSpektrumDokTemplate(FrameFactory createFrame, DocumentFactory createDocument = {});

  CDocument* OpenDocumentFile(const std::string& pathName, bool makeVisible = true) override;
  // The initial update, then, for a visible frame of a project whose
  // m_nWindowRecord is set, that window record.
  virtual void InitialUpdateFrame(CSpektrumFrameLayout* frame, CDocument* doc, bool makeVisible);
  // The record's layout on the frame, in the order the splitters need.
  static void applyWindowRecord(CSpektrumFrameLayout& frame, const CSpektrumViewConf& record);

 private:
  FrameFactory m_createSpektrumFrame;
};
