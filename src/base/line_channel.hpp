#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace parlowen {

struct LineChannelState;

// Producer end of an unbounded first-in first-out queue of lines. Dropping it closes the queue
// for the consumer once the queued lines are taken.
class LineSender {
 public:
  explicit LineSender(std::shared_ptr<LineChannelState> state) : state_(std::move(state)) {}
  LineSender(LineSender&&) noexcept = default;
  LineSender& operator=(LineSender&& other) noexcept;
  LineSender(const LineSender&) = delete;
  LineSender& operator=(const LineSender&) = delete;
  ~LineSender();

  // False when the receiver is gone.
  bool send(std::string line);

 private:
  void close();
  std::shared_ptr<LineChannelState> state_;
};

// Consumer end. Dropping it makes the producer's next send fail.
class LineReceiver {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Status { Line, TimedOut, Closed };
  struct Received {
    Status status;
    std::string line;
  };

  explicit LineReceiver(std::shared_ptr<LineChannelState> state) : state_(std::move(state)) {}
  LineReceiver(LineReceiver&&) noexcept = default;
  LineReceiver& operator=(LineReceiver&& other) noexcept;
  LineReceiver(const LineReceiver&) = delete;
  LineReceiver& operator=(const LineReceiver&) = delete;
  ~LineReceiver();

  // The next line, waiting until `deadline`; a line already queued is given even past it.
  Received receive_until(Clock::time_point deadline);

 private:
  void close();
  std::shared_ptr<LineChannelState> state_;
};

std::pair<LineSender, LineReceiver> make_line_channel();

}  // namespace parlowen
