#pragma once
#include <string>
#include <vector>

// Packing files into a zip archive (libzip). The four calls keep the shape
// of the packing library the exports were written against: open, set the
// level, add files, close. Paths and names are UTF-8 C strings.

struct ZipArchiveHandle;
using ZIPHANDLE = ZipArchiveHandle*;

// Starts a new archive at path (an existing file is replaced on close);
// null when the archive cannot be created there.
ZIPHANDLE ZipOpen(const char* path);
// The compression level of the following additions, 0 (stored) to 9 (the
// highest); program-wide, as the packing library keeps it.
void ZipSetCompression(int level);
// Adds the file source under nameInArchive ("\" becomes "/"); non-zero on
// success. The file is read when the archive is closed.
int ZipAddFile(ZIPHANDLE handle, const char* source, const char* nameInArchive);
// Writes and closes the archive, or discards it when an addition failed;
// non-zero when the archive was written. The handle is gone afterwards.
int ZipClose(ZIPHANDLE handle);

// Packs one file into a new archive at the highest level. On failure false
// and a German text in *error (no archive is left behind).
bool zipFiles(const std::string& archivePath, const std::string& sourcePath,
              const std::string& nameInArchive, std::string* error);
// The same for several files; sources and names pair up by index.
bool zipFiles(const std::string& archivePath, const std::vector<std::string>& sourcePaths,
              const std::vector<std::string>& namesInArchive, std::string* error);

// Packs content as the one file nameInArchive into an archive held in
// memory (*archive), at the highest level; nothing is written to disk, so a
// killed program leaves no temporary file of the packer behind. On failure
// false and a German text in *error.
bool zipToMemory(const std::string& content, const std::string& nameInArchive,
                 std::string* archive, std::string* error);
