#pragma once

#include <string>
#include <utility>
#include <vector>

namespace parlowen {

// The content security policy of every page, directive by directive in serving order.
using PolicyDirectives = std::vector<std::pair<std::string, std::vector<std::string>>>;

PolicyDirectives base_policy();

// The model hub's content hosts for connect-src, or in their place the stand-in's loopback
// origin that PARLOWEN_MODEL_HUB_CONTENT names (`replaced`) under test.
std::vector<std::string> model_content_sources(const char* replaced);

// Joins directives into header text: "name a b; name c".
std::string policy_text(const PolicyDirectives& directives);

// Adds sources to one directive, keeping its place.
void extend_directive(PolicyDirectives& directives, const std::string& name, const std::vector<std::string>& sources);

}  // namespace parlowen
