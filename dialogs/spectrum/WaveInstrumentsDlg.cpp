/*
 * Lets the user manage the wave instruments of a database and see, hear and delete their tones.
 * Instrument changes run through selectInstrument, which fetches the instrument and calls refresh;
 * that ends a drag, drops the mark and restarts or stops the keyboard sound. The tone area paints
 * from the dialog's members and turns mouse events into an anchor and calls of dragTo, which keeps
 * the marked key range that onDeleteTones empties. Painting, mouse presses and moves call
 * layoutArea first, because they share its geometry. Keys count from 0 to 87 and are shown as
 * pitch key + 21.
 */
#include "dialogs/spectrum/WaveInstrumentsDlg.h"

#include "audio/PitchMath.h"
#include "audio/SpecSample.h"
#include "audio/ui/Claviature.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "platform/MessageService.h"
#include "recognition/InstrDatabase.h"
#include "recognition/WaveInstrument.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

using namespace spectrumdlg;

// ---- name dialogs ------------------------------------------------------------------

CNameInputDlg::CNameInputDlg(int templateId, QWidget* parent) : CBaseDialog(parent) {
  // These texts serve template 488; 489 and 490 replace both of them below.
  const char* caption = "Neues Instrument";
  const char* label = "Name des neuen Instruments:";
  if (templateId == 489) caption = "Instrument umbenennen", label = "Neuer Name für das Instrument:";
  if (templateId == 490) caption = "Instrument duplizieren", label = "Name für das duplizierte Instrument:";
  setWindowTitle(caption);
  setProperty("helpId", templateId);
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(label));
  v->addWidget(m_name = edit(1000));
  v->addWidget(buttonRow(this));
}

// The field is filled on showing, not in the constructor, so a caller can preset m_strName in
// between.
void CNameInputDlg::showEvent(QShowEvent* e) {
  m_name->setText(m_strName);
  CBaseDialog::showEvent(e);
}

// The text is taken over only here, so after Cancel m_strName still holds what the caller put in.
// The name is not checked; the database's answer is handled in afterNameChange.
void CNameInputDlg::accept() {
  m_strName = m_name->text();
  CBaseDialog::accept();
}

// ---- tone area ---------------------------------------------------------------------

struct CWaveInstrumentsDlg::Layout {
  // The area size the other values were computed for. A default QSize is invalid, so the first
  // layoutArea call always computes.
  QSize size;
  int k = 2;              // key width
  int keyboardTop = 0;
  int overtoneTop = 0;    // top of the 16 overtone rows
  int overtoneRow = 1;    // height of one row
  int spectrumHeight = 1;
  int binsPerRow = 1;
};

namespace {

constexpr int kOvertones = 16;

// Index 0 is white and 255 black.
QColor greyRamp(int i) { return QColor(255 - i, 255 - i, 255 - i); }
// The ramp for marked keys runs from light blue (200, 200, 255) at 0 to black at 255, so the
// strongest levels look the same marked or not.
QColor blueRamp(int i) {
  const double t = (255 - i) / 255.0;
  return QColor(static_cast<int>(std::lround(200 * t)), static_cast<int>(std::lround(200 * t)),
                static_cast<int>(std::lround(255 * t)));
}
// Scales so that amplitudes from about 0.1 upwards are fully dark: 0.05 gives 127, 0.1 gives 255
// and 1.0 is clamped to 255. Anything below 1/2555 gives 0, which the painting skips.
int rampIndex(double amplitude) { return std::clamp(static_cast<int>(amplitude * 2555.0), 0, 255); }

}  // namespace

