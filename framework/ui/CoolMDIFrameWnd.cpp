/*
 * Paints menu entries with toolbar symbols, check marks and German shortcut names, and gives a
 * main window such menus. Conversion comes first: it walks a menu tree, marks the menus with their
 * support object and gives the handled actions an index into a list of records. When Qt measures
 * or paints an entry, the menu half of CCoolStyle finds the action and its record and passes the
 * work to measureItem or drawItem; entries without a record go to the base style. Conversion runs
 * again when an attached menu is about to show, so a second run must not add to an entry twice.
 */
#include "framework/ui/CoolMDIFrameWnd.h"

#include "framework/ui/CoolBar.h"
#include "framework/ui/PopupMenu.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QStringList>

namespace {

const char* const kRecordProperty = "qsCoolRecord";
const char* const kSupportProperty = "qsCoolSupport";

// The menu carries the address as a number. A menu that was not converted has no such property and
// yields 0, hence null. The support object must outlive the use of the menu.
CCoolMenuSupport* supportOf(const QWidget* menu) {
  if (!menu) return nullptr;
  return reinterpret_cast<CCoolMenuSupport*>(menu->property(kSupportProperty).value<quintptr>());
}

// Label and accelerator: split at the tab, else at a line feed.
bool splitText(const QString& text, QString& label, QString& accel) {
  int at = text.indexOf('\t');
  if (at < 0) at = text.indexOf('\n');
  if (at < 0) {
    label = text;
    accel.clear();
    return false;
  }
  label = text.left(at);
  accel = text.mid(at + 1);
  return true;
}

QString withoutMnemonics(QString s) {
  // A double ampersand is parked as character 1 so that the removal spares it: "Cut && &Paste"
  // becomes "Cut & Paste".
  s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  s.remove('&');
  s.replace(QChar(1), QChar('&'));
  return s;
}

}  // namespace

// Only the first chord of the sequence is shown. Ctrl+Shift+Home becomes Strg+Umschalt+Pos1; a key
// missing from the table keeps its portable Qt name, such as S or F4.
QString menuShortcutText(const QKeySequence& keys) {
  if (keys.isEmpty()) return {};
  const QKeyCombination c = keys[0];
  QStringList parts;
  const Qt::KeyboardModifiers m = c.keyboardModifiers();
  if (m & Qt::ControlModifier) parts << QStringLiteral("Strg");
  if (m & Qt::ShiftModifier) parts << QStringLiteral("Umschalt");
  if (m & Qt::AltModifier) parts << QStringLiteral("Alt");
  static const std::pair<Qt::Key, const char*> names[] = {
      {Qt::Key_Return, "Eingabe"}, {Qt::Key_Enter, "Eingabe"}, {Qt::Key_Space, "Leertaste"},
      {Qt::Key_Delete, "Entf"},    {Qt::Key_Insert, "Einfg"},  {Qt::Key_Backspace, "Rücktaste"},
      {Qt::Key_Home, "Pos1"},      {Qt::Key_End, "Ende"},      {Qt::Key_PageUp, "Bild auf"},
      {Qt::Key_PageDown, "Bild ab"}};
  QString key = QKeySequence(c.key()).toString(QKeySequence::PortableText);
  for (const auto& [k, name] : names)
    if (c.key() == k) key = QString::fromUtf8(name);
  parts << key;
  return parts.join('+');
}

