#pragma once
/// @file What the user who starts the agent controls, for tests: a private folder of stand-in
/// programs, and environment variables and the working folder set for one scope of a test and
/// restored after it.
#include <stdlib.h>  // setenv, unsetenv, mkdtemp
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

/// A private folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// Writes `text` to the file `name` in the folder; returns its absolute path.
  std::string write(const std::string& name, const std::string& text, bool executable = false) {
    const std::string file = (path_ / name).string();
    std::ofstream(file, std::ios::binary) << text;
    if (executable) ::chmod(file.c_str(), 0700);
    return file;
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

/// Sets environment variables ("NAME=value") for its lifetime, then restores what was there.
/// The environment is process-wide: use it only where no other thread reads it meanwhile.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::vector<std::string>& assignments) {
    for (const std::string& a : assignments) {
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(0, eq);
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name.c_str(), a.substr(eq + 1).c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// Makes `folder` the working folder for its lifetime, then returns to the one before. The working
/// folder is process-wide: use it only where no other thread depends on it meanwhile.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& folder)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedWorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace velmora::testing
