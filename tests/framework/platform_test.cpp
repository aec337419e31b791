#include "framework/platform.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "support/fixtures.h"

namespace {

std::atomic<int> g_presses{0};
extern "C" void CountPress(int) { g_presses.fetch_add(1); }

// A press while the program waits in a read or a write (the console, a pipe, the
// menu's answer) must not make that call fail: the call goes on after the handler.
TEST(Platform, AnInterruptDoesNotBreakTheCallInProgress) {
  const testsupport::ApplicationHandlerRegistered handler(CountPress);
  platform::InstallApplicationHandler();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pthread_t reader = pthread_self();
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const char byte = 'x';
    EXPECT_EQ(write(fds[1], &byte, 1), 1);
  });
  char got = 0;
  const ssize_t n = read(fds[0], &got, 1);
  const int error = errno;
  presser.join();
  EXPECT_EQ(n, 1) << "the read failed with errno " << error;
  EXPECT_EQ(got, 'x');
  EXPECT_EQ(g_presses.load(), 1);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
