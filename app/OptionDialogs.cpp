/*
 * Implements the options dialogs for sound, transformation and miscellaneous settings, with the
 * button row and range checks they share. Each dialog works on its own copy of the options: the
 * constructor builds the controls, showValues fills them, and accept checks the numeric edits,
 * gathers the controls into a second copy and assigns that to m_options only when all checks pass.
 * Some handlers write to m_options earlier, so a caller should use it only after the dialog was
 * accepted. The button for default values also goes through showValues and still needs OK.
 */
#include "app/OptionDialogs.h"

#include "app/FrameHelpers.h"
#include "app/Rahmen.h"
#include "platform/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <fmt/format.h>
#include <fmt/printf.h>

namespace {

// Returns the same pointer with its own type, so a control can be created, named and stored in one
// expression. The widgets have no parent at this point; the layout they are added to gives them
// one.
template <typename W>
W* named(W* w, int id) {
  w->setObjectName(ctlName(id));
  return w;
}

QSlider* slider(int id, int lo, int hi) {
  auto* s = named(new QSlider(Qt::Horizontal), id);
  s->setRange(lo, hi);
  return s;
}

QLineEdit* edit(int id) { return named(new QLineEdit, id); }

QLabel* info(int id) {
  auto* l = named(new QLabel, id);
  l->setWordWrap(true);
  l->setStyleSheet("color: #2040C0");  // 0xC04020 as COLORREF
  return l;
}

bool parseWhole(const QString& text, double& v) {
  bool ok = false;
  v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v);
}

}  // namespace

// The box is returned without a parent, so the caller has to add it to a layout of the dialog.
// Standard buttons carry no object name of their own, hence the naming one by one.
QDialogButtonBox* dialogButtonBox(QDialog* d, int defaultsId, std::function<void()> onDefaults) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
  box->button(QDialogButtonBox::Ok)->setObjectName(ctlName(IDOK));
  box->button(QDialogButtonBox::Ok)->setText("OK");
  box->button(QDialogButtonBox::Cancel)->setObjectName(ctlName(IDCANCEL));
  box->button(QDialogButtonBox::Cancel)->setText("Abbrechen");
  box->button(QDialogButtonBox::Help)->setObjectName(ctlName(IDHELP));
  box->button(QDialogButtonBox::Help)->setText("Hilfe");
  QPushButton* defaults = newDefaultsButton(defaultsId);
  // ResetRole keeps this button out of accepted and rejected, so pressing it leaves the dialog
  // open.
  box->addButton(defaults, QDialogButtonBox::ResetRole);
  // The function is copied into the handler and outlives this call. With d as the context object
  // the connection ends when the dialog is destroyed.
  QObject::connect(defaults, &QPushButton::clicked, d, [onDefaults] {
    if (askResetToDefaults()) onDefaults();
  });
  // accept is virtual, so this reaches the override of each options dialog and its checks run
  // before the dialog closes.
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  QObject::connect(box, &QDialogButtonBox::helpRequested, d, [d] { requestDialogHelp(d); });
  return box;
}

// Both bounds are allowed. Empty text, fractions such as "12.5" and numbers too large for int fail
// like a value out of range. value is written only on success, so the caller's old number survives
// a failure.
bool checkIntRange(QLineEdit* e, int lo, int hi, int& value) {
  bool ok = false;
  const int v = e->text().trimmed().toInt(&ok);
  if (!ok || v < lo || v > hi) {
    AfxMessageBox(fmt::format("Geben Sie bitte eine ganze Zahl zwischen {} und {} ein.", lo, hi),
                  MB_ICONWARNING);
    e->setFocus();
    return false;
  }
  value = v;
  return true;
}

// Works like checkIntRange for fractional numbers. The local v is needed because parseWhole
// overwrites its result even when it fails.
bool checkDoubleRange(QLineEdit* e, double lo, double hi, double& value) {
  double v = 0;
  if (!parseWhole(e->text(), v) || v < lo || v > hi) {
    AfxMessageBox(fmt::format("Geben Sie bitte eine Zahl zwischen {} und {} ein.", lo, hi),
                  MB_ICONWARNING);
    e->setFocus();
    return false;
  }
  value = v;
  return true;
}

