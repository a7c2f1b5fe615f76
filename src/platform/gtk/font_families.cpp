#include "platform/gtk/font_families.hpp"

#include "base/text.hpp"

#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace parlowen {

namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternOwner = std::unique_ptr<FcPattern, PatternDeleter>;

// The lookup the web view makes for a family: the family, then the names the configuration
// binds to it strongly, matched against the installed fonts.
bool look_up(const std::string& family) {
  PatternOwner pattern(FcPatternCreate());
  if (!pattern) return true;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return true;
  FcDefaultSubstitute(pattern.get());
  std::vector<std::string> accepted;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (value.type != FcTypeString) continue;
    if (i == 0 || binding == FcValueBindingStrong || binding == FcValueBindingSame) {
      accepted.emplace_back(reinterpret_cast<const char*>(value.u.s));
    }
  }
  FcResult result = FcResultNoMatch;
  PatternOwner match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return false;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    for (const auto& wanted : accepted) {
      if (equal_ignoring_ascii_case(wanted, reinterpret_cast<const char*>(name))) return true;
    }
  }
  return false;
}

}  // namespace

bool font_family_installed(std::string_view family) {
  static std::mutex mutex;
  static std::map<std::string, bool, std::less<>> known;
  std::lock_guard lock(mutex);
  if (auto found = known.find(family); found != known.end()) return found->second;
  const bool installed = look_up(std::string(family));
  known.emplace(std::string(family), installed);
  return installed;
}

}  // namespace parlowen
