/*
 * Packs files or a string into zip archives through libzip. The disk path runs from ZipOpen
 * through any number of ZipAddFile calls to ZipClose, which writes the archive; one failed add
 * marks the handle, and the close then discards everything. zipFiles drives that sequence and
 * turns failures into a message. zipToMemory builds a one-entry archive in a buffer instead and
 * shares only addSource with the disk path.
 */
#include "framework/ZipPacker.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include <unistd.h>

struct ZipArchiveHandle {
  zip_t* archive = nullptr;
  bool failed = false;
};

namespace {
// Shared by all handles and read at each ZipAddFile, so a new level affects later adds only.
std::atomic<int> g_compressionLevel{9};

// libzip writes nothing before the close; whether the archive can be made
// is checked now so that a bad path fails at the open, as expected.
bool canCreate(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "out/a.zip" checks "out", "a.zip" checks "." and "/a.zip" checks "/".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  return ::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0;
}

// Adds src (taken over, also on failure) under the name, with '\\' as '/',
// at the compression level (0 stored).
bool addSource(zip_t* archive, zip_source_t* src, const std::string& nameInArchive, int level) {
  std::string name = nameInArchive;
  std::replace(name.begin(), name.end(), '\\', '/');
  // ZIP_FL_OVERWRITE lets a second entry of the same name replace the first. libzip owns src only
  // when this succeeds, hence the free below.
  const zip_int64_t index = zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(src);
    return false;
  }
  // Level 0 needs its own method, because libzip takes 0 with deflate as its default level.
  const zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  // The archive owns src by now, so a failure here must not free it; the caller discards the
  // archive.
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method,
                                  static_cast<zip_uint32_t>(level)) == 0;
}
}  // namespace

ZIPHANDLE ZipOpen(const char* path) {
  if (!path || !*path || !canCreate(path)) return nullptr;
  int err = 0;
  zip_t* archive = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!archive) return nullptr;
  return new ZipArchiveHandle{archive, false};
}

void ZipSetCompression(int level) { g_compressionLevel.store(std::clamp(level, 0, 9)); }

int ZipAddFile(ZIPHANDLE handle, const char* source, const char* nameInArchive) {
  if (!handle) return 0;
  auto fail = [handle] {
    handle->failed = true;
    return 0;
  };
  if (!source || !nameInArchive || !*nameInArchive) return fail();
  // zip_source_file only notices a missing file at the close.
  if (std::FILE* f = std::fopen(source, "rb"))
    std::fclose(f);
  else
    return fail();
  // The range 0, -1 means the whole file. Its data are read at the close, so the source must stay
  // in place until ZipClose.
  zip_source_t* src = zip_source_file(handle->archive, source, 0, -1);
  if (!src || !addSource(handle->archive, src, nameInArchive, g_compressionLevel.load())) return fail();
  return 1;
}

// The handle is gone afterwards whatever the result.
int ZipClose(ZIPHANDLE handle) {
  if (!handle) return 0;
  int ok = 0;
  if (handle->failed) {
    zip_discard(handle->archive);
  } else if (zip_close(handle->archive) == 0) {
    ok = 1;
  } else {
    // A failed zip_close leaves the archive open, so it still has to be released.
    zip_discard(handle->archive);
  }
  delete handle;
  return ok;
}

bool zipFiles(const std::string& archivePath, const std::string& sourcePath,
              const std::string& nameInArchive, std::string* error) {
  return zipFiles(archivePath, std::vector<std::string>{sourcePath},
                  std::vector<std::string>{nameInArchive}, error);
}

bool zipFiles(const std::string& archivePath, const std::vector<std::string>& sourcePaths,
              const std::vector<std::string>& namesInArchive, std::string* error) {
  const std::string cannotCreate =
      "Fehler beim Packen: Kann Zip-Archiv '" + archivePath + "' nicht anlegen.";
  ZIPHANDLE handle = ZipOpen(archivePath.c_str());
  if (!handle) {
    if (error) *error = cannotCreate;
    return false;
  }
  ZipSetCompression(9);
  bool ok = true;
  for (size_t i = 0; i < sourcePaths.size() && ok; ++i) {
    // With three sources and two names the third gets an empty name, which ZipAddFile refuses, and
    // the whole archive fails.
    const std::string name = i < namesInArchive.size() ? namesInArchive[i] : std::string();
    if (!ZipAddFile(handle, sourcePaths[i].c_str(), name.c_str())) {
      if (error)
        *error = "Fehler beim Packen: Kann dem Zip-Archiv die Datei '" + sourcePaths[i] +
                 "' als '" + name + "' nicht zufügen.";
      ok = false;
    }
  }
  // A failed close has written no archive: that is a failure too.
  if (!ZipClose(handle) && ok) {
    // Reached only when every add succeeded; otherwise the message naming the file stays.
    if (error) *error = cannotCreate;
    ok = false;
  }
  return ok;
}

bool zipToMemory(const std::string& content, const std::string& nameInArchive,
                 std::string* archive, std::string* error) {
  // Callers pass only what they still own, null for the rest.
  const auto fail = [&](zip_t* za, zip_source_t* memory) {
    if (za) zip_discard(za);
    if (memory) zip_source_free(memory);
    if (error) *error = "Fehler beim Packen: Kann Zip-Archiv nicht anlegen.";
    return false;
  };
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_error_fini(&ze);
  if (!memory) return fail(nullptr, nullptr);
  zip_error_init(&ze);
  // On success the archive takes over the reference to memory; on failure it stays here.
  zip_t* za = zip_open_from_source(memory, ZIP_CREATE | ZIP_TRUNCATE, &ze);
  zip_error_fini(&ze);
  if (!za) return fail(nullptr, memory);
  // The buffer outlives the archive so that its bytes can be read back.
  zip_source_keep(memory);
  // The final 0 leaves the bytes owned by content, which zip_close reads.
  zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
  if (!src || !addSource(za, src, nameInArchive, 9)) return fail(za, memory);
  if (zip_close(za) != 0) return fail(za, memory);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(memory, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      zip_source_open(memory) != 0)
    return fail(nullptr, memory);
  std::string bytes(static_cast<size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(memory, bytes.data(), st.size);
  zip_source_close(memory);
  zip_source_free(memory);
  // The sign is tested first, since the cast would turn -1 into a huge number. *archive is
  // assigned only after a complete read.
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
    if (error) *error = "Fehler beim Packen: Kann Zip-Archiv nicht anlegen.";
    return false;
  }
  *archive = std::move(bytes);
  return true;
}
