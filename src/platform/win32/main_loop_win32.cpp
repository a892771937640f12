// The program's one event loop on Windows: the thread's message queue, with a
// hidden window that runs posted tasks and timers.
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/main_loop.h"

namespace qb::platform {
namespace {

// Private message id that tells the hidden window to drain the task queue. Values from WM_APP
// upward are not used by the system's own messages.
constexpr UINT kRunTasks = WM_APP + 7;
constexpr const wchar_t* kLoopClass = L"qb-main-loop";

// The lock guards tasks and window: post_to_main may run on any thread, while ensure_loop sets
// window under the same lock.
struct Loop {
  std::mutex lock;
  std::deque<std::function<void()>> tasks;
  std::map<UINT_PTR, std::function<void()>> timers;  // main thread only
  UINT_PTR next_timer = 1;
  HWND window = nullptr;
  DWORD thread = 0;
  bool quit_asked = false;
};

Loop& loop() {
  static Loop instance;
  return instance;
}

// Pops one task at a time under the lock and runs it with the lock released, so a task can post
// further tasks without deadlocking. Those are drained in the same call, which returns only once
// the queue is empty.
void run_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> guard(loop().lock);
      if (loop().tasks.empty()) return;
      task = std::move(loop().tasks.front());
      loop().tasks.pop_front();
    }
    task();
  }
}

LRESULT CALLBACK loop_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTasks) {
    run_tasks();
    return 0;
  }
  if (message == WM_TIMER) {
    // A SetTimer timer repeats until killed, so killing it first makes each post_to_main_after
    // task run once.
    KillTimer(window, wparam);
    auto found = loop().timers.find(wparam);
    if (found != loop().timers.end()) {
      auto task = std::move(found->second);
      loop().timers.erase(found);
      task();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The first caller's thread becomes the loop's thread.
void ensure_loop() {
  std::lock_guard<std::mutex> guard(loop().lock);
  if (loop().window) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = loop_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kLoopClass;
  RegisterClassExW(&wc);
  loop().window =
      CreateWindowExW(0, kLoopClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  loop().thread = GetCurrentThreadId();
}

}  // namespace

void post_to_main(std::function<void()> task) {
  HWND window;
  {
    std::lock_guard<std::mutex> guard(loop().lock);
    loop().tasks.push_back(std::move(task));
    window = loop().window;
  }
  // Before the loop window exists the task is only queued; run_main_loop later posts the drain
  // message that picks it up.
  if (window) PostMessageW(window, kRunTasks, 0, 0);
}

void post_to_main_after(unsigned milliseconds, std::function<void()> task) {
  ensure_loop();
  // Ids start at 1 and each call takes a fresh one, so a pending timer's task is never
  // overwritten.
  UINT_PTR id = loop().next_timer++;
  loop().timers[id] = std::move(task);
  SetTimer(loop().window, id, milliseconds, nullptr);
}

void run_main_loop() {
  ensure_loop();
  // Tasks posted before the loop existed.
  PostMessageW(loop().window, kRunTasks, 0, 0);
  // A quit requested before the loop started returns before any message is dispatched, including
  // the drain message just posted.
  if (loop().quit_asked) return;
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on error, and both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void quit_main_loop() {
  ensure_loop();
  loop().quit_asked = true;
  // PostQuitMessage acts on the calling thread's queue, so a call from another thread is sent to
  // the loop thread as a task.
  if (on_main_thread())
    PostQuitMessage(0);
  else
    post_to_main([] { PostQuitMessage(0); });
}

bool on_main_thread() {
  ensure_loop();
  return GetCurrentThreadId() == loop().thread;
}

}  // namespace qb::platform
