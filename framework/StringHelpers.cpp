/*
 * Joins, trims, splits, numbers and repeats strings, and moves text to and from an archive as
 * single-byte characters. The quoting joinStrings forwards to the general one, and splitString
 * cleans its pieces with trimString. The two archive functions convert between UTF-8 and code page
 * 1252 and store no length, so the reader must know the byte count.
 */
#include "framework/StringHelpers.h"

#include "platform/Archive.h"
#include "platform/CodePage.h"

#include <algorithm>

namespace {
constexpr const char* kWhiteSpace = " \t\n\v\f\r";
}

std::string joinStrings(const std::vector<std::string>& parts, const std::string& separator,
                        const std::string& prefix, const std::string& suffix) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += prefix;
    out += parts[i];
    out += suffix;
  }
  return out;
}

std::string joinStrings(const std::vector<std::string>& parts, const std::string& quote,
                        const std::string& separator) {
  return joinStrings(parts, separator, quote, quote);
}

bool isBracketed(const std::string& s) {
  return s.size() >= 2 && s.front() == '[' && s.back() == ']';
}

void trimString(std::string& s, const char* chars) {
  const char* set = chars ? chars : kWhiteSpace;
  const size_t last = s.find_last_not_of(set);
  if (last == std::string::npos) {
    s.clear();
    return;
  }
  // The tail goes first; a character outside the set is known to remain, so the search for the
  // front cannot fail.
  s.erase(last + 1);
  s.erase(0, s.find_first_not_of(set));
}

void splitString(const std::string& s, char separator, std::vector<std::string>& out,
                 const char* trimChars) {
  out.clear();
  size_t pos = 0;
  size_t i;
  while (pos < s.size() && (i = s.find(separator, pos)) != std::string::npos) {
    std::string piece = s.substr(pos, i - pos);
    trimString(piece, trimChars);
    out.push_back(std::move(piece));
    pos = i + 1;
  }
  // The text after the last separator is always a piece, even when empty: "a,b," gives "a", "b"
  // and "".
  std::string rest = pos < s.size() ? s.substr(pos) : std::string();
  trimString(rest, trimChars);
  out.push_back(std::move(rest));
  if (out.size() == 1 && out[0].empty()) out.clear();
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string makeUniqueName(const std::string& base, const std::vector<std::string>& existing,
                           const std::string& separator, int start, int first, int last,
                           bool alwaysNumbered) {
  if (first == -1) {
    // With first -1 the caller's last is ignored.
    first = 0;
    last = static_cast<int>(existing.size()) - 1;
  }
  // A range beyond the list compares only what is there.
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(existing.size()) - 1);
  // The number start - 1 stands for the plain base; long long keeps that subtraction from
  // overflowing. For base "A", separator " ", start 2 and existing "A" and "A 2", the result is "A
  // 3".
  for (long long n = alwaysNumbered ? start : static_cast<long long>(start) - 1;; ++n) {
    const std::string candidate = n >= start ? base + separator + std::to_string(n) : base;
    bool taken = false;
    for (int j = first; j <= last && !taken; ++j) taken = existing[j] == candidate;
    if (!taken) return candidate;
  }
}

std::string repeatString(const std::string& s, int n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void writeCharsToArchive(CArchive& ar, const std::string& s) {
  // The byte count can be smaller than s.size(): "ä" takes two bytes in UTF-8 and one here. A
  // reader needs the converted count.
  const std::string bytes = cp1252::fromUtf8(s);
  ar.Write(bytes.data(), bytes.size());
}

std::string readCharsFromArchive(CArchive& ar, int n) {
  if (n < 1) return {};
  // Checked before the buffer is allocated, so a damaged length cannot request memory for bytes
  // the archive does not have.
  if (static_cast<uint64_t>(n) > ar.bytesLeft())
    throw CArchiveException(CArchiveException::endOfFile, "text longer than archive");
  std::string bytes(static_cast<size_t>(n), '\0');
  ar.readExact(bytes.data(), bytes.size());
  return cp1252::toUtf8(bytes);
}