namespace {

// One entry ending in either accelerator is enough. convertMenu returns at once for such a menu,
// and eventFilter passes its keys on.
bool isDocumentSystemMenu(const QMenu* menu) {
  for (const QAction* a : menu->actions())
    if (a->text().endsWith(QStringLiteral("\tStrg+F4")) ||
        a->text().endsWith(QStringLiteral("\tAlt+F4")))
      return true;
  return false;
}

void drawEtched(QPainter* p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p->fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
  p->fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
  p->fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

// The text a menu gives an entry's style option: the action's text, and
// the shortcut after a tab when the text has none.
QString optionText(const QAction* a) {
  if (a->text().contains('\t') || a->shortcut().isEmpty()) return a->text();
  return a->text() + '\t' + a->shortcut().toString(QKeySequence::NativeText);
}

// Drawing: the entry at the option's place. Measuring: the option carries
// the whole menu's rectangle, so the entry is found by its text.
const QAction* actionForOption(const QStyleOptionMenuItem* opt, const QWidget* w, bool measuring) {
  const auto* menu = qobject_cast<const QMenu*>(w);
  CCoolMenuSupport* support = supportOf(w);
  if (!menu || !support) return nullptr;
  // An action found at this place settles the matter: without a record the entry goes to the base
  // style and is not searched by text.
  if (!measuring && opt->rect.isValid())
    if (const QAction* a = menu->actionAt(opt->rect.center())) return support->recordOf(a) ? a : nullptr;
  for (const QAction* a : menu->actions()) {
    if (!support->recordOf(a)) continue;
    // The first recorded separator will do, as measureItem gives separators one fixed size.
    if (opt->menuItemType == QStyleOptionMenuItem::Separator ? a->isSeparator()
                                                             : optionText(a) == opt->text)
      return a;
  }
  return nullptr;
}

constexpr int kCheckMarkWidth = 12;

// What a menu adds to each entry's width for the accelerators: its widest
// text after a tab, else shortcut.
int accelColumnWidth(const QMenu* menu) {
  const QFontMetrics fm = menu->fontMetrics();
  int widest = 0;
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    const QString text = a->text();
    if (const qsizetype t = text.indexOf('\t'); t >= 0)
      widest = std::max(widest, fm.horizontalAdvance(text.mid(t + 1)));
    else if (!a->shortcut().isEmpty())
      widest = std::max(widest, fm.horizontalAdvance(a->shortcut().toString(QKeySequence::NativeText)));
  }
  return widest;
}

}  // namespace

// ---- CCoolMenuSupport ----

CCoolMenuSupport::CCoolMenuSupport() = default;
CCoolMenuSupport::~CCoolMenuSupport() = default;

void CCoolMenuSupport::registerToolBar(CCoolBar* bar) {
  // The first bar registered for a command keeps it. The ids are read now, so buttons given to the
  // bar later need another call.
  for (unsigned id : bar->commandIds())
    if (!m_bars.count(id)) m_bars[id] = bar;
}

void CCoolMenuSupport::registerMenuSymbols(unsigned commandId, CNotifyTarget* window) {
  // Ids and windows sit at equal positions in two vectors, so both change together. An earlier
  // entry goes first, which keeps one window per command; a null window only unregisters.
  for (size_t i = 0; i < m_symbolIds.size(); ++i)
    if (m_symbolIds[i] == commandId) {
      m_symbolIds.erase(m_symbolIds.begin() + long(i));
      m_symbolWindows.erase(m_symbolWindows.begin() + long(i));
      break;
    }
  if (window) {
    m_symbolIds.push_back(commandId);
    m_symbolWindows.push_back(window);
  }
}

void CCoolMenuSupport::clearMenuSymbols() {
  m_symbolIds.clear();
  m_symbolWindows.clear();
}

CCoolBar* CCoolMenuSupport::toolBarOf(unsigned commandId) const {
  const auto it = m_bars.find(commandId);
  return it == m_bars.end() ? nullptr : it->second.data();
}

CNotifyTarget* CCoolMenuSupport::symbolWindowOf(unsigned commandId) const {
  for (size_t i = 0; i < m_symbolIds.size(); ++i)
    if (m_symbolIds[i] == commandId) return m_symbolWindows[i];
  return nullptr;
}

void CCoolMenuSupport::attachMenuBar(QMenuBar* bar) {
  // Only menus on the bar at this moment are connected, so the bar must be filled first. Showing
  // one of them converts the whole bar again, which picks up entries added since.
  for (QAction* a : bar->actions())
    if (QMenu* m = a->menu())
      connect(m, &QMenu::aboutToShow, this, [this, bar] { convertMenuBar(bar); });
  convertMenuBar(bar);
}

void CCoolMenuSupport::attachPopup(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { convertMenu(menu, 1); });
  convertMenu(menu, 1);
}

void CCoolMenuSupport::convertMenuBar(QMenuBar* bar) { convertActions(bar, bar->actions(), 1); }

