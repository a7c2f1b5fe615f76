/*
 * Carries lines from one sending end to one receiving end through a queue that both share under a
 * single mutex. Either end may close first: lines queued before the sender closes can still be
 * received, while closing the receiver drops them and makes later sends fail.
 */
#include "engine/line_channel.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace parlowen::engine {

struct LineChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> lines;
  bool sender_open = true;
  bool receiver_open = true;
};

std::pair<LineSender, LineReceiver> make_line_channel() {
  auto state = std::make_shared<LineChannelState>();
  return {LineSender(state), LineReceiver(state)};
}

LineSender& LineSender::operator=(LineSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

LineSender::~LineSender() { close(); }

void LineSender::close() {
  // No state is left after a close or a move, so closing again does nothing.
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_open = false;
  }
  // Without this wake, a receiver already waiting would sleep on to its deadline.
  state_->ready.notify_all();
  state_.reset();
}

bool LineSender::send(std::string line) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_open) return false;
    state_->lines.push_back(std::move(line));
  }
  state_->ready.notify_one();
  return true;
}

LineReceiver& LineReceiver::operator=(LineReceiver&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

LineReceiver::~LineReceiver() { close(); }

void LineReceiver::close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_open = false;
    state_->lines.clear();
  }
  state_.reset();
}

LineReceiver::Received LineReceiver::receive_until(Clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  state_->ready.wait_until(lock, deadline, [&] { return !state_->lines.empty() || !state_->sender_open; });
  // Lines are tested before the closed flag: with two queued and the sender gone, two calls give
  // `Line` and the third `Closed`.
  if (!state_->lines.empty()) {
    Received received{Status::Line, std::move(state_->lines.front())};
    state_->lines.pop_front();
    return received;
  }
  return {state_->sender_open ? Status::TimedOut : Status::Closed, {}};
}

}  // namespace parlowen::engine
