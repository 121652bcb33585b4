#include "framework/fuzz/FuzzSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The fuzz targets' seeds and inputs: a file that cannot be written, or not
// whole, ends the process rather than leave the target an empty input.
TEST(FuzzSupport, ASeedThatCannotBeWrittenEndsTheProcess) {
  EXPECT_EXIT(qsfuzz::writeSeed("/nonexistent-folder", "seed", {1, 2, 3}), testing::ExitedWithCode(1),
              "qsfuzz: cannot write /nonexistent-folder/seed: No such file or directory");
  // A full disk: the open succeeds, the bytes fail on their way out.
  EXPECT_EXIT(qsfuzz::writeSeed("/dev", "full", std::vector<uint8_t>(100, 7)), testing::ExitedWithCode(1),
              "qsfuzz: cannot write /dev/full: No space left on device");
}

TEST(FuzzSupport, ASeedIsWrittenWhole) {
  const std::filesystem::path dir = std::filesystem::path(QS_TEST_OUT_DIR) / "fuzz-support";
  std::filesystem::create_directories(dir);
  for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{}, std::vector<uint8_t>(70000, 0xA5)}) {
    qsfuzz::writeSeed(dir.c_str(), "seed", data);
    std::ifstream in(dir / "seed", std::ios::binary);
    const std::vector<uint8_t> back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(back, data);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
