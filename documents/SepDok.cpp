/*
 * Stores and loads a separation document: one leading value, three groups of names and curves, and
 * a versioned settings block. Each serializing routine handles both directions, so its writing and
 * reading halves must keep the same field order. Loading fills local objects and assigns the
 * members last, so an exception midway leaves them as they were.
 */
#include "documents/SepDok.h"

#include "analysis/model/VectorArchive.h"
#include "platform/Archive.h"

void CSepSettings::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << m_nValue0 << m_nSampleRate << m_dValue2 << m_nValue3 << m_nValue4;
    for (size_t i = 0; i < 3; ++i) ar << m_a[i] << m_b[i];
    ar << m_nLast << m_dLast;
    return;
  }
  CSepSettings r;
  int32_t version = 0;
  ar >> version;
  // A block below version 2 holds only the two last fields; the others keep the defaults of r.
  if (version >= 2) {
    ar >> r.m_nValue0 >> r.m_nSampleRate >> r.m_dValue2 >> r.m_nValue3 >> r.m_nValue4;
    for (size_t i = 0; i < 3; ++i) ar >> r.m_a[i] >> r.m_b[i];
  }
  ar >> r.m_nLast >> r.m_dLast;
  *this = r;
}

namespace {

// A curve of 3 values takes 4 + 3 * 8 = 28 bytes, an empty one just its count.
void serializeCurves(CArchive& ar, std::vector<std::vector<double>>& curves) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(curves.size());
    for (auto& c : curves) {
      ar << static_cast<int32_t>(c.size());
      for (double v : c) ar << v;
    }
    return;
  }
  // Each curve takes at least its count, each value 8 bytes: counts that the
  // bytes left cannot hold are refused before anything is allocated.
  curves.resize(vector_archive_detail::readCount(ar, 4));
  for (auto& c : curves) {
    c.resize(vector_archive_detail::readCount(ar, 8));
    for (double& v : c) ar >> v;
  }
}

}  // namespace

bool CSepDok::OnNewDocument() {
  const bool ok = CDocument::OnNewDocument();
  if (ok) {
    m_nValue0 = 1000;
    clearContents();
  }
  return ok;
}

void CSepDok::clearContents() {
  for (CSepGroup& g : m_groups) g = CSepGroup();
  m_decomp = CNMFDecomp();
}

void CSepDok::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kFileVersion << m_nValue0;
    // The three values stand together ahead of the groups' lists, hence two loops here and in
    // loading.
    for (CSepGroup& g : m_groups) ar << g.m_nValue;
    for (CSepGroup& g : m_groups) {
      serializeVector(ar, g.m_firstNames);
      serializeVector(ar, g.m_secondNames);
      serializeCurves(ar, g.m_curves);
    }
    m_settings.serialize(ar);
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version < 1 || version > kFileVersion)
    throw CArchiveException(CArchiveException::badFormat, "unknown separation document version");
  int32_t value0 = 0;
  std::array<CSepGroup, 3> groups;
  CSepSettings settings;
  ar >> value0;
  for (CSepGroup& g : groups) ar >> g.m_nValue;
  for (CSepGroup& g : groups) {
    serializeVector(ar, g.m_firstNames);
    serializeVector(ar, g.m_secondNames);
    serializeCurves(ar, g.m_curves);
  }
  // A version 1 document ends after the groups, so default settings replace the current ones.
  if (version >= 2) settings.serialize(ar);
  m_nValue0 = value0;
  m_groups = std::move(groups);
  m_settings = settings;
}
