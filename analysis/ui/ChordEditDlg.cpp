/*
 * Keeps one chord, m_symbol with m_valid, in step with three combo boxes and two drawn keyboards.
 * A combo change goes through onComboChanged, which reads the symbol and sets the keys from it; a
 * click goes through symbolFromKeys, which runs the recognition and sets the combo boxes. Both end
 * in redraw, and the frames then paint themselves through drawFrame. m_guard keeps changes made by
 * the program from coming back as input. The constructor builds the controls and the first show
 * fills them, so setSymbol has to be called in between, as editChordSymbol does.
 */
#include "analysis/ui/ChordEditDlg.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "analysis/ChordTypes.h"
#include "analysis/PitchAreaConfig.h"
#include "analysis/ui/ChordSymbolDraw.h"
#include "audio/MidiOutDevice.h"
#include "audio/PitchMath.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "platform/Document.h"
#include "platform/MessageService.h"

namespace {

constexpr COLORREF rootKeyColour = RGB(255, 128, 0);
constexpr COLORREF chordKeyColour = RGB(0, 200, 0);
constexpr COLORREF bassKeyColour = RGB(100, 100, 255);
// Both are multiples of 12, so an offset from either has the same pitch class as the pitch itself:
// offset 4 on the chord keyboard is pitch 64, and both have class 4. The key code relies on this
// when it compares offsets with chord tones.
constexpr int bassLow = 36, chordLow = 60;

// Dialog units of the dialog's font, as the template's positions mean them:
// 4 per average character width, 8 per line height.
struct DialogUnits {
  double x, y;
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The alphabet has 52 letters, so dividing by 26 and by 2 gives the average width, with half a
    // pixel added. An advance of 364 gives 14, plus 1 is 15, halved 7.5, so one unit is 1.875
    // pixels.
    x = (fm.horizontalAdvance(alphabet) / 26.0 + 1) / 2 / 4;
    y = fm.height() / 8.0;
  }
  QRect operator()(int l, int t, int w, int h) const {
    auto px = [this](int v) { return static_cast<int>(std::lround(v * x)); };
    auto py = [this](int v) { return static_cast<int>(std::lround(v * y)); };
    // Width and height are differences of rounded edges, so rectangles that touch in units also
    // touch in pixels. At 1.875 pixels a unit, left 10 and width 60 run from 19 to 131, which is
    // 112 wide, while 60 units rounded alone would be 113.
    return QRect(px(l), py(t), px(l + w) - px(l), py(t + h) - py(t));
  }
};

// The 17 names of the note lists: step and alteration.
constexpr int noteNames[17][2] = {{0, 0},  {0, 1}, {1, -1}, {1, 0},  {1, 1}, {2, -1},
                                  {2, 0},  {3, 0}, {3, 1},  {4, -1}, {4, 0}, {4, 1},
                                  {5, -1}, {5, 0}, {5, 1},  {6, -1}, {6, 0}};

// A frame of the dialog that shows what the dialog draws for it; clicks go
// to the dialog.
class CChordEditFrame : public QWidget {
 public:
  CChordEditFrame(CChordEditDlg* dlg, int id, COLORREF background)
      : QWidget(dlg), m_dlg(dlg), m_id(id), m_background(background) {
    setObjectName(ctlName(id));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // No surface or no memory for the image: nothing is drawn.
    if (!p.isActive()) return;
    QImage image = newPaintImage(size(), QImage::Format_RGB32);
    if (image.isNull()) return;
    image.fill(toQColor(m_background));
    {
      CDC dc(&image);
      m_dlg->drawFrame(m_id, &dc);
    }
    p.drawImage(0, 0, image);
  }

 private:
  CChordEditDlg* m_dlg;
  int m_id;
  COLORREF m_background;
};

