#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parlowen::testing {

// Sets or clears an environment variable for the object's lifetime, then puts the old value back.
class ScopedEnv {
 public:
  // A null `value` clears the variable.
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A new, empty profile folder of its own under the temporary folder, named by USERPROFILE while
// the object lives; removed with everything in it at the end.
class PrivateProfile {
 public:
  explicit PrivateProfile(std::string_view prefix = "parlowen-test");
  ~PrivateProfile();
  PrivateProfile(const PrivateProfile&) = delete;
  PrivateProfile& operator=(const PrivateProfile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The application's data folder inside it.
  std::filesystem::path data_folder() const { return path_ / ".parlowen"; }

 private:
  std::filesystem::path path_;
  std::optional<ScopedEnv> userprofile_;
};

}  // namespace parlowen::testing
