/*
 * Runs queued work on threads made on demand, at most limit_ of them. All threads share one queue
 * under one mutex, and each loops taking work until the pool stops.
 */
#include "shell/worker_pool.h"

namespace qb {

// Zero becomes one thread.
WorkerPool::WorkerPool(unsigned threads) : limit_(threads == 0 ? 1 : threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::run(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(work));
  // Threads start on demand, up to the limit.
  if (queue_.size() > idle_ && threads_.size() < limit_) threads_.emplace_back([this] { loop(); });
  ready_.notify_one();
}

void WorkerPool::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace qb
