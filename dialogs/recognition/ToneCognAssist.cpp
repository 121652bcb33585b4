/*
 * Runs the step-by-step assistant of the tone recognition dialog. A list of steps owns at most one
 * step window, which builds its text, pictures and framed hot words from page descriptions. When
 * the mouse is over a hot word, the window passes its target to the dialog, which hands it to the
 * highlight object; that object's tick() then blinks a frame around the matching control or marks
 * a pitch area. Window positions are shared by all step windows, so each new step opens where the
 * last one was closed. The dialog starts, toggles, ticks and stops the whole.
 */
#include "dialogs/recognition/ToneCognAssist.h"

#include "analysis/ui/AccompHarmRhythmControl.h"
#include "analysis/ui/BassBeatAreaControl.h"
#include "analysis/ui/PitchAreaControl.h"
#include "app/AssistCtrl.h"
#include "app/AssistWnd.h"
#include "app/Rahmen.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "framework/ui/ToolTipCtrl.h"
#include "framework/ui/WndHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Lives as long as the program, so the place survives closing the dialog. An x of noPosition means
// that no place has been chosen yet.
QPoint& shared() {
  static QPoint p(CToneCognAssistSteps::noPosition, 0);
  return p;
}

// A function set in the environment wins over the main window. With neither, the folder is empty
// and paths begin at "/".
std::string imageFolder() {
  auto& env = toneCognAssistEnvironment();
  if (env.imageFolder) return env.imageFolder();
  return mainFrame() ? mainFrame()->assistCtrl().imageFolder() : std::string();
}

// Dialog units of the step pages in pixels, as the assistant's step window.
QRect units(int x, int y, int w, int h) { return CAssistWnd::fromUnits(x, y, w, h); }

constexpr int kPageWidth = 177;
constexpr int kTextLeft = 10, kTextWidth = 157;

}  // namespace

CToneCognAssistEnvironment& toneCognAssistEnvironment() {
  static CToneCognAssistEnvironment env;
  return env;
}

// ---- The list of steps -----------------------------------------------------------

CToneCognAssistSteps::CToneCognAssistSteps(CToneCognDlg* owner, int variant) : m_owner(owner), m_variant(variant) {
  // Copies the titles, so they can be asked for without a page. There must be a page for each
  // index below the step count of the variant.
  for (int i = 0; i < toneCognAssistStepCount(variant); ++i) m_titles.push_back(toneCognAssistPage(variant, i)->title);
}

// Closing the window calls back into the owner dialog, so the list has to be destroyed while the
// dialog is still alive.
CToneCognAssistSteps::~CToneCognAssistSteps() { HideStepWnd(); }

QPoint CToneCognAssistSteps::sharedPosition() { return shared(); }
void CToneCognAssistSteps::setSharedPosition(QPoint p) { shared() = p; }
void CToneCognAssistSteps::resetSharedPosition() { shared() = QPoint(noPosition, 0); }

// Brings the window in line with m_currentStep. If that step is already showing nothing happens; a
// step outside the list closes the old window and opens none.
void CToneCognAssistSteps::ShowStepWnd() {
  if (m_wnd && m_wnd->step() == m_currentStep) return;
  HideStepWnd();
  if (m_currentStep < 0 || m_currentStep >= stepCount()) return;
  m_wnd = new CToneCognAssistStepWnd(*this, m_variant, m_currentStep, m_owner);
  m_wnd->show();
}

// The pointer is cleared first, so a nested call finds nothing left to do. The position is read
// before hiding, and shutdown() runs while the owner can still take back the highlight.
void CToneCognAssistSteps::HideStepWnd() {
  if (!m_wnd) return;
  CToneCognAssistStepWnd* w = m_wnd;
  m_wnd = nullptr;
  shared() = w->pos();
  w->shutdown();
  w->hide();
  // Often called from the window's own handler (its buttons, its close box).
  w->deleteLater();
}

// The step is not checked here; ShowStepWnd() does that. It replaces the window rather than
// refilling it, because size and controls are built for one step.
void CToneCognAssistSteps::gotoStep(int step) {
  if (m_wnd && step == m_wnd->step()) return;
  m_currentStep = step;
  ShowStepWnd();
}

