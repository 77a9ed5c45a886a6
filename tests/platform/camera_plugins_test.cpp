// The installed camera plug-ins as the folder lists them: bundle names only, sorted, bounded, and
// an unlistable folder told apart from an empty or missing one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/media_devices.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class PluginFolder : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora-dal-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all);
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(PluginFolder, BundlesByNameSortedAndNothingElse) {
  for (const char* bundle : {"OBS Virtual Camera.plugin", "CamTwist.PLUGIN", "a.plugin"}) {
    fs::create_directories(root_ / bundle / "Contents");
  }
  std::ofstream(root_ / "readme.txt") << "x";
  fs::create_directories(root_ / "plugin");                       // no ".plugin" ending
  fs::create_directories(root_ / ".plugin");                      // nothing before it
  fs::create_symlink("/nonexistent", root_ / "Dangling.plugin");  // listed by name, not followed
  EXPECT_EQ(list_plugin_bundles(root_),
            (std::vector<std::string>{"CamTwist.PLUGIN", "Dangling.plugin",
                                      "OBS Virtual Camera.plugin", "a.plugin"}));
}

TEST_F(PluginFolder, MissingFolderHoldsNoneAndAnUnreadableOneIsUnknown) {
  EXPECT_EQ(list_plugin_bundles(root_ / "absent"), std::vector<std::string>{});
  std::ofstream(root_ / "file") << "x";
  EXPECT_EQ(list_plugin_bundles(root_ / "file"), std::vector<std::string>{});
  if (geteuid() != 0) {  // root lists any folder
    fs::create_directories(root_ / "closed");
    fs::permissions(root_ / "closed", fs::perms::none);
    EXPECT_EQ(list_plugin_bundles(root_ / "closed"), std::nullopt);
    fs::permissions(root_ / "closed", fs::perms::owner_all);
  }
}

TEST_F(PluginFolder, AFolderFullOfBundlesIsCutAtTheBound) {
  for (std::size_t i = 0; i < kMaxCameraPlugins + 5; ++i) {
    fs::create_directories(root_ / ("p" + std::to_string(1000 + i) + ".plugin"));
  }
  const auto names = list_plugin_bundles(root_);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), kMaxCameraPlugins);
  EXPECT_EQ(names->front(), "p1000.plugin");
}

}  // namespace
}  // namespace velmora
