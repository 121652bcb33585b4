#pragma once
// Saving and loading a project through memory, and a fixture that answers
// its messages and restores the document options.
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/Error.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace spektrum_file {

inline std::vector<uint8_t> save(CSpektrumDok& doc) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  doc.Serialize(ar);
  return f.data();
}

// What the last damaged archive said.
inline std::string lastArchiveError;

// 0 loaded, 1 refused after telling why, 2 damaged archive.
inline int load(CSpektrumDok& doc, const std::vector<uint8_t>& bytes) {
  CMemFile f(bytes);
  CArchive ar(f, CArchive::load);
  try {
    doc.Serialize(ar);
  } catch (const CUserException&) {
    return 1;
  } catch (const CArchiveException& e) {
    lastArchiveError = e.what();
    return 2;
  }
  return 0;
}

class Fixture : public ::testing::Test {
 protected:
  Fixture() : m_scope(messages) { saved = docOptions(); }
  ~Fixture() override { docOptions() = saved; }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& s : messages.shown()) out.push_back(s.text);
    return out;
  }
  ScriptedMessageService messages;
  CDocOptions saved;

 private:
  ScopedMessageService m_scope;
};

}  // namespace spektrum_file
