/*
 * Checks which value WEBKIT_DISABLE_DMABUF_RENDERER has while the lasting switches are in force
 * and after they are cleared. Each case builds a small system tree in a temporary folder, sets or
 * unsets the user's own value, then applies what lasting_switches derives from that tree. The test
 * changes the environment of the whole process, so it saves the variable first and restores it at
 * the end.
 */
#include "core/startup/lasting_switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/startup/start_switches.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRenderer = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Returning nullopt keeps an unset variable apart from an empty one. The value is copied because a
// later setenv or unsetenv may invalidate the pointer from getenv.
std::optional<std::string> value_of(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

TEST(LastingSwitches, NvidiasOwnDriverTurnsTheDmabufRendererOffUnlessTheUserChose) {
  // mkdtemp replaces the X characters in place, so the pattern holds the real folder name
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "vorn-root-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  const std::optional<std::string> users_value = value_of(kRenderer);

  const struct {
    const char* system;
    // Only sys/module/nvidia turns the switch on: dev/dri makes no difference beside it, and
    // usr/lib/nvidia without it has no effect.
    std::vector<std::string> folders;  // under the system root
    std::optional<std::string> users;  // the user's own setting of the variable
    std::optional<std::string> expected;
  } cases[] = {
      {"NVIDIA's driver loaded", {"sys/module/nvidia", "dev/dri"}, std::nullopt, "1"},
      {"NVIDIA's driver, without its DRM module", {"sys/module/nvidia"}, std::nullopt, "1"},
      {"NVIDIA's driver, the user wants the renderer", {"sys/module/nvidia"}, "0", "0"},
      {"NVIDIA's driver, the user turned it off too", {"sys/module/nvidia"}, "1", "1"},
      {"nouveau", {"sys/module/nouveau", "sys/module/drm"}, std::nullopt, std::nullopt},
      {"NVIDIA's driver installed but not loaded",
       {"sys/module/drm", "usr/lib/nvidia"},
       std::nullopt,
       std::nullopt},
      {"no GPU at all", {"sys/module"}, std::nullopt, std::nullopt},
      {"no GPU, the user turned it off", {"sys/module"}, "1", "1"},
      {"no module folder to read", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const std::string& folder : c.folders) fs::create_directories(root / folder);
    if (c.users) {
      // The user's choice must be in place before the switches are built. A value of 0 then stays
      // 0 throughout, while an unset variable becomes 1 and is unset again by clear().
      setenv(kRenderer, c.users->c_str(), 1);
    } else {
      unsetenv(kRenderer);
    }

    StartSwitches switches(lasting_switches(root));
    EXPECT_EQ(value_of(kRenderer), c.expected) << c.system;
    switches.clear();  // leaves the user's own value, undoes ours, for the next case
    EXPECT_EQ(value_of(kRenderer), c.users) << c.system;
  }

  fs::remove_all(root);
  // If the variable was unset at the start, nothing needs doing, because the last case leaves it
  // unset.
  if (users_value) setenv(kRenderer, users_value->c_str(), 1);
}

}  // namespace
}  // namespace vorn