class CInstrToneArea : public QWidget {
 public:
  explicit CInstrToneArea(CWaveInstrumentsDlg& d) : m_dlg(d) {
    setObjectName(ctlName(1010));
    // 88 columns of 8 pixels plus one for the right border of the last one; layoutArea takes that
    // pixel off again before it divides.
    setFixedSize(88 * 8 + 1, 380);
    // Without tracking, moves with no button down would not arrive and the status text could not
    // follow the mouse.
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // The key above the keyboard at p, or -1.
  int keyAt(QPoint p) const {
    const auto& l = *m_dlg.m_layout;
    if (p.y() < 0 || p.y() >= l.keyboardTop || p.x() < 0) return -1;
    // The border pixel at the right must not count as a key: x = 704 with a key width of 8 gives
    // 88, which is turned into -1.
    const int key = p.x() / l.k;
    return key < CWaveInstrumentsDlg::kKeys ? key : -1;
  }
  CWaveInstrumentsDlg& m_dlg;
};

void CInstrToneArea::paintEvent(QPaintEvent*) {
  m_dlg.layoutArea();
  const auto& l = *m_dlg.m_layout;
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  // Everything is drawn into an image first and copied to the widget in one step, so no half-drawn
  // state shows.
  QImage image = newPaintImage(size(), QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (image.isNull()) return;
  CDC dc(&image);
  dc.fillRect(image.rect(), QColor(234, 242, 251));
  dc.setPen(palettePen(12));
  dc.setBrush(Qt::NoBrush);
  dc.drawRect(image.rect().adjusted(0, 0, -1, -1));
  m_dlg.m_clav->draw(&dc);
  const CWaveInstrument* instr = m_dlg.m_pInstrument;
  const QColor outline(0, 128, 255);
  // With no instrument the loop does not run and just the frame and the keyboard appear. Keys
  // without a tone get no column.
  for (int key = 0; instr && key < CWaveInstrumentsDlg::kKeys; ++key) {
    if (!instr->getKeyValue(key)) continue;
    const bool marked = m_dlg.m_bMarked && key >= m_dlg.m_nMarkFirst && key <= m_dlg.m_nMarkLast;
    // Column contents run from x0 + 1 to x0 + k - 1, which keeps the border lines at x0 and x0 + k
    // free.
    const int x0 = key * l.k;
    dc.setPen(outline);
    dc.setBrush(Qt::white);
    dc.drawRect(x0, 0, l.k, l.keyboardTop);
    dc.drawLine(x0, l.overtoneTop, x0 + l.k, l.overtoneTop);
    dc.setPen(QColor(200, 200, 255));
    for (int r = 1; r < kOvertones; ++r) dc.drawLine(x0 + 1, l.overtoneTop + r * l.overtoneRow, x0 + l.k - 1,
                                                     l.overtoneTop + r * l.overtoneRow);
    auto colour = [marked](int i) { return marked ? blueRamp(i) : greyRamp(i); };
    // The spectrum: the lowest bins at the bottom.
    const CSpecSample& sample = instr->getKeyRecord(key);
    const int bins = sample.getSize();
    // One row is left out so that the top border stays visible: with the fixed size overtoneTop is
    // 284, row 0 lies at y = 283 and the last row, 282, at y = 1.
    for (int row = 0; row < l.spectrumHeight - 1; ++row) {
      double top = 0.0;
      // The strongest bin stands for the whole row, so a narrow peak is not averaged away. The
      // check against bins covers samples with fewer bins than the rows could show.
      for (int b = row * l.binsPerRow; b < (row + 1) * l.binsPerRow && b < bins; ++b)
        top = std::max(top, decodeLevel(sample[b].amplCode));
      const int i = rampIndex(top);
      if (i == 0) continue;
      dc.setPen(colour(i));
      const int y = l.overtoneTop - 1 - row;
      dc.drawLine(x0 + 1, y, x0 + l.k - 1, y);
    }
    // Overtone 1 at the bottom, 16 at the top.
    const COTStructure& ot = instr->getKeyOTStructure(key);
    for (int j = 0; j < kOvertones; ++j) {
      // With overtoneTop 284 and rows of 4 pixels, j = 0 starts at y = 345 and j = 15 at 285. The
      // bar is one pixel lower than its row, which leaves the separator line visible.
      const int y = l.overtoneTop + (kOvertones - 1 - j) * l.overtoneRow + 1;
      const int i = rampIndex(ot[j]);
      if (i == 0) continue;
      dc.fillRect(x0 + 1, y, l.k - 1, std::max(1, l.overtoneRow - 1), colour(i));
    }
  }
  // The drawing context has to be finished with the image before the widget's painter reads it.
  dc.end();
  p.drawImage(0, 0, image);
}

// A left press on a key with a tone starts marking; other left and right presses go to the
// keyboard. Marking is finished by dragTo, called here at once so that a plain click already marks
// its key.
void CInstrToneArea::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  m_dlg.layoutArea();
  const int key = keyAt(p);
  if (e->button() == Qt::LeftButton && key >= 0 && m_dlg.hasTone(key)) {
    if ((e->modifiers() & Qt::ShiftModifier) && m_dlg.m_bMarked) {
      // Shift keeps the mark's farther end and moves the nearer one. With 10..20 marked, a press
      // on 18 anchors at 10 and gives 10..18; a press on 15 is equally far from both, anchors at
      // 20 and gives 15..20.
      m_dlg.m_nAnchor = std::abs(key - m_dlg.m_nMarkFirst) > std::abs(key - m_dlg.m_nMarkLast) ? m_dlg.m_nMarkFirst
                                                                                                : m_dlg.m_nMarkLast;
      m_dlg.m_bMayRemove = false;
    } else {
      m_dlg.m_nAnchor = key;
      // A press inside the mark may be meant to remove it. That is decided in dragTo: staying on
      // the key removes the mark, reaching another tone starts a new one.
      m_dlg.m_bMayRemove = m_dlg.m_bMarked && key >= m_dlg.m_nMarkFirst && key <= m_dlg.m_nMarkLast;
    }
    m_dlg.m_bDragging = true;
    // The grab keeps moves and the release coming when the mouse leaves the area; endDrag gives it
    // back.
    grabMouse();
    m_dlg.dragTo(p.x());
    return;
  }
  // A second button pressed during a drag must not play the keyboard.
  if (m_dlg.m_bDragging) return;
  if (e->button() == Qt::LeftButton) m_dlg.m_clav->OnLButtonDown(e->modifiers(), p);
  else if (e->button() == Qt::RightButton) m_dlg.m_clav->OnRButtonDown(e->modifiers(), p);
}

void CInstrToneArea::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  m_dlg.layoutArea();
  if (m_dlg.m_bDragging) {
    m_dlg.dragTo(p.x());
    return;
  }
  const int key = keyAt(p);
  m_dlg.status(key >= 0 && m_dlg.hasTone(key) ? QString::fromStdString(fmt::sprintf(
                                                    "Ton = %d (%s).", key + 21, getNoteName(key + 21)))
                                              : QString());
  m_dlg.m_clav->OnMouseMove(e->modifiers(), p);
}

