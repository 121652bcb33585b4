#pragma once
// Chooses an entry of a shown popup as a user does, through the menu's own
// key and mouse handling (never by calling the action), and answers each
// modal window the entry opens from inside the menu's handler.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popuptest {

enum class Choose { keys, mouse };
enum class Answer { ok, cancel, escape };

inline const char* nameOf(Choose c) { return c == Choose::keys ? "keys" : "mouse"; }
inline const char* nameOf(Answer a) { return a == Answer::ok ? "OK" : a == Answer::cancel ? "Abbrechen" : "Escape"; }

struct Outcome {
  bool reached = false;  // the entry was reached and chosen
  // The window titles of the modal windows answered, in order.
  std::vector<std::string> modals;
  // A popup of the path was destroyed while the key or click that chose
  // the entry was still being delivered to it.
  bool freedWhileDelivering = false;
};

// The button of a dialog or a box that answers: OK or Ja, Abbrechen or Nein
// (a box with one button has only that).
inline QAbstractButton* answerButton(QWidget* modal, Answer a) {
  const std::vector<const char*> names =
      a == Answer::ok ? std::vector<const char*>{"ctl1", "ctl6"} : std::vector<const char*>{"ctl2", "ctl7"};
  for (const char* n : names)
    if (auto* b = modal->findChild<QAbstractButton*>(QString::fromLatin1(n)); b && b->isVisible()) return b;
  const auto buttons = modal->findChildren<QAbstractButton*>(QStringLiteral("ctl1"));
  return buttons.size() == 1 && buttons[0]->isVisible() ? buttons[0] : nullptr;
}

namespace detail {

// Keys: Down until the entry is the active one; false when it never is.
inline bool activateByKeys(QMenu* menu, QAction* entry) {
  for (int i = 0; i <= menu->actions().size() && menu->activeAction() != entry; ++i)
    QTest::keyClick(menu, Qt::Key_Down);
  return menu->activeAction() == entry;
}

}  // namespace detail

// Goes down `path` from the shown popup `top` (each entry but the last opens
// a submenu) and chooses its last entry. Each modal window that shows while
// the choice is delivered is answered: the button of `answer`, or Escape to
// its focus widget. One that stays after that fails the test and is closed.
inline Outcome choose(QMenu* top, const std::vector<QAction*>& path, Choose how, Answer answer) {
  Outcome out;
  if (!top || path.empty() || !top->isVisible()) return out;
  bool delivering = false;
  // The connections end with this call: a menu may outlive it.
  QObject connections;
  auto watch = [&](QMenu* m) {
    QObject::connect(m, &QObject::destroyed, &connections, [&out, &delivering] {
      if (delivering) out.freedWhileDelivering = true;
    });
  };
  watch(top);
  // Under X11 a popup takes no activation: the window that had it keeps it,
  // and the dialogs an entry opens over the active window belong to that
  // one. The offscreen platform activates the popup; it goes back here.
  QObject::connect(top, &QMenu::aboutToHide, &connections, [top] {
    if (QWidget* owner = top->parentWidget()) QApplication::setActiveWindow(owner->window());
  });
  QMenu* menu = top;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    QMenu* sub = path[i]->menu();
    if (!sub) return out;
    if (how == Choose::keys) {
      if (!detail::activateByKeys(menu, path[i])) return out;
      QTest::keyClick(menu, Qt::Key_Right);
    } else {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(path[i]).center());
    }
    if (!QTest::qWaitFor([sub] { return sub->isVisible(); })) return out;
    watch(sub);
    menu = sub;
  }
  QAction* entry = path.back();
  if (how == Choose::keys && !detail::activateByKeys(menu, entry)) return out;
  out.reached = true;

  // A zero-time timer answers from inside the nested loops.
  QPointer<QWidget> answered;
  QTimer answering;
  answering.setInterval(0);
  QObject::connect(&answering, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (modal == answered) {
      ADD_FAILURE() << "the modal window \"" << modal->windowTitle().toStdString() << "\" stayed after "
                    << nameOf(answer);
      modal->close();
      return;
    }
    answered = modal;
    out.modals.push_back(modal->windowTitle().toStdString());
    if (answer == Answer::escape) {
      QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
      QTest::keyClick(target, Qt::Key_Escape);
    } else if (QAbstractButton* b = answerButton(modal, answer)) {
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    } else {
      ADD_FAILURE() << "no button for " << nameOf(answer) << " in \"" << modal->windowTitle().toStdString() << "\"";
      modal->close();
    }
  });
  answering.start();

  // Delivered from inside a running event loop, as the program's own loop
  // delivers the user's keys and clicks.
  QPointer<QMenu> target = menu;
  const QPoint at = menu->actionGeometry(entry).center();
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    delivering = true;
    if (how == Choose::keys) {
      QTest::keyPress(target, Qt::Key_Return);
      if (target) QTest::keyRelease(target, Qt::Key_Return);
    } else {
      QTest::mousePress(target, Qt::LeftButton, {}, at);
      if (target) QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    }
    delivering = false;
    loop.quit();
  });
  loop.exec();
  answering.stop();
  return out;
}

inline Outcome choose(QMenu* top, QAction* entry, Choose how, Answer answer) {
  return choose(top, std::vector<QAction*>{entry}, how, answer);
}

}  // namespace popuptest
