/*
 * Runs the life of documents: creating, loading, saving and closing them, and keeping their views
 * informed. The application owns its templates and a template owns its documents, while documents
 * and views hold plain pointers to each other that are cleared when they part. OpenDocumentFile
 * creates a document, fills it and only then makes its frame; a failure on the way takes the
 * document out again. When the last view leaves an auto-delete document, it closes and its
 * template deletes it, so a document pointer may be dead after a view is removed.
 */
#include "platform/Document.h"

#include "platform/Archive.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/SafeSave.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

std::function<void(bool)>& waitCursorHook() {
  static std::function<void(bool)> hook;
  return hook;
}
int g_waitCursorDepth = 0;

CWinApp* g_app = nullptr;

std::string documentFileNameOf(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  // The error_code form gives false for a missing path instead of throwing. Loading asks this
  // first because fopen can open a folder for reading on Linux.
  return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

}  // namespace

// ---- Wait cursor ----------------------------------------------------------

CWaitCursor::CWaitCursor() {
  // Nested waits are counted and only the outermost one calls the hook: OpenDocumentFile and
  // OnOpenDocument together reach depth 2 but cause one call with true and one with false.
  if (g_waitCursorDepth++ == 0 && waitCursorHook()) waitCursorHook()(true);
}

CWaitCursor::~CWaitCursor() {
  if (--g_waitCursorDepth == 0 && waitCursorHook()) waitCursorHook()(false);
}

void setWaitCursorHook(std::function<void(bool busy)> hook) { waitCursorHook() = std::move(hook); }

// ---- View -----------------------------------------------------------------

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

// ---- Document -------------------------------------------------------------

CDocument::~CDocument() {
  // A view may outlive the document; without this, ~CView would call into a deleted one.
  for (CView* v : m_viewList) v->m_pDocument = nullptr;
}

void CDocument::SetPathName(const std::string& pathName) {
  m_strPathName = pathName;
  SetTitle(documentFileNameOf(pathName));
}

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  // A copy: a view may leave while it updates its frame.
  const std::vector<CView*> views = m_viewList;
  for (CView* v : views)
    if (hasView(v)) v->titleChanged();
}

// Compares addresses only, so a pointer from an older copy of the list may be asked about even
// when its view is gone.
bool CDocument::hasView(const CView* view) const {
  return std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end();
}

