#include "matrix/runtime.h"

#include <pthread.h>

namespace mx {

void detail::set_current_thread_name(const std::string& name) {
  // Linux limits thread names to 15 bytes.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::shared_ptr<Runtime> Runtime::create(Options options) {
  return std::shared_ptr<Runtime>(new Runtime(std::move(options)));
}

Runtime::Runtime(Options options) : options_(std::move(options)) {
  pool_.setMaxThreadCount(options_.workers > 0 ? options_.workers : QThread::idealThreadCount());
  thread_ = new QThread();
  thread_->setObjectName(QString::fromStdString(options_.thread_name));  // Qt names the OS thread after it
  context_ = new QObject();
  context_->moveToThread(thread_);
  thread_->start();
}

Runtime::~Runtime() {
  // Stop the event loop; work still running is abandoned (its awaiting futures see a cancellation).
  thread_->quit();
  thread_->wait();
  delete context_;  // its thread has ended, so no event can reach it any more
  delete thread_;
  pool_.clear();
  pool_.waitForDone();
}

}  // namespace mx
