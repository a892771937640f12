// A thread with a chosen stack size on Windows (std::thread cannot choose).
#include <windows.h>
#include <process.h>

#include <exception>

#include "platform/big_stack_thread.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {
namespace {

struct ThreadWork {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

unsigned __stdcall thread_main(void* data) {
  auto* job = static_cast<ThreadWork*>(data);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return 0;
}

}  // namespace

// The name stays unset: mingw-w64 declares no SetThreadDescription.
bool run_on_thread_with_stack(std::size_t stack_bytes, const char* /*name*/, const std::function<void()>& work,
                              std::string& error) {
  ThreadWork job{&work, nullptr};
  auto handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_main, &job,
                                                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!handle) {
    error = win32::system_error_text(GetLastError());
    return false;
  }
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  if (job.failure) std::rethrow_exception(job.failure);
  return true;
}

}  // namespace qb::platform