int nearestFftSize(double rate, double seconds) {
  const double n = std::round(rate * seconds);
  // Also catches zero and negative products, for which no power of two would fit below n.
  if (n < 3) return 2;
  // lower becomes the largest power of two not above n. Its limit of 1 << 29 keeps upper at no
  // more than 1 << 30, which still fits an int.
  int lower = 2;
  while (lower * 2 <= n && lower < (1 << 29)) lower *= 2;
  const int upper = lower * 2;
  // For 44100 Hz and 0.1 s, n is 4410, between 4096 and 8192; the distances are 314 and 3782, so
  // the result is 4096. For n = 3 both distances are 1 and the result is 2.
  return (n - lower <= upper - n) ? lower : upper;
}

// ---- Sound ------------------------------------------------------------------

CSoundOptionsDlg::CSoundOptionsDlg(const CSoundOptions& options, std::vector<std::string> waveDevices,
                                   std::vector<std::string> midiDevices, bool documentOpen,
                                   QWidget* parent)
    : CBaseDialog(parent), m_options(options), m_waveDevices(std::move(waveDevices)),
      m_midiDevices(std::move(midiDevices)), m_documentOpen(documentOpen),
      m_startChannel(options.m_nMidiChannel) {
  setWindowTitle("Optionen Sound");
  auto* form = new QFormLayout;
  m_wave = named(new QComboBox, 1000);
  for (const auto& n : m_waveDevices) m_wave->addItem(QString::fromStdString(n));
  m_atten = slider(1001, -50, 0);
  auto* attenLabel = named(new QLabel, 1002);
  m_midi = named(new QComboBox, 1010);
  for (const auto& n : m_midiDevices) m_midi->addItem(QString::fromStdString(n));
  m_midiVol = slider(1011, 0, 127);
  auto* midiVolLabel = named(new QLabel, 1012);
  m_channel = edit(1013);
  m_waveLat = edit(1020);
  m_midiLat = edit(1021);
  m_timer = edit(1022);
  m_keyLat = edit(1023);
  m_rate = named(new QComboBox, 1030);
  // Halves the rate while it stays whole and at least 10000: 44100, 22050, 11025. The odd 11025
  // ends the loop. The number is stored as item data too, because showValues and accept work with
  // the data and not the text.
  for (int r = 44100;; r /= 2) {
    m_rate->addItem(QString::number(r), r);
    if (r % 2 != 0 || r / 2 < 10000) break;
  }
  m_toneVol = slider(1040, 0, 100);
  auto* toneVolLabel = named(new QLabel, 1041);
  m_page = named(new QRadioButton("Umblättern am Seitenende"), 1050);
  m_scroll = named(new QRadioButton("Kontinuierliches Mitscrollen"), 1051);
  m_metro = slider(1060, -20, 20);
  auto* metroLabel = named(new QLabel, 1061);
  // Puts a slider and its value label into one form field; the slider gets all the spare width.
  auto row = [](QWidget* a, QWidget* b) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(a, 1);
    h->addWidget(b);
    return w;
  };
  form->addRow("Wave-Gerät:", m_wave);
  form->addRow("Wave-Abschwächung:", row(m_atten, attenLabel));
  form->addRow("Midi-Gerät:", m_midi);
  form->addRow("Midi-Lautstärke:", row(m_midiVol, midiVolLabel));
  form->addRow("Allgemeiner Midi-Kanal (1-16):", m_channel);
  form->addRow("Wave-Latenz (ms):", m_waveLat);
  form->addRow("Midi-Latenz (ms):", m_midiLat);
  form->addRow("Zeitauflösung beim Vorspielen (ms):", m_timer);
  form->addRow("Tastatur-Latenz Wave (ms):", m_keyLat);
  form->addRow("Sample-Rate erkannter Töne (Hz):", m_rate);
  form->addRow("Lautstärke vorgespielter Tonfrequenzen:", row(m_toneVol, toneVolLabel));
  form->addRow("Lautstärke Metronom:", row(m_metro, metroLabel));
  form->addRow(m_page);
  form->addRow(m_scroll);
  auto* warn = named(new QLabel("Hinweis: Auf langsamen Rechnern können kleine Latenzen und "
                                "Zeitauflösungen zu Aussetzern führen."), 10004);
  warn->setWordWrap(true);
  warn->setStyleSheet("color: #C00020");  // 0x2000C0 as COLORREF
  form->addRow(warn);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(dialogButtonBox(this, 1070, [this] { showValues(CSoundOptions()); }));
  // The four slider handlers store the value at once and are what writes the labels. accept
  // therefore does not read the sliders: their values are already in m_options when it copies
  // that.
  connect(m_atten, &QSlider::valueChanged, this, [this, attenLabel](int x) {
    m_options.m_nWaveAttenuation = x;
    attenLabel->setText(QString::fromStdString(fmt::format("{} dB", x)));
  });
  connect(m_midiVol, &QSlider::valueChanged, this, [this, midiVolLabel](int x) {
    m_options.m_nMidiVolume = x;
    midiVolLabel->setText(QString::number(x));
  });
  connect(m_toneVol, &QSlider::valueChanged, this, [this, toneVolLabel](int x) {
    m_options.m_nToneVolume = x;
    toneVolLabel->setText(QString::number(x));
  });
  connect(m_metro, &QSlider::valueChanged, this, [this, metroLabel](int x) {
    m_options.m_nMetronomeVolume = x;
    // The plus in the format shows the sign for gains too: 5 becomes "+5 dB".
    metroLabel->setText(QString::fromStdString(fmt::format("{:+d} dB", x)));
  });
  // Has to follow the connections, since the slider labels are filled only through valueChanged.
  showValues(m_options);
}

