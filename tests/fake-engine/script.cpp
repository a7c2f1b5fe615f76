#include "script.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fake_engine {

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char next = text[++i];
    switch (next) {
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case '0': out.push_back('\0'); break;
      case 'x':
        if (i + 2 < text.size()) {
          out.push_back(static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
          i += 2;
        }
        break;
      default: out.push_back(next); break;
    }
  }
  return out;
}

std::string escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

Script load_script(const char* path) {
  Script script;
  if (path == nullptr || *path == '\0') return script;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "fake engine: cannot read script %s\n", path);
    std::exit(70);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    const auto first = line.find(' ');
    const std::string section = line.substr(0, first);
    std::string rest = first == std::string::npos ? "" : line.substr(first + 1);
    const auto second = rest.find(' ');
    Directive directive{rest.substr(0, second), second == std::string::npos ? "" : unescape(rest.substr(second + 1))};
    if (section == "start") {
      script.start.push_back(directive);
    } else if (section == "request") {
      script.requests.push_back(directive);
    } else if (section == "oneshot") {
      script.oneshot.push_back(directive);
    } else {
      std::fprintf(stderr, "fake engine: unknown script section %s\n", section.c_str());
      std::exit(70);
    }
  }
  return script;
}

}  // namespace fake_engine
