#include "core/startup/graphics_device.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorn {
namespace {

namespace fs = std::filesystem;

class GraphicsDevice : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorn-devices-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    devices_ = pattern;
  }
  void TearDown() override { fs::remove_all(devices_); }

  void make(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      fs::create_directories((devices_ / name).parent_path());
      std::ofstream(devices_ / name).put('\0');
    }
  }

  fs::path devices_;
};

TEST_F(GraphicsDevice, FoundByARenderNodeOrNvidiasControlDevice) {
  const struct {
    std::vector<std::string> names;
    bool device;
  } cases[] = {
      {{}, false},                              // no DRM at all: a virtual machine or Xvfb
      {{"dri/card0"}, false},                   // a display-only driver such as simpledrm
      {{"dri/card0", "dri/renderD128"}, true},  // any GPU driver of the kernel
      {{"dri/renderD129"}, true},               //
      {{"nvidiactl", "nvidia0"}, true},         // NVIDIA's driver without its DRM module
  };
  for (const auto& c : cases) {
    fs::remove_all(devices_);
    fs::create_directories(devices_);
    make(c.names);
    EXPECT_EQ(has_graphics_device(devices_), c.device) << testing::PrintToString(c.names);
  }
}

TEST_F(GraphicsDevice, AFolderThatCannotBeListedCountsAsADevice) {
  // Not a folder: listing it fails with another error than its absence.
  make({"dri"});
  EXPECT_TRUE(has_graphics_device(devices_));
}

}  // namespace
}  // namespace vorn
