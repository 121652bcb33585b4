#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;

// The rectangular edits laid over the spectrum. Two families: boxes of the
// frequency view (time × frequency bins) and of the tone view (time × pitch
// steps); four kinds each. Many parameters come as a pair: with n = 0 only the
// first applies, with n = 1 the value moves from the left edge to the right.
class CSpecBox {
 public:
  virtual ~CSpecBox() = default;
  virtual int getKind() const = 0;
  virtual std::unique_ptr<CSpecBox> clone() const = 0;
  // Both directions. Loading refuses counts the program never writes.
  virtual void serialize(CArchive& ar) = 0;
};

class CFreqViewBox : public CSpecBox {};

class CToneViewBox : public CSpecBox {
 public:
  // Multi-transposition box: keys whose shift is not 0 (0 for the other kinds).
  virtual int countNonZeroValues() const { return 0; }
  // Multi-transposition box: the distinct shifts in key order, each with 880
  // flags marking the pitch steps of its keys (both empty for other kinds).
  virtual void groupByValue(std::vector<double>& values, std::vector<std::vector<uint8_t>>& flags) const;
};

// ---- Frequency-view kinds ----
class CFreqIsolBox : public CFreqViewBox {  // 0 "Isolierbox"
 public:
  int32_t n = 0;
  double factor[2] = {1.0, 1.0};
  int getKind() const override { return 0; }
  std::unique_ptr<CSpecBox> clone() const override { return std::make_unique<CFreqIsolBox>(*this); }
  void serialize(CArchive& ar) override;
};

class CFreqVolumeBox : public CFreqViewBox {  // 1 "Lautstärkebox"
 public:
  int32_t n = 0;
  double factor[2] = {0.0, 0.0};
  int getKind() const override { return 1; }
  std::unique_ptr<CSpecBox> clone() const override { return std::make_unique<CFreqVolumeBox>(*this); }
  void serialize(CArchive& ar) override;
};

class CFreqBridgeBox : public CFreqViewBox {  // 2 "Brückenbox"
 public:
  // Percent of the box width.
  double from = 0;
  double to = 100;
  int getKind() const override { return 2; }
  std::unique_ptr<CSpecBox> clone() const override { return std::make_unique<CFreqBridgeBox>(*this); }
  void serialize(CArchive& ar) override;
};

class CFreqTransposeBox : public CFreqViewBox {  // 3 "Transponier-Box"
 public:
  int32_t n = 0;
  double semitones[2] = {0, 0};
  double oldFactor[2] = {0.0, 0.0};
  double newFactor[2] = {1.0, 1.0};
  int getKind() const override { return 3; }
  std::unique_ptr<CSpecBox> clone() const override { return std::make_unique<CFreqTransposeBox>(*this); }
  void serialize(CArchive& ar) override;
};

// ---- Tone-view kinds ----
class CToneIsolBox : public CToneViewBox {  // 0 "Isolierbox"
 public:
  int32_t n = 0;
  double factor[2] = {1.0, 1.0};
  int getKind() const override { return 0; }
  std::unique_ptr<CSpecBox> clone() const override { return std::make_unique<CToneIsolBox>(*this); }
  void serialize(CArchive& ar) override;
};

class CToneVolumeBox : public CToneViewBox {  // 1 "Lautstärkebox"
 public:
  int32_t n = 0;
  double factor[2] = {-5.0, -5.0};
  // 0..1: how far the holes of reduced tones are filled with noise.
  double compensation[2] = {0.0, 0.0};
  int getKind() const override { return 1; }
  std::unique_ptr<CSpecBox> clone() const override { return std::make_unique<CToneVolumeBox>(*this); }
  void serialize(CArchive& ar) override;
};

