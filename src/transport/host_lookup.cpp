#include "transport/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <QMetaObject>
#include <QObject>
#include <cerrno>
#include <mutex>
#include <thread>

#include "transport/socket_errors.h"

namespace velmar {

struct HostLookup::Job {
  std::mutex mutex;
  bool cancelled = false;  // under mutex; once set, the worker posts nothing
  QObject* context = nullptr;
};

HostLookup::HostLookup() : context_(std::make_unique<QObject>()) {}

HostLookup::~HostLookup() { cancel(); }

void HostLookup::cancel() {
  if (!job_) return;
  std::lock_guard lock(job_->mutex);
  job_->cancelled = true;
  job_.reset();
}

void HostLookup::start(const std::string& name, Done done) {
  cancel();
  auto job = std::make_shared<Job>();
  job->context = context_.get();
  job_ = job;
  std::thread([job, name, done = std::move(done), this] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    const int savedErrno = errno;
    in_addr address{};
    int error = 0;
    if (rc != 0)
      error = socketErrorFromResolver(rc, savedErrno);
    else if (!list)
      error = socket_error::kHostNotFound;
    else
      address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    if (list) freeaddrinfo(list);
    // Holding the job's lock while posting keeps the owner from being
    // destroyed in between; a posted event dies with its context object.
    std::lock_guard lock(job->mutex);
    if (job->cancelled) return;
    QMetaObject::invokeMethod(
        job->context,
        [this, job, done, error, address] {
          if (job_ != job) return;  // cancelled or replaced after posting
          job_.reset();
          done(error, address);
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace velmar