// The release that ends a drag is kept from the keyboard, which was not told of the press either.
void CInstrToneArea::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_dlg.m_bDragging) {
    m_dlg.endDrag();
    return;
  }
  if (e->button() == Qt::LeftButton) m_dlg.m_clav->OnLButtonUp(e->modifiers(), e->position().toPoint());
}

// ---- dialog ------------------------------------------------------------------------

CWaveInstrumentsDlg::CWaveInstrumentsDlg(CInstrDatabase* database, QWidget* parent)
    : CBaseDialog(parent),
      m_pInstrDb(database),
      m_layout(std::make_unique<Layout>()),
      m_clav(std::make_unique<CClaviature>()) {
  setWindowTitle("Wave-Instrumente");
  setProperty("helpId", 467);
  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Instrument:"));
  top->addWidget(m_cbInstrument = named(new QComboBox, 1000), 1);
  m_cbInstrument->setMinimumContentsLength(24);
  const char* buttons[] = {"Neu...", "Umbenennen...", "Duplizieren...", "Löschen..."};
  QPushButton* b[4];
  for (int i = 0; i < 4; ++i) {
    top->addWidget(b[i] = named(new QPushButton(buttons[i]), 1001 + i));
    // An auto-default button with the focus would react to Enter; this way Enter closes the
    // dialog.
    b[i]->setAutoDefault(false);
  }
  v->addLayout(top);
  v->addWidget(new QLabel("Töne:"));
  auto* tones = new QHBoxLayout;
  tones->setSpacing(10);
  tones->addWidget(m_area = new CInstrToneArea(*this), 0, Qt::AlignTop);
  // The two captions stand beside the tops of their areas.
  layoutArea();
  auto* captions = new QVBoxLayout;
  captions->setSpacing(0);
  auto* spectrum = named(new QLabel("Spektrum"), 1015);
  captions->addWidget(spectrum);
  // The spacing puts the second caption level with the top of the overtone rows. It needs
  // overtoneTop, hence the layoutArea call above, which in turn needs m_area.
  captions->addSpacing(m_layout->overtoneTop - spectrum->sizeHint().height());
  captions->addWidget(named(new QLabel("Obertöne"), 1016));
  captions->addStretch(1);
  tones->addLayout(captions);
  tones->addStretch(1);
  v->addLayout(tones);
  auto* below = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->addWidget(text(10000, "Spielen Sie mit der Maus auf der Klaviatur, um die Töne des Instruments anzuhören."));
  texts->addWidget(text(10001, "Markieren Sie im oberen Bereich Töne durch (Umschalt +) Ziehen mit der linken "
                               "Maustaste."));
  below->addLayout(texts, 1);
  auto* deleteTones = named(new QPushButton("Töne löschen..."), 1011);
  deleteTones->setAutoDefault(false);
  below->addWidget(deleteTones, 0, Qt::AlignTop);
  v->addLayout(below);
  auto* box = new QDialogButtonBox;
  auto* close = named(box->addButton("Schließen", QDialogButtonBox::AcceptRole), IDOK);
  close->setDefault(true);
  auto* help = named(box->addButton("Hilfe", QDialogButtonBox::HelpRole), IDHELP);
  connect(help, &QPushButton::clicked, this, [this] { requestDialogHelp(this); });
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  v->addWidget(box);

  connect(b[0], &QPushButton::clicked, this, [this] { onNew(); });
  connect(b[1], &QPushButton::clicked, this, [this] { onRename(); });
  connect(b[2], &QPushButton::clicked, this, [this] { onDuplicate(); });
  connect(b[3], &QPushButton::clicked, this, [this] { onDelete(); });
  connect(deleteTones, &QPushButton::clicked, this, [this] { onDeleteTones(); });
  // activated comes from the user's choice only, so setCurrentIndex in selectInstrument does not
  // lead back here.
  connect(m_cbInstrument, &QComboBox::activated, this, [this] {
    selectInstrument(m_cbInstrument->currentIndex() >= 0 ? m_cbInstrument->currentText() : QString());
  });
}

