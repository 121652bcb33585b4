#include "framework/DocHelpers.h"

#include "framework/FileHelpers.h"
#include "platform/FileDialogService.h"
#include "platform/SafeSave.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>


const char* const kSaveFileTitle = "Speichern unter";
const char* const kSaveFileCopyTitle = "Kopie speichern unter";

namespace {

bool hasView(const CDocument* doc, const CView* view) {
  const std::vector<CView*>& views = doc->getViews();
  return std::find(views.begin(), views.end(), view) != views.end();
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

}  // namespace

CView* getFirstView(CDocument* doc) {
  if (!doc || doc->getViews().empty()) return nullptr;
  return doc->getViews().front();
}

bool anyDocumentOpen(CWinApp* app) {
  if (!app) return false;
  for (CDocTemplate* t : app->getDocTemplates())
    if (!t->getDocuments().empty()) return true;
  return false;
}

bool anyDocumentOpen() { return anyDocumentOpen(AfxGetApp()); }

void sendToAllViews(CDocument* doc, unsigned msg, WPARAM wParam, LPARAM lParam) {
  if (!doc) return;
  // Only a template's document can be deleted by a handler; it then has
  // left its template.
  CDocTemplate* owner = doc->getDocTemplate();
  const std::vector<CView*> views = doc->getViews();
  for (CView* v : views) {
    if (owner && !owner->hasDocument(doc)) return;
    if (!hasView(doc, v)) continue;
    if (CNotifyTarget* target = v->getNotifyTarget()) target->sendMessage(msg, wParam, lParam);
  }
}

void sendToTemplateViews(CDocTemplate* docTemplate, unsigned msg, WPARAM wParam, LPARAM lParam) {
  if (!docTemplate) return;
  const std::vector<CDocument*> docs = docTemplate->getDocuments();
  for (CDocument* d : docs)
    if (docTemplate->hasDocument(d)) sendToAllViews(d, msg, wParam, lParam);
}

void sendToAppViews(CWinApp* app, unsigned msg, WPARAM wParam, LPARAM lParam) {
  if (!app) return;
  for (CDocTemplate* t : app->getDocTemplates()) sendToTemplateViews(t, msg, wParam, lParam);
}

void sendToAppViews(unsigned msg, WPARAM wParam, LPARAM lParam) {
  sendToAppViews(AfxGetApp(), msg, wParam, lParam);
}

std::string fileNameFromTitle(const std::string& title, const std::string& ext,
                              const std::string& fallback) {
  std::string name;
  std::vector<size_t> opened;  // where the text after each open bracket begins
  for (const char c : title) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    if (c == '/') {
      // A folder: the path leading to it since the innermost open bracket
      // goes, "Wave1 (/home/u/Lied.wav)" keeps "Wave1 (Lied.wav)".
      name.resize(opened.empty() ? 0 : opened.back());
      continue;
    }
    name += c;
    if (c == '(') {
      opened.push_back(name.size());
    } else if (c == ')' && !opened.empty()) {
      opened.pop_back();
    }
  }
  if (name.empty() || name == "." || name == "..") name = fallback;
  // A file name holds at most 255 bytes; a character is not cut in two, and
  // the name's own ending (".wav)" of "Wave1 (Lied.wav)") stays whole: the
  // cut goes before it.
  constexpr size_t kLongestName = 255;
  constexpr size_t kLongestEnding = 16;
  if (name.size() + ext.size() > kLongestName) {
    const size_t room = ext.size() < kLongestName ? kLongestName - ext.size() : 0;
    const size_t dot = name.rfind('.');
    std::string ending;
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kLongestEnding && name.size() - dot < room &&
        name.find(' ', dot) == std::string::npos)
      ending = name.substr(dot);
    name = fitFileName(name.substr(0, name.size() - ending.size()), room - ending.size()) + ending;
  }
  return name + ext;
}

bool doSaveDocument(CDocument* doc, const std::string& pathName, bool replace,
                    const std::string& suggestedName, const std::string& suggestedFolder) {
  if (!doc) return false;
  std::string newName = pathName;
  if (newName.empty()) {
    CDocTemplate* docTemplate = doc->getDocTemplate();
    newName = doc->GetPathName();
    if (newName.empty() && replace) {
      // The title stays as it is shown; the proposal is a name in the
      // folder the dialog shows.
      std::string fallback;
      if (docTemplate) docTemplate->GetDocString(fallback, CDocTemplate::docName);
      newName = fileNameFromTitle(suggestedName.empty() ? doc->GetTitle() : suggestedName,
                                  docTemplate ? docTemplate->getFilterExt() : std::string(),
                                  fallback.empty() ? std::string("Unbenannt") : fallback);
    }
    // A document made from a file is saved beside it unless it has a path.
    std::error_code ec;
    const bool besideSource = doc->GetPathName().empty() && !suggestedFolder.empty() &&
                              std::filesystem::is_directory(suggestedFolder, ec);
    if (!DoPromptFileName(newName, replace ? kSaveFileTitle : kSaveFileCopyTitle,
                          OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, false, docTemplate,
                          besideSource ? suggestedFolder : std::string()))
      return false;
  }
  CWaitCursor wait;
  // Documents save through a temporary file, so a failed save left
  // nothing to remove and the earlier file is intact.
  if (!doc->OnSaveDocument(newName)) return false;
  if (replace) doc->SetPathName(newName);
  return true;
}

bool hasTemplateForExtension(CWinApp* app, const std::string& ext) {
  if (!app) return false;
  for (CDocTemplate* t : app->getDocTemplates())
    if (equalsIgnoringCase(t->getFilterExt(), ext)) return true;
  return false;
}

bool hasTemplateForExtension(const std::string& ext) {
  return hasTemplateForExtension(AfxGetApp(), ext);
}
