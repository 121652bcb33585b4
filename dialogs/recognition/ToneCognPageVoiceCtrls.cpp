// A voice page's instrument, MIDI octave shift and clef.
#include "dialogs/recognition/RecogDlgWidgets.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/ToneCognPages.h"

#include "analysis/ToneCognVoice.h"
#include "analysis/model/MusicClef.h"
#include "audio/MidiOutDevice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// Items of the MIDI octave shift, +2 .. -2: item = 2 - shift.
QString octaveItem(int shift) {
  // Zero has its own word because the format would print it as "+0". A shift of 2 gives "+2
  // Oktave(n)", a shift of -1 gives "-1 Oktave(n)".
  if (shift == 0) return "keine";
  return QString::asprintf("%+d Oktave(n)", shift);
}

}  // namespace

// The caller's row counter is advanced past each row added here, so that the constructor can go on
// below. The view mode is kept because showInstrumentControls needs it again when the play mode
// changes later.
void CToneCognPage::buildSoundAndClefControls(QGridLayout* grid, int& row, bool extended) {
  m_bExtendedView = extended;
  QLabel* instrLabel = recogdlg::label("Instrument:", this);
  m_instrText = recogdlg::label("", this, 1302);
  QPushButton* choose = recogdlg::button("...", this, 1303);
  choose->setMaximumWidth(30);
  grid->addWidget(instrLabel, row, 0);
  grid->addWidget(m_instrText, row, 1);
  grid->addWidget(choose, row, 2);
  ++row;
  // The button must stay the last entry: updateSoundAndClefEnabled takes it with back() and leaves
  // the label and the instrument's name alone.
  m_instrWidgets = {instrLabel, m_instrText, choose};
  connect(choose, &QPushButton::clicked, this, [this] { onInstrument(); });

  // On the other pages m_octave stays null and m_octaveWidgets empty; the methods below that fill,
  // read, show and enable these controls allow for that.
  if (m_nType == CToneCognVoice::melody) {
    QLabel* octLabel = recogdlg::label("Oktavierung:", this);
    m_octave = new QComboBox(this);
    m_octave->setObjectName(ctlName(1304));
    for (int shift = 2; shift >= -2; --shift) m_octave->addItem(octaveItem(shift));
    grid->addWidget(octLabel, row, 0);
    grid->addWidget(m_octave, row, 1);
    ++row;
    m_octaveWidgets = {octLabel, m_octave};
    connect(m_octave, &QComboBox::activated, this, [this](int item) {
      voice().melodySection.nMidiOctave = 2 - item;
      m_dlg.m_bParamsChanged = true;
      m_dlg.requestRecognition();
    });
    if (!extended)
      for (QWidget* w : m_octaveWidgets) w->hide();
  }

  auto* clefRow = new QHBoxLayout;
  m_clef = new QComboBox(this);
  m_clef->setObjectName(ctlName(1400));
  for (int t = 0; t < 4; ++t) m_clef->addItem(QString::fromStdString(CMusicClef::getTypeName(t)));
  QLabel* octLabel = recogdlg::label("Okt.:", this);
  m_clefOct = new QComboBox(this);
  m_clefOct->setObjectName(ctlName(1401));
  for (int shift = 1; shift >= -1; --shift) m_clefOct->addItem(QString::fromStdString(CMusicClef::getOctName(shift)));
  clefRow->addWidget(m_clef);
  clefRow->addWidget(octLabel);
  clefRow->addWidget(m_clefOct);
  clefRow->addStretch(1);
  grid->addWidget(recogdlg::label("Schlüssel:", this), row, 0);
  grid->addLayout(clefRow, row, 1, 1, 2);
  ++row;
  // Hidden, but still filled and read back, so that an octave clef set in the extended view
  // outlives work on a simple page.
  if (!extended) {
    octLabel->hide();
    m_clefOct->hide();
  }
  for (QComboBox* c : {m_clef, m_clefOct}) connect(c, &QComboBox::activated, this, [this] { onClef(); });
}

