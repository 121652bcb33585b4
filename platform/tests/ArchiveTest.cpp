/*
 * Pins down the bytes that CArchive reads and writes: string prefixes, UTF-16 texts, numbers and
 * counts, first over CMemFile and later over CDiskFile. Many tests go through two helpers,
 * stored() turning a text into bytes and loaded() turning bytes back, so expected layouts stand as
 * byte lists. An archive works at the current position of its file, which is why a file that was
 * just written is rewound with seek(0) before a second archive loads it. The rest feeds in cut,
 * damaged or random input, which has to end in CArchiveException, and checks the German texts for
 * failed writes.
 */
#include "platform/Archive.h"
#include "platform/CodePage.h"
#include "platform/tests/FullDisk.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <utility>

using Bytes = std::vector<uint8_t>;

namespace {
// Reads the bytes while the archive is still open and without a Flush, so it relies on << having
// put them into the memory file by the time it returns.
Bytes stored(const std::string& s) {
  CMemFile file;
  CArchive ar(file, CArchive::store);
  ar << s;
  return file.data();
}

// Also demands that the text used up the whole input: a prefix taken for a shorter length would
// leave bytes behind and fail here.
std::string loaded(const Bytes& bytes) {
  CMemFile file(bytes);
  CArchive ar(file, CArchive::load);
  std::string s;
  ar >> s;
  EXPECT_EQ(ar.bytesLeft(), 0u);
  return s;
}

// Takes head by value, so a braced prefix can be passed directly and is extended in place.
Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Low byte first: U+20AC becomes AC 20. Code units are copied without a check, which lets a test
// build a lone surrogate.
Bytes utf16(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}
}  // namespace

// The lengths lie on both sides of each change of form. Up to 254 the length is one byte; from 255
// on, 0xFF announces a 16-bit length. There 0xFFFE is taken by the UTF-16 marker and 0xFFFF
// announces 32 bits, so 0xFFFD is the last 16-bit length and 65534 already needs the seven-byte
// prefix.
TEST(ArchiveTest, StringLengthPrefixes) {
  const struct {
    size_t length;
    Bytes prefix;
  } cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {65536, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    const std::string text(c.length, 'q');
    const Bytes bytes = stored(text);
    // Has to be an ASSERT: with fewer bytes than the prefix, the iterator range on the next line
    // would run past the end.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.length;
    EXPECT_EQ(loaded(bytes), text) << c.length;
  }
}

TEST(ArchiveTest, GermanTextIsStoredInCodePage1252) {
  const std::string text = "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xe2\x82\xac";  // äöüß€
  // Five characters take eleven bytes in UTF-8 but five in code page 1252, hence the prefix 5; the
  // euro sign is the single byte 0x80.
  EXPECT_EQ(stored(text), (Bytes{0x05, 0xE4, 0xF6, 0xFC, 0xDF, 0x80}));
  EXPECT_EQ(loaded({0x05, 0xE4, 0xF6, 0xFC, 0xDF, 0x80}), text);
  // The 1252 length counts bytes, not UTF-8 bytes.
  EXPECT_EQ(stored("\xc3\x84").front(), 1);
  // What 1252 cannot hold becomes '?'.
  EXPECT_EQ(stored("a\xe4\xb8\xad"), (Bytes{0x02, 'a', '?'}));
  // A NUL inside the text survives.
  EXPECT_EQ(loaded({0x03, 'a', 0x00, 'b'}), std::string("a\0b", 3));
}

// Bytes without a character of their own, such as 0x81 and 0x8D, map to the code point of the same
// number. That leaves no byte without a code point, which the full round trip at the end depends
// on.
TEST(ArchiveTest, CodePage1252HighTable) {
  const struct {
    uint8_t byte;
    char32_t cp;
  } cases[] = {
      {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E},
      {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D},
      {0x91, 0x2018}, {0x93, 0x201C}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122},
      {0x9A, 0x0161}, {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178}, {0xA0, 0x00A0},
      {0xE4, 0x00E4}, {0xFF, 0x00FF}, {0x41, 0x0041},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1252::decodeByte(c.byte), c.cp) << int(c.byte);
    EXPECT_EQ(cp1252::encodeCodePoint(c.cp), c.byte) << int(c.byte);
  }
  // The result is wider than a byte so that -1 can say "not in the code page" without clashing
  // with 0xFF, which is a valid result.
  EXPECT_EQ(cp1252::encodeCodePoint(0x4E2D), -1);
  EXPECT_EQ(cp1252::encodeCodePoint(0x0100), -1);
  // Every byte survives 1252 -> UTF-8 -> 1252.
  std::string all;
  // The counter is an int because a uint8_t would wrap to 0 after 255 and never end the loop.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(cp1252::fromUtf8(cp1252::toUtf8(all)), all);
}

