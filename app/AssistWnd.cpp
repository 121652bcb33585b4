/*
 * Shows one step of the assistant as a modeless window and carries out what the user clicks in it.
 * The constructor builds the frame, then the page's controls from the tables in AssistPages, and
 * last fills, styles and adapts them. Clicks arrive by three ways, as pool buttons, links or
 * ordinary controls, and are passed on through the optional callbacks of the controller's
 * environment and of the shared view services. Changes of step go through gotoStep, which checks
 * the target and leaves showing it to the controller. The step circles, pictures and swatches are
 * painted on the window itself.
 */
#include "app/AssistWnd.h"

#include "app/AssistCtrl.h"
#include "app/AssistPages.h"
#include "app/NewProjectDlg.h"
#include "framework/Error.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace {

// A COLORREF keeps red in its lowest byte, so 0xFF0000 is blue and not red as in the usual hex
// notation.
QColor rgb(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Gives the form #rrggbb that style sheets understand.
QString assistHexColor(COLORREF c) { return rgb(c).name(); }

int roundToInt(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// One instance for the whole program, returned by reference so that its callbacks can be set. A
// callback may be unset, which is why the code below tests it before a call.
CAssistViewServices& assistViewServices() {
  static CAssistViewServices services;
  return services;
}

QRect CAssistWnd::fromUnits(int x, int y, int w, int h) {
  // The four values are rounded separately, so edges can differ by a pixel from a rounded sum: at
  // 1.5 pixels a unit, x = 3 and w = 3 both become 5 and end at 10, while 6 units would be 9.
  return QRect(roundToInt(x * unitX), roundToInt(y * unitY), roundToInt(w * unitX), roundToInt(h * unitY));
}

std::vector<CRect> stepStripRects(int windowWidth, const QRect& anchor, int count) {
  // The anchor supplies the left margin, used on both sides, the top and the largest diameter. The
  // lower bound of 1 avoids a division by zero for an empty strip.
  int stepX = (windowWidth - 2 * anchor.left()) / std::max(count, 1);
  // The circle takes 80 percent of its step, or about 87 percent from 14 steps on, where the
  // circles are small and need the space for their numbers.
  int d = roundToInt(stepX * (count >= 14 ? 0.8695652173913044 : 0.8));
  d = std::min(d, anchor.height());
  // Pulls the circles together when the height limited them. With width 392, left 20, height 20
  // and 10 steps, the step is 35 and the diameter 28, cut to 20; the step then shrinks to 25. With
  // 17 steps the step 20 and diameter 17 stay as they are.
  if (stepX >= roundToInt(1.25 * d)) stepX = roundToInt(1.25 * d);
  std::vector<CRect> rects;
  for (int i = 0; i < count; ++i)
    rects.emplace_back(anchor.left() + i * stepX, anchor.top(), anchor.left() + i * stepX + d, anchor.top() + d);
  return rects;
}

void drawStepCircles(QPainter& p, const std::vector<CRect>& rects, const std::function<QColor(int step)>& fill) {
  // Saved and restored so that the pen, brush and font set here do not affect what the caller
  // paints next.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (!rects.empty()) {
    QFont f("Arial");
    // Taken from the first circle, as the circles of a strip are equally large. Qt accepts only
    // pixel sizes above zero, hence the lower bound.
    f.setPixelSize(std::max(1, roundToInt(0.7 * rects[0].height())));
    p.setFont(f);
  }
  for (size_t i = 0; i < rects.size(); ++i) {
    const CRect& r = rects[i];
    const QRectF e(r.left, r.top, r.width(), r.height());
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    // The callback gets the index from 0, while the number drawn in the circle counts from 1.
    p.setBrush(fill(int(i)));
    p.drawEllipse(e);
    p.setPen(QColor(0x32, 0x32, 0x32));
    p.drawText(e, Qt::AlignCenter, QString::number(i + 1));
  }
  p.restore();
}

// Owned by the main frame, so that a window manager keeps it in front of
// that; still modeless.
CAssistWnd::CAssistWnd(CAssistCtrl* controller, int script, int express, int step, CSpektrumAnsicht* view)
    : CBaseDialog(controller->environment().dialogParent), m_controller(controller), m_script(script),
      m_express(express), m_step(step), m_view(view), m_template(assistTemplate(script, step)),
      m_page(assistPage(m_template)), m_tooltips(new CToolTipCtrl(this)) {
  // View and step must match in both directions: a step that works on a view needs one, and the
  // others must be created without.
  if ((view != nullptr) != controller->stepNeedsView(script, step))
    fatalError("CAssistWnd::CAssistWnd - Invalid view value");
  if (express && !controller->stepInExpress(script, step))
    fatalError("CAssistWnd::CAssistWnd - Step is not available in express mode");
  // Template 507 gives the name dlg507; the same number serves as help id.
  setObjectName(QString("dlg%1").arg(m_template));
  setProperty("helpId", m_template);
  setModal(false);
  // It guides work in the main window, which keeps the keyboard: the window
  // manager is asked not to give it the focus when it maps it (the main
  // window's activation may reach it before the map).
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The order counts: the page's controls are added to the finished frame, and initDialog finds
  // both by id. Without a page only the frame is built, in the default height.
  buildFrame(m_page ? m_page->height : 305);
  buildPage();
  initDialog();
}

CAssistWnd::~CAssistWnd() = default;

void CAssistWnd::buildFrame(int height) {
  setWindowTitle("Assistent");
  setFixedSize(fromUnits(0, 0, 196, height).size());
  auto label = [this](int id, const QString& text, QRect r) {
    auto* l = new QLabel(text, this);
    // Id 0 marks a fixed text; it gets no object name and cannot be found through control().
    if (id) l->setObjectName(ctlName(id));
    l->setGeometry(r);
    return l;
  };
  label(assistLogoId, "", fromUnits(10, 5, 29, 33));
  label(0, "Assistent für:", fromUnits(42, 8, 100, 8));  // the whole label in any font
  label(assistScriptImageId, "", fromUnits(42, 20, 27, 14));
  auto* box = new QComboBox(this);
  box->setObjectName(ctlName(assistScriptBoxId));
  box->setGeometry(fromUnits(72, 21, 112, 14));
  label(assistStripId, "", fromUnits(10, 43, 8, 10));
  // The upper line is fixed, the lower one and the buttons follow the page height.
  for (int y : {59, height - 29}) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(fromUnits(10, y, 176, 2));
  }
  label(assistHeadingId, "", fromUnits(10, 68, 182, 8));
  const int by = height - 21;
  auto button = [this](int id, const char* text, QRect r) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(ctlName(id));
    b->setGeometry(r);
    // In a dialog Qt lets Enter press an auto-default button, which would change the step unasked.
    b->setAutoDefault(false);
    return b;
  };
  button(assistBackId, "<< Zurück", fromUnits(10, by, 50, 14));
  button(assistNextId, "Weiter >>", fromUnits(65, by, 50, 14));
  button(IDHELP, "Hilfe", fromUnits(149, by, 36, 14));
  for (int id : {int(assistBackId), int(assistNextId)})
    connect(qobject_cast<QPushButton*>(control(id)), &QPushButton::clicked, this, [this, id] { onCommand(id); });
  // Connected to activated, which Qt sends only when the user chooses. Filling the box and setting
  // its index in initDialog therefore does not trigger a change of script.
  connect(box, qOverload<int>(&QComboBox::activated), this, [this] { onCommand(assistScriptBoxId); });
}

