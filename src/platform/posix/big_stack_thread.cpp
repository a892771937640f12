/*
 * Runs a function to completion on a new thread with a chosen stack size, blocking the caller
 * until it ends. The job record lives on the caller's stack, which works only because the caller
 * joins before returning.
 */
#include "platform/big_stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace qb::platform {
namespace {

struct ThreadWork {
  const std::function<void()>* work;
  std::exception_ptr failure;
  const char* name;
};

void* thread_main(void* data) {
  auto* job = static_cast<ThreadWork*>(data);
  pthread_setname_np(pthread_self(), job->name);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& work,
                              std::string& error) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  ThreadWork job{&work, nullptr, name};
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    error = std::strerror(rc);
    return false;
  }
  pthread_join(thread, nullptr);
  // An exception caught on the thread is rethrown here, after the join, so it reaches the caller
  // as if the work ran there.
  if (job.failure) std::rethrow_exception(job.failure);
  return true;
}

}  // namespace qb::platform
