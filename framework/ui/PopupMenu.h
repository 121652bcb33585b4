#pragma once
#include <QMenu>

// A menu made for one showing (popup()): it frees itself once hidden, but
// only after every event handler of its own has returned. QMenu hides and
// then runs the chosen entry from inside its key and mouse handlers; an entry
// that opens a dialog or a box runs a nested event loop there, and a menu
// freed in that loop would be written to by its handler afterwards.
//
// A submenu made as a CPopupMenu child of one counts for the outermost: the
// whole tree stays while a handler of any of them runs, and goes with the
// outermost. A close that asks to delete on close frees it the same way.
// Entries' commands run at once, as with any QMenu (trigger() included).
class CPopupMenu : public QMenu {
  Q_OBJECT
 public:
  explicit CPopupMenu(QWidget* parent);
  ~CPopupMenu() override;

 protected:
  bool event(QEvent* e) override;

 private:
  CPopupMenu* outermost();
  void releaseWhenDone();

  int m_handlers = 0;    // own and submenus' handlers on the stack
  bool m_hidden = false; // hidden since last shown: to be freed
};
