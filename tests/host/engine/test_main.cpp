#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
  // As in the host: a write to a dead engine must come back as EPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