void CAssistWnd::buildPage() {
  // An unknown template has no page; the frame remains usable without it.
  if (!m_page) return;
  // Texts that wrap to more lines in this font push the rows below down.
  int grown = 0;
  for (const CAssistControl& c : m_page->controls) {
    // Only the growth of earlier texts counts. A placeholder comes before its text in the list, so
    // it keeps its place beside the first line when that text grows.
    QRect r = fromUnits(c.x, c.y, c.w, c.h).translated(0, grown);
    QWidget* w = nullptr;
    if (c.kind == CAssistControl::pushButton) {
      auto* b = new QPushButton(QString::fromStdString(c.text), this);
      b->setAutoDefault(false);
      // Copied for the lambda, which runs long after this loop has ended.
      const int id = c.id;
      connect(b, &QPushButton::clicked, this, [this, id] { onCommand(id); });
      w = b;
    } else {
      auto* l = new QLabel(QString::fromStdString(c.text), this);
      l->setWordWrap(true);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (c.kind == CAssistControl::label && !c.text.empty()) {
        // The height given by the table is an estimate. If it is 16 pixels and the text needs 24,
        // the label gets 24 and the following rows move by 8; a text that needs less does not pull
        // them up. The window itself keeps its height.
        const int needed = l->heightForWidth(r.width());
        if (needed > r.height()) {
          grown += needed - r.height();
          r.setHeight(needed);
        }
      }
      w = l;
    }
    if (c.id) w->setObjectName(ctlName(c.id));
    w->setGeometry(r);
  }
}

