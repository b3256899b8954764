#include "mx/base/runtime.h"

#include <pthread.h>

#include <thread>

namespace mx {

void detail::set_current_thread_name(const std::string& name) {
  // Linux limits thread names to 15 bytes.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::shared_ptr<Runtime> Runtime::create(Options options) {
  return std::shared_ptr<Runtime>(new Runtime(std::move(options)));
}

Runtime::Runtime(Options options) : options_(std::move(options)), pool_(std::make_unique<QThreadPool>()) {
  pool_->setMaxThreadCount(options_.workers > 0 ? options_.workers : QThread::idealThreadCount());
  thread_ = new QThread();
  thread_->setObjectName(QString::fromStdString(options_.thread_name));  // Qt names the OS thread after it
  context_ = new QObject();
  context_->moveToThread(thread_);
  thread_->start();
}

std::size_t detail::SpawnedBodies::add(std::function<void()> abandon) {
  std::lock_guard lock(mutex_);
  entries_.emplace(++next_, std::move(abandon));
  return next_;
}

void detail::SpawnedBodies::remove(std::size_t id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

void detail::SpawnedBodies::abandon_all() {
  std::map<std::size_t, std::function<void()>> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(entries_);
  }
  for (auto& [id, abandon] : left) abandon();
}

namespace {

// Waits for the I/O thread and the pool to end, then frees them and answers the callers of the
// bodies that never finished.
void finish_shutdown(QThread* thread, QObject* context, std::unique_ptr<QThreadPool> pool,
                     std::shared_ptr<detail::SpawnedBodies> spawned) {
  thread->wait();
  delete context;  // its thread has ended, so no event can reach it any more
  delete thread;
  pool->clear();
  pool->waitForDone();
  spawned->abandon_all();
}

}  // namespace

Runtime::~Runtime() {
  // Stop the event loop; work still running is abandoned (its awaiting futures see a cancellation).
  thread_->quit();
  if (QThread::currentThread() == thread_ || detail::pool_thread_of == spawned_.get()) {
    std::thread(finish_shutdown, thread_, context_, std::move(pool_), spawned_).detach();
    return;
  }
  finish_shutdown(thread_, context_, std::move(pool_), spawned_);
}

}  // namespace mx
