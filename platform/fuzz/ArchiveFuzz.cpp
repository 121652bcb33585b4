// The archive's own readers that every record uses: strings (code page 1252
// and UTF-16), counts, fixed-length texts and file times, in the order the
// input's operation bytes pick. A string read is stored and read again
// (characters outside code page 1252 do not survive that, by design).
#include "framework/FileHelpers.h"
#include "framework/StringHelpers.h"
#include "framework/fuzz/FuzzSupport.h"

#include <cstdlib>

namespace {

void roundTrip(const std::string& s) {
  std::string back;
  const std::vector<uint8_t> bytes = qsfuzz::store([&](CArchive& ar) { ar << s; });
  if (!qsfuzz::load(bytes.data(), bytes.size(), [&](CArchive& ar) { ar >> back; })) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qsfuzz::load(data, size, [](CArchive& ar) {
    for (int op = 0; op < 64; ++op) {
      uint8_t kind = 0;
      ar >> kind;
      switch (kind % 5) {
        case 0: {
          std::string s;
          ar >> s;
          roundTrip(s);
          break;
        }
        case 1:
          ar.ReadCount();
          break;
        case 2: {
          uint8_t n = 0;
          ar >> n;
          roundTrip(readCharsFromArchive(ar, n - 16));
          break;
        }
        case 3: {
          FILETIME ft{};
          serializeFileTime(ar, ft);
          break;
        }
        case 4: {
          double d = 0;
          ar >> d;
          break;
        }
      }
    }
  });
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  qsfuzz::writeSeed(dir, "strings", qsfuzz::store([](CArchive& ar) {
    ar << uint8_t{0} << std::string("Töne à la carte €") << uint8_t{0}
       << std::string(300, 'x') << uint8_t{1};
    ar.WriteCount(70000);
    ar << uint8_t{2} << uint8_t{16 + 4};
    writeCharsToArchive(ar, "Stim");
    FILETIME ft{};
    ft.dwLowDateTime = 12345;
    ar << uint8_t{3};
    serializeFileTime(ar, ft);
  }));
  // The UTF-16 form: marker 0xFF 0xFFFE, then the length in characters.
  qsfuzz::writeSeed(dir, "utf16", std::vector<uint8_t>{0, 0xFF, 0xFE, 0xFF, 3, 'a', 0, 0xAC,
                                                       0x20, 'z', 0});
}