// A lone lead byte, a sequence cut short and a lead byte followed by plain text each come back
// byte for byte, instead of being dropped or replaced by '?'.
TEST(ArchiveTest, InvalidUtf8IsKeptAsLatin1) {
  EXPECT_EQ(cp1252::fromUtf8("\xe4"), "\xe4");
  EXPECT_EQ(cp1252::fromUtf8("\xc3"), "\xc3");
  EXPECT_EQ(cp1252::fromUtf8("\xe2\x82"), "\xe2\x82");
  EXPECT_EQ(cp1252::fromUtf8("\xc3x"), "\xc3x");
}

TEST(ArchiveTest, Utf16StringsLoad) {
  // 0xFF 0xFFFE marks UTF-16; the length prefix follows again, in chars.
  EXPECT_EQ(loaded(concat({0xFF, 0xFE, 0xFF, 0x03}, utf16(u"a\u00e4\u20ac"))),
            "a\xc3\xa4\xe2\x82\xac");
  // With length 0 nothing follows the prefix, and loaded() checks that nothing is left over.
  EXPECT_EQ(loaded({0xFF, 0xFE, 0xFF, 0x00}), "");
  const std::u16string longText(300, u'z');
  // 300 is 0x012C, more than the one-byte form holds, so the inner length is FF 2C 01.
  EXPECT_EQ(loaded(concat({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}, utf16(longText))),
            std::string(300, 'z'));
  const std::u16string veryLong(70000, u'y');
  // 70000 is 0x00011170, so the inner length is FF, FF FF and then 70 11 01 00. It counts
  // characters; the text itself takes 140000 bytes.
  EXPECT_EQ(loaded(concat({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00},
                          utf16(veryLong))),
            std::string(70000, 'y'));
  // A surrogate pair is one code point; a lone surrogate becomes U+FFFD.
  EXPECT_EQ(loaded(concat({0xFF, 0xFE, 0xFF, 0x02}, utf16(u"\U0001F600"))), "\xf0\x9f\x98\x80");
  // Built from a number because a string literal cannot name a lone surrogate by its code point.
  EXPECT_EQ(loaded(concat({0xFF, 0xFE, 0xFF, 0x01}, utf16(std::u16string(1, char16_t(0xD800))))),
            "\xef\xbf\xbd");
}

TEST(ArchiveTest, NumbersAreLittleEndian) {
  CMemFile file;
  {
    // The block ends the storing archive before the bytes are compared and the file is rewound.
    CArchive ar(file, CArchive::store);
    ar << int8_t(-1) << uint8_t(0x12) << int16_t(-2) << uint16_t(0xABCD) << int32_t(0x01020304)
       << uint32_t(0xDEADBEEF) << int64_t(-2) << uint64_t(0x0102030405060708ull) << 1.0f
       << -2.5;
  }
  // 42 bytes without padding between the values. The floating-point values are their IEEE
  // patterns, low byte first: 1.0f is 0x3F800000 and -2.5 is 0xC004000000000000.
  const Bytes expected = {0xFF, 0x12, 0xFE, 0xFF, 0xCD, 0xAB, 0x04, 0x03, 0x02, 0x01,
                          0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                          0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x04, 0xC0};
  EXPECT_EQ(file.data(), expected);

  file.seek(0);
  CArchive ar(file, CArchive::load);
  int8_t a;
  uint8_t b;
  int16_t c;
  uint16_t d;
  int32_t e;
  uint32_t f;
  int64_t g;
  uint64_t h;
  float x;
  double y;
  ar >> a >> b >> c >> d >> e >> f >> g >> h >> x >> y;
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 0x12);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(d, 0xABCD);
  EXPECT_EQ(e, 0x01020304);
  EXPECT_EQ(f, 0xDEADBEEFu);
  EXPECT_EQ(g, -2);
  EXPECT_EQ(h, 0x0102030405060708ull);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, -2.5);
  EXPECT_EQ(ar.bytesLeft(), 0u);
}

