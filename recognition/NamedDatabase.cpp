/*
 * Holds the name rules shared by the derived databases: exact lookup, the split into predefined
 * and user entries by postfix, and the sort key. It also checks entry counts read from a file
 * before a loader allocates for them.
 */
#include "recognition/NamedDatabase.h"

#include "framework/Error.h"
#include "framework/StringHelpers.h"
#include "platform/Archive.h"
#include "platform/CodePage.h"

bool CNamedDatabase::hasPredefPostfix(const std::string& name) const {
  return endsWith(name, m_predefPostfix);
}

// A linear scan, so it also works while the names are not yet sorted, as during a load.
int CNamedDatabase::findIndex(const std::string& name) const {
  for (size_t i = 0; i < m_names.size(); ++i)
    if (m_names[i] == name) return static_cast<int>(i);
  return -1;
}

bool CNamedDatabase::isSelected(const std::string& name, int selection) const {
  if (selection == selectPredef) return hasPredefPostfix(name);
  if (selection == selectUser) return !hasPredefPostfix(name);
  // selectAll and any unknown value take every name.
  return true;
}

void CNamedDatabase::setPostfix(const std::string& postfix, const char* owner) {
  if (postfix.empty()) fatalError(std::string(owner) + "::setPredefPostfix - Postfix must be not empty");
  m_predefPostfix = postfix;
}

int CNamedDatabase::checkedCount(CArchive& ar, int32_t n, int minBytes) {
  // Multiplied in 64 bits: 20,000,000 entries of 353 bytes make 7,060,000,000, which would
  // overflow an int.
  if (n < 0 || static_cast<uint64_t>(n) * static_cast<uint64_t>(minBytes) > ar.bytesLeft())
    throw CArchiveException(CArchiveException::badFormat, "entry count out of range");
  return n;
}

std::string CNamedDatabase::sortKey(const std::string& name) {
  // Unsigned bytes: 'Ä' (196) after every Latin letter.
  std::string bytes = cp1252::fromUtf8(name);
  return bytes;
}