void CSoundOptionsDlg::showValues(const CSoundOptions& values) {
  const CSoundOptions o = values;  // may be m_options, which the sliders change
  // Moved away first, so that every label shows even for an unchanged value.
  auto setSlider = [](QSlider* s, int x) {
    // With signals blocked, the passing value never reaches m_options or the label. A slider at
    // its minimum steps up instead of down: -50 goes to -49 and back, as -51 would be clamped to
    // -50 and change nothing.
    s->blockSignals(true);
    s->setValue(x == s->minimum() ? x + 1 : x - 1);
    s->blockSignals(false);
    s->setValue(x);
  };
  auto pick = [](QComboBox* c, const std::string& name, const char* fallback) {
    int i = c->findText(QString::fromStdString(name));
    // A device that is no longer in the list gives way to the default one. If that is missing too,
    // i is -1 and the box shows no selection.
    if (i < 0) i = c->findText(QString::fromUtf8(fallback));
    c->setCurrentIndex(i);
  };
  pick(m_wave, o.m_waveDevice, CSoundOptions::defaultWaveDevice);
  pick(m_midi, o.m_midiDevice, CSoundOptions::defaultMidiDevice);
  setSlider(m_atten, o.m_nWaveAttenuation);
  setSlider(m_midiVol, o.m_nMidiVolume);
  setSlider(m_toneVol, o.m_nToneVolume);
  setSlider(m_metro, o.m_nMetronomeVolume);
  // The channel is stored from 0 to 15 but shown from 1 to 16; accept subtracts the 1 again.
  m_channel->setText(QString::number(o.m_nMidiChannel + 1));
  m_waveLat->setText(QString::number(o.m_nWaveLatency));
  m_midiLat->setText(QString::number(o.m_nMidiLatency));
  m_timer->setText(QString::number(o.m_nTimerPeriod));
  m_keyLat->setText(QString::number(o.m_nKeyboardLatency));
  // findData gives -1 for a rate outside the list, which clears the selection; accept handles that
  // case.
  m_rate->setCurrentIndex(m_rate->findData(o.m_nToneSampleRate));
  (o.m_nFollowMode ? m_scroll : m_page)->setChecked(true);
}