// Static texts of one line keep their place and grow to their text, since
// the fonts here are wider than the template's.
QLabel* addLabel(QWidget* parent, int id, const QString& text, const QRect& r,
                 bool rightAligned = false) {
  auto* l = new QLabel(text, parent);
  if (id) l->setObjectName(ctlName(id));
  QRect g = r;
  const int w = l->sizeHint().width();
  // A right-aligned label grows to the left and keeps its right edge. QRect::right() is left +
  // width - 1, hence the + 1: left 100 and width 50 end at 149, and a text of 70 moves the left
  // edge to 80.
  if (w > g.width()) {
    if (rightAligned)
      g.setLeft(g.right() - w + 1);
    else
      g.setWidth(w);
  }
  l->setGeometry(g);
  if (rightAligned) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

CChordEditDlg::CChordEditDlg(bool english, int fifths, COLORREF background, COLORREF infoColour,
                             COLORREF textColour, COLORREF bassColour, CMidiOutDevice* device,
                             int channel, int program, int velocity, const QString& title,
                             const QString& hint, int helpId, QWidget* parent)
    : CBaseDialog(parent),
      m_english(english),
      m_fifths(fifths),
      m_background(background),
      m_infoColour(infoColour),
      m_textColour(textColour),
      m_bassColour(bassColour),
      m_device(device),
      m_channel(channel),
      m_program(program),
      m_velocity(velocity),
      m_title(title),
      m_hint(hint),
      m_helpId(helpId) {
  // buildControls fills the type box from m_typeOrder, so the order has to be there first.
  getChordTypeOrder(m_typeOrder);
  m_recog.init();
  buildControls();
}

void CChordEditDlg::getChordTypeOrder(std::vector<int>& order) {
  // The position here is the index in the type box: index 0 stands for type 2. onComboChanged maps
  // the index back through this list and combosFromSymbol searches it.
  order = {2, 3, 1, 4, 5, 8, 9, 6, 7, 10, 11};
}

void CChordEditDlg::buildControls() {
  const DialogUnits dlu(font());
  setWindowTitle(QStringLiteral("Akkord"));
  setFixedSize(dlu(0, 0, 349, 151).size());

  addLabel(this, 0, QStringLiteral("Bezeichnung"), dlu(10, 10, 60, 8));
  addLabel(this, 0, QStringLiteral("Töne"), dlu(148, 11, 40, 8));
  addLabel(this, 0, QStringLiteral("Ergebnis"), dlu(10, 76, 60, 8));
  addLabel(this, 0, QStringLiteral("/"), dlu(97, 27, 6, 8));
  for (const QRect& r : {dlu(10, 70, 329, 1), dlu(10, 120, 329, 1)}) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(r.adjusted(0, -1, 0, 1));
  }

  auto makeCombo = [this, &dlu](int id, const QRect& r, bool editable) {
    auto* box = new QComboBox(this);
    box->setObjectName(ctlName(id));
    box->setEditable(editable);
    if (editable) box->lineEdit()->setMaxLength(2);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Only the corner and the width of r are used; every box is 12 units high, whatever height the
    // caller passes.
    box->setGeometry(r.x(), r.y(), r.width(), dlu(0, 0, 0, 12).height());
    return box;
  };
  m_root = makeCombo(1000, dlu(15, 25, 29, 184), true);
  m_type = makeCombo(1001, dlu(47, 25, 47, 167), false);
  m_bass = makeCombo(1002, dlu(105, 25, 29, 184), true);
  // The empty first entry means that the root is the bass.
  m_bass->addItem(QString());
  for (const auto& n : noteNames) {
    const QString name = QString::fromStdString(formatNoteName(m_english, n[0], n[1]));
    m_root->addItem(name);
    m_bass->addItem(name);
  }
  for (int t : m_typeOrder) m_type->addItem(QString::fromStdString(getChordTypeXMLName(t)));
  // The signals are connected after the lists are filled, because the first addItem already
  // changes the current index and would call onComboChanged on half-built controls.
  for (QComboBox* box : {m_root, m_bass}) {
    connect(box, &QComboBox::editTextChanged, this, [this] { onComboChanged(); });
    connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
      if (m_guard || index < 0) return;
      // A selection becomes the box's text before the symbol is read.
      const bool guard = std::exchange(m_guard, true);
      // With the guard set, the text change sent by this call is ignored, so onComboChanged runs
      // once for a selection. The old guard value is put back rather than false, which keeps an
      // outer guard working.
      box->setEditText(box->itemText(index));
      m_guard = guard;
      onComboChanged();
    });
  }
  connect(m_type, &QComboBox::currentIndexChanged, this, [this] { onComboChanged(); });

  addLabel(this, 1010, QStringLiteral("Grundton"), dlu(15, 44, 30, 8));
  addLabel(this, 1011, QStringLiteral("Typ"), dlu(58, 44, 13, 8));
  addLabel(this, 1012, QStringLiteral("Basston"), dlu(107, 44, 26, 8));
  addLabel(this, 1013, QStringLiteral("(leer = Grundton)"), dlu(80, 54, 54, 8), true);

  new CChordEditFrame(this, 1020, m_background);
  new CChordEditFrame(this, 1021, m_background);
  new CChordEditFrame(this, 1030, m_background);
  frame(1020)->setGeometry(dlu(152, 25, 60, 27));
  frame(1021)->setGeometry(dlu(218, 25, 120, 27));
  frame(1030)->setGeometry(dlu(15, 91, 100, 19));
  addLabel(this, 10000, QStringLiteral("Bearbeiten mit linker/rechter Maustaste!"),
           dlu(152, 61, 126, 8));
  auto* play = new QPushButton(QStringLiteral("Vorspielen"), this);
  play->setObjectName(ctlName(1022));
  play->setGeometry(dlu(292, 58, 46, 14));
  // An auto-default button takes the Enter key while it has the focus; without this, Enter could
  // play the chord and not press "OK".
  play->setAutoDefault(false);
  connect(play, &QPushButton::clicked, this, [this] { OnPlay(); });
  m_info = addLabel(this, 1031, QStringLiteral("<Info>"), dlu(123, 96, 208, 8));
  auto* hint = addLabel(this, 1040, QStringLiteral("<Hinweis>"), dlu(10, 126, 158, 17));
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto makeButton = [this](int id, const QString& text, const QRect& r) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(ctlName(id));
    b->setGeometry(r);
    return b;
  };
  QPushButton* ok = makeButton(IDOK, QStringLiteral("OK"), dlu(181, 128, 50, 14));
  QPushButton* cancel = makeButton(IDCANCEL, QStringLiteral("Abbrechen"), dlu(235, 128, 50, 14));
  makeButton(IDHELP, QStringLiteral("Hilfe"), dlu(289, 128, 50, 14))->setAutoDefault(false);
  ok->setDefault(true);
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &CChordEditDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CChordEditDlg::reject);
}

