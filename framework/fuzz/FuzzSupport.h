#pragma once
// Helpers of the fuzz targets (<folder>/fuzz/<Name>Fuzz.cpp): archives over
// the input bytes, seed files made with the program's own writers, and
// temporary files for readers that open a path.
#include "platform/Archive.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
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

// Saves doc, opens the bytes in a new Doc and saves that: a save the
// program cannot open again, or one that opens as something else, aborts.
template <class Doc>
void checkSavedOpensAsSaved(Doc& doc) {
  const std::vector<uint8_t> saved = store([&](CArchive& ar) { doc.Serialize(ar); });
  Doc back;
  try {
    CMemFile file(saved);
    CArchive ar(file, CArchive::load);
    back.Serialize(ar);
  } catch (...) {
    std::abort();
  }
  if (store([&](CArchive& ar) { back.Serialize(ar); }) != saved) std::abort();
}

// Writes the file whole, or ends the process with exit status 1: a seed or
// an input left unwritten would have the target start from, or read,
// something else, and pass having tested nothing.
inline void writeFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool whole = f && (size == 0 || std::fwrite(data, 1, size, f) == size);
  if (f && std::fclose(f) != 0) whole = false;
  if (!whole) {
    std::fprintf(stderr, "qsfuzz: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(1);
  }
}
inline void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  writeFile(path, data.data(), data.size());
}
inline void writeFile(const std::string& path, const std::string& text) { writeFile(path, text.data(), text.size()); }
// A mode byte that the target reads first, then the stored bytes.
inline void writeFile(const std::string& path, uint8_t mode, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> all;
  all.reserve(data.size() + 1);
  all.push_back(mode);
  all.insert(all.end(), data.begin(), data.end());
  writeFile(path, all);
}

inline void writeSeed(const char* dir, const std::string& name, const std::vector<uint8_t>& data) {
  writeFile(std::string(dir) + "/" + name, data);
}

// The folder for a target's files: $TMPDIR, else /tmp.
inline std::string tempBase() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// A folder of its own for targets that need files on disk, made on
// construction and removed with its contents on destruction (a function-local
// static: at the end of the process). The name is random but of fixed length,
// so that path lengths do not differ between runs.
class TempDir {
 public:
  TempDir() {
    std::string name = tempBase() + "/qsfuzz-XXXXXX";
    if (!mkdtemp(name.data())) {
      std::perror("qsfuzz: mkdtemp");
      std::abort();
    }
    m_path = name;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  // Removes what an earlier input left, so that every input starts alike.
  void clear() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_path, ec))
      std::filesystem::remove_all(entry.path(), ec);
  }

 private:
  std::string m_path;
};

// A file of the input bytes for readers that take a path; one per process,
// reused by every input and removed with the object.
class TempFile {
 public:
  explicit TempFile(const char* suffix) : m_path(m_dir / (std::string("input") + suffix)) {}
  const std::string& write(const uint8_t* data, size_t size) {
    writeFile(m_path, bytes(data, size));
    return m_path;
  }
  const std::string& path() const { return m_path; }

 private:
  TempDir m_dir;
  std::string m_path;
};

}  // namespace qsfuzz
