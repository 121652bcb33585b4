/*
 * Registers two callbacks: one builds a spectrum frame for a document, the other shows a project's
 * first frame. Both keep the address of the application object, which therefore has to outlive
 * them.
 */
#include "views/panes/SpektrumWindows.h"

#include "app/Anwendung.h"
#include "documents/DocServices.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QMdiArea>
#include <QMdiSubWindow>

void installSpektrumWindows(CAnwendung& app) {
  CAnwendung* a = &app;
  // The area is fetched at each call: the frame is made by initInstance.
  app.setSpectrumFrameFactory([a](CDocument* doc) {
    CRahmen* frame = a->frame();
    return createSpektrumFrame(doc, frame ? frame->mdiArea() : nullptr);
  });
  docOptions().showFirstFrame = [a](CDocument* doc) { showFirstSpektrumFrame(*a, doc); };
}

// Takes the first view that is a spectrum view and has a frame, runs its initial update, and then
// activates its MDI window if it sits in one.
bool showFirstSpektrumFrame(CAnwendung& app, CDocument* doc) {
  auto* tmpl = dynamic_cast<CSpektrumDokTemplate*>(app.spectrumTemplate());
  if (!doc || !tmpl) return false;
  for (CView* v : doc->getViews()) {
    auto* view = dynamic_cast<CSpektrumAnsicht*>(v);
    CSpektrumRahmen* frame = view ? view->getRahmen() : nullptr;
    if (!frame) continue;
    tmpl->InitialUpdateFrame(frame, doc, true);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->keyWindow()))
      if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    return true;
  }
  return false;
}