// The sound is stopped while the keyboard and its host widget m_area still exist.
CWaveInstrumentsDlg::~CWaveInstrumentsDlg() {
  if (m_clav) m_clav->stopSoundMode(false);
}

// Recomputes the geometry when the area's size has changed and returns at once otherwise, so
// callers may use it freely. The fixed size of 705 x 380 gives a key width of 8, keyboardTop 380 -
// 32 = 348, overtone rows of 4 and overtoneTop 348 - 64 = 284. It is const because it writes only
// through the pointers.
void CWaveInstrumentsDlg::layoutArea() const {
  Layout& l = *m_layout;
  const QSize s = m_area->size();
  if (s == l.size) return;
  l.size = s;
  l.k = std::max(2, (s.width() - 1) / kKeys);
  l.keyboardTop = s.height() - 4 * l.k;
  l.overtoneRow = std::max(1, roundToInt(0.5 * l.k));
  l.overtoneTop = l.keyboardTop - kOvertones * l.overtoneRow;
  l.spectrumHeight = std::max(1, l.overtoneTop);
  l.binsPerRow = std::max(1, CWaveInstrument::keyFrqCount / l.spectrumHeight);
  // Has to be read before setPitches; the sound mode lost there is started again at the end.
  const bool sound = m_clav->isSoundMode();
  m_clav->setPitches(21, 108);  // leaves sound mode
  m_clav->setSizes(l.k, 4 * l.k - 1);
  m_clav->setOrigin(0, l.keyboardTop);
  m_clav->setKeyColor(60, RGB(255, 255, 200));
  if (sound && m_pInstrument && m_hooks.startKeyboardSound) m_hooks.startKeyboardSound(*m_clav, m_area, m_strInstrument);
}

int CWaveInstrumentsDlg::keyWidth() const {
  layoutArea();
  return m_layout->k;
}
int CWaveInstrumentsDlg::keyboardTop() const {
  layoutArea();
  return m_layout->keyboardTop;
}
int CWaveInstrumentsDlg::spectrumHeight() const {
  layoutArea();
  return m_layout->spectrumHeight;
}
int CWaveInstrumentsDlg::overtoneRowHeight() const {
  layoutArea();
  return m_layout->overtoneRow;
}

