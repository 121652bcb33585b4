#pragma once
#include "platform/NotifyTarget.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Documents, their views, their templates and the application that holds
// the templates. User-interface thread only.

class CArchive;
class CDocTemplate;
class CDocument;

// Thrown from a document's loading or saving after it has told the user why:
// the framework's open and save then fail without a message of their own.
class CUserException : public std::exception {
 public:
  const char* what() const noexcept override { return "load or save abandoned"; }
};

// Shows the wait cursor for its lifetime (nested ones count once). What
// showing means is the hook's: the program installs one, the core has none.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};
// Called with true when the first wait cursor starts, false when the last
// ends. An empty hook shows nothing.
void setWaitCursorHook(std::function<void(bool busy)> hook);

// A window that shows a document; the window's class implements it. A view
// belongs to at most one document at a time.
class CView {
 public:
  CView() = default;
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;
  // Leaves its document, which closes when this was its last view.
  virtual ~CView();

  CDocument* GetDocument() const { return m_pDocument; }
  // The document changed. sender is the view that changed it (it gets no
  // update itself) or null; the document's kind gives hint and hintObject
  // their meaning.
  virtual void OnUpdate(CView* sender, LPARAM hint, void* hintObject) = 0;
  // The target that reaches this view's window; null when there is none.
  virtual CNotifyTarget* getNotifyTarget() = 0;
  // The document closes while this view is open: the view closes its frame
  // window, which may destroy the view at once. By default the view stays
  // open without a document.
  virtual void closeFrame() {}
  // The document's title changed: the view's frame window shows the new one.
  virtual void titleChanged() {}
  // Stops the work beside the window thread that reads the document, the
  // view's and that of its frame window's other parts, and returns when it
  // has stopped. The document asks before it empties and goes.
  virtual void stopBackgroundWork() {}

 private:
  friend class CDocument;
  CDocument* m_pDocument = nullptr;
};

class CDocument {
 public:
  CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;
  // Views still attached lose their document.
  virtual ~CDocument();

  // UTF-8; empty while the document has no file.
  const std::string& GetPathName() const { return m_strPathName; }
  // Sets the path and, as the title, its file name (either separator).
  virtual void SetPathName(const std::string& pathName);
  const std::string& GetTitle() const { return m_strTitle; }
  // The views' frame windows take the new title.
  virtual void SetTitle(const std::string& title);
  virtual bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  // The template that holds the document; null for a document of its own.
  CDocTemplate* getDocTemplate() const { return m_pDocTemplate; }

  // A view of another document leaves that one first.
  void AddView(CView* view);
  // Does nothing for a view of another document. The document closes when
  // its last view left and auto-delete is set.
  void RemoveView(CView* view);
  // In the order the views were added.
  const std::vector<CView*>& getViews() const { return m_viewList; }
  // OnUpdate for every view but the sender.
  void UpdateAllViews(CView* sender, LPARAM hint = 0, void* hintObject = nullptr);

  // Empties the document (DeleteContents), without path and unmodified.
  virtual bool OnNewDocument();
  // Empties the document and reads it through Serialize (an empty file is
  // read as nothing). Failures tell the user, except a CUserException,
  // whose thrower already did; the document is then emptied. Success leaves
  // it unmodified. The path is the caller's to set.
  virtual bool OnOpenDocument(const std::string& pathName);
  // Creates or truncates the file and writes it through Serialize;
  // failures as for opening. Success leaves the document unmodified.
  virtual bool OnSaveDocument(const std::string& pathName);
  // Asks the open views to close their frames, stops the work of those
  // still open and lets them go, empties the document and, with
  // auto-delete, has its template delete it: the object is gone when this
  // returns.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& ar) { (void)ar; }

  // Close and delete the document when its last view leaves.
  bool m_bAutoDelete = true;

 protected:
  virtual void OnChangedViewList();

 private:
  friend class CDocTemplate;
  bool hasView(const CView* view) const;
  void stopWorkOfViews();

  std::string m_strPathName;
  std::string m_strTitle;
  bool m_bModified = false;
  CDocTemplate* m_pDocTemplate = nullptr;
  std::vector<CView*> m_viewList;
};

// One kind of document: its strings (the fields of a "\n"-separated
// document string), how a document and its windows are made, and its open
// documents, which it owns.
class CDocTemplate {
 public:
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName,
  };
  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
  // Makes a frame window with its view on the document and gives it its
  // initial update (shown when makeVisible is set); false when no window
  // could be made.
  using FrameFactory = std::function<bool(CDocument* doc, bool makeVisible)>;

  CDocTemplate(std::string docString, DocumentFactory createDocument,
               FrameFactory createFrame = {});
  CDocTemplate(const CDocTemplate&) = delete;
  CDocTemplate& operator=(const CDocTemplate&) = delete;
  // Deletes the documents still open, once their views' work has stopped.
  virtual ~CDocTemplate();

  // False, with an empty string, when the document string has no such field.
  bool GetDocString(std::string& out, DocStringIndex index) const;
  // The extension with its dot (".fspec"), or "".
  std::string getFilterExt() const;
  std::string getFilterName() const;

  // A new document held by this template, or null when none can be made.
  virtual CDocument* CreateNewDocument();
  // A further frame with its view for the document.
  virtual bool CreateNewFrame(CDocument* doc, bool makeVisible);
  // With an empty path a new document (default title, OnNewDocument),
  // else the file (OnOpenDocument, then its path); then its first frame.
  // Null when any step fails; the document is then closed and deleted, as
  // it is when a step throws (the exception passes on).
  virtual CDocument* OpenDocumentFile(const std::string& pathName, bool makeVisible = true);
  // The document name numbered ("Spektrum1", "Spektrum2", ...), or
  // "Unbenannt" without a document name.
  virtual void SetDefaultTitle(CDocument* doc);

  // Takes the document over.
  CDocument* AddDocument(std::unique_ptr<CDocument> doc);
  // Hands the document back to the caller; null when it is not held here.
  std::unique_ptr<CDocument> RemoveDocument(CDocument* doc);
  // In the order they were added.
  std::vector<CDocument*> getDocuments() const;
  bool hasDocument(const CDocument* doc) const;

 private:
  void discardFailed(CDocument* doc);

  std::string m_strDocStrings;
  DocumentFactory m_createDocument;
  FrameFactory m_createFrame;
  std::vector<std::unique_ptr<CDocument>> m_docList;
  int m_nUntitledCount = 0;
};

// A template whose documents may be open side by side, each in its windows.
class CMultiDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
};

// The application object: it holds the document templates. The newest one
// alive is the application (AfxGetApp).
class CWinApp {
 public:
  explicit CWinApp(std::string appName = {});
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  // Deletes the templates with their documents.
  virtual ~CWinApp();

  const std::string& getAppName() const { return m_appName; }
  // Takes the template over; templates keep the order they were added in.
  CDocTemplate* AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
  std::vector<CDocTemplate*> getDocTemplates() const;

 private:
  std::string m_appName;
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  CWinApp* m_previous;
};

// The application, or null when there is none.
CWinApp* AfxGetApp();

// The file dialog for a document file (fileDialogService): the template's
// filter and extension (with a null template, those of every template of
// the application), then all files. fileName is the proposal and receives
// the choice; false when the user cancelled. initialFolder, when given, is
// the folder the dialog shows first.
bool DoPromptFileName(std::string& fileName, const std::string& title, unsigned flags,
                      bool openFileDialog, CDocTemplate* docTemplate, const std::string& initialFolder = {});
