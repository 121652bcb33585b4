#pragma once
#include "framework/GdiTypes.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QMainWindow;
class QMenu;
class QToolBar;
class QAction;
class QWidget;

// Helpers over windows, menus and toolbars. User-interface thread only.
// Menu and toolbar commands are QActions whose data holds the command id.

// Calls then from the event loop once the modal window has gone (hidden or
// destroyed). A named call waits only when no call of that name waits on
// the window already; false when one does.
bool callAfterModal(QWidget* modal, std::function<void()> then, const char* name = nullptr);
// The client size: the viewport of a scroll area, else the widget's size.
void getClientSize(QWidget* w, int* width, int* height);
// The window's rectangle in its parent's client coordinates.
void getWindowRectInParent(QWidget* w, CRect* r);
// Moves the top-left corner to (x, y) in the parent, keeping the size.
void moveWindowRect(QWidget* w, int x, int y, bool repaint);
void showWindow(QWidget* w, bool show);
// The top-left corner that keeps a window of this frame rectangle inside
// the work area of the screen it mostly lies on (the nearest one when it
// lies on none); a window larger than the area keeps its top-left corner
// in it.
QPoint keepOnScreen(const QRect& frame, const std::vector<QRect>& workAreas);
// The same over the screens present.
QPoint keepOnScreen(const QRect& frame);
// The window's own visible flag, whatever its parents show.
bool hasVisibleStyle(QWidget* w);
// The largest scroll position of a scroll area's (or a scroll bar's) bar;
// 0 when the bar is disabled or absent.
int getHorzScrollLimit(QWidget* w);
int getVertScrollLimit(QWidget* w);
// The tooltip of the dialog's control "ctl" + controlId.
void addDlgItemToolTip(QWidget* dialog, int controlId, const QString& text);
// Handles events until the time has passed; pending events run at least
// once (also for 0 seconds). A quit request ends the wait at once and
// stays pending for the application's own loop.
void waitPumpingMessages(double seconds);

// Runs of separators shrink to one, and no menu (nor submenu) begins or
// ends with a separator.
void removeSurplusSeparators(QMenu* menu);
// An item with the command id; checkable only when checked.
QAction* appendMenuItem(QMenu* menu, const QString& text, unsigned id, bool enabled, bool checked);
// Enables or greys the submenu item of menu whose own submenu directly
// holds the command, searching depth first; false when there is none.
bool enableSubmenuByCommand(QMenu* menu, unsigned commandId, bool enable);
// Docks the bars in rows at the top of the frame: visible bars first, each
// next bar placed right of the last one when it fits (with groupFit, the
// first of the remaining visible, later hidden, bars that fits), else in a
// new row; bars hidden before stay hidden.
void dockBarsSideBySide(QMainWindow* frame, const std::vector<QToolBar*>& bars, bool groupFit,
                        int gap);
// The button of the first listed command on the toolbar gets newId.
void switchToolBarCommand(QToolBar* bar, const std::vector<unsigned>& ids, unsigned newId);
// The action of a command among the widget's actions, or null.
QAction* findCommand(QWidget* w, unsigned id);

void getBitmapSize(const QImage& bitmap, int* width, int* height);
// A copy the caller owns.
QImage* copyBitmap(const QImage* source);
