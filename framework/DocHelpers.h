#pragma once
#include "platform/Document.h"

#include <string>

// Helpers over documents, their views and the application's templates.
// User-interface thread only. The forms without an application use
// AfxGetApp(); a null application, template or document does nothing.

// The titles of the file dialog of a save under a new name and of a copy.
extern const char* const kSaveFileTitle;
extern const char* const kSaveFileCopyTitle;

// The document's first view, or null.
CView* getFirstView(CDocument* doc);
// Some template of the application holds a document.
bool anyDocumentOpen(CWinApp* app);
bool anyDocumentOpen();

// Sends the message to the window of every view of the document, one after
// the other, each answering before the next gets it. A view that a handler
// closes gets nothing after that; when a handler closes the document, the
// sending ends.
void sendToAllViews(CDocument* doc, unsigned msg, WPARAM wParam, LPARAM lParam);
// sendToAllViews for every document of the template.
void sendToTemplateViews(CDocTemplate* docTemplate, unsigned msg, WPARAM wParam, LPARAM lParam);
// sendToTemplateViews for every template of the application.
void sendToAppViews(CWinApp* app, unsigned msg, WPARAM wParam, LPARAM lParam);
void sendToAppViews(unsigned msg, WPARAM wParam, LPARAM lParam);

// The file name a save proposes for a document's title, which may hold a
// path ("Wave1 (/home/u/Lied.wav)" gives "Wave1 (Lied.wav)" and ext): each
// path reduced to its file name, control characters left out, at most 255
// bytes with ext, a name cut to fit keeping its own ending (".wav)") whole;
// fallback (and ext) when nothing is left.
std::string fileNameFromTitle(const std::string& title, const std::string& ext,
                              const std::string& fallback);

// Save (replace) and save a copy (not replace). Without pathName the file
// dialog asks, proposing the document's path, else, for a save, the file
// name of the suggested name (or the title) with the template's extension
// (fileNameFromTitle, the template's document name as fallback), shown in
// suggestedFolder (the folder of the file the document was made from) when
// the document has no path and that folder is there; true when
// the document was written. A save sets the document's path. When a save
// that the dialog named fails, the file it left is removed, unless the user
// may not write to it (it was someone's read-only file).
bool doSaveDocument(CDocument* doc, const std::string& pathName, bool replace,
                    const std::string& suggestedName, const std::string& suggestedFolder = {});

// Some template's filter extension equals ext (with its dot), ASCII letters
// compared without regard to case.
bool hasTemplateForExtension(CWinApp* app, const std::string& ext);
bool hasTemplateForExtension(const std::string& ext);
