#pragma once
// Threads that do the store's work for the event loop. A logon or password
// change hashes a password with a deliberately slow function; done on the
// event loop it would stall every other connection for that long. Each
// worker opens its own connection to the store (SQLite connections are not
// shared between threads) and runs jobs in the order they were posted.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>

#include "server/store.h"

namespace velmar::server {

class StoreWorkers {
 public:
  // What a job gives back: run on the event loop's thread once the job is done.
  using Completion = std::function<void()>;
  using Job = std::function<Completion(Store& store)>;

  // Opens the store once per worker; throws StoreError when it cannot.
  StoreWorkers(const std::filesystem::path& dataDir, int threads);
  // Waits for the running jobs; jobs not started yet are dropped, and no
  // completion runs after destruction.
  ~StoreWorkers();
  StoreWorkers(const StoreWorkers&) = delete;
  StoreWorkers& operator=(const StoreWorkers&) = delete;

  // A job that throws completes with what `onException` makes of the error.
  void post(Job job, std::function<Completion(const std::exception&)> onException);

 private:
  void run(Store& store);

  struct Item {
    Job job;
    std::function<Completion(const std::exception&)> onException;
  };
  QObject v_Receiver;  // lives on the creating thread; completions are queued to it
  std::mutex v_Mutex;
  std::condition_variable v_Wake;
  std::deque<Item> v_Queue;
  bool v_Stopping = false;
  std::vector<std::unique_ptr<Store>> v_Stores;
  std::vector<std::thread> v_Threads;
};

}  // namespace velmar::server