void CCoolMenuSupport::convertMenu(QMenu* menu, int depth) {
  if (isDocumentSystemMenu(menu)) return;
  // The property also marks the menu as set up, so repeated conversion installs the style and the
  // filter once.
  if (!supportOf(menu)) {
    menu->setProperty(kSupportProperty, QVariant::fromValue(quintptr(this)));
    menu->setStyle(coolStyle());
    menu->installEventFilter(this);
  }
  convertActions(menu, menu->actions(), depth);
}

void CCoolMenuSupport::convertActions(QWidget*, const QList<QAction*>& actions, int depth) {
  for (QAction* a : actions) {
    if (QMenu* sub = a->menu()) {
      convertMenu(sub, depth + 1);
      // Depth 1 means the entries of the menu bar or of an attached popup. Submenu titles there
      // get a record only with m_convertTopLevelTitles; deeper ones get it regardless.
      if (depth >= 2 || m_convertTopLevelTitles) recordFor(idPopupTitle, a->text(), a);
    } else if (a->isSeparator()) {
      recordFor(idSeparator, QString(), a);
    } else if (!a->text().isEmpty()) {
      // The shortcut shows after a tab, as the entry's own text would have it.
      if (!a->text().contains('\t') && !a->shortcut().isEmpty()) {
        // An action without a tooltip of its own derives it from the text, so the tip is read
        // before the change and fixed after it. The tab added here makes the next conversion skip
        // this step: "&Save" with Ctrl+S becomes "&Save\tStrg+S" once.
        const QString tip = a->toolTip();
        a->setText(a->text() + '\t' + menuShortcutText(a->shortcut()));
        a->setToolTip(tip);
      }
      recordFor(a->data().toInt(), a->text(), a);
    }
  }
}

// Finds the record in three steps: one with the same positive id, else the one the action already
// points to, else a new one. Actions with the same command id thus share a record, whose text is
// that of the action converted last. New records go to the end, so the indices stored in other
// actions stay valid.
CCoolMenuSupport::Record* CCoolMenuSupport::recordFor(int id, const QString& text,
                                                      QAction* action) {
  Record* record = nullptr;
  if (id > 0)
    for (auto& r : m_records)
      if (r->id == id) record = r.get();
  if (!record) {
    const QVariant v = action->property(kRecordProperty);
    if (v.isValid() && v.toInt() < int(m_records.size())) record = m_records[v.toInt()].get();
  }
  if (!record) {
    m_records.push_back(std::make_unique<Record>());
    record = m_records.back().get();
  }
  record->id = id;
  record->text = text.left(127);
  for (size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i].get() == record) action->setProperty(kRecordProperty, int(i));
  return record;
}

const CCoolMenuSupport::Record* CCoolMenuSupport::recordOf(const QAction* action) const {
  if (!action) return nullptr;
  const QVariant v = action->property(kRecordProperty);
  if (!v.isValid() || v.toInt() < 0 || v.toInt() >= int(m_records.size())) return nullptr;
  return m_records[v.toInt()].get();
}

QString CCoolMenuSupport::entryText(const Record* record, const QAction* action) {
  // An update handler may rename the entry after the menu was converted
  // (the undo entry names its step): the entry's own text counts.
  if (action && record->id != idSeparator && !action->text().isEmpty()) return action->text().left(127);
  return record->text;
}

QSize CCoolMenuSupport::measureItem(const QStyleOptionMenuItem* opt, const QAction* action) const {
  const Record* record = recordOf(action);
  if (!record || record->id == idSeparator) return QSize(10, 6);
  const QString text = entryText(record, action);
  if (text.isEmpty()) return QSize(50, m_symbolHeight + 5);
  const QFontMetrics fm(opt->font);
  QString label, accel;
  int w;
  if (splitText(text, label, accel))
    w = fm.horizontalAdvance(withoutMnemonics(label)) + fm.horizontalAdvance(accel) + 20;
  else
    w = fm.horizontalAdvance(withoutMnemonics(label)) + 10;
  const int h = std::max(m_symbolHeight + 5, fm.height());
  // The symbol column is a square of the row height plus a gap. With a symbol 16 by 15, a font 17
  // high, a label of 30 and an accelerator of 40, h is max(20, 17) = 20 and the width 30 + 40 + 20
  // + 2 + 20 = 112.
  return QSize(w + 2 + std::max(h, m_symbolWidth), h);
}