void CDocument::AddView(CView* view) {
  if (!view || view->m_pDocument == this) return;
  if (view->m_pDocument) view->m_pDocument->RemoveView(view);
  m_viewList.push_back(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  if (!view || view->m_pDocument != this) return;
  // The find succeeds because a view whose m_pDocument is this document stands in the list;
  // AddView and OnCloseDocument change both together.
  m_viewList.erase(std::find(m_viewList.begin(), m_viewList.end(), view));
  view->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  if (m_viewList.empty() && m_bAutoDelete) OnCloseDocument();
}

void CDocument::stopWorkOfViews() {
  const std::vector<CView*> views = m_viewList;
  for (CView* v : views)
    if (hasView(v)) v->stopBackgroundWork();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, void* hintObject) {
  // A view that an update closes gets none afterwards.
  const std::vector<CView*> views = m_viewList;
  for (CView* v : views)
    if (v != sender && hasView(v)) v->OnUpdate(sender, hint, hintObject);
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnOpenDocument(const std::string& pathName) {
  const std::string error = "Fehler beim Laden der Datei '" + pathName + "'";
  CDiskFile file;
  if (isFolder(pathName) || !file.open(pathName, CDiskFile::modeRead)) {
    AfxMessageBox(error + ": Kann Datei nicht öffnen.", MB_ICONWARNING);
    return false;
  }
  // Only now, with the file open, is the old content dropped; a file that cannot be opened leaves
  // it in place.
  DeleteContents();
  SetModifiedFlag(true);  // half-read content is no saved state
  try {
    CWaitCursor wait;
    // An empty file is no error: Serialize is skipped and nothing is read.
    if (file.getLength() != 0) {
      CArchive ar(file, CArchive::load);
      Serialize(ar);
    }
  } catch (const CUserException&) {
    // CUserException ends the load without a message box.
    DeleteContents();
    return false;
  } catch (const std::exception& ex) {
    DeleteContents();
    // A file too large for the memory left is not damaged.
    std::string why = systemFailureReason(ex);
    if (why.empty()) why = "Unerwartetes Dateiformat.";
    else if (why == kOutOfMemoryReason) why += " Bitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";
    AfxMessageBox(error + ": " + why, MB_ICONWARNING);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnSaveDocument(const std::string& pathName) {
  const std::string error = "Fehler beim Speichern der Datei '" + pathName + "'";
  if (isFolder(pathName)) {
    AfxMessageBox(error + ": Kann Datei nicht anlegen.", MB_ICONWARNING);
    return false;
  }
  CSafeSave save(pathName);
  CDiskFile file;
  if (save.open(file) != CSafeSave::ok) {
    const std::string why = save.openFailureText();
    AfxMessageBox(error + ": Kann Datei nicht anlegen." + (why.empty() ? "" : " " + why), MB_ICONWARNING);
    return false;
  }
  try {
    CWaitCursor wait;
    CArchive ar(file, CArchive::store);
    Serialize(ar);
    ar.Flush();
    // close() flushes and throws on failure, so the commit below is reached only when every byte
    // was handed to the system.
    file.close();
  } catch (const CUserException&) {
    file.abandon();
    return false;
  } catch (const std::exception& ex) {
    // After a failed close() there is no stream left and abandon() does nothing. Otherwise it
    // ignores errors of its own, so ex stays the reported cause.
    file.abandon();
    AfxMessageBox(error + ": " + save.failureText(&ex), MB_ICONWARNING);
    return false;
  }
  if (!save.commit()) {
    AfxMessageBox(error + ": " + save.failureText(), MB_ICONWARNING);
    return false;
  }
  // Only after the commit: a failed save leaves the flag as it was.
  SetModifiedFlag(false);
  return true;
}

void CDocument::OnCloseDocument() {
  // Views that leave while their frames close must not close us again.
  const bool autoDelete = m_bAutoDelete;
  m_bAutoDelete = false;
  const std::vector<CView*> views = m_viewList;
  for (CView* v : views)
    if (hasView(v)) v->closeFrame();
  // A frame that closes later keeps its workers until then.
  stopWorkOfViews();
  for (CView* v : m_viewList) v->m_pDocument = nullptr;
  m_viewList.clear();
  DeleteContents();
  m_bAutoDelete = autoDelete;
  // Without a template, as when discardFailed calls, the caller owns the document and deletes it.
  // With one, no member may be touched after this line, which is why the flag was restored before.
  if (autoDelete && m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);  // deletes this
}

// ---- Template -------------------------------------------------------------

CDocTemplate::CDocTemplate(std::string docString, DocumentFactory createDocument,
                           FrameFactory createFrame)
    : m_strDocStrings(std::move(docString)),
      m_createDocument(std::move(createDocument)),
      m_createFrame(std::move(createFrame)) {}

CDocTemplate::~CDocTemplate() {
  std::vector<std::unique_ptr<CDocument>> docs;
  // Moved out first, so the documents die while m_docList is already empty. With m_pDocTemplate
  // null, a document that closes cannot call back into this template.
  docs.swap(m_docList);
  for (auto& d : docs) {
    d->m_pDocTemplate = nullptr;
    d->stopWorkOfViews();
  }
}

// Picks one field, counted from 0, out of a text split at line breaks. With the fields A, B and C,
// index 1 steps past the first break and gives "B". A missing field gives false; one that is
// present but empty gives true and an empty out.
bool CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
  out.clear();
  size_t pos = 0;
  for (int i = 0; i < index; ++i) {
    pos = m_strDocStrings.find('\n', pos);
    if (pos == std::string::npos) return false;
    ++pos;
  }
  const size_t end = m_strDocStrings.find('\n', pos);
  out = m_strDocStrings.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  return true;
}

std::string CDocTemplate::getFilterExt() const {
  std::string s;
  GetDocString(s, filterExt);
  return s;
}

std::string CDocTemplate::getFilterName() const {
  std::string s;
  GetDocString(s, filterName);
  return s;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_createDocument) return nullptr;
  std::unique_ptr<CDocument> doc = m_createDocument();
  return doc ? AddDocument(std::move(doc)) : nullptr;
}

bool CDocTemplate::CreateNewFrame(CDocument* doc, bool makeVisible) {
  if (!doc || !m_createFrame) return false;
  // A frame that fails after making its view must not delete the document
  // under our feet.
  const bool autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = false;
  bool ok = false;
  try {
    ok = m_createFrame(doc, makeVisible);
  } catch (...) {
    doc->m_bAutoDelete = autoDelete;
    throw;
  }
  doc->m_bAutoDelete = autoDelete;
  return ok;
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& pathName, bool makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) return nullptr;
  // A failure that throws (memory running out) takes the document back as
  // a refusal does: none stays behind without a window.
  try {
    if (pathName.empty()) {
      SetDefaultTitle(doc);
      if (!doc->OnNewDocument()) {
        discardFailed(doc);
        return nullptr;
      }
      // Counted only once OnNewDocument has agreed, so a refused document leaves its number to the
      // next one.
      ++m_nUntitledCount;
    } else {
      CWaitCursor wait;
      if (!doc->OnOpenDocument(pathName)) {
        discardFailed(doc);
        return nullptr;
      }
      // Path and title are set before the frame is made, so the frame factory finds them in place.
      doc->SetPathName(pathName);
    }
    if (!CreateNewFrame(doc, makeVisible)) {
      discardFailed(doc);
      return nullptr;
    }
  } catch (...) {
    discardFailed(doc);
    throw;
  }
  return doc;
}

void CDocTemplate::discardFailed(CDocument* doc) {
  // Taking it from the template first clears m_pDocTemplate. OnCloseDocument then does not delete
  // the document, and owned does so once, at the end.
  std::unique_ptr<CDocument> owned = RemoveDocument(doc);
  if (owned) owned->OnCloseDocument();
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::string name;
  GetDocString(name, docName);
  doc->SetTitle(name.empty() ? std::string("Unbenannt")
                             : name + std::to_string(m_nUntitledCount + 1));
}

CDocument* CDocTemplate::AddDocument(std::unique_ptr<CDocument> doc) {
  if (!doc) return nullptr;
  doc->m_pDocTemplate = this;
  m_docList.push_back(std::move(doc));
  return m_docList.back().get();
}

// Passes ownership to the caller: dropping the result deletes the document, which OnCloseDocument
// relies on.
std::unique_ptr<CDocument> CDocTemplate::RemoveDocument(CDocument* doc) {
  auto it = std::find_if(m_docList.begin(), m_docList.end(),
                         [doc](const auto& d) { return d.get() == doc; });
  if (it == m_docList.end()) return nullptr;
  std::unique_ptr<CDocument> owned = std::move(*it);
  m_docList.erase(it);
  owned->m_pDocTemplate = nullptr;
  return owned;
}

std::vector<CDocument*> CDocTemplate::getDocuments() const {
  std::vector<CDocument*> out;
  for (const auto& d : m_docList) out.push_back(d.get());
  return out;
}

bool CDocTemplate::hasDocument(const CDocument* doc) const {
  return std::any_of(m_docList.begin(), m_docList.end(),
                     [doc](const auto& d) { return d.get() == doc; });
}

// ---- Application ----------------------------------------------------------

CWinApp::CWinApp(std::string appName) : m_appName(std::move(appName)), m_previous(g_app) {
  g_app = this;
}

CWinApp::~CWinApp() {
  // Cleared while g_app is still set, so documents being destroyed can call AfxGetApp.
  m_templates.clear();
  // Applications can nest: the previous one comes back, unless a newer one is current.
  if (g_app == this) g_app = m_previous;
}

CDocTemplate* CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
  if (!docTemplate) return nullptr;
  m_templates.push_back(std::move(docTemplate));
  return m_templates.back().get();
}