void CChordEditDlg::showEvent(QShowEvent* e) {
  // A dialog that is hidden and shown again keeps its state, as the controls are filled on the
  // first show only.
  if (!m_initialised) {
    m_initialised = true;
    OnInitDialog();
  }
  CBaseDialog::showEvent(e);
}

void CChordEditDlg::OnInitDialog() {
  // The help system reads the dialog's resource id from "helpId".
  if (m_helpId != 0) setProperty("helpId", m_helpId);
  setCtrlColors(1010, rootKeyColour, CLR_NONE);
  setCtrlColors(1011, chordKeyColour, CLR_NONE);
  setCtrlColors(1012, bassKeyColour, CLR_NONE);
  setCtrlColors(1013, bassKeyColour, CLR_NONE);
  for (int id : {1031, 1040, 10000}) setCtrlColors(id, m_infoColour, CLR_NONE);
  if (!m_title.isEmpty()) setWindowTitle(m_title);

  if (!m_device) control(1022)->hide();
  static_cast<QLabel*>(control(1040))->setText(m_hint);
  if (m_helpId == 0) {
    QWidget* help = control(IDHELP);
    // Measured before the loop, which moves the cancel button itself. "OK" and "Abbrechen" move
    // right by one button step and close the gap of the hidden help button.
    const int shift = help->x() - control(IDCANCEL)->x();
    help->hide();
    for (int id : {IDOK, IDCANCEL}) control(id)->move(control(id)->x() + shift, control(id)->y());
  }

  const QRect bassFrame = frame(1020)->geometry(), chordFrame = frame(1021)->geometry();
  m_bassKeyboard.setPitches(bassLow, bassLow + 11);
  m_chordKeyboard.setPitches(chordLow, chordLow + 23);
  // Both keyboards share one key width, the smaller of what fits 12 and 24 keys with 3 pixels free
  // at each side. Frames 113 and 225 pixels wide allow 107 / 12 = 8 and 219 / 24 = 9, so keys are
  // 8 wide.
  const int keyWidth =
      std::max(2, std::min((bassFrame.width() - 6) / 12, (chordFrame.width() - 6) / 24));
  const std::pair<CClavDrawing*, QRect> boards[] = {{&m_bassKeyboard, bassFrame},
                                                    {&m_chordKeyboard, chordFrame}};
  for (const auto& [kb, f] : boards) {
    kb->setOrigin(3, 3);
    kb->setSizes(keyWidth, std::max(0, f.height() - 6));
    kb->setOutlineColor(RGB(128, 128, 128));
    kb->setOctaveLineColor(RGB(0, 0, 255));
  }

  // Set before the two calls below, which clear the keys and boxes when the symbol is not valid.
  m_valid = true;
  keysFromSymbol();
  combosFromSymbol();
  redraw();
}