void CCoolMenuSupport::drawItem(const QStyleOptionMenuItem* opt, QPainter* p,
                                const QAction* action) const {
  const Record* record = recordOf(action);
  const CCoolColors c = CCoolColors::of(opt->palette);
  const QRect r = opt->rect;
  if (!record) return;
  if (record->id == idSeparator) {
    p->fillRect(r, c.menu);
    p->fillRect(QRect(r.left() + 2, r.top() + 2, r.width() - 4, 1), c.btnShadow);
    p->fillRect(QRect(r.left() + 2, r.top() + 3, r.width() - 4, 1), c.btnHighlight);
    return;
  }
  p->fillRect(r, c.menu);
  const int h = r.height();
  // For a row at x 0 that is 112 wide and 20 high the symbol column covers x 0 to 19 and the text
  // part x 21 to 111, with one pixel between.
  const QRect symCol(r.left(), r.top(), h, h);
  const QRect textPart(symCol.right() + 2, r.top(), r.right() - symCol.right() - 1, h);
  const bool selected = opt->state & QStyle::State_Selected;
  const bool enabled = opt->state & QStyle::State_Enabled;
  const bool checked = opt->checkType != QStyleOptionMenuItem::NotCheckable && opt->checked;
  const unsigned id = record->id > 0 ? unsigned(record->id) : 0;
  CCoolBar* bar = id ? toolBarOf(id) : nullptr;
  CNotifyTarget* window = id ? symbolWindowOf(id) : nullptr;
  const bool hasSymbol = bar || window;

  const QColor selectColor = selected ? c.highlight : c.menu;
  // The highlight spares the symbol column when a symbol or an enabled check mark belongs there;
  // otherwise it covers the whole row.
  p->fillRect(hasSymbol || (checked && enabled) ? textPart : r, selectColor);

  // A registered window takes precedence over a toolbar. It draws on a transparent image while
  // sendMessage runs; the request and its dc live on the stack here and must not be kept.
  if (window) {
    QImage img(h, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    CDC dc(&img);
    CMenuSymbolRequest request{id, uint8_t(enabled), uint8_t(checked), &dc, CRect(0, 0, h, h)};
    window->sendMessage(WM_DRAW_MENU_SYMBOL, 0, LPARAM(&request));
    dc.end();
    p->drawImage(symCol.topLeft(), img);
  } else if (bar) {
    const QRect frame = symCol.adjusted(1, 1, -1, -1);
    if (checked) {
      if (!selected) p->fillRect(frame, c.dither);
      drawEtched(p, frame, c.btnShadow, c.btnHighlight);
    } else if (selected && enabled) {
      drawEtched(p, frame, c.btnHighlight, c.btnShadow);
    }
    // commandImage uses this colour only to emboss a disabled symbol, whose image is then filled
    // with it: highlight over the dithered ground of a checked entry, menu colour otherwise.
    const QImage img = bar->commandImage(id, enabled, checked && !selected ? c.btnHighlight : c.menu);
    p->drawImage(symCol.left() + (h - m_symbolWidth) / 2, symCol.top() + (h - m_symbolHeight) / 2,
                 img);
  } else if (checked) {
    const QImage mark = checkMarkImage(c);
    p->drawImage(symCol.left() + (h - mark.width()) / 2, symCol.top() + (h - mark.height()) / 2,
                 mark);
  }

  QString label, accel;
  splitText(entryText(record, action), label, accel);
  // The menu paints its entries with one painter, so font and pen are put back for the next.
  p->save();
  p->setFont(opt->font);
  const QRect labelRect = textPart.adjusted(3, 0, 0, 0);
  const QRect accelRect = textPart.adjusted(3, 0, -14, 0);
  const int flags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignVCenter;
  const auto text = [&](const QRect& lr, const QRect& ar, const QColor& color) {
    p->setPen(color);
    p->drawText(lr, flags | Qt::AlignLeft, label);
    if (!accel.isEmpty()) p->drawText(ar, flags | Qt::AlignRight, accel);
  };
  // A disabled entry gets an embossed look: a highlight copy one pixel down and right, then the
  // grey text over it. On the selection colour a single pass in the menu colour takes its place.
  if (!enabled && !selected) {
    text(labelRect.translated(1, 1), accelRect.translated(1, 1), c.btnHighlight);
    text(labelRect, accelRect, c.grayText);
  } else if (!enabled) {
    text(labelRect, accelRect, c.menu);
  } else {
    text(labelRect, accelRect, selected ? c.highlightText : c.menuText);
  }
  p->restore();
  if (opt->menuItemType == QStyleOptionMenuItem::SubMenu) {
    // Windows draws the arrow of an owner-drawn popup entry itself.
    QStyleOption arrow = *opt;
    arrow.rect = QRect(r.right() - h + 1, r.top(), h, h).adjusted(4, 4, -4, -4);
    arrow.palette.setColor(QPalette::ButtonText, selected ? c.highlightText : c.menuText);
    coolStyle()->baseStyle()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, p);
  }
}