// The checks write into the copy o, so a refused number leaves m_options without half of the
// edits. The chain stops at the first failure, so the user gets one message at a time.
void CSoundOptionsDlg::accept() {
  CSoundOptions o = m_options;
  int channel = 0;
  if (!checkIntRange(m_channel, 1, 16, channel) || !checkIntRange(m_waveLat, 50, 2000, o.m_nWaveLatency) ||
      !checkIntRange(m_midiLat, 0, 2000, o.m_nMidiLatency) ||
      !checkIntRange(m_timer, 1, 500, o.m_nTimerPeriod) ||
      !checkIntRange(m_keyLat, 50, 2000, o.m_nKeyboardLatency))
    return;
  o.m_nMidiChannel = channel - 1;
  // Compared with the channel the dialog was opened with, so typing the old number again is
  // accepted. Default values with another channel are refused here too while a document is open.
  if (m_documentOpen && o.m_nMidiChannel != m_startChannel) {
    AfxMessageBox("Der allgemeine Midi-Kanal kann nur geändert werden, wenn keine Dokumentdatei "
                  "geöffnet ist. Schließen Sie alle Dateien, und ändern Sie den Kanal dann.",
                  MB_ICONERROR);
    m_channel->setFocus();
    return;
  }
  // With nothing selected the text is empty, and an empty device name is stored.
  o.m_waveDevice = m_wave->currentText().toStdString();
  o.m_midiDevice = m_midi->currentText().toStdString();
  // No entry selected: the stored rate was not in the list; the default holds.
  o.m_nToneSampleRate = m_rate->currentIndex() >= 0 ? m_rate->currentData().toInt() : 22050;
  o.m_nFollowMode = m_scroll->isChecked() ? 1 : 0;
  m_options = o;
  QDialog::accept();
}

// ---- Transformation ---------------------------------------------------------

CTransformOptionsDlg::CTransformOptionsDlg(const CTransformOptions& options, int sampleRate,
                                           QWidget* parent)
    : CBaseDialog(parent), m_options(options), m_rate(sampleRate) {
  setWindowTitle("Optionen Transformation");
  m_manual = named(new QRadioButton("manuell"), 1000);
  m_auto = named(new QRadioButton("automatisch"), 1001);
  m_size = named(new QComboBox, 1002);
  // Offers 2 to 16384. Index i stands for 1 << (i + 1), so index 11 is 4096; the handler below,
  // showValues and accept all rely on this relation.
  for (int i = 1; i <= 14; ++i) m_size->addItem(QString::number(1 << i));
  m_duration = edit(1005);
  m_specRate = edit(1010);
  m_improved = named(new QCheckBox("FFT mit verbesserter Auflösung"), 1020);
  m_info1007 = info(1007);
  m_info1008 = info(1008);
  m_info1011 = info(1011);
  auto* form = new QFormLayout;
  form->addRow("Fenstergröße:", m_manual);
  form->addRow("Anzahl Samples:", m_size);
  form->addRow("", m_auto);
  form->addRow("Zeitdauer (s):", m_duration);
  form->addRow(m_info1007);
  form->addRow(m_info1008);
  form->addRow("Sample-Rate des Spektrums (Hz):", m_specRate);
  form->addRow(m_info1011);
  form->addRow(m_improved);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(dialogButtonBox(this, 1030, [this] { showValues(CTransformOptions()); }));
  // Runs before the connections, so no handler sees half-filled controls. The updateInfo at the
  // end then writes the info texts once.
  showValues(m_options);
  // The two radio buttons exclude each other, so watching one of them catches both directions.
  connect(m_manual, &QRadioButton::toggled, this, [this] { updateInfo(); });
  connect(m_size, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Kept current here because updateInfo takes the manual window size from m_options. An index
    // of -1 means no selection and leaves the old size.
    if (i >= 0) m_options.m_nFftSize = 1 << (i + 1);
    updateInfo();
  });
  connect(m_duration, &QLineEdit::textChanged, this, [this] { updateInfo(); });
  connect(m_specRate, &QLineEdit::textChanged, this, [this] { updateInfo(); });
  updateInfo();
}

void CTransformOptionsDlg::showValues(const CTransformOptions& o) {
  m_options = o;
  (o.m_nWindowMode ? m_auto : m_manual)->setChecked(true);
  // Inverse of the index relation: 4096 has exponent 12 and thus index 11. ilogb rounds down, so a
  // size of 5000 would also select 4096.
  m_size->setCurrentIndex(std::ilogb(o.m_nFftSize) - 1);
  m_duration->setText(QString::number(o.m_dWindowDuration));
  m_specRate->setText(QString::number(o.m_dSpecSampleRate));
  m_improved->setChecked(o.m_bImprovedFft);
}

