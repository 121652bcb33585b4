/*
 * Hands the application a factory that opens a wave window for a document. The frame gets its
 * initial update before the stored view state is applied to its view, and a frame that cannot be
 * created ends the call with false.
 */
#include "views/wave/WaveWindows.h"

#include "app/Anwendung.h"
#include "documents/WaveDok.h"
#include "views/wave/WaveAnsicht.h"
#include "views/wave/WaveRahmen.h"

#include <QMdiArea>
#include <QMdiSubWindow>

void installWaveWindows(CAnwendung& app) {
  CAnwendung* a = &app;
  app.setWaveFrameFactory([a](CDocument* doc, bool makeVisible) {
    CRahmen* main = a->frame();
    CWaveRahmen* frame = createWaveFrame(doc, main ? main->mdiArea() : nullptr);
    if (!frame) return false;
    frame->initialUpdate(doc, makeVisible);
    CWaveDokTemplate::applyViewState(dynamic_cast<CWaveDok*>(doc), frame->getAnsicht());
    if (makeVisible)
      if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->keyWindow()))
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    return true;
  });
}
