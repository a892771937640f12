#pragma once
// The program's one event loop. Every callback and command answer runs on the
// thread that runs the loop; workers hand results back with post_to_main.
#include <functional>

namespace qb::platform {

// Safe from any thread; the task runs later on the loop's thread.
void post_to_main(std::function<void()> task);
// Main thread only: runs task once after the delay.
void post_to_main_after(unsigned milliseconds, std::function<void()> task);

// Blocks until quit_main_loop; returns at once if quit was already asked.
void run_main_loop();
void quit_main_loop();

// True on the thread that created the loop (the first caller of run or init).
bool on_main_thread();

}  // namespace qb::platform