void CChordEditDlg::keysFromSymbol() {
  std::fill(m_chordKeys.begin(), m_chordKeys.end(), false);
  if (!m_valid) {
    m_bassKey = -1;
    return;
  }
  m_bassKey = pitchClass(m_symbol.bass);
  std::vector<int> tones;
  m_symbol.getTones(tones);
  arrangePitchesAbove(chordLow, tones);
  // Tones outside the two octaves get no key; the test also keeps the index within the 24 flags.
  for (int p : tones)
    if (p >= chordLow && p < chordLow + 24) m_chordKeys[p - chordLow] = true;
}

// Writes the symbol into the boxes under the guard, so that onComboChanged does not read a state
// in which only some of them are set. An invalid symbol empties both note boxes and selects the
// first type.
void CChordEditDlg::combosFromSymbol() {
  const bool guard = std::exchange(m_guard, true);
  if (m_valid) {
    std::string name;
    m_symbol.getPitchName(name, m_english, m_fifths, m_symbol.root);
    m_root->setEditText(QString::fromStdString(name));
    const auto it = std::find(m_typeOrder.begin(), m_typeOrder.end(), m_symbol.type);
    // A type missing from the list shows as the first entry, while m_symbol keeps its own type
    // until the user changes a box.
    m_type->setCurrentIndex(it == m_typeOrder.end() ? 0
                                                    : static_cast<int>(it - m_typeOrder.begin()));
    if (m_symbol.bass == m_symbol.root) {
      m_bass->setEditText(QString());
    } else {
      m_symbol.getPitchName(name, m_english, m_fifths, m_symbol.bass);
      m_bass->setEditText(QString::fromStdString(name));
    }
  } else {
    m_root->setEditText(QString());
    m_bass->setEditText(QString());
    m_type->setCurrentIndex(0);
  }
  m_guard = guard;
}

// Reads the three boxes into the symbol; a negative pitch class means that a name could not be
// read. The boxes are not written back, since that would replace the text while the user is still
// typing.
void CChordEditDlg::onComboChanged() {
  if (m_guard) return;
  const int root = noteNameToPitchClass(m_root->currentText().toStdString());
  const QString bassText = m_bass->currentText();
  const int bass = bassText.isEmpty() ? root : noteNameToPitchClass(bassText.toStdString());
  const int typeIndex = m_type->currentIndex();
  m_valid = root >= 0 && bass >= 0 && typeIndex >= 0;
  // An invalid entry leaves the last valid chord in m_symbol, so m_valid has to be checked before
  // the symbol is used.
  if (m_valid) m_symbol = CChordSymbol(m_typeOrder[typeIndex], root, bass);
  keysFromSymbol();
  redraw();
}

