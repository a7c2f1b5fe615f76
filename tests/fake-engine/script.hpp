#pragma once

#include <deque>
#include <string>
#include <vector>

namespace fake_engine {

// One directive of the behaviour script: "<section> <verb> [argument]", e.g. "request reply ERR boom".
struct Directive {
  std::string verb;
  std::string argument;  // escapes (\t \n \r \\ \xHH) already decoded
};

// The behaviour script named by FAKE_ENGINE_SCRIPT; empty sections mean a well-formed engine.
struct Script {
  std::vector<Directive> start;     // daemon start, in order
  std::deque<Directive> requests;   // one per request line, in order, then default answers
  std::vector<Directive> oneshot;   // one-shot run, in order
};

Script load_script(const char* path);

std::string unescape(const std::string& text);
std::string escape(const std::string& text);

}  // namespace fake_engine
