#include "framework/ui/BaseDialog.h"

#include "framework/ui/GdiTools.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

QString ctlName(int id) { return QStringLiteral("ctl%1").arg(id); }

QPushButton* newDefaultsButton(int id, QWidget* parent) {
  auto* b = new QPushButton(QStringLiteral("Standardwerte..."), parent);
  b->setObjectName(ctlName(id));
  b->setAutoDefault(false);
  return b;
}

namespace {
std::function<void(QWidget*)>& helpHandler() {
  static std::function<void(QWidget*)> handler;
  return handler;
}

QWidget* findCtl(const QWidget* owner, int id) {
  return owner->findChild<QWidget*>(ctlName(id));
}

bool showsSymbolOnly(const QAbstractButton* b) { return b->text().isEmpty() && !b->icon().isNull(); }

// Keeps a symbol button's accessible name equal to its tooltip.
class ToolTipName : public QObject {
 public:
  explicit ToolTipName(QAbstractButton* b) : QObject(b) {
    b->setProperty("qsToolTipName", true);
    b->installEventFilter(this);
    follow(b);
  }
  static void follow(QAbstractButton* b) {
    // A button without a tooltip keeps the name it was given.
    if (showsSymbolOnly(b) && !b->toolTip().isEmpty()) b->setAccessibleName(b->toolTip());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ToolTipChange) follow(static_cast<QAbstractButton*>(watched));
    return false;
  }
};
}  // namespace

void nameSymbolButtons(QWidget* root) {
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (showsSymbolOnly(b) && !b->property("qsToolTipName").toBool()) new ToolTipName(b);
}

void setDialogHelpHandler(std::function<void(QWidget*)> handler) {
  helpHandler() = std::move(handler);
}

void requestDialogHelp(QWidget* window) {
  if (helpHandler()) helpHandler()(window);
}

// ---- CCtrlColors ----

void CCtrlColors::set(QWidget* owner, int ctrlId, COLORREF text, COLORREF back) {
  for (size_t i = 0; i < m_ids.size(); ++i)
    if (m_ids[i] == ctrlId) {
      m_ids.erase(m_ids.begin() + i);
      m_text.erase(m_text.begin() + i);
      m_back.erase(m_back.begin() + i);
      break;
    }
  m_ids.push_back(ctrlId);
  m_text.push_back(text);
  m_back.push_back(back);
  apply(owner, m_ids.size() - 1);
}

void CCtrlColors::applyAll(QWidget* owner) const {
  for (size_t i = 0; i < m_ids.size(); ++i) apply(owner, i);
}

void CCtrlColors::apply(QWidget* owner, size_t i) const {
  QWidget* ctl = findCtl(owner, m_ids[i]);
  if (!ctl) return;
  // Start from the inherited palette so that an earlier setting goes.
  ctl->setPalette(QPalette());
  ctl->setAutoFillBackground(false);
  QPalette pal = ctl->palette();
  if (m_text[i] != CLR_NONE) {
    const QColor c = toQColor(m_text[i]);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      pal.setColor(role, c);
  }
  if (m_back[i] != CLR_NONE) {
    const QColor c = toQColor(m_back[i]);
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    if (qobject_cast<QLabel*>(ctl)) ctl->setAutoFillBackground(true);
  }
  ctl->setPalette(pal);
}

// ---- CBaseDialog ----

CBaseDialog::CBaseDialog(QWidget* parent) : QDialog(parent) { setMouseTracking(true); }

CBaseDialog::~CBaseDialog() = default;

QWidget* CBaseDialog::control(int id) const { return findCtl(this, id); }

void CBaseDialog::setCtrlColors(int ctrlId, COLORREF text, COLORREF back) {
  m_colors.set(this, ctrlId, text, back);
}

void CBaseDialog::setCtrlFont(int ctrlId, int weight, int italic, int underline) {
  QWidget* ctl = control(ctrlId);
  if (!ctl) return;
  QFont f = ctl->font();
  if (weight != -1)
    f.setWeight(weight > 0 ? static_cast<QFont::Weight>(std::clamp(weight, 100, 900)) : QFont::Normal);
  if (italic != -1) f.setItalic(italic != 0);
  if (underline != -1) f.setUnderline(underline != 0);
  ctl->setFont(f);
}

void CBaseDialog::removeLink(int id) {
  m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [id](const Link& l) { return l.id == id; }),
                m_links.end());
}