// io() stores or loads depending on the mode of the archive, so the same two calls in the same
// order serve both ways.
TEST(ArchiveTest, IoServesBothDirections) {
  CMemFile file;
  int32_t n = 7;
  std::string s = "Stimme";
  {
    CArchive ar(file, CArchive::store);
    EXPECT_TRUE(ar.IsStoring());
    ar.io(n);
    ar.io(s);
  }
  file.seek(0);
  CArchive ar(file, CArchive::load);
  EXPECT_TRUE(ar.IsLoading());
  int32_t n2 = 0;
  std::string s2;
  ar.io(n2);
  ar.io(s2);
  EXPECT_EQ(n2, 7);
  EXPECT_EQ(s2, "Stimme");
}

// Counts have no one-byte form, unlike string lengths. 0xFFFF announces the 32-bit form, so the
// count 0xFFFF itself must be written long, as FF FF followed by FF FF 00 00.
TEST(ArchiveTest, Counts) {
  const struct {
    uint32_t n;
    Bytes bytes;
  } cases[] = {
      {0, {0x00, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x12345, {0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    CMemFile file;
    CArchive out(file, CArchive::store);
    out.WriteCount(c.n);
    EXPECT_EQ(file.data(), c.bytes) << c.n;
    file.seek(0);
    CArchive in(file, CArchive::load);
    EXPECT_EQ(in.ReadCount(), c.n);
  }
}

// The claimed lengths go up to 0xFFFFFFFE and 0x7FFFFFFFFFFFFFFF with next to nothing behind them.
// They must fail as an end of file, not as an attempt to allocate that much.
TEST(ArchiveTest, TruncatedInputThrows) {
  // Each is cut short somewhere: in a number, a prefix, a text, a count.
  const struct {
    const char* what;
    Bytes bytes;
  } strings[] = {
      {"empty", {}},
      {"prefix byte only", {0xFF}},
      {"u16 prefix cut", {0xFF, 0x05}},
      {"u32 prefix cut", {0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {"text cut", {0x05, 'a', 'b'}},
      {"4 GB claimed", {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a'}},
      {"64-bit length claimed", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0x7F}},
      {"utf-16 marker cut", {0xFF, 0xFE, 0xFF}},
      {"utf-16 text cut", {0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 'b'}},
  };
  for (const auto& c : strings) {
    CMemFile file(c.bytes);
    CArchive ar(file, CArchive::load);
    std::string s;
    // Caught by hand rather than with EXPECT_THROW, because the cause and the wording are checked
    // too.
    try {
      ar >> s;
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.cause(), CArchiveException::endOfFile) << c.what;
      // The reason a user reads in the box of a damaged file.
      const std::string why = e.what();
      EXPECT_TRUE(why == "unerwartetes Ende der Daten" || why == "Zeichenkette länger als die restlichen Daten")
          << c.what << ": " << why;
    }
  }
  CMemFile file(Bytes{1, 2, 3});
  CArchive ar(file, CArchive::load);
  int32_t n;
  EXPECT_THROW(ar >> n, CArchiveException);
  // The marker FF FF promises four more bytes and one is there.
  CMemFile countFile(Bytes{0xFF, 0xFF, 0x01});
  CArchive countAr(countFile, CArchive::load);
  EXPECT_THROW(countAr.ReadCount(), CArchiveException);
  char buf[4];
  CMemFile small(Bytes{1, 2});
  CArchive smallAr(small, CArchive::load);
  // Read() hands over what there is and reports the number, here 2 of 4; readExact() throws when
  // even one byte is missing.
  EXPECT_EQ(smallAr.Read(buf, 4), 2u);
  EXPECT_THROW(smallAr.readExact(buf, 1), CArchiveException);
}

TEST(ArchiveTest, GarbageNeverCrashes) {
  // A fixed seed, so a failing round comes up again on the next run.
  std::mt19937 gen(2024);
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes(gen() % 40);
    // At least one byte in four is forced to 0xFF, so the long length forms and the UTF-16 marker
    // turn up often in inputs of at most 39 bytes.
    for (auto& b : bytes) b = static_cast<uint8_t>(gen() % 4 == 0 ? 0xFF : gen());
    CMemFile file(bytes);
    CArchive ar(file, CArchive::load);
    try {
      // Ends by exception alone. Each pass uses up at least three bytes, one for the string prefix
      // and two for the count, so the input runs out soon. An exception of another type, such as
      // bad_alloc, is not caught and fails the test.
      for (;;) {
        std::string s;
        ar >> s;
        ar.ReadCount();
      }
    } catch (const CArchiveException&) {
    }
  }
}

TEST(ArchiveTest, MemFileSeekAndWritePastTheEnd) {
  CMemFile file;
  file.seek(3);
  uint8_t b = 9;
  file.write(&b, 1);
  // The gap between the old end and the position 3 is filled with zeros.
  EXPECT_EQ(file.data(), (Bytes{0, 0, 0, 9}));
  file.seek(10);
  EXPECT_EQ(file.read(&b, 1), 0u);
  CArchive ar(file, CArchive::load);
  // The position 10 lies behind the end at 4. The rest must come out as 0 and not wrap to a huge
  // unsigned number.
  EXPECT_EQ(ar.bytesLeft(), 0u);
}

TEST(ArchiveTest, DiskFileRoundTrip) {
  std::filesystem::create_directories(QS_TEST_OUT_DIR);
  const std::string path = std::string(QS_TEST_OUT_DIR) + "/archive-roundtrip.bin";
  {
    CDiskFile file;
    ASSERT_TRUE(file.open(path, CDiskFile::modeCreate));
    CArchive ar(file, CArchive::store);
    ar << int32_t(42) << std::string(300, 'x') << std::string("\xc3\xa4");
    ar.WriteCount(70000);
    // The archive is destroyed after the file is closed, so it is flushed while the file is still
    // open.
    ar.Flush();
    file.close();
  }
  // 4 for the number, 3 for the prefix FF 2C 01, 300 letters, 2 for the one-letter text and 6 for
  // a count above 0xFFFE: 315 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 4u + 3 + 300 + 2 + 6);
  CDiskFile file;
  ASSERT_TRUE(file.open(path, CDiskFile::modeRead));
  CArchive ar(file, CArchive::load);
  EXPECT_EQ(ar.bytesLeft(), 315u);
  int32_t n;
  std::string a, b;
  ar >> n >> a >> b;
  EXPECT_EQ(n, 42);
  EXPECT_EQ(a, std::string(300, 'x'));
  EXPECT_EQ(b, "\xc3\xa4");
  EXPECT_EQ(ar.ReadCount(), 70000u);
  EXPECT_EQ(ar.bytesLeft(), 0u);
  EXPECT_THROW(ar >> n, CArchiveException);
  file.close();

  // A damaged length on disk is refused before allocating.
  {
    CDiskFile bad;
    ASSERT_TRUE(bad.open(path, CDiskFile::modeCreate));
    // Claims 0x7FFFFFF0 characters, close to 2 GB, with no text behind the prefix.
    const uint8_t prefix[] = {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F};
    bad.write(prefix, sizeof prefix);
    bad.close();
  }
  ASSERT_TRUE(file.open(path, CDiskFile::modeRead));
  CArchive badAr(file, CArchive::load);
  std::string s;
  EXPECT_THROW(badAr >> s, CArchiveException);

  CDiskFile missing;
  EXPECT_FALSE(missing.open(std::string(QS_TEST_OUT_DIR) + "/no/such/file", CDiskFile::modeRead));
  EXPECT_FALSE(missing.isOpen());
}

TEST(ArchiveTest, WritingToAClosedDiskFileThrows) {
  CDiskFile file;
  CArchive ar(file, CArchive::store);
  try {
    // An archive can be made on a file that was never opened; the first write is what fails.
    ar << int32_t(1);
    ADD_FAILURE() << "no exception";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.cause(), CArchiveException::writeFailed);
  }
}

// A failed write tells the user the system's reason in German: a full disk
// as such, whether the write, the flush or the close meets it.
TEST(ArchiveTest, AFailedWriteSaysWhyInGerman) {
  EXPECT_EQ(writeErrorText(ENOSPC), "Der Datenträger ist voll.");
  EXPECT_EQ(writeErrorText(EDQUOT), "Der Datenträger ist voll.");
  // Without a text of its own, the system's name for it.
  EXPECT_EQ(writeErrorText(ENOLINK), "Das System meldet den Fehler ENOLINK.");
  // The errors a user meets, each in words of its own.
  const std::pair<int, const char*> words[] = {
      {ENAMETOOLONG, "Der Dateiname ist zu lang."},
      {EACCES, "Das System verweigert den Zugriff."},
      {EROFS, "Der Datenträger ist schreibgeschützt."},
      {ENOENT, "Die Datei oder ihr Ordner ist nicht mehr vorhanden."},
      {EMFILE, "Es sind zu viele Dateien geöffnet."},
      {EIO, "Der Datenträger meldet einen Ein-/Ausgabefehler."},
      {ENOMEM, "Es ist nicht genügend Arbeitsspeicher vorhanden."},
  };
  for (const auto& [error, text] : words) EXPECT_EQ(writeErrorText(error), text) << error;
  // These need no exact wording here, just a text other than the fallback that names the error
  // code.
  for (int error : {EISDIR, ENOTDIR, EEXIST, ELOOP, EMLINK, EBUSY, ETXTBSY, EAGAIN, EINTR, EINVAL, EXDEV, ENOTCONN,
                    ENETDOWN, EHOSTUNREACH, ECONNRESET, EPERM, EFBIG, ESTALE, ETIMEDOUT, ENODEV, EPIPE, ENFILE})
    EXPECT_EQ(writeErrorText(error).find("Das System meldet den Fehler"), std::string::npos) << error;

  // Why a load or save ended where the file is not at fault.
  EXPECT_EQ(systemFailureReason(std::bad_alloc()), "Es ist nicht genügend Arbeitsspeicher vorhanden.");
  // The standard containers throw length_error for a size beyond their maximum, so it is reported
  // like memory running out.
  EXPECT_EQ(systemFailureReason(std::length_error("vector")), "Es ist nicht genügend Arbeitsspeicher vorhanden.");
  EXPECT_EQ(systemFailureReason(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
            "Das Programm konnte einen Arbeitsschritt nicht beginnen. Das System hat gerade keine Mittel dafür frei.");
  // An empty reason means the system is not to blame, which leaves the wording to the caller.
  EXPECT_EQ(systemFailureReason(std::runtime_error("x")), "");
  EXPECT_EQ(systemFailureReason(CArchiveException(CArchiveException::badFormat, "count")), "");
  EXPECT_EQ(writeFailureReason(CArchiveException(CArchiveException::writeFailed, "Der Datenträger ist voll.", ENOSPC)),
            "Der Datenträger ist voll.");

  // Gives the system's error number and the text of the failure, or -1 when nothing was thrown, so
  // both are compared in one step.
  const auto failure = [](const std::function<void()>& f) -> std::pair<int, std::string> {
    try {
      f();
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.cause(), CArchiveException::writeFailed);
      return {e.systemError(), e.what()};
    }
    return {-1, "no exception"};
  };
  const std::pair<int, std::string> full{ENOSPC, "Der Datenträger ist voll."};
  if (std::filesystem::exists("/dev/full")) {
    // The system's own full disk: a small write waits in the buffer until
    // the flush or the close, a large one fails at once.
    for (const char* when : {"flush", "close", "write"}) {
      SCOPED_TRACE(when);
      CDiskFile file;
      ASSERT_TRUE(file.open("/dev/full", CDiskFile::modeCreate));
      // One megabyte is more than the stream buffers, so write() itself meets the full device; ten
      // bytes fit and fail later.
      const std::vector<uint8_t> bytes(std::string(when) == "write" ? 1 << 20 : 10, 7);
      EXPECT_EQ(failure([&] {
                  file.write(bytes.data(), bytes.size());
                  if (std::string(when) == "flush") file.flush();
                  file.close();
                }),
                full);
      file.abandon();
    }
  }
  // A disk that fails after 3 bytes, with another cause.
  const std::string path = std::string(QS_TEST_OUT_DIR) + "/failing-disk.bin";
  CDiskFile file;
  ASSERT_TRUE(file.open(path, CDiskFile::modeCreate));
  {
    const ScopedFullDisk disk(3, EIO);
    file.write("ab", 2);
    // "ab" used two of the three bytes, so "c" still gets through and "d" meets the error.
    EXPECT_EQ(failure([&] { file.write("cd", 2); }),
              (std::pair<int, std::string>{EIO, "Der Datenträger meldet einen Ein-/Ausgabefehler."}));
  }
  file.close();
  std::ifstream in(path, std::ios::binary);
  // The close after the disk works again must not throw, nor write the "d" that was refused.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");
  std::filesystem::remove(path);
}
