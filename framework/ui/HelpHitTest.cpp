/*
 * Finds a help id by walking from a widget up through its parents until one gives a nonzero
 * answer, asking its CHelpHitTest interface first and its property second.
 */
#include "framework/ui/HelpHitTest.h"

#include <QVariant>
#include <QWidget>

unsigned long helpHitTestAt(QWidget* w, QPoint global) {
  if (!w) return 0;
  // childAt gives null where no child lies; w itself is then asked first.
  if (QWidget* inner = w->childAt(w->mapFromGlobal(global))) w = inner;
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (const auto* t = dynamic_cast<const CHelpHitTest*>(p))
      if (const unsigned long id = t->helpHitTest(p->mapFromGlobal(global))) return id;
    if (const QVariant v = p->property("helpContext"); v.isValid() && v.toULongLong() != 0)
      return static_cast<unsigned long>(v.toULongLong());
    // A dialog can have a parent widget too; stopping here keeps that parent's help out.
    if (p->isWindow()) break;
  }
  return 0;
}

unsigned long commandHelpOf(QWidget* focus) {
  for (QWidget* p = focus; p; p = p->parentWidget()) {
    if (const auto* t = dynamic_cast<const CHelpHitTest*>(p))
      if (const unsigned long id = t->commandHelp()) return id;
    if (const QVariant v = p->property("helpContext"); v.isValid() && v.toULongLong() != 0)
      return static_cast<unsigned long>(v.toULongLong());
    if (p->isWindow()) break;
  }
  return 0;
}