void CBaseDialog::setLinkRect(int linkId, const CRect* rect, const QCursor* cursor) {
  removeLink(linkId);
  if (rect) {
    m_links.push_back({linkId, *rect, false, cursor ? std::optional<QCursor>(*cursor) : std::nullopt});
  }
  m_hovered = -1;
  updateCursor();
}

void CBaseDialog::setLinkCtrl(int ctrlId, const QCursor* cursor) {
  removeLink(ctrlId);
  m_links.push_back({ctrlId, CRect(), true, cursor ? std::optional<QCursor>(*cursor) : std::nullopt});
  m_hovered = -1;
  updateCursor();
}

CRect CBaseDialog::linkRect(const Link& link) const {
  if (!link.fromCtrl) return link.rect;
  const QWidget* ctl = control(link.id);
  if (!ctl) return CRect();
  const QPoint tl = ctl->mapTo(this, QPoint(0, 0));
  return CRect(tl.x(), tl.y(), tl.x() + ctl->width(), tl.y() + ctl->height());
}

void CBaseDialog::updateCursor() {
  if (m_hovered >= 0 && m_links[m_hovered].cursor)
    setCursor(*m_links[m_hovered].cursor);
  else
    unsetCursor();
}

void CBaseDialog::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  m_hovered = -1;
  for (size_t i = 0; i < m_links.size(); ++i)
    if (linkRect(m_links[i]).contains(p.x(), p.y())) {
      m_hovered = static_cast<int>(i);
      break;
    }
  updateCursor();
}

void CBaseDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_hovered >= 0) onLinkClicked(m_links[m_hovered].id);
}

void CBaseDialog::onLinkClicked(int) {}

void CBaseDialog::onHelp() {
  // Posted, as the help request is, so that the button's click ends first.
  QTimer::singleShot(0, this, [this] { requestDialogHelp(this); });
}

void CBaseDialog::showEvent(QShowEvent* e) {
  m_colors.applyAll(this);
  nameSymbolButtons(this);
  if (!m_helpConnected) {
    if (auto* help = findChild<QAbstractButton*>(ctlName(IDHELP))) {
      connect(help, &QAbstractButton::clicked, this, [this] { onHelp(); });
      m_helpConnected = true;
    }
  }
  QDialog::showEvent(e);
}

// ---- CBasePropertyPage ----

CBasePropertyPage::CBasePropertyPage(QWidget* parent) : QWidget(parent) {}

void CBasePropertyPage::setCtrlColors(int ctrlId, COLORREF text, COLORREF back) {
  m_colors.set(this, ctrlId, text, back);
}

void CBasePropertyPage::showEvent(QShowEvent* e) {
  m_colors.applyAll(this);
  nameSymbolButtons(this);
  QWidget::showEvent(e);
}

void CBasePropertyPage::keyPressEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_F1) {
    QWidget::keyPressEvent(e);
    return;
  }
  e->accept();
  if (m_helpEnabled) {
    QWidget* sheet = window();
    QTimer::singleShot(0, sheet, [sheet] { requestDialogHelp(sheet); });
  }
}

// ---- CMainStatusBar ----

CMainStatusBar::CMainStatusBar(QWidget* parent) : QStatusBar(parent) {}

bool CMainStatusBar::setup(const unsigned* indicators, int count) {
  if (!indicators || count < 1) return false;
  for (QWidget* w : m_panes) {
    removeWidget(w);
    delete w;
  }
  m_panes.clear();
  for (int i = 1; i < count; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(ctlName(static_cast<int>(indicators[i])));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));
    addPermanentWidget(label);
    m_panes.push_back(label);
  }
  return true;
}

void CMainStatusBar::setTextColor(COLORREF color) {
  m_textColor = color;
  update();
}

void CMainStatusBar::setPaneText(int index, const QString& text) {
  if (index == 0) {
    if (text.isEmpty()) clearMessage();
    else showMessage(text);
  } else if (index > 0 && index <= static_cast<int>(m_panes.size())) {
    static_cast<QLabel*>(m_panes[index - 1])->setText(text);
  }
}

QRect CMainStatusBar::messagePaneRect() const {
  int right = width();
  for (QWidget* w : m_panes)
    if (w->isVisible()) right = std::min(right, w->x() - 1);
  return QRect(0, 0, std::max(right, 0), height());
}

void CMainStatusBar::paintEvent(QPaintEvent* e) {
  const QString msg = currentMessage();
  if (msg.isEmpty()) {
    QStatusBar::paintEvent(e);
    return;
  }
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  QRect r = messagePaneRect();
  r.setLeft(r.left() + 1);
  p.setPen(toQColor(m_textColor));
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, msg);
}
