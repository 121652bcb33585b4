#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/GdiTools.h"

#include <QImage>

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

class CSpectrumViewModel;
class CSpektrumDok;
class CToneNote;
class CToneProfileSource;
struct CToneImageCache;

// The stereo-filter profiles of the visible samples, computed on a worker
// of the view. Drawing asks for them and starts a calculation for what is
// missing; the worker asks for a repaint when it is done.
class CStereoProfileSource {
 public:
  virtual ~CStereoProfileSource() = default;
  virtual bool hasProfile(int sample) = 0;
  // Samples first, first + step, ... up to last.
  virtual void doCalc(int first, int last, int step) = 0;
  virtual void abortCalc() = 0;
  // Whether a calculation runs: a request that failed (no memory, no
  // thread) is not run again until another one comes.
  virtual bool isCalculating() { return true; }
  // 0..1; a point passes the filter at 0.5 or more. Only while no worker runs.
  virtual double getProfileValue(int sample, int point) = 0;
  // The sample's profile as codes 0..254 (passing at 127 or more) in one
  // read; null where a source has no such form (then per point above).
  virtual const std::vector<uint8_t>* getProfileCodes(int /*sample*/) { return nullptr; }
};

// Everything one repaint of the spectrum view reads: the buffer with its
// painter, the view's state, the document and the visible area. The painters
// keep no state of their own.
struct CSpectrumDrawContext {
  CSpectrumDrawContext(CDC& painter, QImage& buffer, const CSpectrumViewModel& model, CSpektrumDok& document)
      : dc(painter), image(buffer), view(model), doc(document) {}

  // The painter on image, in buffer pixels (no translation).
  CDC& dc;
  // The buffer (RGB32); spectrum and carpet pixels go into its bits.
  QImage& image;
  const CSpectrumViewModel& view;
  CSpektrumDok& doc;
  // Scroll position.
  int sx = 0, sy = 0;
  // Spectrum samples N and total content height H (frequency rows, or 88
  // keys of the tone view).
  int numSamples = 0, totalHeight = 0;
  // Last visible column and row.
  int w = -1, h = -1;
  int clientWidth = 0, clientHeight = 0;
  // The buffer's background (the clearing brush).
  QColor background = Qt::white;
  // Set by a content layer whose profile cache still computes.
  bool waiting = false;
  // The frequency view's stereo-filter profiles; null without a cache.
  CStereoProfileSource* stereoCache = nullptr;
  // The tone view's profiles behind the keyboard; null without a cache.
  CToneProfileSource* toneCache = nullptr;
  // The tone view's carpet images of the last repaint (keyboard, staves);
  // null draws everything anew.
  std::array<CToneImageCache, 2>* toneImageCaches = nullptr;
  // Every spectrum view of the document (this one included): their marked
  // tones show in the frequency view.
  std::vector<const CSpectrumViewModel*> documentViews;
  // A recognition dialog's preview shows note volumes.
  bool previewNoteVolume = false;
  // Out: the spellings the staves gave notes from the bars' reading (the
  // tone view clears it); null when nobody asks.
  std::unordered_map<const CToneNote*, int>* staffSpellings = nullptr;
  // The switch strip's rectangle and frame colour while it is shown.
  std::optional<std::pair<CRect, COLORREF>> switchStripFrame;
};

// The geometry of a repaint at scroll position (sx, sy) of a client area:
// the last visible column and row as the view draws them.
void setDrawGeometry(CSpectrumDrawContext& c, int sx, int sy, int clientWidth, int clientHeight);