// ---- The step window -----------------------------------------------------------

CToneCognAssistStepWnd::CToneCognAssistStepWnd(CToneCognAssistSteps& steps, int variant, int step, QWidget* parent)
    : CBaseDialog(parent), m_steps(steps), m_variant(variant), m_step(step),
      m_template(toneCognAssistTemplate(variant, step)), m_page(toneCognAssistPage(variant, step)),
      m_tooltips(new CToolTipCtrl(this)), m_timer(new QTimer(this)) {
  // A window of its own above the modal dialog, which would block any
  // window outside it.
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The window must not block the dialog, since the user works there while reading the step.
  setModal(false);
  setObjectName(QString("dlg%1").arg(m_template));
  setProperty("helpId", m_template);
  setWindowTitle("Assistent ganzheitliche Tonerkennung");
  build();
  // The cursor is polled ten times a second, because a window gets no mouse events while the
  // cursor is over other windows.
  m_timer->setInterval(100);
  connect(m_timer, &QTimer::timeout, this, [this] { onTimer(); });
  m_timer->start();
}

CToneCognAssistStepWnd::~CToneCognAssistStepWnd() = default;

// Places one block at height y and returns the height at which the next one starts. All labels let
// mouse events through, so the window itself sees the movement over its hot words.
int CToneCognAssistStepWnd::layoutBlock(const CToneCognAssistBlock& b, int y) {
  const int left = units(kTextLeft, 0, 0, 0).left();
  const int width = units(0, 0, kTextWidth, 0).width();
  const int gap = units(0, 0, 0, 4).height();
  auto transparent = [](QWidget* w) { w->setAttribute(Qt::WA_TransparentForMouseEvents); };

  if (b.kind == CToneCognAssistBlock::picture) {
    auto* place = new QLabel(this);
    place->setObjectName(ctlName(b.id));
    transparent(place);
    const QImage image(QString::fromStdString(imageFolder() + "/" + b.file));
    // Keeps the picture's proportions at full text width: with a width of 300, an image of 600 x
    // 400 gets 300 * 400 / 600 = 200. Tall images stop at twice the width, and a file that cannot
    // be read reserves a third of it.
    const int h = image.isNull() ? width / 3 : std::min(width * image.height() / std::max(image.width(), 1), 2 * width);
    place->setGeometry(left, y, width, h);
    return y + h + gap;
  }
  // Without a hot word the runs can be joined into one label that wraps by itself; otherwise the
  // words have to be placed one by one.
  bool hasHot = false;
  for (const CToneCognAssistRun& r : b.runs) hasHot = hasHot || r.id != 0;
  if (!hasHot) {
    QString text;
    for (const CToneCognAssistRun& r : b.runs) text += QString::fromStdString(r.text);
    auto* l = new QLabel(text, this);
    if (b.id) l->setObjectName(ctlName(b.id));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    transparent(l);
    const int h = l->heightForWidth(width);
    l->setGeometry(left, y, width, h);
    return y + h + gap;
  }
  // A sentence with hot words: each hot word is a control of its own, so
  // the words flow line by line and the plain stretches between them are
  // labels too.
  const QFontMetrics fm(font());
  const int lineH = fm.height();
  // Room for the frames of hot words on neighbouring lines.
  const int lineStep = lineH + 6;
  int x = left;
  QString run;
  int runX = left;
  // Turns the plain words gathered so far into one label at runX on the current line. It must run
  // before x or y moves on, because the label takes its place from them.
  auto flush = [&] {
    if (run.isEmpty()) return;
    auto* l = new QLabel(run, this);
    transparent(l);
    l->setGeometry(runX, y, fm.horizontalAdvance(run) + 1, lineH);
    run.clear();
  };
  auto newLine = [&] {
    flush();
    y += lineStep;
    x = runX = left;
  };
  for (const CToneCognAssistRun& r : b.runs) {
    const QString text = QString::fromStdString(r.text);
    if (r.id) {
      flush();
      // The word's frame keeps clear of its neighbours.
      if (x > left) x += 3;
      const int w = fm.horizontalAdvance(text) + 1;
      // A hot word is not split, so it moves to the next line as a whole. A word wider than the
      // line stays at the left edge, as a new line would not help.
      if (x + w > left + width && x > left) newLine();
      auto* l = new QLabel(text, this);
      l->setObjectName(ctlName(r.id));
      transparent(l);
      l->setGeometry(x, y, w, lineH);
      // Leaves three pixels behind the word too, the distance by which hotWordFrame() reaches out.
      x += w + 3;
      runX = x;
      continue;
    }
    const QStringList words = text.split(' ');
    for (int i = 0; i < words.size(); ++i) {
      // Splitting removes the blanks, so each piece after the first gets its own back: "a b"
      // becomes "a" and " b". A blank at the end of the run yields the piece " " and so keeps the
      // gap before a hot word.
      QString piece = (i > 0 ? " " : "") + words[i];
      const int w = fm.horizontalAdvance(piece);
      // Blank pieces do not start a new line, and neither does a word that already stands at the
      // left edge.
      if (x + w > left + width && x > left && !words[i].isEmpty()) {
        newLine();
        piece = words[i];
      }
      // No line begins with a blank, which would indent it.
      if (x == left && run.isEmpty()) piece = piece.trimmed();
      if (piece.isEmpty()) continue;
      if (run.isEmpty()) runX = x;
      run += piece;
      // Measured again, because the piece may have lost its blank since w was taken.
      x += fm.horizontalAdvance(piece);
    }
  }
  flush();
  return y + lineH + gap;
}

