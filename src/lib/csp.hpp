#pragma once

#include <string>
#include <utility>
#include <vector>

namespace parlowen {

// The content security policy of every page, directive by directive in serving order.
using PolicyDirectives = std::vector<std::pair<std::string, std::vector<std::string>>>;

PolicyDirectives base_policy();

// Joins directives into header text: "name a b; name c".
std::string policy_text(const PolicyDirectives& directives);

// Adds sources to one directive, keeping its place.
void extend_directive(PolicyDirectives& directives, const std::string& name, const std::vector<std::string>& sources);

}  // namespace parlowen
