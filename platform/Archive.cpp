/*
 * Carries numbers and texts between the program and a byte store, on disk or in memory, and words
 * failures as German sentences. Values pass through CArchive to the CFile it refers to; a short
 * read there becomes an endOfFile exception, a failed disk write a writeFailed one that keeps
 * errno. Disk writes, and opens by path, go through two replaceable pointers shared by the whole
 * process. Written bytes may wait in the stdio buffer, so a saved file is complete only once
 * CDiskFile::close has returned without throwing.
 */
#include "platform/Archive.h"

#include "platform/CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include <unistd.h>

namespace {

size_t systemWrite(const void* buf, size_t size, size_t count, std::FILE* fp) {
  return std::fwrite(buf, size, count, fp);
}

// Atomic, so that a replacement and a write on another thread do not race for the pointer. It
// never holds null: replaceFileWrite puts systemWrite there instead, which is why CDiskFile::write
// calls it unchecked.
std::atomic<FileWriteCall> g_fileWrite{systemWrite};

std::FILE* systemOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

std::atomic<FileOpenCall> g_fileOpen{systemOpen};

[[noreturn]] void throwWriteFailed(int error) {
  throw CArchiveException(CArchiveException::writeFailed, writeErrorText(error), error);
}

}  // namespace

const char* const kOutOfMemoryReason = "Es ist nicht genügend Arbeitsspeicher vorhanden.";

std::string writeErrorText(int systemError) {
  switch (systemError) {
    case 0: return "Die Daten konnten nicht vollständig geschrieben werden.";
    case ENOSPC:
    case EDQUOT: return "Der Datenträger ist voll.";
    case EIO: return "Der Datenträger meldet einen Ein-/Ausgabefehler.";
    case EROFS: return "Der Datenträger ist schreibgeschützt.";
    case EFBIG: return "Die Datei wird größer, als der Datenträger oder das System erlaubt.";
    case EACCES:
    case EPERM: return "Das System verweigert den Zugriff.";
    case ENOMEM: return kOutOfMemoryReason;
    case ENXIO:
    case ENODEV: return "Das Gerät ist nicht mehr verfügbar.";
    case EPIPE: return "Der Empfänger der Daten ist nicht mehr da.";
    case ETIMEDOUT: return "Der Datenträger antwortet nicht.";
    case ESTALE: return "Die Datei ist auf dem Netzlaufwerk nicht mehr vorhanden.";
    case ENOENT: return "Die Datei oder ihr Ordner ist nicht mehr vorhanden.";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner.";
    case EISDIR: return "Unter diesem Namen steht ein Ordner.";
    case EEXIST: return "Unter diesem Namen steht schon eine Datei.";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang.";
    case ELOOP: return "Der Pfad enthält zu viele Verknüpfungen.";
    case EMFILE:
    case ENFILE: return "Es sind zu viele Dateien geöffnet.";
    case EMLINK: return "Der Ordner kann keine weiteren Einträge aufnehmen.";
    case EBADF: return "Die Datei ist nicht zum Schreiben geöffnet.";
    case EBUSY:
    case ETXTBSY: return "Die Datei oder das Gerät wird gerade benutzt.";
    case EAGAIN: return "Das System hat gerade keine Mittel dafür frei.";
    case EINTR: return "Der Vorgang wurde unterbrochen.";
    case EINVAL: return "Der Name oder die Angabe ist für diesen Datenträger ungültig.";
    case EXDEV: return "Die Datei liegt auf einem anderen Datenträger.";
    case ENOTCONN:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNRESET:
    case ECONNABORTED: return "Die Verbindung zum Netzlaufwerk ist unterbrochen.";
    default: break;
  }
  // No text of our own: the system's name of the error, which a search or
  // an administrator understands.
  const char* name = strerrorname_np(systemError);
  return std::string("Das System meldet den Fehler ") +
         (name ? std::string(name) : "Nr. " + std::to_string(systemError)) + ".";
}

std::string writeFailureReason(const std::exception& ex) {
  if (const auto* archive = dynamic_cast<const CArchiveException*>(&ex))
    return archive->cause() == CArchiveException::writeFailed ? archive->what() : std::string();
  return systemFailureReason(ex);
}