void CAssistWnd::initDialog() {
  const auto& env = m_controller->environment();
  // Asked for the final size, which buildFrame has fixed by now. Without a picture, paintEvent
  // fills the window with a plain colour.
  if (env.background) m_background = env.background(width(), height());
  if (m_express) setWindowTitle(windowTitle() + " (Expressmodus)");
  auto* box = qobject_cast<QComboBox*>(control(assistScriptBoxId));
  // The box keeps its 112 units: longer titles are cut to it, in the list
  // too, and shown whole as tooltips.
  QStyleOptionComboBox opt;
  opt.initFrom(box);
  // The room is that of the text field alone, without frame and arrow, as the current style
  // divides the box.
  const int room = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width();
  for (int s = 0; s < CAssistCtrl::scriptCount; ++s) {
    const QString title = QString::fromStdString(m_controller->scriptTitle(s));
    box->addItem(box->fontMetrics().elidedText(title, Qt::ElideRight, room));
    box->setItemData(s, title, Qt::ToolTipRole);
  }
  box->view()->setTextElideMode(Qt::ElideRight);
  box->setCurrentIndex(m_script);

  // The step strip.
  const QRect anchor = control(assistStripId)->geometry();
  const int count = m_controller->stepCount(m_script);
  static const QCursor hand(Qt::PointingHandCursor);
  const std::vector<CRect> rects = stepStripRects(width(), anchor, count);
  for (int i = 0; i < count; ++i) {
    const CRect& r = rects[static_cast<size_t>(i)];
    m_stepRects.push_back(r);
    // The link id is the step index. It stays below the control ids, which start at 1000, and
    // onLinkClicked tells them apart by that. Steps that need no view get no hand cursor, because
    // they cannot be reached again.
    setLinkRect(i, &r, m_controller->stepNeedsView(m_script, i) ? &hand : nullptr);
    m_tooltips->addTool(this,
                        QString("Schritt %1: ").arg(i + 1) + QString::fromStdString(m_controller->getStepName(m_script, i)),
                        r, unsigned(i + 1));
  }

  // Set before the width is measured below, since bold text is wider.
  setCtrlFont(assistHeadingId, 700, -1, -1);
  auto* heading = static_cast<QLabel*>(control(assistHeadingId));
  heading->setText(QString("Schritt %1: ").arg(m_step + 1) + QString::fromStdString(m_page ? m_page->heading : ""));
  // A long step name in bold keeps to its line in a smaller size.
  QFont headingFont = heading->font();
  while (QFontMetrics(headingFont).horizontalAdvance(heading->text()) > heading->width() &&
         headingFont.pointSizeF() > 6)
    headingFont.setPointSizeF(headingFont.pointSizeF() - 0.5);
  heading->setFont(headingFont);
  // Steps without a view are not left by these buttons, so both are disabled there. Otherwise a
  // negative result from the controller means that no step follows in that direction.
  const bool needsView = m_controller->stepNeedsView(m_script, m_step);
  control(assistBackId)->setEnabled(needsView && m_controller->prevAvailableStep(m_script, m_express, m_step) >= 0);
  control(assistNextId)->setEnabled(needsView && m_controller->nextAvailableStep(m_script, m_express, m_step) >= 0);

  // Symbols is a folder beside the image folder: "x/Images" gives "x/Symbols". The name must not
  // end in a slash, or dir() would yield the image folder itself.
  const QString symbols = QFileInfo(QString::fromStdString(m_controller->imageFolder())).dir().filePath("Symbols");
  m_pool.init(this, m_tooltips, nullptr, 23, 22, nullptr, symbols + "/poolButtonsAssist.png", 16, 15, this);

  if (m_page) {
    for (int id : m_page->blue) setCtrlColors(id, blue, CLR_NONE);
    for (int id : m_page->red) setCtrlColors(id, red, CLR_NONE);
    for (int id : m_page->bold) setCtrlFont(id, 700, -1, -1);
    for (int id : m_page->links) {
      setCtrlColors(id, 0xFF0000, CLR_NONE);
      setCtrlFont(id, -1, -1, 1);
      // The link area is the text, not the rest of its line.
      if (QWidget* w = control(id)) w->resize(std::min(w->sizeHint().width() + 2, width() - w->x()), w->height());
      setLinkCtrl(id, &hand);
    }
  }
  // Skips ids that the page does not have.
  auto hide = [this](std::initializer_list<int> ids) {
    for (int id : ids)
      if (QWidget* w = control(id)) w->hide();
  };
  // Takes over only the vertical position; the column stays.
  auto moveUp = [this](int id, int to) {
    QWidget* w = control(id);
    if (QWidget* t = control(to)) w->move(w->x(), t->y());
  };
  auto replaceXXX = [this](int id, const std::string& title) {
    if (auto* l = qobject_cast<QLabel*>(control(id))) l->setText(l->text().replace("XXX", QString::fromStdString(title)));
  };
  switch (m_template) {
    case 502:
      // The warning 2000 is shown in express mode only. Otherwise the note below takes its place,
      // so that no gap remains.
      if (!m_express) {
        moveUp(2001, 2000);
        hide({2000});
      }
      break;
    case 503: replaceXXX(2001, m_controller->scriptTitle(m_script)); break;
    case 504:
      if (m_express) {
        moveUp(2001, 2000);
        hide({2000, 2002, 2003, 2004, 2005});
      }
      break;
    case 509:
    case 529:
    case 537:
      if (auto* b = qobject_cast<QPushButton*>(control(2000))) {
        b->setIcon(QIcon(symbols + "/buttonMetrTempoCurve.png"));
        // It shows only its symbol and has no tooltip; it switches both.
        b->setAccessibleName(QStringLiteral("Tempokurve und Metronom"));
        // Leaves a margin of 3 pixels around the symbol.
        b->setIconSize(b->size() - QSize(6, 6));
      }
      break;
    // Clickable without a hand cursor: a click leads to a message in onLinkClicked.
    case 518: setLinkCtrl(2000, nullptr); break;
    case 533:
      setLinkCtrl(2001, &hand);
      replaceXXX(2011, m_controller->scriptTitle(3));
      break;
    case 542:
      // Heading, text and button for leaving express mode have no purpose outside it.
      if (!m_express) hide({2020, 2021, 2022});
      break;
    default: break;
  }
  // Positions come from the placeholder widgets and not from the page tables, because buildPage
  // may have moved the rows down. The button's id in the pool is its number n, which
  // onButtonPoolCommand receives.
  if (m_page)
    for (auto [placeholder, n] : m_page->buttons)
      if (QWidget* w = control(placeholder)) m_pool.addButton(n - 1, n, w->x(), w->y(), QString());
  setStyleSheet(QString("QPushButton { background: %1; }").arg(assistHexColor(bkColor)));
}