// Creates the contents from top to bottom, and only then fixes the size, fetches a background of
// that size, lays out the step strip and chooses the place. Each of these needs the result of the
// ones before it.
void CToneCognAssistStepWnd::build() {
  auto button = [this](int id, const char* text, QRect r) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(ctlName(id));
    b->setGeometry(r);
    // Otherwise Qt could make the button the dialog's default and trigger it with the Enter key.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* back = button(1000, "<< Zurück", units(10, 4, 50, 14));
  QPushButton* next = button(1001, "Weiter >>", units(65, 4, 50, 14));
  const int count = m_steps.stepCount();
  back->setEnabled(m_step > 0);
  next->setEnabled(m_step < count - 1);
  connect(back, &QPushButton::clicked, this, [this] { m_steps.gotoStep(std::max(m_step - 1, 0)); });
  connect(next, &QPushButton::clicked, this,
          [this] { m_steps.gotoStep(std::min(m_steps.stepCount() - 1, m_step + 1)); });
  // Carries no text. Its geometry is the starting point of the step strip, and its top edge gives
  // the height of the collapsed window.
  auto* anchor = new QLabel(this);
  anchor->setObjectName(ctlName(1010));
  anchor->setGeometry(units(10, 23, 8, 10));
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(units(10, 39, kPageWidth - 20, 2));
  auto* heading = new QLabel(this);
  heading->setObjectName(ctlName(1020));
  heading->setGeometry(units(10, 47, 160, 8));

  // Each block starts where the previous one ended, so the final y gives the height of the window.
  int y = units(0, 60, 0, 0).top();
  if (m_page)
    for (const CToneCognAssistBlock& b : m_page->blocks) y = layoutBlock(b, y);
  const int width = units(0, 0, kPageWidth, 0).width();
  setFixedSize(width, y + units(0, 0, 0, 6).height());

  // OnInitDialog.
  auto& env = toneCognAssistEnvironment();
  if (env.background) m_background = env.background(this->width(), height());
  else if (mainFrame()) m_background = mainFrame()->createBackgroundBitmap(this->width(), height());

  // The step strip.
  const QRect a = anchor->geometry();
  static const QCursor hand(Qt::PointingHandCursor);
  // One rectangle for each step. It serves as clickable link, tooltip area and, in paintEvent(),
  // as the place of the circle; the link's number is the step index, which onLinkClicked() relies
  // on.
  const std::vector<CRect> rects = stepStripRects(this->width(), a, count);
  for (int i = 0; i < count; ++i) {
    const CRect& r = rects[static_cast<size_t>(i)];
    m_stepRects.push_back(r);
    setLinkRect(i, &r, &hand);
    m_tooltips->addTool(this, QString("Schritt %1: %2").arg(i + 1).arg(QString::fromStdString(m_steps.title(i))), r,
                        unsigned(i + 1));
  }
  setCtrlFont(1020, 700, -1, -1);
  heading->setText(QString("Schritt %1: %2").arg(m_step + 1).arg(m_page ? QString::fromStdString(m_page->title) : ""));

  m_fullHeight = height();
  // Ends just above the strip: the buttons reach down to 18 units and the anchor begins at 23, so
  // they stay usable when collapsed.
  m_collapsedHeight = a.top();

  // Placement: beside the dialog the first time, then where the user left
  // the last step window.
  if (shared().x() == CToneCognAssistSteps::noPosition) {
    // Without the preview layout no place is computed, and the window opens wherever the system
    // puts it.
    const bool layout = env.previewLayout ? env.previewLayout()
                                          : mainFrame() && mainFrame()->config().misc.m_bRecogPreviewLayout != 0;
    if (layout && parentWidget()) {
      // Not shown yet, this window has no frame: it gets one like the dialog's.
      const QRect owner = parentWidget()->frameGeometry();
      // Borrows the difference between the dialog's outer and inner size. With an outer width of
      // 816 and an inner one of 800, a window of 300 counts as 316; for a dialog at x = 500 it
      // then goes to 500 - 316 - 10 = 174.
      const int frameWidth = this->width() + owner.width() - parentWidget()->width();
      const int frameHeight = this->height() + owner.height() - parentWidget()->height();
      // Where the screen has no room left of the dialog, the window stays on
      // the screen over the dialog's edge rather than beyond the screen.
      shared() = keepOnScreen(QRect(owner.left() - frameWidth - 10, owner.top(), frameWidth, frameHeight));
    }
  }
  if (shared().x() != CToneCognAssistSteps::noPosition) move(shared());

  if (m_page) {
    for (const auto& [id, target] : m_page->hotWords)
      if (control(id)) {
        // The two lists grow together, so one index serves both. Words for which this page made no
        // control are left out, which keeps hover and painting free of them.
        m_hotWordIds.push_back(id);
        m_hotWordTargets.push_back(target);
      }
    for (int id : m_page->green) setCtrlColors(id, green, CLR_NONE);
    m_autoCollapse = m_page->autoCollapse;
  }
}