void CWaveInstrumentsDlg::showEvent(QShowEvent* e) {
  // Only the first show fills the list and selects. The constructor would be too early, since
  // m_hooks are set after it, and repeating this on a later show would discard the user's
  // selection.
  if (!m_bStarted) {
    m_bStarted = true;
    setCtrlColors(10000, RGB(32, 64, 192), CLR_NONE);
    setCtrlColors(10001, RGB(32, 64, 192), CLR_NONE);
    fitHeightForWidth(this);
    layoutArea();
    fillList();
    selectInstrument(m_names.empty() ? QString() : QString::fromStdString(m_names.front()));
  }
  CBaseDialog::showEvent(e);
}

void CWaveInstrumentsDlg::fillList() {
  m_names = m_pInstrDb ? m_pInstrDb->getNames() : std::vector<std::string>();
  m_cbInstrument->clear();
  for (const std::string& n : m_names) m_cbInstrument->addItem(QString::fromStdString(n));
}

// The pointer is fetched again by name each time, so one from before a change in the database is
// not used on. If the name is not found, m_pInstrument is null and the combo box shows no entry.
void CWaveInstrumentsDlg::selectInstrument(const QString& name) {
  m_strInstrument = name;
  m_pInstrument = m_pInstrDb && !name.isEmpty() ? m_pInstrDb->getInstrument(name.toStdString()) : nullptr;
  m_cbInstrument->setCurrentIndex(m_pInstrument ? m_cbInstrument->findText(name, Qt::MatchExactly) : -1);
  refresh();
}

// Brings buttons, mark, sound and picture in line with m_pInstrument. The drag ends first, because
// its anchor belongs to the former state.
void CWaveInstrumentsDlg::refresh() {
  endDrag();
  const bool on = m_pInstrument != nullptr;
  // Renaming, duplicating, deleting and deleting tones need an instrument; "Neu..." (1001) stays
  // enabled.
  for (int id : {1002, 1003, 1004, 1011}) control(id)->setEnabled(on);
  m_bMarked = false;
  layoutArea();
  if (on && m_hooks.startKeyboardSound) m_hooks.startKeyboardSound(*m_clav, m_area, m_strInstrument);
  else m_clav->stopSoundMode(false);
  m_area->update();
}

bool CWaveInstrumentsDlg::askName(int templateId, QString& name) {
  if (m_hooks.askName) return m_hooks.askName(templateId, name);
  CNameInputDlg d(templateId, this);
  if (d.exec() != QDialog::Accepted) return false;
  name = d.m_strName;
  return true;
}

// Common end of the three name commands. After a failure the list and the selection stay as they
// were. m_pInstrDb is not null here: onNew checks it, and the others require m_pInstrument, which
// comes from it.
void CWaveInstrumentsDlg::afterNameChange(bool ok, const QString& name) {
  if (!ok) {
    AfxMessageBox(m_pInstrDb->getLastError(), MB_ICONERROR);
    return;
  }
  fillList();
  selectInstrument(name);
}

void CWaveInstrumentsDlg::onNew() {
  QString name;
  if (!m_pInstrDb || !askName(488, name)) return;
  afterNameChange(m_pInstrDb->addInstrument(name.toStdString()), name);
}

void CWaveInstrumentsDlg::onRename() {
  QString name;
  if (!m_pInstrument || !askName(489, name)) return;
  afterNameChange(m_pInstrDb->renameInstrument(m_strInstrument.toStdString(), name.toStdString()), name);
}

void CWaveInstrumentsDlg::onDuplicate() {
  QString name;
  if (!m_pInstrument || !askName(490, name)) return;
  afterNameChange(m_pInstrDb->duplicateInstrument(m_strInstrument.toStdString(), name.toStdString()), name);
}