// Lets a letter or digit run the entry whose mnemonic it is. Disabled entries and separators are
// passed over, and a key without a match returns false, so the menu handles it as usual.
bool CCoolMenuSupport::eventFilter(QObject* watched, QEvent* e) {
  auto* menu = qobject_cast<QMenu*>(watched);
  if (!menu || e->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  if (key->text().size() != 1 || !key->text()[0].isLetterOrNumber()) return false;
  if (isDocumentSystemMenu(menu)) return false;
  const QChar ch = key->text()[0].toLower();
  for (QAction* a : menu->actions()) {
    const Record* record = recordOf(a);
    if (!record || record->id == idSeparator || !a->isEnabled()) continue;
    // Only the first ampersand in the text kept at conversion counts. In "&&" the character after
    // it is another ampersand, which no letter or digit matches.
    const int amp = record->text.indexOf('&');
    if (amp < 0 || amp + 1 >= record->text.size()) continue;
    if (record->text[amp + 1].toLower() != ch) continue;
    // The first match runs, as Return on it would.
    menu->setActiveAction(a);
    // This event carries no text, so when it comes back through this filter the size test lets it
    // pass to the menu.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &enter);
    return true;
  }
  return false;
}

// ---- CCoolMDIFrameWnd ----

CCoolMDIFrameWnd::CCoolMDIFrameWnd(QWidget* parent) : QMainWindow(parent) {}
CCoolMDIFrameWnd::~CCoolMDIFrameWnd() = default;

QMenu* CCoolMDIFrameWnd::createPopupMenu() {
  // The plain menu is only a source and dies with this function. The view toggles belong to their
  // toolbars and docks and so outlive it; separators belong to the menu and are made anew.
  const std::unique_ptr<QMenu> plain(QMainWindow::createPopupMenu());
  if (!plain) return nullptr;
  auto* menu = new CPopupMenu(this);
  for (QAction* a : plain->actions()) {
    if (a->isSeparator()) menu->addSeparator();
    else menu->addAction(a);
  }
  return menu;
}

void CCoolMDIFrameWnd::setCoolMenuBar(QMenuBar* bar) {
  setMenuBar(bar);
  m_menuSupport.attachMenuBar(bar);
}

// ---- the menu half of the cool style ----

void CCoolStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                             const QWidget* w) const {
  // No surface to be had (memory short): nothing is drawn.
  if (!p->isActive()) return;
  if (ce == CE_MenuItem)
    if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt))
      if (const QAction* a = actionForOption(mi, w, false)) {
        supportOf(w)->drawItem(mi, p, a);
        return;
      }
  QProxyStyle::drawControl(ce, opt, p, w);
}

QSize CCoolStyle::sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                                   const QWidget* w) const {
  if (ct == CT_MenuItem)
    if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt))
      if (const QAction* a = actionForOption(mi, w, true)) {
        // The menu widens every entry by its widest accelerator: the entry
        // asks for the rest, so that the widest one fills the menu. Windows
        // gives an owner-drawn entry a check mark's width more, which keeps
        // the accelerators apart from the labels.
        const QSize measured = supportOf(w)->measureItem(mi, a);
        const int added = accelColumnWidth(static_cast<const QMenu*>(w));
        // For a measured width of 112 and a widest accelerator of 40 this returns 112 + 12 - 40 =
        // 84, and the menu adds the 40 back to reach 124.
        return QSize(std::max(1, measured.width() + kCheckMarkWidth - added), measured.height());
      }
  return QProxyStyle::sizeFromContents(ct, opt, size, w);
}