// Gives the outline three pixels outside the word. One pixel is taken off each dimension because a
// one-pixel pen covers an extra pixel at the right and bottom: a label of 40 x 16 becomes 46 x 22
// and is returned as 45 x 21.
QRect CToneCognAssistStepWnd::hotWordFrame(size_t i) const {
  QWidget* w = control(m_hotWordIds[i]);
  if (!w) return {};
  const QRect r = w->geometry().adjusted(-3, -3, 3, 3);
  return QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1));
}

// "Inside" means over the dialog or another window of the program, such as an opened list. The
// step window itself, the main window and anything outside the program count as outside.
std::optional<bool> CToneCognAssistStepWnd::cursorInsideNow() const {
  const QPoint pos = QCursor::pos();
  QWidget* w = QApplication::widgetAt(pos);
  if (!w) return false;
  QWidget* top = w->window();
  if (top == this) return false;
  if (top == parentWidget()) return true;
  if (mainFrame() && top == static_cast<QWidget*>(mainFrame())) return false;
  return true;
}

void CToneCognAssistStepWnd::onTimer() {
  auto& env = toneCognAssistEnvironment();
  const std::optional<bool> inside = env.cursorInside ? env.cursorInside(*this) : cursorInsideNow();
  // An empty answer means unknown and leaves the state alone. Acting only on a change avoids
  // setting the height on each tick.
  if (!inside || *inside == m_cursorInside) return;
  m_cursorInside = *inside;
  if (!m_autoCollapse) return;
  m_expanded = !m_cursorInside;
  // Makes way while the user works in the dialog and unfolds again when the cursor leaves it. The
  // width and the upper left corner stay.
  setFixedHeight(m_cursorInside ? m_collapsedHeight : m_fullHeight);
}