class CToneTransposeBox : public CToneViewBox {  // 2 "Transponierbox"
 public:
  int32_t n = 0;
  double semitones[2] = {0, 0};
  double oldFactor[2] = {-5.0, -5.0};
  double newFactor[2] = {1.0, 1.0};
  int32_t formantCorrection = 0;
  int getKind() const override { return 2; }
  std::unique_ptr<CSpecBox> clone() const override { return std::make_unique<CToneTransposeBox>(*this); }
  void serialize(CArchive& ar) override;
};

class CToneMultiTransposeBox : public CToneViewBox {  // 3 "Multitransponierbox"
 public:
  static constexpr int kKeys = 88;
  // One shift in semitones per key 21..108.
  std::vector<double> shifts = std::vector<double>(kKeys, 0.0);
  double oldFactor = -5.0;
  double newFactor = 1.0;
  // Only tones louder than this are changed.
  double threshold = 0.0001;
  // The last inputs of the dialog's "Setzen".
  int32_t setFrom = 21;
  int32_t setTo = 108;
  int32_t setMode = 0;
  std::string setValue = "0";
  int getKind() const override { return 3; }
  std::unique_ptr<CSpecBox> clone() const override { return std::make_unique<CToneMultiTransposeBox>(*this); }
  void serialize(CArchive& ar) override;
  int countNonZeroValues() const override;
  void groupByValue(std::vector<double>& values, std::vector<std::vector<uint8_t>>& flags) const override;
};

// A default box of kind 0..3; null for any other kind.
std::unique_ptr<CFreqViewBox> createFreqViewBox(int kind);
std::unique_ptr<CToneViewBox> createToneViewBox(int kind);

// A box with its bounds; copying clones the box.
class CSpecBoxHandle {
 public:
  int32_t first = 0;
  // Frequency index, or pitch step 0..879 in the tone view.
  int32_t low = 0;
  // Sample after the box.
  int32_t end = 0;
  // Exclusive upper bound (1..880 in the tone view).
  int32_t high = 0;
  std::unique_ptr<CSpecBox> box;

  CSpecBoxHandle() = default;
  CSpecBoxHandle(const CSpecBoxHandle& o);
  CSpecBoxHandle& operator=(const CSpecBoxHandle& o);
  CSpecBoxHandle(CSpecBoxHandle&&) noexcept = default;
  CSpecBoxHandle& operator=(CSpecBoxHandle&&) noexcept = default;
  ~CSpecBoxHandle() = default;

  CFreqViewBox* freqBox() const { return dynamic_cast<CFreqViewBox*>(box.get()); }
  CToneViewBox* toneBox() const { return dynamic_cast<CToneViewBox*>(box.get()); }

  // Version 2; version 1 (older projects) holds one double and takes the kind
  // of the list being read (legacyKind). A kind outside 0..3 cannot be
  // skipped (its length is unknown) and is refused.
  void serializeFreq(CArchive& ar, int legacyKind);
  void serializeTone(CArchive& ar);

  // Moves a tone-view box's pitch range when the standard pitch changes.
  void retune(double oldStdPitch, double newStdPitch);
  // Holds the bounds to a spectrum of that many samples and rows (frequency
  // rows, or kToneRows in the tone view); true when one moved.
  bool clampBounds(int32_t samples, int32_t rows);

  // The tone view's rows: tenths of a semitone over the 88 keys.
  static constexpr int32_t kToneRows = 880;

  // Equal bounds and boxes of the same class with the same stored form.
  friend bool operator==(const CSpecBoxHandle& a, const CSpecBoxHandle& b);
};

// With n = 0 the first value; with n = 1 linear from the first sample (a) to
// the last (b); a box one sample wide gives the mean.
double calcBoxRampValue(const CSpecBoxHandle& h, int x, int n, const double values[2]);
// Bridge box: weights of its left and right side at sample x.
void calcFadeWeights(const CFreqBridgeBox& box, const CSpecBoxHandle& h, int x, double& left, double& right);
// Where the drawing and the bridge dialog show the transition.
void calcPercentRange(const CSpecBoxHandle& h, double fromPercent, double toPercent, int& p1, int& p2);