LRESULT CAssistWnd::sendMessage(unsigned msg, WPARAM wParam, LPARAM) {
  // The button pool reports a click with the button's number in wParam; other messages are
  // ignored.
  if (msg == WM_BUTTON_POOL_CLICK) onButtonPoolCommand(int(wParam));
  return 0;
}

void CAssistWnd::activateMain() {
  if (m_controller->environment().activateMainFrame) m_controller->environment().activateMainFrame();
}

void CAssistWnd::onButtonPoolCommand(int id) {
  // Without a view there is nothing the commands could act on.
  if (!m_view) return;
  activateMain();
  // The menu command of each button; 0 where the view is called directly.
  static const int commands[33] = {0,     40018, 40019, 40065, 40072, 40073, 40074, 40076, 40075, 40024, 40158,
                                   40159, 40122, 40060, 40077, 40079, 40081, 40137, 40004, 40064, 40061, 40127,
                                   40128, 40083, 40084, 40005, 0,     40067, 40125, 40062, 40080, 40160, 40126};
  // Keeps the index within the table, whose entry 0 is only a filler.
  if (id < 1 || id > 32) return;
  CAssistViewServices& s = assistViewServices();
  if (id == 1 || id == 2) {
    // Buttons 1 and 2 become the modes 0 and 1.
    if (s.setToneViewMode) s.setToneViewMode(m_view, id - 1);
  } else if (id == 26) {
    if (s.showZoomSliders) s.showZoomSliders(m_view);
  } else if (s.runCommand) {
    // Button 12, for example, sends 40122, the same command as in the menu.
    s.runCommand(m_view, commands[id]);
  }
}

