#pragma once
// A few threads for long work (HTTP transfers, dialogs) off the main loop.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qb {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Lets running work finish; queued work that has not started is dropped.
  ~WorkerPool();
  void run(std::function<void()> work);

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;
  unsigned limit_;
  bool stopping_ = false;
};

}  // namespace qb