// The framed area counts, not just the word, so the reaction matches what is drawn. Where frames
// overlap, the first word in the list wins.
void CToneCognAssistStepWnd::hoverAt(QPoint p) {
  int hit = -1;
  for (size_t i = 0; i < m_hotWordIds.size() && hit < 0; ++i)
    if (hotWordFrame(i).contains(p)) hit = static_cast<int>(i);
  setHighlight(hit);
}

void CToneCognAssistStepWnd::mouseLeft() { setHighlight(-1); }

// Informs the dialog only when the word under the mouse changes, not on each mouse movement. An
// index of -1 sends a default step id in place of a target.
void CToneCognAssistStepWnd::setHighlight(int i) {
  if (i == m_highlight) return;
  m_highlight = i;
  if (CToneCognDlg* owner = m_steps.owner())
    owner->setCurrentStep(i >= 0 ? m_hotWordTargets[static_cast<size_t>(i)] : CToneCognAssistStepId());
}

// The object lives on until deleteLater() takes effect, so the timer has to stop here, and the
// dialog must not keep blinking for a window that is gone.
void CToneCognAssistStepWnd::shutdown() {
  m_timer->stop();
  setHighlight(-1);
}

// The range check keeps links with other numbers from being taken for steps.
void CToneCognAssistStepWnd::onLinkClicked(int id) {
  if (id >= 0 && id < m_steps.stepCount()) m_steps.gotoStep(id);
}

// Closing goes through the list and not the base class, so that the list forgets the window and
// keeps its position.
void CToneCognAssistStepWnd::reject() { m_steps.HideStepWnd(); }

void CToneCognAssistStepWnd::mouseMoveEvent(QMouseEvent* e) {
  CBaseDialog::mouseMoveEvent(e);
  hoverAt(e->position().toPoint());
}

void CToneCognAssistStepWnd::leaveEvent(QEvent* e) {
  CBaseDialog::leaveEvent(e);
  mouseLeft();
}

void CToneCognAssistStepWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  // Background, step circles, frames and pictures are painted in this order, each over the one
  // before.
  if (!m_background.isNull()) p.drawPixmap(0, 0, m_background);
  else p.fillRect(rect(), QColor(GetRValue(bkColor), GetGValue(bkColor), GetBValue(bkColor)));
  drawStepCircles(p, m_stepRects, [this](int i) { return i == m_step ? currentStepColour() : QColor(Qt::white); });
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0xFF, 0, 0), 1));
  // Half a pixel in, so that the one-pixel line covers whole pixels.
  for (size_t i = 0; i < m_hotWordIds.size(); ++i)
    p.drawRoundedRect(QRectF(hotWordFrame(i)).translated(0.5, 0.5), 3, 3);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (!m_page) return;
  const std::string folder = imageFolder();
  for (const auto& [id, file] : m_page->pictures) {
    QWidget* c = control(id);
    const QImage image(QString::fromStdString(folder + "/" + file));
    // The label only holds the place; the picture is scaled into it here. If the file or the
    // control is missing, the place stays empty.
    if (c && !image.isNull()) p.drawImage(c->geometry(), image);
  }
}

// ---- The blinking frame in the dialog ----------------------------------------------

CToneCognAssistFrame::CToneCognAssistFrame(QWidget* parent) : QWidget(parent) {
  // The frame lies over live controls: clicks have to reach them, and the area between the lines
  // must not be erased.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void CToneCognAssistFrame::frameRect(const QRect& r) {
  m_framed = r;
  // The widget is two pixels larger on each side, so its lines run around the control and not over
  // it: 100 x 20 at (50, 40) gives 104 x 24 at (48, 38). raise() puts it above its siblings.
  setGeometry(r.adjusted(-2, -2, 2, 2));
  raise();
  update();
}

void CToneCognAssistFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  const QColor c(0xFF, 0, 0);
  p.fillRect(0, 0, width(), 2, c);
  p.fillRect(0, height() - 2, width(), 2, c);
  p.fillRect(0, 0, 2, height(), c);
  p.fillRect(width() - 2, 0, 2, height(), c);
}

CToneCognAssistHighlight::~CToneCognAssistHighlight() {
  hideFrame();
  markPitchArea(nullptr, -1);
}

CToneCognAssistFrame* CToneCognAssistHighlight::visibleFrame() const {
  return m_frame && m_frame->isVisible() ? m_frame.data() : nullptr;
}

void CToneCognAssistHighlight::hideFrame() {
  if (m_frame) m_frame->hide();
}

// At most one control carries a mark: moving to another clears the old one first, and a null
// pointer just clears.
void CToneCognAssistHighlight::markPitchArea(CPitchAreaControl* c, int area) {
  if (m_marked && m_marked != c) m_marked->setMarkedArea(-1);
  m_marked = c;
  if (c) c->setMarkedArea(area);
}

namespace {

// The page that a step of a voice type explains: the active page when it
// is of that type, else the first of that type.
CToneCognPage* pageOfType(CToneCognDlg& dlg, int type) {
  auto* active = qobject_cast<CToneCognPage*>(dlg.sheet()->currentWidget());
  // Preferring the active page matters to tick(), which would otherwise switch tabs away from a
  // page that fits.
  if (active && active->voiceType() == type) return active;
  for (CToneCognPage* p : dlg.pages())
    if (p->voiceType() == type) return p;
  return nullptr;
}

// Gives the control's place in the holder's coordinates, or an empty rectangle if it is missing or
// hidden within the holder. A holder on a tab that is not in front does not count as hidden.
QRect rectIn(QWidget* c, QWidget* holder) {
  if (!c || !c->isVisibleTo(holder)) return {};
  return QRect(c->mapTo(holder, QPoint(0, 0)), c->size());
}

}  // namespace

// Finds the rectangle to frame for a step, and through holder the widget in whose coordinates it
// is given: the dialog, or the page for controls on a page. An empty result means there is nothing
// to frame.
QRect CToneCognAssistHighlight::targetRect(const CToneCognAssistStepId& id, QWidget*& holder) const {
  holder = &m_dlg;
  CToneCognPage* page = id.m_nVoiceType >= 0 ? pageOfType(m_dlg, id.m_nVoiceType) : nullptr;
  if (id.m_nVoiceType >= 0 && !page) return {};
  auto pageCtl = [&](int ctl) -> QRect {
    if (!page) return {};
    holder = page;
    return rectIn(page->findChild<QWidget*>(ctlName(ctl)), page);
  };
  auto dlgCtl = [&](int ctl) { return rectIn(m_dlg.control(ctl), &m_dlg); };
  switch (id.m_nKind) {
    case 1: return dlgCtl(1110);
    case 2: return dlgCtl(1111);
    case 3: return dlgCtl(1120);
    // Frames two controls together. The union takes whichever of them is visible and is widened
    // only if there is something to frame.
    case 4: {
      const QRect r = dlgCtl(1130) | dlgCtl(1131);
      return r.isEmpty() ? r : r.adjusted(-2, -2, 2, 2);
    }
    case 5: return dlgCtl(1003);
    // The same kind points to a button on the page if a voice type is given, and to one of the
    // dialog otherwise.
    case 6: return page ? pageCtl(3000) : dlgCtl(1001);
    case 7: return pageCtl(1100);
    case 8: return pageCtl(1106);
    case 11: return pageCtl(1105);
    case 12:
    case 13: {
      if (!page || !page->accompControl()) return {};
      holder = page;
      const QRect r = rectIn(page->accompControl(), page);
      if (r.isEmpty()) return r;
      // Splits the control in two: with a height of 120 and a strip of 30, kind 12 gets the upper
      // 30 and kind 13 the 90 below. min() keeps the lower part from getting a negative height.
      const int strip = std::min(page->accompControl()->getHarmStripHeight(), r.height());
      return id.m_nKind == 12 ? QRect(r.left(), r.top(), r.width(), strip)
                           : QRect(r.left(), r.top() + strip, r.width(), r.height() - strip);
    }
    case 14:
    case 15:
      if (!page || !page->bassControl(id.m_nKind - 14)) return {};
      holder = page;
      return rectIn(page->bassControl(id.m_nKind - 14), page);
    case 16: return pageCtl(1210);
    case 17: return pageCtl(1390);
    case 18: return pageCtl(1300);
    case 19: return pageCtl(1303);
    case 20: return pageCtl(1401);
    default: return {};
  }
}