std::string systemFailureReason(const std::exception& ex) {
  if (dynamic_cast<const std::bad_alloc*>(&ex) || dynamic_cast<const std::length_error*>(&ex))
    return kOutOfMemoryReason;
  if (const auto* system = dynamic_cast<const std::system_error*>(&ex)) {
    // std::thread and the locks: work that could not be started.
    const int error = system->code().value();
    return std::string("Das Programm konnte einen Arbeitsschritt nicht beginnen. ") +
           (error == ENOMEM ? kOutOfMemoryReason : writeErrorText(error));
  }
  return {};
}

FileWriteCall replaceFileWrite(FileWriteCall call) { return g_fileWrite.exchange(call ? call : systemWrite); }

FileOpenCall replaceFileOpen(FileOpenCall call) { return g_fileOpen.exchange(call ? call : systemOpen); }

// A destructor cannot report a failed flush, so the result of fclose is dropped here. Whoever
// wrote data calls close() first to learn whether it reached the system.
CDiskFile::~CDiskFile() {
  if (m_fp) std::fclose(m_fp);
}

bool CDiskFile::open(const std::string& path, OpenMode mode) {
  if (m_fp) std::fclose(m_fp);
  const char* m = mode == modeRead ? "rb" : mode == modeCreate ? "wb" : "r+b";
  m_fp = g_fileOpen.load()(path.c_str(), m);
  m_path = path;
  return m_fp != nullptr;
}

bool CDiskFile::attach(int fd, const std::string& path) {
  if (m_fp) std::fclose(m_fp);
  m_fp = fdopen(fd, "wb");
  // fdopen takes the descriptor over only when it succeeds; on failure it is closed here, so the
  // caller never has to.
  if (!m_fp) ::close(fd);
  m_path = path;
  return m_fp != nullptr;
}

void CDiskFile::close() {
  if (!m_fp) return;
  // The first failure is the cause: a close after a failed flush fails too.
  bool failed = std::fflush(m_fp) != 0;
  int error = failed ? errno : 0;
  if (std::fclose(m_fp) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  // Cleared before the throw: abandon() and the destructor then find no stream and cannot close it
  // twice.
  m_fp = nullptr;
  if (failed) throwWriteFailed(error);
}

void CDiskFile::abandon() {
  if (m_fp) std::fclose(m_fp);
  m_fp = nullptr;
}

size_t CDiskFile::read(void* buf, size_t n) {
  if (!m_fp || n == 0) return 0;
  return std::fread(buf, 1, n, m_fp);
}

void CDiskFile::write(const void* buf, size_t n) {
  if (!m_fp) throwWriteFailed(EBADF);
  // A short write need not set errno. Cleared first, a stale value cannot pass for the cause, and
  // 0 gives the general text of writeErrorText.
  errno = 0;
  if (g_fileWrite.load()(buf, 1, n, m_fp) != n) throwWriteFailed(errno);
}

uint64_t CDiskFile::getPosition() const {
  if (!m_fp) return 0;
  const long long p = ftello(m_fp);
  return p < 0 ? 0 : static_cast<uint64_t>(p);
}

uint64_t CDiskFile::getLength() const {
  if (!m_fp) return 0;
  // The length is found by moving to the end and back, so the position is unchanged afterwards.
  // ftello gives -1 where the stream cannot seek, which is reported as length 0.
  const off_t here = ftello(m_fp);
  fseeko(m_fp, 0, SEEK_END);
  const off_t end = ftello(m_fp);
  fseeko(m_fp, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

void CDiskFile::seek(uint64_t pos) {
  if (m_fp) fseeko(m_fp, static_cast<off_t>(pos), SEEK_SET);
}

void CDiskFile::flush() {
  if (m_fp && std::fflush(m_fp) != 0) throwWriteFailed(errno);
}

size_t CMemFile::read(void* buf, size_t n) {
  // seek may have put the position past the end; the test keeps the subtraction from wrapping.
  // With 10 bytes, position 8 and n 5, two bytes are copied.
  const size_t avail = m_pos < m_data.size() ? m_data.size() - m_pos : 0;
  const size_t k = n < avail ? n : avail;
  if (k) std::memcpy(buf, m_data.data() + m_pos, k);
  m_pos += k;
  return k;
}

void CMemFile::write(const void* buf, size_t n) {
  // Grows only when the write passes the end; before it, bytes are overwritten. resize fills a gap
  // with zeros: size 4, position 6 and n 2 give size 8, with bytes 4 and 5 zero.
  if (m_pos + n > m_data.size()) m_data.resize(m_pos + n);
  if (n) std::memcpy(m_data.data() + m_pos, buf, n);
  m_pos += n;
}

void CArchive::readExact(void* buf, size_t n) {
  if (m_file.read(buf, n) != n)
    throw CArchiveException(CArchiveException::endOfFile, "unerwartetes Ende der Daten");
}

uint64_t CArchive::bytesLeft() const {
  const uint64_t len = m_file.getLength(), pos = m_file.getPosition();
  return len > pos ? len - pos : 0;
}

CArchive& CArchive::operator<<(const std::string& s) {
  // The prefix counts 1252 bytes, not UTF-8 bytes: "Käse" takes 5 bytes in memory and is stored
  // with length 4.
  const std::string bytes = cp1252::fromUtf8(s);
  const uint64_t n = bytes.size();
  // The length takes the shortest form that fits; a field of all ones is the escape to the next
  // wider one. 300 is stored as FF 2C 01. The u16 form stops below 0xFFFE because readStringLength
  // takes that value for the UTF-16 marker, so 65534 already goes into the u32 form.
  if (n < 0xFF) {
    *this << static_cast<uint8_t>(n);
  } else if (n < 0xFFFE) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(n);
  } else if (n < 0xFFFFFFFFull) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF)
          << static_cast<uint32_t>(n);
  } else {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF)
          << static_cast<uint32_t>(0xFFFFFFFF) << n;
  }
  Write(bytes.data(), bytes.size());
  return *this;
}

