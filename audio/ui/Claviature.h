#pragma once
#include "audio/SpecSample.h"
#include "framework/GdiTypes.h"
#include "framework/ui/GdiTools.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class CClavSoundSettings;
class CDirectSoundDevice;
class CDurSoundSynth;
class CInstrDatabase;
class CMidiOutDevice;
class CWaveSpectrum;

// A piano keyboard drawn inside another window, which forwards painting and
// mouse events to it. Every semitone takes the same extent (the key width),
// so the keys line up with the semitone rows of the tone views; white keys
// widen under the black keys. In sound mode the keys the user touches sound
// through the MIDI device or through a wave instrument rendered by the
// synthesiser. User-interface thread only.
class CClaviature {
 public:
  enum { soundWave = 0, soundMidi = 1 };

  CClaviature();
  virtual ~CClaviature();
  CClaviature(const CClaviature&) = delete;
  CClaviature& operator=(const CClaviature&) = delete;

  // Both white keys, low <= high; leaves sound mode and resets key colours.
  void setPitches(int low, int high);
  void setOrigin(int x, int y);
  // keyWidth >= 2, keyLength >= 0.
  void setSizes(int keyWidth, int keyLength);
  void setVertical(bool vertical);
  void setOutlineColor(COLORREF c) { m_outlineColor = c; }
  // CLR_NONE switches octave lines or labels off.
  void setOctaveLineColor(COLORREF c) { m_octaveLineColor = c; }
  void setLabelColor(COLORREF c) { m_labelColor = c; }
  void setKeyColor(int pitch, COLORREF c);
  void resetKeyColors();

  int getKeyCount() const { return m_keyCount; }
  int getBlackKeyLength() const { return m_blackKeyLength; }
  COLORREF getOutlineColor() const { return m_outlineColor; }
  int getLowestPitch() const { return m_lowest; }
  int getHighestPitch() const { return m_highest; }
  int getKeyboardLength() const { return m_keyboardLength; }
  int getKeyLength() const { return m_keyLength; }
  bool isVertical() const { return m_vertical; }
  // First and last pixel of key i along the keyboard, relative to the origin.
  int getKeyStart(int i) const { return m_keyStart[i]; }
  int getKeyEnd(int i) const { return m_keyEnd[i]; }
  static bool isBlackKey(int pitch);

  // Paints the keyboard at its origin.
  void draw(CDC* dc);
  bool hitTest(int x, int y, int* pitch) const;

  // Sound mode. The devices and the database stay the caller's.
  void startSoundMode(QWidget* host, int offsetX, int offsetY, QWidget* statusWindow,
                      double standardPitch, int soundKind, CDirectSoundDevice* ds, double latency,
                      double synthesisRate, CInstrDatabase* instrDB, const QString& instrumentName,
                      double waveVolume, CMidiOutDevice* midi, int midiChannel, int midiInstrument,
                      int midiVolume, bool configurable);
  void stopSoundMode(bool repaint);
  void refresh(bool repaint);
  // Exactly the listed (playable) pitches sound.
  void playPitches(const std::vector<int>& pitches, bool repaint);
  void changeStdPitchFrq(double frequency);
  // The current settings in sound mode, the record's defaults otherwise.
  void getSoundSettings(CClavSoundSettings& settings) const;
  // Taken over only in sound mode, when configurable and while no key
  // sounds; otherwise ignored.
  void setSoundSettings(const CClavSoundSettings& settings);
  // The hint the configuration dialog shows.
  void setConfigHint(const QString& text, COLORREF color);
  bool isSoundMode() const { return m_soundMode; }
  bool isSounding(int pitch) const;
  int getHeldPitch() const { return m_heldKey < 0 ? -1 : m_lowest + m_heldKey; }
  const CDurSoundSynth& synth() const { return *m_synth; }
  // The sum of the sounding wave keys last handed to the synthesiser.
  const CSpecSample& getWaveSample() const { return m_sum; }
  // The sound settings as the configuration dialog shows and changes them.
  double getStdPitchFrq() const { return m_stdPitch; }
  int getSoundKind() const { return m_soundKind; }
  const QString& getInstrumentName() const { return m_instrumentName; }
  double getWaveVolume() const { return m_waveVolume; }
  int getMidiInstrument() const { return m_midiInstrument; }
  int getMidiVolume() const { return m_midiVolume; }

  // With the message's modifiers and point (host client coordinates).
  void OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point);
  void OnLButtonUp(Qt::KeyboardModifiers flags, QPoint point);
  void OnMouseMove(Qt::KeyboardModifiers flags, QPoint point);
  void OnRButtonDown(Qt::KeyboardModifiers flags, QPoint point);
  void OnCancelMode();

  // Runs the configuration dialog "Konfiguration Klaviatur".
  void configure();
  // False (and the synthesiser stopped) when the wave instrument is missing
  // or the synthesiser cannot play.
  bool updateWaveSound(bool showErrors);

 private:
  void layout();
  bool playable(int pitch) const;
  bool hasWaveInstrument() const;
  void keyOn(int key);
  void keyOff(int key);
  void releaseAllKeys();
  void paintNow();
  void capture(bool on);
  void showNoInstrument();
  bool keyAt(QPoint point, int* key) const;
  void afterChange();
  CRect keyRect(int along0, int across0, int along1, int across1) const;
  void setPixel(CDC* dc, int along, int across, COLORREF c) const;

  int m_lowest = 21, m_highest = 108, m_keyCount = 88;
  int m_originX = 0, m_originY = 0;
  int m_keyWidth = 10;
  int m_keyboardLength = 880;
  int m_keyLength = 50;
  bool m_vertical = false;
  COLORREF m_whiteColor = 0xFFFFFF, m_outlineColor = 0xC8C8C8, m_blackColor = 0x000000,
           m_markerColor = 0x00C800;
  COLORREF m_octaveLineColor = CLR_NONE, m_labelColor = CLR_NONE;
  std::vector<COLORREF> m_keyColors;
  int m_blackKeyLength = 33;
  std::vector<int> m_keyStart, m_keyEnd;
  bool m_soundMode = false;
  QPointer<QWidget> m_host;
  int m_offsetX = 0, m_offsetY = 0;
  QPointer<QWidget> m_statusWindow;
  double m_stdPitch = 440.0;
  int m_soundKind = soundMidi;
  CDirectSoundDevice* m_ds = nullptr;
  double m_latency = 0.0;
  double m_synthRate = 0.0;
  CInstrDatabase* m_instrDB = nullptr;
  QString m_instrumentName;
  double m_waveVolume = 0.4;
  CMidiOutDevice* m_midi = nullptr;
  int m_midiChannel = 0;
  int m_midiInstrument = 0;
  int m_midiVolume = 80;
  bool m_configurable = false;
  QString m_configHint;
  COLORREF m_configHintColor = CLR_NONE;
  std::vector<int> m_sounding;
  int m_heldKey = -1;
  bool m_captured = false;
  std::unique_ptr<CWaveSpectrum> m_keySpectrum;
  std::unique_ptr<CDurSoundSynth> m_synth;
  CSpecSample m_sum;
};