std::vector<CDocTemplate*> CWinApp::getDocTemplates() const {
  std::vector<CDocTemplate*> out;
  for (const auto& t : m_templates) out.push_back(t.get());
  return out;
}

CWinApp* AfxGetApp() { return g_app; }

bool DoPromptFileName(std::string& fileName, const std::string& title, unsigned flags,
                      bool openFileDialog, CDocTemplate* docTemplate, const std::string& initialFolder) {
  FileDialogRequest request;
  request.initialFolder = initialFolder;
  request.openFileDialog = openFileDialog;
  request.title = title;
  // fileName is the suggestion going in and the chosen path coming out; a cancelled dialog leaves
  // it unchanged.
  request.fileName = fileName;
  request.flags = flags | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

  std::vector<CDocTemplate*> templates;
  if (docTemplate)
    templates.push_back(docTemplate);
  else if (CWinApp* app = AfxGetApp())
    templates = app->getDocTemplates();
  for (CDocTemplate* t : templates) {
    // A template named "Text" with ".txt" adds "Text|*.txt|", and the first usable template also
    // sets the default extension, here "txt". Skipping an empty ext also keeps the look at ext[0]
    // valid.
    const std::string name = t->getFilterName(), ext = t->getFilterExt();
    if (name.empty() || ext.empty()) continue;
    request.filter += name + "|*" + ext + "|";
    if (request.defaultExt.empty()) request.defaultExt = ext.substr(ext[0] == '.' ? 1 : 0);
  }
  request.filter += "Alle Dateien (*.*)|*.*||";

  const std::optional<FileDialogResult> result = fileDialogService().promptFileName(request);
  if (!result) return false;
  fileName = result->path;
  return true;
}