// Undoes the prefix of operator<<, going on to the next wider integer after a field of all ones.
// FF FE FF 05 means five UTF-16 units: the escape 0xFF, the marker 0xFFFE, then a fresh 1-byte
// length.
uint64_t CArchive::readStringLength(int& charSize) {
  charSize = 1;
  uint8_t b;
  *this >> b;
  if (b < 0xFF) return b;
  uint16_t w;
  *this >> w;
  if (w == 0xFFFE) {
    // UTF-16 marker, then the length prefix once more, in characters.
    charSize = 2;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
  }
  if (w < 0xFFFF) return w;
  uint32_t d;
  *this >> d;
  if (d < 0xFFFFFFFFu) return d;
  uint64_t q;
  *this >> q;
  return q;
}

CArchive& CArchive::operator>>(std::string& s) {
  int charSize = 1;
  // The check divides the bytes left, since a product with a huge n could overflow; 7 bytes left
  // allow 3 UTF-16 units.
  const uint64_t n = readStringLength(charSize);
  // A damaged prefix must not allocate what the archive cannot hold.
  if (n > bytesLeft() / static_cast<uint64_t>(charSize))
    throw CArchiveException(CArchiveException::endOfFile, "Zeichenkette länger als die restlichen Daten");
  if (charSize == 1) {
    std::string bytes(static_cast<size_t>(n), '\0');
    readExact(bytes.data(), bytes.size());
    s = cp1252::toUtf8(bytes);
  } else {
    std::u16string units(static_cast<size_t>(n), u'\0');
    readExact(units.data(), units.size() * 2);
    s = cp1252::utf16ToUtf8(units.data(), units.size());
  }
  return *this;
}

void CArchive::WriteCount(uint32_t n) {
  // 0xFFFF is the escape, so 65535 itself already needs the long form: FF FF, then FF FF 00 00.
  if (n < 0xFFFF) {
    *this << static_cast<uint16_t>(n);
  } else {
    *this << static_cast<uint16_t>(0xFFFF) << n;
  }
}

uint32_t CArchive::ReadCount() {
  uint16_t w;
  *this >> w;
  if (w != 0xFFFF) return w;
  uint32_t d;
  *this >> d;
  return d;
}