// Enables the input that belongs to the chosen mode and rewrites the info texts from what is typed
// at the moment. Unfinished input is normal here, so a text that cannot be computed is cleared
// without a message. A rate of 0 stands for no active wave pool.
void CTransformOptionsDlg::updateInfo() {
  const bool manual = m_manual->isChecked();
  m_size->setEnabled(manual);
  m_duration->setEnabled(!manual);
  if (m_rate == 0) {
    m_info1007->clear();
    m_info1008->setText("Wenn Sie vor dem Öffnen dieses Dialogs einen Wave-Pool aktivieren, werden "
                        "Ihnen verschiedene Informationen angezeigt.");
  } else {
    double d = 0;
    int n = 0;
    // The size for the typed duration is worked out in manual mode too, so this info stays visible
    // next to the manual choice.
    if (parseWhole(m_duration->text(), d) && d > 0) {
      n = nearestFftSize(m_rate, d);
      m_info1007->setText(QString::fromStdString(
          fmt::format("Info: {} s entsprechen beim aktuellen Wave-Pool einer Fenstergröße von {} "
                      "Samples.",
                      m_duration->text().toStdString(), n)));
    } else {
      m_info1007->clear();
    }
    // In automatic mode an unusable duration leaves n at 0, and the summary below is cleared.
    const int N = manual ? m_options.m_nFftSize : n;
    if (N >= 1) {
      // A double, so that N / r and r / N are not integer divisions. For N = 4096 at 44100 Hz the
      // text shows 0.093 s, 10.8 Hz, 2049 frequencies and a largest frequency of 22050.0 Hz.
      const double r = m_rate;
      m_info1008->setText(QString::fromStdString(fmt::sprintf(
          "Info: Die Fenstergröße von %d entspricht beim aktuellen Wave-Pool (Sample-Rate: %d Hz) "
          "einer Zeitdauer von %.3f s, bzw. %.1f Hz - die Auflösung der FFT beträgt daher genau "
          "diese %.1f Hz.\n\nÜberblick zur FFT:\n   Anzahl Frequenzen (mit DC) = %d/2 + 1 = %d,\n"
          "   Auflösung = %.1f Hz,\n   Größte Frequenz = %.1f Hz",
          N, m_rate, N / r, r / N, r / N, N, N / 2 + 1, r / N, r / 2)));
    } else {
      m_info1008->clear();
    }
  }
  // Does not depend on the wave pool, so it is shown with a rate of 0 as well. An entry of 20
  // gives +/- 10.0 Hz.
  double r = 0;
  if (parseWhole(m_specRate->text(), r) && r > 0)
    m_info1011->setText(QString::fromStdString(
        fmt::sprintf("Info: Bei dieser Sample-Rate beträgt der maximal detektierbare Offset-Bereich "
                     "der R-Frequenzen +/- 0.5 * %.1f Hz = +/- %.1f Hz.",
                     r, r / 2)));
  else
    m_info1011->clear();
}

// Both numbers are checked in either mode, also when the duration edit is disabled, so the stored
// duration stays within its range for a later change of mode.
void CTransformOptionsDlg::accept() {
  CTransformOptions o = m_options;
  if (!checkDoubleRange(m_duration, 0.001, 10.0, o.m_dWindowDuration) ||
      !checkDoubleRange(m_specRate, 1.0, 10000.0, o.m_dSpecSampleRate))
    return;
  o.m_nWindowMode = m_auto->isChecked() ? 1 : 0;
  o.m_nFftSize = 1 << (m_size->currentIndex() + 1);
  o.m_bImprovedFft = m_improved->isChecked() ? 1 : 0;
  m_options = o;
  QDialog::accept();
}

// ---- Miscellaneous ----------------------------------------------------------

