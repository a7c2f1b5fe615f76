#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "apertium_engine/mode_file.hpp"
#include "base/answer.hpp"
#include "base/child_process.hpp"
#include "base/unique_fd.hpp"

namespace parlowen::apertium {

// The stages of one direction running as a chain of processes in null-flush mode: a chunk
// written with a closing null byte comes out of the last stage followed by a null byte, while
// every stage keeps its dictionaries loaded for the next chunk. Dropping it ends every stage.
class Pipeline {
 public:
  static Result<Pipeline> start(const std::vector<Stage>& stages);

  Pipeline(Pipeline&&) noexcept = default;
  Pipeline& operator=(Pipeline&&) noexcept = default;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline();

  // One chunk of stream format through every stage. Fails when a stage has ended, before or
  // while the chunk passes; the pipeline is of no further use then.
  Result<std::string> run(std::string_view chunk);

  std::vector<pid_t> pids() const;

 private:
  Pipeline() = default;
  bool all_running();

  std::vector<ChildProcess> stages_;
  UniqueFd input_;   // the first stage's standard input
  UniqueFd output_;  // the last stage's standard output
};

}  // namespace parlowen::apertium
