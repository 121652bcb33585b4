#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/GdiTools.h"
#include "platform/NotifyTarget.h"

#include <QImage>
#include <QKeySequence>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class CCoolBar;
class QMenu;
class QMenuBar;
class QAction;
class QStyleOptionMenuItem;

// Sent to the window registered for a command while its menu entry is
// drawn: lParam points to a CMenuSymbolRequest; the window draws the symbol
// into the rectangle.
constexpr unsigned WM_DRAW_MENU_SYMBOL = WM_APP + 11;

// A shortcut as a menu entry shows it after its tab ("Strg+Umschalt+W").
QString menuShortcutText(const QKeySequence& keys);

struct CMenuSymbolRequest {
  unsigned commandId;
  uint8_t enabled;
  uint8_t checked;
  CDC* dc;
  RECT rect;
};

// Owner-drawn menus: every entry shows, left of its text, the symbol of the
// toolbar button of the same command (or one that a window draws on
// request), checked entries a sunken symbol or a check mark, accelerators
// right-aligned, disabled entries embossed. Menus are converted each time
// they open.
class CCoolMenuSupport : public QObject {
  Q_OBJECT
 public:
  static constexpr int idSeparator = -3, idPopupTitle = -2;
  struct Record {
    int id;
    QString text;  // at most 127 characters
  };

  CCoolMenuSupport();
  ~CCoolMenuSupport() override;

  bool m_convertTopLevelTitles = false;

  // Every command of the bar without an entry yet is mapped to it.
  void registerToolBar(CCoolBar* bar);
  // An existing entry of the command is removed; a non-null window is
  // appended as the one that draws its symbol.
  void registerMenuSymbols(unsigned commandId, CNotifyTarget* window);
  void clearMenuSymbols();

  // Lets the support convert and draw the menu bar's menus, or a popup
  // (a context menu), each time they open.
  void attachMenuBar(QMenuBar* bar);
  void attachPopup(QMenu* menu);
  // Makes the entries owner-drawn (the system menu of a document window
  // stays as it is). The menu bar counts as depth 1, a popup given alone
  // too.
  void convertMenuBar(QMenuBar* bar);
  void convertMenu(QMenu* menu, int depth = 1);

  // The record of an owner-drawn entry, or null.
  const Record* recordOf(const QAction* action) const;
  const std::vector<std::unique_ptr<Record>>& records() const { return m_records; }
  CCoolBar* toolBarOf(unsigned commandId) const;
  CNotifyTarget* symbolWindowOf(unsigned commandId) const;
  int symbolWidth() const { return m_symbolWidth; }
  int symbolHeight() const { return m_symbolHeight; }
  // The entry's size as measured for drawing.
  QSize measureItem(const QStyleOptionMenuItem* opt, const QAction* action) const;
  void drawItem(const QStyleOptionMenuItem* opt, QPainter* p, const QAction* action) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Record* recordFor(int id, const QString& text, QAction* action);
  static QString entryText(const Record* record, const QAction* action);
  void convertActions(QWidget* owner, const QList<QAction*>& actions, int depth);

  std::vector<std::unique_ptr<Record>> m_records;
  std::map<unsigned, QPointer<CCoolBar>> m_bars;
  int m_symbolWidth = 16;
  int m_symbolHeight = 15;
  std::vector<unsigned> m_symbolIds;
  std::vector<CNotifyTarget*> m_symbolWindows;
};

// The main frame base: a main window whose toolbars are cool bars registered
// for the menus' symbols and whose menus are owner-drawn.
class CCoolMDIFrameWnd : public QMainWindow {
  Q_OBJECT
 public:
  explicit CCoolMDIFrameWnd(QWidget* parent = nullptr);
  ~CCoolMDIFrameWnd() override;

  void registerToolBar(CCoolBar* bar) { m_menuSupport.registerToolBar(bar); }
  void registerMenuSymbols(unsigned commandId, CNotifyTarget* window) {
    m_menuSupport.registerMenuSymbols(commandId, window);
  }
  void clearMenuSymbols() { m_menuSupport.clearMenuSymbols(); }
  // The frame's menu bar with owner-drawn menus.
  void setCoolMenuBar(QMenuBar* bar);
  // A context menu drawn like the frame's menus.
  void prepareMenu(QMenu* menu) { m_menuSupport.attachPopup(menu); }
  CCoolMenuSupport& menuSupport() { return m_menuSupport; }
  // The bars' popup, with QMainWindow's entries, as a CPopupMenu.
  QMenu* createPopupMenu() override;

 private:
  CCoolMenuSupport m_menuSupport;
};