CMiscOptionsDlg::CMiscOptionsDlg(const CMiscOptions& options, QWidget* parent)
    : CBaseDialog(parent), m_options(options) {
  setWindowTitle("Optionen Verschiedenes");
  m_cache = edit(1000);
  m_waveRam = named(new QRadioButton("Arbeitsspeicher"), 1010);
  m_waveDisk = named(new QRadioButton("Festplatte"), 1011);
  m_specRam = named(new QRadioButton("Arbeitsspeicher"), 1012);
  m_specDisk = named(new QRadioButton("Festplatte"), 1013);
  m_memLimit = edit(1014);
  m_diskLimit = edit(1015);
  m_undoFolder = edit(1016);
  m_stereoCache = edit(1020);
  m_toneCache = edit(1021);
  m_restore = named(new QCheckBox("Beim Laden einer Datei die vorherigen Ansichtseinstellungen "
                                  "wiederherstellen"), 1030);
  m_maximised = named(new QCheckBox("Neue Spektrum-Fenster maximiert öffnen"), 1031);
  m_arrange = named(new QCheckBox("Programmfenster neben dem Assistenten anordnen"), 1032);
  m_preview = named(new QCheckBox("Fensteranordnung für die Vorschau der Tonerkennung"), 1033);
  m_always = named(new QRadioButton("immer"), 1040);
  m_never = named(new QRadioButton("nie"), 1041);
  m_every = named(new QRadioButton("alle"), 1042);
  m_hours = edit(1043);
  m_helpSwitch = named(new QCheckBox("Aktivierung zwischen Programm- und Hilfefenster per "
                                     "Mausbewegung umschalten"), 1060);
  auto* hintsOn = named(new QPushButton("Alle wieder sichtbar"), 1050);
  auto* keepOpen = named(new QPushButton("Bleiben geöffnet nach Berechnung"), 1051);
  // Radio buttons exclude each other only within one parent. A separate box for each set lets the
  // wave pool, the spectrum and the save hint be chosen independently.
  auto group = [](QRadioButton* a, QRadioButton* b, QRadioButton* c = nullptr) {
    auto* box = new QGroupBox;
    auto* h = new QHBoxLayout(box);
    h->addWidget(a);
    h->addWidget(b);
    if (c) h->addWidget(c);
    return box;
  };
  auto* form = new QFormLayout;
  form->addRow("Inhalts-Cache-Verzeichnis:", m_cache);
  form->addRow("Rückgängig Wave-Pool:", group(m_waveRam, m_waveDisk));
  form->addRow("Rückgängig Spektrum:", group(m_specRam, m_specDisk));
  form->addRow("Speichergrenze (MB):", m_memLimit);
  form->addRow("Festplattengrenze (MB):", m_diskLimit);
  form->addRow("Rückgängig-Verzeichnis:", m_undoFolder);
  form->addRow("Cache Stereo-Filter-Ansicht:", m_stereoCache);
  form->addRow("Cache Ton-Hintergrund:", m_toneCache);
  form->addRow(m_restore);
  form->addRow(m_maximised);
  form->addRow(m_arrange);
  form->addRow(m_preview);
  form->addRow("Hinweis beim Speichern:", group(m_always, m_never, m_every));
  form->addRow("Stunden:", m_hours);
  form->addRow(m_helpSwitch);
  form->addRow(hintsOn);
  form->addRow(keepOpen);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  // defaults is called on the current options, and showValues then replaces m_options with its
  // result.
  v->addWidget(dialogButtonBox(this, 1070, [this] { showValues(m_options.defaults()); }));
  // A change fires for the button switched off and the one switched on. updateEnabled only reads
  // the present state, so running it twice does no harm.
  for (QRadioButton* r : {m_waveRam, m_waveDisk, m_specRam, m_specDisk, m_always, m_never, m_every})
    connect(r, &QRadioButton::toggled, this, [this] { updateEnabled(); });
  connect(hintsOn, &QPushButton::clicked, this, [this] {
    // Changes only the dialog's copy. These flags have no control of their own; accept carries
    // them along because it starts from m_options.
    for (int32_t& f : m_options.m_bHintOff) f = 0;
    AfxMessageBox("Alle Hinweisdialoge, die von Ihnen ausgeschaltet wurden, werden ab jetzt wieder "
                  "angezeigt. Damit diese Änderung wirksam wird, müssen Sie diesen Dialog mit OK "
                  "bestätigen.",
                  MB_ICONINFORMATION);
  });
  connect(keepOpen, &QPushButton::clicked, this, [this] {
    m_options.m_bCloseCarpetDlg = 0;
    AfxMessageBox("Bei allen Berechnungsdialogen, bei denen Sie die Option 'nach Berechnung "
                  "schließen' aktiviert hatten, wird diese Option wieder deaktiviert: Die Dialoge "
                  "bleiben nach der Berechnung wieder geöffnet.\n\nDamit diese Änderung wirksam "
                  "wird, müssen Sie diesen Dialog mit OK bestätigen.",
                  MB_ICONINFORMATION);
  });
  showValues(m_options);
}