// One call is one half of a blink. A new request is taken over only at the end of an off phase, so
// each target starts with its frame on and is not cut short.
void CToneCognAssistHighlight::tick() {
  m_blinkOn = !m_blinkOn;
  if (m_shown.m_nKind == 0) {
    hideFrame();
    markPitchArea(nullptr, -1);
    if (!m_blinkOn) m_shown = m_requested;
    return;
  }
  if (m_shown.m_nVoiceType >= 0) {
    if (CToneCognPage* page = pageOfType(m_dlg, m_shown.m_nVoiceType); page && m_dlg.sheet()->currentWidget() != page)
      m_dlg.sheet()->setCurrentWidget(page);
  }
  // Kinds 9 and 10 are areas 0 and 1 within one control, which draws the mark itself; the frame is
  // not used for them.
  if (m_shown.m_nKind == 9 || m_shown.m_nKind == 10) {
    hideFrame();
    CToneCognPage* page = m_shown.m_nVoiceType >= 0 ? pageOfType(m_dlg, m_shown.m_nVoiceType) : nullptr;
    markPitchArea(page ? page->pitchAreaControl() : nullptr, m_blinkOn ? m_shown.m_nKind - 9 : -1);
  } else {
    markPitchArea(nullptr, -1);
    QWidget* holder = nullptr;
    const QRect r = targetRect(m_shown, holder);
    if (m_blinkOn && !r.isEmpty()) {
      // The frame is created once and then moves between dialog and pages. setParent() hides a
      // widget, so show() has to follow.
      if (!m_frame) m_frame = new CToneCognAssistFrame(holder);
      else if (m_frame->parentWidget() != holder) m_frame->setParent(holder);
      m_frame->frameRect(r);
      m_frame->show();
    } else {
      hideFrame();
    }
  }
  if (!m_blinkOn) m_shown = m_requested;
}

// ---- The dialog's side -----------------------------------------------------------

void CToneCognDlg::setCurrentStep(const CToneCognAssistStepId& id) {
  if (m_assistHighlight) m_assistHighlight->setRequested(id);
}

void CToneCognDlg::startAssistant() {
  if (QWidget* b = control(1002))
    b->setToolTip(QString::fromUtf8(
        "Startet den Assistenten, der die Einrichtung der Erkennung erklärt,\r\n bzw. blendet ihn wieder aus."));
  m_assistHighlight = std::make_unique<CToneCognAssistHighlight>(*this);
  // m_nAssistStep is passed as the variant, that is, which set of steps is shown, and not as the
  // step to begin with.
  m_pAssistSteps = std::make_unique<CToneCognAssistSteps>(this, m_nAssistStep);
  // The queued call opens the window only once the event loop runs again. By then the assistant
  // may have been stopped, hence the test inside.
  if (m_bOpenAssistant)
    QMetaObject::invokeMethod(
        this, [this] { if (m_pAssistSteps) m_pAssistSteps->ShowStepWnd(); }, Qt::QueuedConnection);
}

void CToneCognDlg::stopAssistant() {
  // The steps go first: closing their window sends a last request that the highlight can still
  // receive. The highlight then removes its own frame and mark.
  m_pAssistSteps.reset();
  m_assistHighlight.reset();
}

void CToneCognDlg::toggleAssistant() {
  if (!m_pAssistSteps) return;
  if (m_pAssistSteps->IsStepWndShown()) m_pAssistSteps->HideStepWnd();
  else m_pAssistSteps->ShowStepWnd();
}

void CToneCognDlg::assistTick() {
  if (m_assistHighlight) m_assistHighlight->tick();
}
