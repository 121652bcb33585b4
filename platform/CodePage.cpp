/*
 * Converts text between code page 1252, UTF-8 and UTF-16, one code point at a time. decodeByte and
 * encodeCodePoint share one table for the bytes 0x80 to 0x9F, and appendUtf8 writes the output of
 * both functions that produce UTF-8. No input is refused; what has no counterpart gets a
 * substitute character.
 */
#include "platform/CodePage.h"

namespace cp1252 {
namespace {
// 0x80..0x9F; the five holes keep their C1 code point so that bytes survive a
// round trip.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

char32_t decodeByte(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80];
  return b;
}

// Code points 0x80 to 0x9F match only through the table, so U+0081 gives 0x81 but U+0080 gives -1.
int encodeCodePoint(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

std::string fromUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    size_t len = 1;
    if (c >= 0xC0 && c < 0xF8) {
      len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      // Strips the length bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4
      // bytes.
      cp = c & (0x3F >> (len - 1));
      bool ok = i + len <= s.size();
      for (size_t k = 1; ok && k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Only the lead byte is used up then, and decoding resumes right behind it: E4 72 at the end
      // of the text is too short for a 3-byte sequence and comes out as E4 72.
      if (!ok) {
        cp = c;
        len = 1;
      }
    }
    i += len;
    // A single byte is kept as it is; encodeCodePoint would turn a stray 0x80 into '?'.
    const int b = len == 1 ? static_cast<int>(cp) : encodeCodePoint(cp);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) appendUtf8(out, decodeByte(static_cast<unsigned char>(ch)));
  return out;
}

std::string utf16ToUtf8(const char16_t* units, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char32_t cp = units[i];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the second unit is skipped. A
    // surrogate without its partner becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace cp1252
