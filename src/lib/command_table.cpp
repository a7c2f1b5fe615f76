#include <array>

#include "lib/dispatcher.hpp"
#include "lib/external_links.hpp"

namespace parlowen {

// Commands whose subsystems are not built yet are absent; calls to them answer "not found".
std::span<const Command> command_table() {
  static const std::array table{
      Command{"open_external", Runs::EventLoop, "", &open_external},
  };
  return table;
}

}  // namespace parlowen
