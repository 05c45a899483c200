#pragma once
// Resolution of a host name to its first IPv4 address without blocking the
// event loop: getaddrinfo runs on a worker thread and the answer comes back
// as an event on the thread that started the look-up. A look-up that is
// cancelled (or whose owner is destroyed) never calls back; its worker ends
// on its own when the resolver returns.

#include <netinet/in.h>

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace velmar {

class HostLookup {
 public:
  // `error` is 0 on success, else a socket error code (socket_errors.h).
  using Done = std::function<void(int error, in_addr address)>;

  HostLookup();
  ~HostLookup();
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // Starts resolving `name`, cancelling the look-up in progress, if any.
  // `done` runs later from the event loop of the calling thread.
  void start(const std::string& name, Done done);
  void cancel();
  bool active() const { return job_ != nullptr; }

 private:
  struct Job;
  std::shared_ptr<Job> job_;
  std::unique_ptr<QObject> context_;  // lives on the owner thread; receives the answers
};

}  // namespace velmar