QPoint CChordEditDlg::getKeyPoint(int pitch) const {
  const bool bass = pitch < chordLow;
  const CClavDrawing& kb = bass ? m_bassKeyboard : m_chordKeyboard;
  const int i = pitch - (bass ? bassLow : chordLow);
  // The lower part of a white key is the only place no black key covers, so white keys are aimed
  // at 3 pixels below the black ones and black keys at half their length.
  const int y = isBlackKey(pitch) ? kb.getBlackKeyLength() / 2 : kb.getBlackKeyLength() + 3;
  const QPoint origin = frame(bass ? 1020 : 1021)->geometry().topLeft();
  // The two 3s are the origin that OnInitDialog gives the keyboards within their frames; they have
  // to change together.
  return origin + QPoint(3 + (kb.keyStart(i) + kb.keyEnd(i)) / 2, 3 + y);
}

void CChordEditDlg::mousePressEvent(QMouseEvent* e) {
  CBaseDialog::mousePressEvent(e);
  const bool left = e->button() == Qt::LeftButton;
  if (!left && e->button() != Qt::RightButton) return;
  const QPoint p = e->position().toPoint();
  int hitBoard = -1, pitch = 0;
  for (int id : {1020, 1021}) {
    const QRect f = frame(id)->geometry();
    if (!f.contains(p)) continue;
    const CClavDrawing& kb = id == 1020 ? m_bassKeyboard : m_chordKeyboard;
    if (kb.hitTest(p.x() - f.x(), p.y() - f.y(), &pitch)) hitBoard = id;
  }
  if (hitBoard < 0) return;
  // A right click on a key of either keyboard clears both. A left click toggles a chord key, while
  // the bass keyboard holds one key at most: a second click on it releases it and another key
  // replaces it.
  if (!left) {
    m_bassKey = -1;
    std::fill(m_chordKeys.begin(), m_chordKeys.end(), false);
  } else if (hitBoard == 1021) {
    m_chordKeys[pitch - chordLow] = !m_chordKeys[pitch - chordLow];
  } else {
    const int key = pitch - bassLow;
    m_bassKey = m_bassKey == key ? -1 : key;
  }
  symbolFromKeys(left);
}

// Windows sends a second press of a quick double click as a double click;
// Qt sends the press too, so the double click itself adds nothing.
void CChordEditDlg::mouseDoubleClickEvent(QMouseEvent*) {}

// Names the chord of the pressed keys. Each pressed key counts with amplitude 1, and the lowest
// one is passed on as an offset from chordLow, or -1 when none is pressed.
void CChordEditDlg::symbolFromKeys(bool leftClick) {
  std::vector<double> amplitudes(24, 0.0);
  int lowest = -1;
  for (int i = 0; i < 24; ++i)
    if (m_chordKeys[i]) {
      amplitudes[i] = 1.0;
      if (lowest < 0) lowest = i;
    }
  CChordSymbol found;
  const CPitchAreaConfig area;
  m_valid = m_recog.analyzeChord(chordLow, amplitudes, area, area, lowest, found);
  if (m_valid) {
    std::vector<int> tones;
    found.getTones(tones);
    // The recognition may name a chord that does not contain every pressed key, and such a result
    // is refused. If it finds the tones 0, 4 and 7, the keys 0, 4 and 19 pass, as 19 has class 7,
    // but an added key 9 makes the chord invalid.
    for (int i = 0; i < 24 && m_valid; ++i)
      if (m_chordKeys[i] && std::find(tones.begin(), tones.end(), pitchClass(i)) == tones.end())
        m_valid = false;
  }
  if (m_valid) {
    // A pressed bass key overrides the bass that was found. After a left click the bass is also
    // shown as a key; after a right click the bass keyboard stays empty.
    m_symbol = CChordSymbol(found.type, found.root, m_bassKey >= 0 ? m_bassKey : found.bass);
    if (leftClick) m_bassKey = m_symbol.bass;
  }
  // The chord keys are left as clicked. Calling keysFromSymbol here would move them to its own
  // arrangement and clear them while the chord is invalid, so no chord could be built key by key.
  combosFromSymbol();
  redraw();
}

void CChordEditDlg::redraw() {
  m_info->setText(m_valid ? QString::fromStdString(getChordTypeName(m_symbol.type)) : QString());
  for (int id : {1020, 1021, 1030}) frame(id)->update();
}

