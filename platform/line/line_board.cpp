// The built-in board at the far end of the line: the monitor runs on a
// thread of its own, fed and read through two queues. With a speed given,
// each byte becomes visible to the other side only when a real line would
// have carried it (10 bits a byte).
#include "platform/line/line_board.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "board/board.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TimedByte {
  uint8_t byte;
  Clock::time_point ready;
};

struct BoardLine {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<TimedByte> to_board, from_board;
  Clock::duration byte_time{0};
  Clock::time_point last_to, last_from;
  bool quit = false;
  bool busy = false;      // the board thread holds a byte or a slice it has not finished
  bool waiting = false;   // the monitor waits for a command
  std::atomic<bool> running{false};
  int event_fd = -1;
  Monitor* monitor = nullptr;
  std::thread thread;
};

BoardLine* line = nullptr;
// The board outlives the line: closing and opening it again is the cable
// pulled and plugged back, so memory, registers and a running program stay.
Monitor* board = nullptr;
std::atomic<unsigned long> runs_ended{0};

Clock::time_point next_slot(const BoardLine* l, Clock::time_point* last) {
  Clock::time_point now = Clock::now();
  Clock::time_point ready = (*last > now ? *last : now) + l->byte_time;
  if (l->byte_time == Clock::duration::zero()) ready = now;
  *last = ready;
  return ready;
}

void emit(BoardLine* l, const std::string& bytes) {
  if (bytes.empty()) return;
  for (char ch : bytes) l->from_board.push_back({uint8_t(ch), next_slot(l, &l->last_from)});
  uint64_t one = 1;
  if (write(l->event_fd, &one, sizeof one) < 0) {
    // The counter cannot overflow in practice; nothing to do.
  }
}

void serve(BoardLine* l) {
  std::unique_lock<std::mutex> lock(l->mutex);
  emit(l, monitor_take_output(l->monitor));
  l->waiting = monitor_waiting(l->monitor);
  while (!l->quit) {
    bool input_ready = !l->to_board.empty() && l->to_board.front().ready <= Clock::now();
    bool running = monitor_running(l->monitor);
    if (!input_ready && !running) {
      // A transfer whose bytes stopped coming is dropped by the monitor's own clock.
      monitor_tick(l->monitor);
      emit(l, monitor_take_output(l->monitor));
      l->waiting = monitor_waiting(l->monitor);
      long left = monitor_transfer_ms_left(l->monitor);
      Clock::time_point until = Clock::time_point::max();
      if (left >= 0) until = Clock::now() + std::chrono::milliseconds(left + 1);
      if (!l->to_board.empty() && l->to_board.front().ready < until) until = l->to_board.front().ready;
      if (until == Clock::time_point::max())
        l->wake.wait(lock);
      else
        l->wake.wait_until(lock, until);
      continue;
    }
    l->busy = true;
    l->waiting = false;
    int byte = -1;
    if (input_ready) {
      byte = l->to_board.front().byte;
      l->to_board.pop_front();
    }
    lock.unlock();
    if (byte >= 0)
      monitor_receive(l->monitor, uint8_t(byte));
    else
      monitor_run(l->monitor, MONITOR_RUN_SLICE_BLOCKS);
    std::string out = monitor_take_output(l->monitor);
    const bool was_running = l->running;
    l->running = monitor_running(l->monitor);
    lock.lock();
    emit(l, out);
    if (was_running && !l->running) ++runs_ended;   // after its report is in the queue
    l->busy = false;
    l->waiting = monitor_waiting(l->monitor);
  }
}

}  // namespace

bool board_line_open(unsigned bits_per_second) {
  board_line_close();
  BoardLine* l = new BoardLine;
  l->event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (l->event_fd < 0) {
    delete l;
    return false;
  }
  if (bits_per_second)
    l->byte_time = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / bits_per_second));
  if (!board)
    board = monitor_create();
  else
    monitor_take_output(board);   // sent while no one listened
  l->monitor = board;
  l->running = monitor_running(board);
  l->thread = std::thread(serve, l);
  line = l;
  return true;
}

void board_line_close() {
  BoardLine* l = line;
  if (!l) return;
  {
    std::lock_guard<std::mutex> lock(l->mutex);
    l->quit = true;
  }
  l->wake.notify_all();
  l->thread.join();   // within a slice
  close(l->event_fd);
  delete l;
  line = nullptr;
}

bool board_line_get(uint8_t* byte) {
  BoardLine* l = line;
  if (!l) return false;
  std::lock_guard<std::mutex> lock(l->mutex);
  if (l->from_board.empty() || l->from_board.front().ready > Clock::now()) return false;
  *byte = l->from_board.front().byte;
  l->from_board.pop_front();
  if (l->from_board.empty()) {
    uint64_t count;
    if (read(l->event_fd, &count, sizeof count) < 0) {
      // Already drained.
    }
  }
  return true;
}

void board_line_put(uint8_t byte) {
  BoardLine* l = line;
  if (!l) return;
  {
    std::lock_guard<std::mutex> lock(l->mutex);
    // Stop a running program at once rather than at the end of its slice.
    // The flag carries the byte: queued as well, it could reach the monitor
    // after the run has ended and give a second prompt.
    if ((byte == '.' || byte == 0x1B) && l->running && !l->byte_time.count()) {
      monitor_abandon_flag(l->monitor)->store(true);
    } else {
      l->to_board.push_back({byte, next_slot(l, &l->last_to)});
    }
  }
  l->wake.notify_all();
}

int board_line_wait_fd() { return line ? line->event_fd : -1; }

int board_line_look_again_ms() {
  BoardLine* l = line;
  if (!l) return -1;
  std::lock_guard<std::mutex> lock(l->mutex);
  if (l->from_board.empty()) return -1;
  Clock::duration left = l->from_board.front().ready - Clock::now();
  if (left <= Clock::duration::zero()) return -1;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool board_line_idle() {
  BoardLine* l = line;
  if (!l) return true;
  std::lock_guard<std::mutex> lock(l->mutex);
  return l->to_board.empty() && l->from_board.empty() && !l->busy && l->waiting;
}

bool board_line_running() {
  BoardLine* l = line;
  if (!l) return false;
  std::lock_guard<std::mutex> lock(l->mutex);
  return l->running && l->to_board.empty() && l->from_board.empty();
}

unsigned long board_line_runs_ended() { return runs_ended; }

void board_line_power_off() {
  board_line_close();
  if (board) monitor_destroy(board);
  board = nullptr;
}
