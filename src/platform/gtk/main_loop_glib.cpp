#include "platform/main_loop.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace qb::platform {
namespace {

GMainLoop* the_loop() {
  static GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  return loop;
}

std::atomic<bool> quit_requested{false};
const std::thread::id main_thread_id = std::this_thread::get_id();

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> task) {
  // Always queued: invoking would run the task at once on the calling thread whenever no thread
  // owns the main context yet, as during start-up before the loop runs.
  auto* boxed = new std::function<void()>(std::move(task));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, boxed, free_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void post_to_main_after(unsigned milliseconds, std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_task, boxed, free_task);
}

void run_main_loop() {
  if (quit_requested.load()) return;
  g_main_loop_run(the_loop());
}

void quit_main_loop() {
  quit_requested.store(true);
  g_main_loop_quit(the_loop());
}

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

}  // namespace qb::platform
