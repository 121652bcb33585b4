// Recognition-profile database files ("RecogProfileDB0.cfg",
// "RecogProfileDB2.cfg") read from outside bytes, appended to a database
// that holds entries already.
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/RecogProfDatabase.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVoiceRecog vr;
  CRecogProfDatabase db;
  db.addProfile("Laute", vr);
  try {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(file, CArchive::load);
    db.serialize(ar, vr, 2);
  } catch (const CArchiveException&) {
    // A refused file ends the input normally; other exceptions are not caught and show up as
    // failures.
    return 0;
  }
  std::vector<double> rel;
  // Relative weights divide by the sum of the four, so loaded weights meet that division here. The
  // null total covers the call without a sum.
  for (int i = 0; i < db.getNumProfiles(); ++i) db.getProfile(i)->evaluateAttrValues(rel, nullptr);
  // A list of its own, since copying and renaming change the database during the loop.
  const std::vector<std::string> names = db.getProfileNames();
  for (const std::string& name : names) {
    db.copyProfile(name, name + " 2");
    db.renameProfile(name, name + " 3");
  }
  CMemFile out;
  CArchive ar(out, CArchive::store);
  // Writes the loaded and edited profiles once more; the bytes are dropped, as only the storing
  // itself is exercised.
  db.serialize(ar, vr, 0);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CVoiceRecog vr;
  CRecogProfDatabase db;
  db.setPredefEntriesEditable(true);
  db.addProfile("Klavier [Std]", vr);
  db.addProfile("Bass", vr);
  db.findProfile("Klavier [Std]")->instrumentName = "Klavier [Std]";
  // One seed per selection value, so the inputs start from each of the three stored forms.
  for (int selection : {0, 1, 2}) {
    CMemFile f;
    CArchive ar(f, CArchive::store);
    db.serialize(ar, vr, selection);
    qsfuzz::writeFile(std::string(dir) + "/profdb-" + std::to_string(selection) + ".cfg", f.data());
  }
}