void CChordEditDlg::drawFrame(int id, QPainter* dc) const {
  if (id == 1020) {
    // Colours are set on a copy, so this const method leaves the keyboard that hitTest and
    // getKeyPoint use unchanged.
    CClavDrawing kb = m_bassKeyboard;
    kb.resetKeyColors();
    if (m_bassKey >= 0) kb.setKeyColor(bassLow + m_bassKey, bassKeyColour);
    kb.draw(dc);
  } else if (id == 1021) {
    CClavDrawing kb = m_chordKeyboard;
    kb.resetKeyColors();
    bool rootShown = false;
    for (int i = 0; i < 24; ++i) {
      if (!m_chordKeys[i]) continue;
      // Only the lowest key of the root's pitch class gets the root colour: with root 0 and the
      // keys 60 and 72 pressed, 60 is drawn as root and 72 as a chord tone.
      const bool isRoot = m_valid && !rootShown && pitchClass(i) == m_symbol.root;
      rootShown = rootShown || isRoot;
      kb.setKeyColor(chordLow + i, isRoot ? rootKeyColour : chordKeyColour);
    }
    kb.draw(dc);
  } else if (id == 1030 && m_valid) {
    const QRect r = frame(1030)->rect();
    // The cast needs dc to be a CDC, as the one in CChordEditFrame is; a plain QPainter must not
    // be passed for frame 1030.
    drawChordSymbol(static_cast<CDC*>(dc), m_symbol, m_textColour, m_bassColour,
                    CRect(0, 0, r.width(), r.height()), m_english, m_fifths);
  }
}

// Plays the pressed keys and not the symbol, so an invalid chord can be heard too. It blocks until
// the end: a bass key and three chord keys take 500 + 3 * 100 + 500 = 1300 ms.
void CChordEditDlg::OnPlay() {
  if (!m_device) return;
  CWaitCursor waitCursor;
  auto pause = [this](int ms) {
    if (m_wait)
      m_wait(ms);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  std::vector<int> pitches;
  m_device->sendProgramChange(m_channel, m_program);
  if (m_bassKey >= 0) {
    pitches.push_back(bassLow + m_bassKey);
    m_device->sendNote(m_channel, pitches.back(), m_velocity);
    pause(500);
  }
  for (int i = 0; i < 24; ++i) {
    if (!m_chordKeys[i]) continue;
    pitches.push_back(chordLow + i);
    m_device->sendNote(m_channel, pitches.back(), m_velocity);
    pause(100);
  }
  pause(500);
  // In MIDI a note with velocity 0 ends it. The notes were collected while starting them, so each
  // one is released, and they sound together until here.
  for (int p : pitches) m_device->sendNote(m_channel, p, 0);
}

void CChordEditDlg::accept() {
  // The dialog stays open on an invalid chord, so "OK" cannot hand one to the caller.
  if (!m_valid) {
    AfxMessageBox("Bitte einen gültigen Akkord eingeben.", MB_OK | MB_ICONERROR);
    return;
  }
  CBaseDialog::accept();
}

bool editChordSymbol(bool english, int fifths, CChordSymbol& symbol, COLORREF background,
                     COLORREF infoColour, COLORREF textColour, COLORREF bassColour,
                     CMidiOutDevice* device, int channel, int program, int velocity,
                     const QString& title, const QString& hint, int helpId, QWidget* parent) {
  bool opened = false;
  if (device && !device->isOpen()) {
    if (device->open())
      opened = true;
    else
      AfxMessageBox(device->getError(), MB_OK | MB_ICONERROR);
  }
  // The device is passed on even when opening it failed, so the play button is still shown then.
  CChordEditDlg dlg(english, fifths, background, infoColour, textColour, bassColour, device,
                    channel, program, velocity, title, hint, helpId, parent);
  dlg.setSymbol(symbol);
  const bool ok = dlg.exec() == QDialog::Accepted;
  if (opened) device->close();
  if (ok) symbol = dlg.getSymbol();
  return ok;
}