void CToneCognPage::showSoundAndClef() {
  CToneCognVoice& v = voice();
  m_instrText->setText(QString::fromStdString(getMidiInstrName(v._nInstr())));
  // The clamp keeps the index inside the list: a stored shift of 3 is shown as +2, item 0, and
  // readSoundAndClef then writes +2 back.
  if (m_octave) m_octave->setCurrentIndex(2 - std::clamp<int>(v.melodySection.nMidiOctave, -2, 2));
  m_clef->setCurrentIndex(std::clamp<int>(v._clef().type, 0, 3));
  m_clefOct->setCurrentIndex(1 - std::clamp<int>(v._clef().octaveShift, -1, 1));
}

void CToneCognPage::readSoundAndClef() {
  CToneCognVoice& v = voice();
  // currentIndex() is -1 when nothing is selected, and max() turns that into the first item. The
  // octave items 0, 1 and 2 stand for +1, 0 and -1.
  v._clef() = CMusicClef(std::max(m_clef->currentIndex(), 0), 1 - std::max(m_clefOct->currentIndex(), 0));
  if (m_octave) v.melodySection.nMidiOctave = 2 - std::max(m_octave->currentIndex(), 0);
}

void CToneCognPage::updateSoundAndClefEnabled(bool active) {
  // The casts give pointers of different classes one type for the list. Some of them can be null,
  // such as m_octave on a page that is no melody, hence the test.
  for (QWidget* w : {static_cast<QWidget*>(m_instrWidgets.back()), static_cast<QWidget*>(m_octave),
                     static_cast<QWidget*>(m_clef), static_cast<QWidget*>(m_clefOct),
                     findChild<QWidget*>(ctlName(1402))})
    if (w) w->setEnabled(active);
}

// A melody sounding through the wave output has no instrument; the octave
// shift is shown with it only in the extended view.
void CToneCognPage::showInstrumentControls(bool midi) {
  for (QWidget* w : m_instrWidgets) w->setVisible(midi);
  for (QWidget* w : m_octaveWidgets) w->setVisible(midi && m_bExtendedView);
}

void CToneCognPage::onInstrument() {
  CToneCognVoice& v = voice();
  int program = v._nInstr();
  const int staff = m_dlg.m_param.vnScoreVoice[static_cast<size_t>(m_nVoice)];
  // Each browsed program sounds at once on the staff voice.
  auto browse = [this, staff](int p) {
    auto& voices = m_dlg.host().voices();
    // The staff index may lie outside the list. Then no channel is silenced, but the program is
    // still set and synchronised.
    if (staff >= 0 && staff < static_cast<int>(voices.size()))
      m_dlg.host().allNotesOff(voices[static_cast<size_t>(staff)].midiChannel);
    voice()._nInstr() = p;
    m_dlg.syncVoiceSettings(1, m_nVoice, false);
  };
  if (!m_dlg.m_chooseInstrument(program, m_dlg.host().generalMidiChannel(), browse)) return;
  v._nInstr() = program;
  m_dlg.syncVoiceSettings(1, m_nVoice, false);
  m_dlg.m_bParamsChanged = true;
  m_instrText->setText(QString::fromStdString(getMidiInstrName(program)));
}

// The clef goes into the voice first, since the calls after it take no clef and have to find it
// there. flashKeyboardRow brings up the scale row for 1.5 s if it is off and the preview layout is
// on.
void CToneCognPage::onClef() {
  voice()._clef() = CMusicClef(std::max(m_clef->currentIndex(), 0), 1 - std::max(m_clefOct->currentIndex(), 0));
  m_dlg.syncVoiceSettings(1, m_nVoice, false);
  m_dlg.notifyDocument();
  m_dlg.flashKeyboardRow();
  m_dlg.m_bParamsChanged = true;
  m_dlg.requestRecognition();
}
