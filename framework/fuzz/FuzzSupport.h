#pragma once
// Helpers of the fuzz targets (<folder>/fuzz/<Name>Fuzz.cpp): archives over
// the input bytes, seed files made with the program's own writers, and a
// temporary file for readers that open a path.
#include "platform/Archive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace qsfuzz {

inline std::vector<uint8_t> bytes(const uint8_t* data, size_t size) {
  return std::vector<uint8_t>(data, data + size);
}

// Runs load on an archive over the bytes; false when it refused them.
inline bool load(const uint8_t* data, size_t size, const std::function<void(CArchive&)>& load) {
  CMemFile file(bytes(data, size));
  CArchive ar(file, CArchive::load);
  try {
    load(ar);
  } catch (const CArchiveException&) {
    return false;
  }
  return true;
}

// The bytes store writes.
inline std::vector<uint8_t> store(const std::function<void(CArchive&)>& store) {
  CMemFile file;
  CArchive ar(file, CArchive::store);
  store(ar);
  return file.detach();
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void writeSeed(const char* dir, const std::string& name, const std::vector<uint8_t>& data) {
  writeFile(std::string(dir) + "/" + name, data);
}

// A file of the input bytes for readers that take a path; removed with the
// object. One per process, reused by every input.
class TempFile {
 public:
  explicit TempFile(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qsfuzz-" + std::to_string(getpid()) + suffix;
  }
  ~TempFile() { std::remove(m_path.c_str()); }
  const std::string& write(const uint8_t* data, size_t size) {
    writeFile(m_path, bytes(data, size));
    return m_path;
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace qsfuzz
