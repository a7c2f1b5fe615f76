/*
 * Gives a test its own profile folder and points USERPROFILE at it, undoing both when the object
 * is destroyed.
 */
#include "host/support/private_profile.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace parlowen::testing {

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Read before the change below; old_ stays empty if the variable was unset, so the destructor
  // clears it instead of setting an empty value.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value)
    : ScopedEnv(name, value ? value->c_str() : nullptr) {}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

PrivateProfile::PrivateProfile(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).native();
  // mkdtemp replaces the X's in place, so pattern then holds the real folder path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a profile folder " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
  userprofile_.emplace("USERPROFILE", path_.c_str());
}

PrivateProfile::~PrivateProfile() {
  // Puts USERPROFILE back before its folder is deleted.
  userprofile_.reset();
  std::error_code ignored;  // a folder a test made unreadable must not end the run
  fs::remove_all(path_, ignored);
}

}  // namespace parlowen::testing
