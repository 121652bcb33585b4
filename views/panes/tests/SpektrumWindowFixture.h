/*
 * Builds a real main window with an MDI area and one spectrum window, so that pane tests can send
 * events to it and read the panes, the model and the status bar. The constructor makes the
 * document first, then the frame, updates it and lets Qt settle before it fetches the view and the
 * control pane. The destructor takes the window down while the document still lives.
 */
#pragma once
#include "documents/SpektrumDok.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumSkala.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline void saveTestImage(const QImage& image, const QString& name) {
  QDir().mkpath(QStringLiteral(QS_TEST_OUT_DIR));
  image.save(QStringLiteral(QS_TEST_OUT_DIR) + "/" + name + ".png");
}

// A spectrum window of a small project made here, in a main window with a
// status bar that the panes write into.
class SpektrumWindow : public ::testing::Test {
 protected:
  explicit SpektrumWindow(int channels = 2) {
    doc = std::make_unique<CSpektrumDok>();
    // The fixture's unique_ptr owns the document; with automatic deletion it would delete itself
    // when its last view goes.
    doc->m_bAutoDelete = false;
    doc->m_nNumChan = channels;
    doc->SetTitle("Test");
    doc->m_profileNames = {"[Ist-Zustand]", "Soll 1", "Soll 2", "Soll 3", "Soll 4", "Soll 5"};
    main.resize(1300, 900);
    area = new QMdiArea(&main);
    main.setCentralWidget(area);
    setPaneStatusWindow(main.statusBar());
    main.show();
    main.activateWindow();
    // EXPECT, because the fatal ASSERT macros return from the function, which does not compile in
    // a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    frame = static_cast<CSpektrumRahmen*>(createSpektrumFrame(doc.get(), area));
    subWindow = static_cast<QMdiSubWindow*>(frame->keyWindow());
    frame->initialUpdate(doc.get(), true);
    sub()->resize(1100, 760);
    QApplication::processEvents();
    view = frame->getAnsicht();
    regelung = frame->getRegelung();
  }
  ~SpektrumWindow() override {
    setPaneStatusWindow(nullptr);
    // A test may have closed the window already. Then the QPointer is null and the delete does
    // nothing, where frame would dangle.
    delete subWindow.data();
    paneKeyModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
  }

  QMdiSubWindow* sub() const { return static_cast<QMdiSubWindow*>(frame->keyWindow()); }
  QString status() const { return main.statusBar()->currentMessage(); }
  std::array<int, 5> paneSizes() const {
    std::array<int, 5> s{};
    for (int i = 0; i < 5; ++i) s[size_t(i)] = frame->paneSize(i);
    return s;
  }
  void setControlWidth(int w) {
    QList<int> s = frame->topSplitter()->sizes();
    // The third column takes the difference, so the sum stays the same and the splitter has
    // nothing to share out: from 123 down to 43 it gains 80.
    s[2] += s[0] - w;
    s[0] = w;
    frame->topSplitter()->setSizes(s);
    QApplication::processEvents();
  }
  void grab(const QString& name) { saveTestImage(main.grab().toImage(), name); }

 public:
  std::unique_ptr<CSpektrumDok> doc;
  QPointer<QMdiSubWindow> subWindow;
  QMainWindow main;
  QMdiArea* area = nullptr;
  CSpektrumRahmen* frame = nullptr;
  CSpektrumAnsicht* view = nullptr;
  CSpektrumRegelung* regelung = nullptr;
};

class MonoSpektrumWindow : public SpektrumWindow {
 protected:
  MonoSpektrumWindow() : SpektrumWindow(1) {}
};
