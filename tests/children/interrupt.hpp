#pragma once

// Interrupts a thread's wait for a sleeper child with signals, to show that
// the wait goes on to the child's end. POSIX only.

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <pthread.h>
#include <thread>

#include "children/child_support.hpp"

namespace children {

// SIGUSR1 with a handler installed without SA_RESTART, for the object's life.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = [](int) { count().fetch_add(1); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call fails with EINTR
    sigaction(SIGUSR1, &action, &previous);
    count() = 0;
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &previous, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

  static std::atomic<int>& count() {
    static std::atomic<int> handled{0};
    return handled;
  }

 private:
  struct sigaction previous {};
};

// Once the sleeper has written `pidFile`, sends the calling thread SIGUSR1
// again and again for a while (so that some signal lands in the wait), then
// sets `released` and creates `releaseFile`, which ends the sleeper.
class Interrupter {
 public:
  Interrupter(std::filesystem::path pidFile, std::filesystem::path releaseFile)
      : target(pthread_self()),
        thread([this, pidFile = std::move(pidFile), releaseFile = std::move(releaseFile)] {
          if (waitForFile(pidFile)) {
            for (int i = 0; i < 40; ++i) {
              pthread_kill(target, SIGUSR1);
              std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
          }
          released = true;
          writeFile(releaseFile, "go");
        }) {}
  ~Interrupter() { thread.join(); }
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

  std::atomic<bool> released{false};

 private:
  pthread_t target;
  std::thread thread;
};

}  // namespace children