// Replaces m_options as a whole, so fields without a control, such as m_bHintOff, come from o as
// well.
void CMiscOptionsDlg::showValues(const CMiscOptions& o) {
  m_options = o;
  m_cache->setText(QString::fromStdString(o.m_contentCacheFolder));
  (o.m_bWaveUndoOnDisk ? m_waveDisk : m_waveRam)->setChecked(true);
  (o.m_bSpecUndoOnDisk ? m_specDisk : m_specRam)->setChecked(true);
  m_memLimit->setText(QString::number(o.m_nUndoMemoryMB));
  m_diskLimit->setText(QString::number(o.m_nUndoDiskMB));
  m_undoFolder->setText(QString::fromStdString(o.m_undoFolder));
  m_stereoCache->setText(QString::number(o.m_nStereoFilterCache));
  m_toneCache->setText(QString::number(o.m_nToneBackgrCache));
  m_restore->setChecked(o.m_bRestoreViewSettings);
  m_maximised->setChecked(o.m_bSpecWindowsMaximized);
  m_arrange->setChecked(o.m_bArrangeBesideAssistant);
  m_preview->setChecked(o.m_bRecogPreviewLayout);
  (o.m_nSaveHint == 0 ? m_always : o.m_nSaveHint == 1 ? m_never : m_every)->setChecked(true);
  m_hours->setText(QString::number(o.m_nSaveHintHours));
  m_helpSwitch->setChecked(o.m_bHelpSwitchByMouse);
  // Needed even though the radio buttons are connected: if none of them changes state, no toggled
  // signal arrives.
  updateEnabled();
}

// Each limit matters as soon as one of the two undo stores uses that medium, so with the wave pool
// in memory and the spectrum on disk both are enabled. Disabled edits keep their text, and accept
// still reads it.
void CMiscOptionsDlg::updateEnabled() {
  const bool anyRam = m_waveRam->isChecked() || m_specRam->isChecked();
  const bool anyDisk = m_waveDisk->isChecked() || m_specDisk->isChecked();
  m_memLimit->setEnabled(anyRam);
  m_diskLimit->setEnabled(anyDisk);
  m_undoFolder->setEnabled(anyDisk);
  m_hours->setEnabled(m_every->isChecked());
}

// Numbers are checked before anything is stored, including those in disabled edits. The two folder
// texts are taken as typed.
void CMiscOptionsDlg::accept() {
  CMiscOptions o = m_options;
  if (!checkIntRange(m_memLimit, 1, 2000, o.m_nUndoMemoryMB) ||
      !checkIntRange(m_diskLimit, 1, 2000, o.m_nUndoDiskMB) ||
      !checkIntRange(m_stereoCache, 100, 1000000, o.m_nStereoFilterCache) ||
      !checkIntRange(m_toneCache, 100, 1000000, o.m_nToneBackgrCache) ||
      !checkIntRange(m_hours, 1, 1000000, o.m_nSaveHintHours))
    return;
  o.m_contentCacheFolder = m_cache->text().toStdString();
  o.m_undoFolder = m_undoFolder->text().toStdString();
  o.m_bWaveUndoOnDisk = m_waveDisk->isChecked();
  o.m_bSpecUndoOnDisk = m_specDisk->isChecked();
  o.m_bRestoreViewSettings = m_restore->isChecked();
  o.m_bSpecWindowsMaximized = m_maximised->isChecked();
  o.m_bArrangeBesideAssistant = m_arrange->isChecked();
  o.m_bRecogPreviewLayout = m_preview->isChecked();
  // Same coding as in showValues: 0 for m_always, 1 for m_never and 2 for m_every, the choice that
  // enables the hours.
  o.m_nSaveHint = m_always->isChecked() ? 0 : m_never->isChecked() ? 1 : 2;
  o.m_bHelpSwitchByMouse = m_helpSwitch->isChecked();
  m_options = o;
  QDialog::accept();
}
