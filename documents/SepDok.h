#pragma once
#include "audio/NMFDecomp.h"
#include "platform/Document.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;

// The settings of the separation document; their meaning is not given
// beyond types and defaults.
class CSepSettings {
 public:
  int32_t m_nValue0 = 0;
  int32_t m_nSampleRate = 22050;
  double m_dValue2 = 0.1;
  int32_t m_nValue3 = 1;
  int32_t m_nValue4 = 1;
  // Three pairs (m_a[i], m_b[i]).
  std::array<int32_t, 3> m_a = {1, 1, 10};
  std::array<int32_t, 3> m_b = {1, 1, 10};
  int32_t m_nLast = 1;
  double m_dLast = 1.0;

  virtual ~CSepSettings() = default;
  // Version 2: the five first fields, the pairs as (a0, b0), (a1, b1),
  // (a2, b2), then the last two; version 1 holds only the last two.
  // Loading starts from the defaults and changes nothing when it fails.
  virtual void serialize(CArchive& ar);
  friend bool operator==(const CSepSettings&, const CSepSettings&) = default;
};

// One group of the separation document: a value, two name lists and curves.
struct CSepGroup {
  int32_t m_nValue = 0;
  std::vector<std::string> m_firstNames;
  std::vector<std::string> m_secondNames;
  std::vector<std::vector<double>> m_curves;
  friend bool operator==(const CSepGroup&, const CSepGroup&) = default;
};

// A document of lists, settings and a matrix factorisation. No template,
// command or file type of the program reaches it.
class CSepDok : public CDocument {
 public:
  static constexpr int32_t kFileVersion = 2;
  static constexpr const char* kClassName = "CSepDok";
  // Dynamic creation by class name.
  static std::unique_ptr<CDocument> createObject() { return std::make_unique<CSepDok>(); }

  int32_t m_nValue0 = 0;
  std::array<CSepGroup, 3> m_groups;
  CSepSettings m_settings;
  CNMFDecomp m_decomp;  // not stored

  // The base operation; then value 0 is 1000 and the contents are cleared.
  bool OnNewDocument() override;
  // Empties the lists, sets the group values to 0 and resets the
  // decomposition; the settings stay.
  void clearContents();
  // Version 2 (1 is read too, with default settings). A damaged or
  // truncated archive throws CArchiveException and leaves the document as
  // it was.
  void Serialize(CArchive& ar) override;
};
