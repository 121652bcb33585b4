// Painting when the window system cannot give a window its surface or memory
// is short: Qt then begins no painter on a widget, and makes a null image
// for a buffer or a picture (it allocates pixels with malloc, which never
// throws). Every paint of the program's own then draws nothing, and
// nothing ends the program.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/DirectSoundDevice.h"
#include "dialogs/spectrum/OvertoneDemoDlg.h"
#include "framework/ui/PixelImage.h"

#include <QPaintEvent>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Whether the code at the address lies in this program (not in a library).
bool inThisProgram(const void* address) {
  static const std::string self = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(&inThisProgram), &info) && info.dli_fname ? std::string(info.dli_fname)
                                                                                          : std::string();
  }();
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fname && self == info.dli_fname;
}

bool inQtCoreOrGui(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fname &&
         (std::strstr(info.dli_fname, "libQt6Core.so") || std::strstr(info.dli_fname, "libQt6Gui.so"));
}

// Qt's messages while one lives, and which of them the program's own code
// caused by calling into Qt's painting (not Qt's widgets painting
// themselves).
class QtMessages {
 public:
  QtMessages() : m_previous(qInstallMessageHandler(record)) { s_current = this; }
  ~QtMessages() {
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
  }
  QtMessages(const QtMessages&) = delete;
  QtMessages& operator=(const QtMessages&) = delete;

  // What a paint of the program's own writes that draws through a painter
  // without a device, beyond the painter's own failed begin.
  std::vector<std::string> drawingWithoutDevice() const { return m_ours; }

 private:
  static void record(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (!s_current) return;
    const std::string line = text.toStdString();
    if (line.find("Painter") == std::string::npos && line.find("QPainter::") == std::string::npos) return;
    if (line.find("QPainter::begin: Paint device returned engine == 0") != std::string::npos) return;
    // This handler, Qt's logging and painter, then whoever called the painter.
    void* frames[64];
    const int n = backtrace(frames, 64);
    int i = 0;
    while (i < n && inThisProgram(frames[i])) ++i;
    while (i < n && inQtCoreOrGui(frames[i])) ++i;
    if (i < n && inThisProgram(frames[i])) s_current->m_ours.push_back(line);
  }
  static inline QtMessages* s_current = nullptr;
  QtMessageHandler m_previous;
  std::vector<std::string> m_ours;
};

std::string typeNameOf(const QObject* o) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*o).name(), nullptr, nullptr, &status);
  std::string out = name ? name : typeid(*o).name();
  std::free(name);
  return out;
}

// Paints the widgets the way Qt does when their window has no surface:
// each painter on a widget begins without a device. What the program's own
// code then still draws, with the class of the widget.
std::vector<std::string> paintWithoutSurface(const QList<QWidget*>& widgets) {
  std::vector<std::string> drawing;
  for (QWidget* w : widgets) {
    QtMessages messages;
    QPaintEvent e(w->rect());
    QCoreApplication::sendEvent(w, &e);
    for (const std::string& line : messages.drawingWithoutDevice()) drawing.push_back(typeNameOf(w) + ": " + line);
  }
  return drawing;
}

class PaintWithoutSurfaceRoad : public SpectrumRoad {
 protected:
  // C4, E4 and G4 recognised; the tone view over the staves with E4 being
  // dragged two semitones up, its sharp drawn beside it.
  void draggedOnTheStaves() {
    view = startRecognised("paint.wav", {60, 64, 67});
    ASSERT_NE(view, nullptr);
    view->setViewMode(true, 1);
    CSpectrumViewModel& m = view->model();
    const CToneTable& t = *view->GetDocument()->toneTable();
    int s = -1, c = -1;
    for (int i = 0; i < t.getNumSamples() && s < 0; ++i)
      for (int j = 0; j < t.getSample(i).getNumTones(); ++j)
        if (t.isToneStart(i, j) && t.getCell(i, j).note->midiPitch == 64) s = i, c = j;
    ASSERT_GE(s, 0);
    const CRect note = m.getNoteRect(0, 0, s, s + 1, 66, 0);
    view->scrollToPosition(QPoint(std::max(0, note.left - 40), std::max(0, note.top - view->viewport()->height() / 2)));
    m.clearMarkedTones();
    m.setToneMarked(s, c, true);
    m.m_toneHit = 1;
    m.m_dragPitch = 2;
    m.m_toneDragging = true;
    QApplication::processEvents();
  }
  void dragEnds() {
    view->model().m_toneDragging = false;
    view->model().m_dragPitch = 0;
  }

