// The popups of the spectrum view: for a MIDI note, a box or a fixed bar
// line under the pointer. Their entries run the view's commands.
#include "views/spectrum/SpektrumAnsicht.h"

#include "app/Rahmen.h"
#include "framework/OutOfMemory.h"
#include "framework/ui/CoolMDIFrameWnd.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PopupMenu.h"
#include "views/spectrum/model/TonePopup.h"

#include <QMenu>
#include <QPixmap>

namespace {

struct PopupEntry {
  int id;  // 0: a separator
  const char* text;
};

const PopupEntry kBoxPopup[] = {
    {40098, "Box&eigenschaften..."},
    {0, nullptr},
    {40099, "Box &duplizieren"},
    {40100, "Box in anderes &Profil duplizieren..."},
    {40102, "Box &löschen"},
    {0, nullptr},
    {40104, "Box dehnen auf gesamten &Zeitbereich"},
    {40105, "Box dehnen auf gesamten &vertikalen Bereich"},
};

const PopupEntry kBarLinePopup[] = {
    {40123, "Taktstrich&eigenschaften..."},
    {0, nullptr},
    {40124, "Taktstrich &löschen"},
};

// A voice entry's symbol: the voice's colour two pixels inside the entry's
// square, a frame around the square when the entry is checked.
void drawVoiceSymbol(QPainter* dc, const CRect& r, COLORREF colour, bool checked) {
  CBrushSel brush(dc, colour);
  drawRectangle(dc, CRect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2));
  if (checked) {
    CPenSel pen(dc, short(9));
    dc->setBrush(Qt::NoBrush);
    drawRectangle(dc, r);
    pen.restore();
  }
  brush.restore();
}

}  // namespace

void CSpektrumAnsicht::openContextMenu(int x, int y) {
  CSpectrumViewModel& m = m_model;
  if (m.isMouseEditing() || m.isNewTonePending() || !GetDocument()) return;
  auto* menu = new CPopupMenu(this);
  menu->setObjectName(QStringLiteral("spectrumPopup"));
  CRahmen* frame = mainFrame();
  // The popup's own tone counts for its entries only, while it shows and
  // when one is chosen; the keys go on acting on the marked tones.
  bool single = false;
  auto addEntry = [&](int id, const QString& text) -> QAction* {
    if (id == 0) return menu->addSeparator();
    QAction* a = menu->addAction(text);
    a->setData(id);
    a->setObjectName(QStringLiteral("cmd%1").arg(id));
    CCmdUI ui;
    if (onUpdateCommand(id, ui)) a->setEnabled(ui.enabled);
    connect(a, &QAction::triggered, this, [this, id, single] {
      m_model.m_contextToneOnly = single;
      // Guarded here, so that the popup's tone is let go after a command
      // that ran out of memory too.
      runCommandGuarded([&] { onCommand(id); });
      m_model.m_contextToneOnly = false;
    });
    return a;
  };
  m.m_contextToneOnly = false;
  if (m.m_viewMode == 1 && m.m_toneHit == 1 && !m.m_toneDragging) {
    // An unmarked tone gets a popup of its own: its commands leave the
    // marked tones alone.
    single = m.findMarkedTone(m.m_hoverTone[0], m.m_hoverTone[1]) < 0;
    m.m_contextToneOnly = single;
    const CSpektrumDok* doc = GetDocument();
    for (const CTonePopupEntry& e : tonePopupEntries(m, single)) {
      QAction* a = addEntry(e.id, QString::fromStdString(e.text));
      if (e.voice < 0) continue;
      a->setCheckable(true);
      a->setChecked(e.checked);
      if (frame) {
        frame->registerMenuSymbols(static_cast<unsigned>(e.id), &m_notify);
      } else {
        // Without the program's frame the swatch is the entry's icon.
        QPixmap swatch(16, 16);
        swatch.fill(Qt::transparent);
        CDC dc(&swatch);
        drawVoiceSymbol(&dc, CRect(0, 0, 16, 16),
                        static_cast<COLORREF>(doc->m_voices[static_cast<size_t>(e.voice)].colour), e.checked);
        dc.end();
        a->setIcon(QIcon(swatch));
      }
    }
  } else if (m.m_boxHit == 1 && !m.m_boxDragging) {
    for (const PopupEntry& e : kBoxPopup) addEntry(e.id, e.id ? QString::fromUtf8(e.text) : QString());
  } else if (m.m_barLineHit >= 0 && !m.m_barLineDragging) {
    for (const PopupEntry& e : kBarLinePopup) addEntry(e.id, e.id ? QString::fromUtf8(e.text) : QString());
  } else {
    delete menu;
    return;
  }
  if (frame) frame->prepareMenu(menu);
  showPopup(menu, x, y);
}

void CSpektrumAnsicht::showPopup(CPopupMenu* menu, int x, int y) {
  if (m_popup) m_popup->close();
  m_popup = menu;
  // The click that closes the menu must not act in the view.
  m_model.m_ignoreClick = true;
  connect(menu, &QMenu::aboutToHide, this, [this] {
    m_model.m_contextToneOnly = false;
    if (CRahmen* frame = mainFrame()) frame->clearMenuSymbols();
  });
  menu->popup(viewport()->mapToGlobal(QPoint(x, y)));
}

LRESULT CSpektrumAnsicht::OnDrawVoiceMenuItem(WPARAM, LPARAM lParam) {
  const auto* request = reinterpret_cast<const CMenuSymbolRequest*>(lParam);
  const CSpektrumDok* doc = GetDocument();
  if (!request || !request->dc || !doc) return 0;
  const int voice = static_cast<int>(request->commandId) - kVoiceCommandFirst;
  if (voice < 0 || voice >= CSpektrumViewState::kVoices || voice >= static_cast<int>(doc->m_voices.size())) return 0;
  drawVoiceSymbol(request->dc, request->rect, static_cast<COLORREF>(doc->m_voices[static_cast<size_t>(voice)].colour),
                  request->checked != 0);
  return 0;
}
