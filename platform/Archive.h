#pragma once
#include <bit>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// Byte-exact archives in the layout of the stored files: little-endian
// integers, IEEE floats, strings in code page 1252 behind a length prefix.

class CArchiveException : public std::runtime_error {
 public:
  enum Cause { endOfFile, writeFailed, badFormat };
  // what is the German text the user reads; a failed write of a disk file
  // gives the system's error number and, as what, writeErrorText of it.
  CArchiveException(Cause cause, const std::string& what, int systemError = 0)
      : std::runtime_error(what), m_cause(cause), m_systemError(systemError) {}
  Cause cause() const { return m_cause; }
  // errno of the failed write, flush or close; 0 when there is none.
  int systemError() const { return m_systemError; }

 private:
  Cause m_cause;
  int m_systemError;
};

// Why the system failed a write, as a German sentence: "Der Datenträger ist
// voll." for a full disk or a used-up quota, the system's reason otherwise.
std::string writeErrorText(int systemError);

// Why a write failed with ex, as a German sentence for the user: the text of
// a failed write, else systemFailureReason.
std::string writeFailureReason(const std::exception& ex);
// Why a load or save ended with ex where the file is not at fault, as a
// German sentence: memory that ran out (std::bad_alloc, std::length_error)
// or work the system would not start (std::system_error); empty otherwise.
std::string systemFailureReason(const std::exception& ex);
// "Es ist nicht genügend Arbeitsspeicher vorhanden.": memory ran out.
extern const char* const kOutOfMemoryReason;

// The call that hands a disk file's bytes to the system (std::fwrite).
// Tests replace it to make a disk fill up or fail; null puts fwrite back.
// Returns the call before.
using FileWriteCall = size_t (*)(const void* buf, size_t size, size_t count, std::FILE* fp);
FileWriteCall replaceFileWrite(FileWriteCall call);

// The call that opens a disk file (std::fopen), replaced by tests in the
// same way to make an open fail with a chosen errno.
using FileOpenCall = std::FILE* (*)(const char* path, const char* mode);
FileOpenCall replaceFileOpen(FileOpenCall call);

// The storage an archive reads from or writes to.
class CFile {
 public:
  virtual ~CFile() = default;
  // Returns the bytes read; fewer than n only at the end.
  virtual size_t read(void* buf, size_t n) = 0;
  // Throws CArchiveException(writeFailed) when not all bytes were written.
  virtual void write(const void* buf, size_t n) = 0;
  virtual uint64_t getPosition() const = 0;
  virtual uint64_t getLength() const = 0;
  virtual void seek(uint64_t pos) = 0;
  virtual void flush() {}
};

class CDiskFile : public CFile {
 public:
  enum OpenMode { modeRead, modeCreate, modeReadWrite };
  CDiskFile() = default;
  ~CDiskFile() override;
  CDiskFile(const CDiskFile&) = delete;
  CDiskFile& operator=(const CDiskFile&) = delete;

  // Path in UTF-8. False when the file cannot be opened.
  bool open(const std::string& path, OpenMode mode);
  // Takes over fd, open for writing, as the file path. False (fd closed)
  // when that fails.
  bool attach(int fd, const std::string& path);
  // Flushes and closes; throws CArchiveException(writeFailed) when the
  // flush of written data fails.
  void close();
  // Closes without flushing checks, for a file that is being given up.
  void abandon();
  bool isOpen() const { return m_fp != nullptr; }
  const std::string& path() const { return m_path; }

  size_t read(void* buf, size_t n) override;
  void write(const void* buf, size_t n) override;
  uint64_t getPosition() const override;
  uint64_t getLength() const override;
  void seek(uint64_t pos) override;
  void flush() override;

 private:
  std::FILE* m_fp = nullptr;
  std::string m_path;
};

class CMemFile : public CFile {
 public:
  CMemFile() = default;
  explicit CMemFile(std::vector<uint8_t> data) : m_data(std::move(data)) {}

  const std::vector<uint8_t>& data() const { return m_data; }
  std::vector<uint8_t> detach() { m_pos = 0; return std::move(m_data); }

  size_t read(void* buf, size_t n) override;
  void write(const void* buf, size_t n) override;
  uint64_t getPosition() const override { return m_pos; }
  uint64_t getLength() const override { return m_data.size(); }
  void seek(uint64_t pos) override { m_pos = static_cast<size_t>(pos); }