void CWaveInstrumentsDlg::onDelete() {
  if (!m_pInstrument) return;
  const std::string name = m_strInstrument.toStdString();
  // "No" is the default button, so a hasty Enter deletes nothing.
  if (AfxMessageBox(fmt::sprintf("Soll das Instrument '%s' wirklich gelöscht werden?", name),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // The keyboard may be playing the instrument that goes.
  m_clav->stopSoundMode(false);
  if (!m_pInstrDb->deleteInstrument(name)) {
    AfxMessageBox(m_pInstrDb->getLastError(), MB_ICONERROR);
    // The instrument is still there, and refresh starts its sound again.
    refresh();
    return;
  }
  // The pointer is dropped before the list is rebuilt, since its instrument is gone.
  m_pInstrument = nullptr;
  fillList();
  selectInstrument(m_names.empty() ? QString() : QString::fromStdString(m_names.front()));
}

void CWaveInstrumentsDlg::onDeleteTones() {
  if (!m_pInstrument) return;
  if (!m_bMarked) {
    AfxMessageBox("Es sind im Moment keine Töne zum Löschen markiert. Klicken Sie mit der linken Maustaste auf Töne "
                  "(über der Klaviatur), um diese zu markieren, bzw. markieren Sie durch (Umschalt +) Ziehen mit der "
                  "linken Maustaste mehrere Töne.",
                  MB_ICONERROR);
    return;
  }
  // Tones of a predefined instrument may be deleted only if the database allows editing such
  // entries.
  if (m_pInstrDb->hasPredefPostfix(m_strInstrument.toStdString()) && !m_pInstrDb->getPredefEntriesEditable()) {
    AfxMessageBox("Das aktuelle Instrument ist ein vordefiniertes, das nicht geändert werden kann. Wenn Sie möchten, "
                  "können Sie es zunächst duplizieren und dann bearbeiten.",
                  MB_ICONERROR);
    return;
  }
  if (AfxMessageBox("Sind Sie sicher, dass Sie alle markierten Töne löschen wollen?",
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // The sound stops before the tones change; refresh starts it again with what is left.
  m_clav->stopSoundMode(false);
  // The value 0 means "no tone", as hasTone reads it. Keys without a tone inside the range are
  // simply set to 0 again.
  for (int key = m_nMarkFirst; key <= m_nMarkLast; ++key) m_pInstrument->setKeyValue(key, 0);
  m_bMarked = false;
  refresh();
}

void CWaveInstrumentsDlg::status(const QString& text) {
  // Kept even when no hook is set, so the last text can be read from outside.
  m_strStatus = text;
  if (m_hooks.setStatusText) m_hooks.setStatusText(text);
}

// False also for keys out of range and without an instrument, so callers need no checks of their
// own.
bool CWaveInstrumentsDlg::hasTone(int key) const {
  return m_pInstrument && key >= 0 && key < kKeys && m_pInstrument->getKeyValue(key) != 0;
}

void CWaveInstrumentsDlg::endDrag() {
  // May be called at any time; the mouse is released only if a drag had grabbed it.
  if (!m_bDragging) return;
  m_bDragging = false;
  m_area->releaseMouse();
}

// Sets the mark from the anchor to the key at x. With tones on 40 and 44 and the anchor at 40, a
// mouse over key 47 marks 40..44; if no tone lies between, the mark shrinks to the anchor.
void CWaveInstrumentsDlg::dragTo(int x) {
  // The grabbed mouse can be outside the area, so x is clamped to the keys: with a width of 8, x =
  // 900 gives 112 and thus key 87.
  const int key = std::clamp(floorDiv(x, m_layout->k), 0, kKeys - 1);
  int first = std::min(m_nAnchor, key), last = std::max(m_nAnchor, key);
  // The moving end stops at the last key with a tone.
  if (key > m_nAnchor)
    while (last > m_nAnchor && !hasTone(last)) --last;
  else
    while (first < m_nAnchor && !hasTone(first)) ++first;
  // A range of one key removes the mark if the press was inside it. This also holds when the mouse
  // comes back to the anchor during the drag.
  const bool marked = !(m_bMayRemove && first == last);
  const bool changed = marked != m_bMarked || (marked && (first != m_nMarkFirst || last != m_nMarkLast));
  m_bMarked = marked;
  if (marked) {
    m_nMarkFirst = first;
    m_nMarkLast = last;
  }
  // Most moves stay on the same key; they cause neither painting nor a new status text.
  if (!changed) return;
  m_area->repaint();
  status(marked ? QString::fromStdString(fmt::sprintf("Markierter Tonbereich: %d (%s) - %d (%s)", first + 21,
                                                      getNoteName(first + 21), last + 21, getNoteName(last + 21)))
                : QString());
}