  CSpektrumAnsicht* view = nullptr;
};

// Every widget of the program's window and of the spectrum window, each view
// mode among them and a note drag's feedback on the staves, painted without
// a surface: the program's own paints draw nothing, nothing ends.
TEST_F(PaintWithoutSurfaceRoad, EveryWidgetDrawsNothingWithoutItsSurface) {
  draggedOnTheStaves();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(paintWithoutSurface(frame->findChildren<QWidget*>()), std::vector<std::string>{});
  dragEnds();
  for (const int command : {40018, 40017}) {  // the tone view over the keyboard, the frequency view
    SCOPED_TRACE(command);
    frame->commandAction(command)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(paintWithoutSurface(view->parentWidget()->findChildren<QWidget*>()), std::vector<std::string>{});
  }
}

// The same window with no memory for any buffer or picture its paints make:
// they draw nothing through a painter without a device, and nothing ends.
TEST_F(PaintWithoutSurfaceRoad, NoMemoryForBuffersAndPicturesDrawsNothing) {
  draggedOnTheStaves();
  ASSERT_FALSE(HasFatalFailure());
  QtMessages messages;
  {
    const CNullPaintImages none;
    frame->grab();
    dragEnds();
    for (const int command : {40018, 40017}) {
      frame->commandAction(command)->trigger();
      frame->grab();
    }
  }
  EXPECT_EQ(messages.drawingWithoutDevice(), std::vector<std::string>{});
  // With memory again the view draws its picture.
  const QImage picture = view->viewport()->grab().toImage();
  EXPECT_GT(picture.width(), 0);
  EXPECT_NE(picture.pixel(picture.width() / 2, picture.height() / 2), 0u);
}

// "Extras → Obertondemo…" without a sound device: the synthesiser's box,
// once, and a dialog that opens, paints and closes; with the device and no
// memory for the keyboard strip, the dialog paints without it; without its
// surface it draws nothing.
TEST_F(PaintWithoutSurfaceRoad, TheOvertoneDemoWithoutSoundDeviceOrMemoryForItsStrip) {
  startProgram({});
  frame->overtoneDemoDialog = [this] { runOvertoneDemo(*frame); };
  frame->updateCommandUi();
  CDirectSoundDevice& device = frame->soundServices()->getSoundDevice();

  device.close();
  messages.clear();
  bool running = true;
  std::vector<std::string> drawing;
  onModal<COvertoneDemoDlg>([&](COvertoneDemoDlg* d) {
    running = d->tonesRunning();
    d->grab();
    drawing = paintWithoutSurface(d->findChildren<QWidget*>() << d);
    d->reject();
  });
  frame->commandAction(40168)->trigger();
  EXPECT_FALSE(running);
  EXPECT_EQ(drawing, std::vector<std::string>{});
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Fehler beim Anlegen von SoundBuffer: DirectSound-Gerät ist nicht geöffnet.");

  ASSERT_EQ(device.open(), 1) << device.getError();
  messages.clear();
  QImage withStrip, withoutStrip;
  QtMessages qt;
  onModal<COvertoneDemoDlg>([&](COvertoneDemoDlg* d) {
    running = d->tonesRunning();
    withStrip = d->grab().toImage();
    {
      const CNullPaintImages none;
      withoutStrip = d->grab().toImage();
    }
    drawing = paintWithoutSurface({d});
    d->reject();
  });
  frame->commandAction(40168)->trigger();
  EXPECT_TRUE(running);
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(qt.drawingWithoutDevice(), std::vector<std::string>{});
  EXPECT_EQ(drawing, std::vector<std::string>{});
  ASSERT_EQ(withStrip.size(), withoutStrip.size());
  EXPECT_NE(withStrip, withoutStrip);
}

}  // namespace