void CAssistWnd::onLinkClicked(int id) {
  if (!m_view) return;
  activateMain();
  if (id < 1000) {
    // The early steps that run without a view cannot be repeated once the project exists.
    if (!m_controller->stepNeedsView(m_script, id)) {
      AfxMessageBox("Dieser Schritt ist nachträglich nicht mehr erreichbar.", MB_OK | MB_ICONERROR);
      return;
    }
    int express = m_express;
    // Such a step exists in this script but is left out of express mode. The user must agree to
    // leave that mode; with No nothing changes.
    if (express && !m_controller->stepInExpress(m_script, id)) {
      if (AfxMessageBox("Dieser Schritt ist im Expressmodus des Assistenten nicht verfügbar. Möchten Sie den "
                        "Expressmodus verlassen (wieder aktivierbar durch Kontextmenü) ?",
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
      express = 0;
    }
    gotoStep(m_script, express, id);
    return;
  }
  const auto& env = m_controller->environment();
  auto help = [&env](const char* topic, int mode) {
    if (env.showHelpTopic) env.showHelpTopic(topic, mode);
  };
  // Page and control in one number: page 513, control 2007 gives 5132007. Ids must stay below
  // 10000 to keep the pairs distinct.
  switch (m_template * 10000 + id) {
    // Index 15 is the step the link text calls 16.
    case 513 * 10000 + 2007: gotoStep(0, m_express, 15); break;
    case 514 * 10000 + 2010: help("tut_toneCognChords", 1); break;
    case 515 * 10000 + 2050: help("tut_toneCognMelBass", 1); break;
    case 518 * 10000 + 2000:
      AfxMessageBox("Dies ist nur ein Bild. Verwenden Sie den echten Profilwahlschalter (linker Fensterbereich).",
                    MB_OK | MB_ICONERROR);
      break;
    case 523 * 10000 + 2020: help("tut-waveLines", 0); break;
    case 527 * 10000 + 2010: gotoStep(2, m_express, 10); break;
    case 533 * 10000 + 2001:
      if (assistViewServices().configureVoice) assistViewServices().configureVoice(m_view, 0, -2);
      break;
    case 533 * 10000 + 2012: help("tut-recog", 0); break;
    default: break;
  }
}

bool CAssistWnd::onCommand(int id) {
  // Navigation is handled before the check for a view, since it has to work without one too.
  if (id == assistScriptBoxId || id == assistBackId || id == assistNextId || (id == 2022 && m_template == 542)) {
    int script = m_script, express = m_express, step = m_step;
    // A new script keeps the current step index; gotoStep replaces it if it does not fit there.
    if (id == assistScriptBoxId) script = qobject_cast<QComboBox*>(control(id))->currentIndex();
    else if (id == assistBackId) step = m_controller->prevAvailableStep(script, express, step);
    else if (id == assistNextId) step = m_controller->nextAvailableStep(script, express, step);
    else express = 0;
    return gotoStep(script, express, step) != 0;
  }
  if (!m_view) return false;
  CAssistViewServices& s = assistViewServices();
  const auto& env = m_controller->environment();
  switch (m_template * 10000 + id) {
    case 509 * 10000 + 2000:
    case 529 * 10000 + 2000:
    case 537 * 10000 + 2000: {
      activateMain();
      // Both end up on when the curve was off, off when it was on.
      const bool target = !(s.tempoCurveShown && s.tempoCurveShown(m_view));
      // The target state was read before this command, because the command switches the curve and
      // the answer would be the opposite afterwards.
      if (s.runCommand) s.runCommand(m_view, 40039);
      // Sent only if the metronome differs from the target. With the curve off and the metronome
      // already on, only the curve is switched, and the two agree again.
      if (s.metronomeOn && s.metronomeOn(m_view) != target && s.runCommand) s.runCommand(m_view, 40088);
      return true;
    }
    case 509 * 10000 + 2010:
    case 529 * 10000 + 2010:
    case 532 * 10000 + 2010:
    case 537 * 10000 + 2010:
    case 540 * 10000 + 2010:
      activateMain();
      if (env.soundOptions) env.soundOptions();
      return true;
    case 515 * 10000 + 2014:
    case 515 * 10000 + 2015:
      activateMain();
      // 1 prepares the voices for editing, 0 brings all of them back.
      if (s.preparePostProcessing) s.preparePostProcessing(m_view, id == 2014 ? 1 : 0);
      return true;
    case 516 * 10000 + 2020:
    case 522 * 10000 + 2003:
    case 543 * 10000 + 2010:
      activateMain();
      if (s.newToneProperties) s.newToneProperties(m_view);
      return true;
    default: return false;
  }
}

int CAssistWnd::gotoStep(int script, int express, int step) {
  // The range is checked first, so the controller is asked about a step only if the script has it.
  const bool valid = step >= 0 && step < m_controller->stepCount(script) && m_controller->stepNeedsView(script, step) &&
                     (!express || m_controller->stepInExpress(script, step));
  // Also catches -1 from the search for a previous or next step, and a step index too high for a
  // newly chosen script.
  if (!valid) step = m_controller->defaultStep(script);
  // Compared after the correction, so a request that falls back to the current step does not
  // rebuild anything. 0 tells the caller that nothing changed.
  if (script == m_script && express == m_express && step == m_step) return 0;
  CAssistViewServices& s = assistViewServices();
  // Express mode hides the second pane and normal mode shows it; script 0 leaves it as it is.
  if (express != m_express && script != 0 && m_view && s.showPane2) s.showPane2(m_view, !express);
  if (m_view && s.storeStep) s.storeStep(m_view, script, express, step);
  // Comes last, after the members of this window have been read for the comparison and the calls
  // above.
  m_controller->showStep(script, express, step, m_view);
  return 1;
}

// QDialog calls this for Escape and for the close button, so both lead to the same question.
void CAssistWnd::reject() { onCancel(); }

unsigned long CAssistWnd::helpData() const {
  const int pressed = m_pool.getPressedId();
  // While a pool button is pressed the help is about that button: number 12 gives 0x10000 + 40712.
  // Otherwise it is about the page, 0x20000 plus the template.
  return pressed > 0 ? 0x10000ul + 40700 + unsigned(pressed) : 0x20000ul + unsigned(m_template);
}

unsigned CAssistWnd::helpCommandAt(QPoint p) const {
  const int id = m_pool.getButtonAt(p.x(), p.y());
  // The same base of 40700 as in helpData; 0 means that no button lies at this point.
  return id > 0 ? unsigned(40700 + id) : 0;
}

void CAssistWnd::onCancel() {
  auto& env = m_controller->environment();
  // The question is skipped once the flag is set. A missing flag means that it is asked each time.
  if (!(env.closeHintOff && *env.closeHintOff)) {
    int dontShow = 0;
    bool ok;
    // A callback can take the place of the built-in dialog and then supplies both the answer and
    // the tick.
    if (env.closeDialog) {
      ok = env.closeDialog(dontShow);
    } else {
      CCloseAssistDlg dlg(this);
      ok = dlg.exec() == QDialog::Accepted;
      dontShow = dlg.m_dontShowAgain;
    }
    // On refusal the window stays open and the tick is not stored.
    if (!ok) return;
    if (env.closeHintOff) *env.closeHintOff = dontShow;
  }
  // The view is told before the controller closes the window.
  if (m_view && assistViewServices().clearShown) assistViewServices().clearShown(m_view);
  m_controller->closeWnd();
}

void CAssistWnd::onHelp() {
  activateMain();
  CBaseDialog::onHelp();
}

void CAssistWnd::drawPicture(QPainter& p, const std::string& file, int ctrlId) {
  QWidget* c = control(ctrlId);
  // A control that was hidden for this mode must not leave its picture behind.
  if (!c || !c->isVisible()) return;
  const QImage image(QString::fromStdString(m_controller->imageFolder() + "/" + file));
  // Scaled to the control's rectangle. If the file is missing, the place stays empty.
  if (!image.isNull()) p.drawImage(c->geometry(), image);
}

void CAssistWnd::paintEvent(QPaintEvent*) {
  CDC p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  // The background has to come first, since the buttons, pictures and circles are painted over it.
  if (!m_background.isNull()) p.drawPixmap(0, 0, m_background);
  else p.fillRect(rect(), rgb(bkColor));
  m_pool.draw(&p);
  drawPicture(p, "ImageAssist.png", assistLogoId);
  if (QWidget* c = control(assistScriptImageId)) {
    const QImage image(QString::fromStdString(m_controller->scriptImage(m_script)));
    if (!image.isNull()) p.drawImage(c->geometry(), image);
  }
  drawStepCircles(p, m_stepRects, [this](int i) {
    // Grey marks steps that express mode leaves out, and takes precedence over the colour of the
    // current step.
    if (m_express && !m_controller->stepInExpress(m_script, i)) return QColor(0xD2, 0xD2, 0xD2);
    return i == m_step ? currentStepColour() : QColor(Qt::white);
  });
  if (!m_page) return;
  for (const auto& [id, file] : m_page->pictures) drawPicture(p, file, id);
  auto swatch = [&p, this](int id, QColor colour) {
    QWidget* c = control(id);
    if (!c) return;
    const QRect r = c->geometry();
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // One pixel less in both directions, because Qt draws the outline of a rectangle one pixel
    // beyond its size.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // Laid over the white just drawn, so that a translucent colour appears as a light tint and
    // does not mix with the window background.
    p.fillRect(r.adjusted(1, 1, -1, -1), colour);
  };
  if (m_template == 520) {
    // Here the order is alpha, red, green, blue: alpha 0x7D is 125 of 255, which over white gives
    // about 255, 230, 130.
    swatch(2000, QColor::fromRgba(0x7DFFCC00));
    swatch(2001, QColor::fromRgba(0x3700FFFF));
  } else if (m_template == 533 && m_view && assistViewServices().firstVoiceColor) {
    // The view may have no colour to offer; the swatch then stays unpainted.
    if (auto c = assistViewServices().firstVoiceColor(m_view); c && control(2001)) {
      const QRect r = control(2001)->geometry();
      p.fillRect(r, rgb(*c));
      p.setPen(Qt::black);
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
}

void CAssistWnd::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  // The pool is asked first. Only what it does not take goes to the base class, so a click is not
  // handled twice.
  if (e->button() == Qt::LeftButton && m_pool.OnLButtonDown(e->modifiers(), pt.x(), pt.y())) return;
  CBaseDialog::mousePressEvent(e);
}

void CAssistWnd::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (e->button() == Qt::LeftButton && m_pool.OnLButtonUp(e->modifiers(), pt.x(), pt.y())) return;
  CBaseDialog::mouseReleaseEvent(e);
}

void CAssistWnd::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  // Asked without regard to the mouse button, so the pool also follows the pointer when none is
  // held.
  if (m_pool.OnMouseMove(e->modifiers(), pt.x(), pt.y())) return;
  CBaseDialog::mouseMoveEvent(e);
}

void CAssistWnd::contextMenuEvent(QContextMenuEvent* e) {
  if (!m_view) return;
  // The menu opens at screen coordinates, hence globalPos.
  if (m_controller->environment().modeMenu) m_controller->environment().modeMenu(e->globalPos());
}