 private:
  std::vector<uint8_t> m_data;
  size_t m_pos = 0;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile& file, Mode mode) : m_file(file), m_mode(mode) {}

  bool IsLoading() const { return m_mode == load; }
  bool IsStoring() const { return m_mode == store; }
  CFile& GetFile() { return m_file; }

  void Write(const void* buf, size_t n) { m_file.write(buf, n); }
  // Like the stored format's readers expect: may return fewer bytes at the end.
  size_t Read(void* buf, size_t n) { return m_file.read(buf, n); }
  // Reads exactly n bytes or throws CArchiveException(endOfFile).
  void readExact(void* buf, size_t n);
  // Bytes between the position and the end (loaders check counts with it).
  uint64_t bytesLeft() const;
  void Flush() { m_file.flush(); }

  CArchive& operator<<(int8_t v) { return put(v); }
  CArchive& operator<<(uint8_t v) { return put(v); }
  CArchive& operator<<(int16_t v) { return put(v); }
  CArchive& operator<<(uint16_t v) { return put(v); }
  CArchive& operator<<(int32_t v) { return put(v); }
  CArchive& operator<<(uint32_t v) { return put(v); }
  CArchive& operator<<(int64_t v) { return put(v); }
  CArchive& operator<<(uint64_t v) { return put(v); }
  CArchive& operator<<(float v) { return put(v); }
  CArchive& operator<<(double v) { return put(v); }
  // UTF-8 text, stored as code page 1252 behind the length prefix.
  CArchive& operator<<(const std::string& s);
  CArchive& operator<<(const char* s) { return *this << std::string(s); }

  CArchive& operator>>(int8_t& v) { return get(v); }
  CArchive& operator>>(uint8_t& v) { return get(v); }
  CArchive& operator>>(int16_t& v) { return get(v); }
  CArchive& operator>>(uint16_t& v) { return get(v); }
  CArchive& operator>>(int32_t& v) { return get(v); }
  CArchive& operator>>(uint32_t& v) { return get(v); }
  CArchive& operator>>(int64_t& v) { return get(v); }
  CArchive& operator>>(uint64_t& v) { return get(v); }
  CArchive& operator>>(float& v) { return get(v); }
  CArchive& operator>>(double& v) { return get(v); }
  // Accepts 1252 strings and the UTF-16 form; the result is UTF-8.
  CArchive& operator>>(std::string& s);

  // One call for both directions, as the records' serialize operations use.
  template <typename T>
  void io(T& v) {
    if (IsStoring()) *this << v; else *this >> v;
  }

  // Element counts of stored arrays: u16, or 0xFFFF and a u32.
  void WriteCount(uint32_t n);
  uint32_t ReadCount();

  // A reader that would rather keep a document with a damaged value than
  // lose it asks loaders to repair such values (to a default or into their
  // range) where they would otherwise refuse the archive. Loaders count
  // every value they repair, so the reader can tell the user's data changed.
  void setRepairValues(bool on) { m_repairValues = on; }
  bool repairsValues() const { return m_repairValues; }
  void noteRepair() { ++m_repairs; }
  int repairCount() const { return m_repairs; }
  // v when it lies in lo..hi, else dflt, counted as a repair.
  template <typename T>
  T inRangeOr(T v, T lo, T hi, T dflt) {
    if (v >= lo && v <= hi) return v;
    noteRepair();
    return dflt;
  }
  // v moved into lo..hi, counted as a repair when it moved.
  template <typename T>
  T clampInto(T v, T lo, T hi) {
    return inRangeOr(v, lo, hi, v < lo ? lo : hi);
  }

 private:
  template <typename T>
  CArchive& put(T v) {
    // The stored layout is little-endian, as is every machine this runs on.
    static_assert(std::endian::native == std::endian::little);
    m_file.write(&v, sizeof v);
    return *this;
  }
  template <typename T>
  CArchive& get(T& v) {
    readExact(&v, sizeof v);
    return *this;
  }
  uint64_t readStringLength(int& charSize);

  CFile& m_file;
  Mode m_mode;
  bool m_repairValues = false;
  int m_repairs = 0;
};
