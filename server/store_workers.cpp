/*
 * Runs posted store jobs on worker threads, each with its own Store. The workers pull from one
 * queue guarded by v_Mutex and queue every job's completion back to the creating thread through
 * v_Receiver.
 */
#include "server/store_workers.h"

#include <QMetaObject>

namespace velmar::server {

StoreWorkers::StoreWorkers(const std::filesystem::path& dataDir, int threads) {
  // All stores are opened before any thread starts, so a failing Store constructor throws while
  // there is no thread to join.
  for (int i = 0; i < threads; ++i) v_Stores.push_back(std::make_unique<Store>(dataDir));
  for (auto& store : v_Stores) v_Threads.emplace_back([this, s = store.get()] { run(*s); });
}

StoreWorkers::~StoreWorkers() {
  {
    std::lock_guard lock(v_Mutex);
    v_Stopping = true;
    v_Queue.clear();
  }
  v_Wake.notify_all();
  for (std::thread& t : v_Threads) t.join();
  // Completions already queued die with v_Receiver.
}

void StoreWorkers::post(Job job, std::function<Completion(const std::exception&)> onException) {
  {
    std::lock_guard lock(v_Mutex);
    v_Queue.push_back({std::move(job), std::move(onException)});
  }
  v_Wake.notify_one();
}

void StoreWorkers::run(Store& store) {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(v_Mutex);
      v_Wake.wait(lock, [this] { return v_Stopping || !v_Queue.empty(); });
      if (v_Stopping) return;
      item = std::move(v_Queue.front());
      v_Queue.pop_front();
    }
    Completion done;
    try {
      done = item.job(store);
    } catch (const std::exception& e) {
      done = item.onException(e);
    }
    // The queued connection makes the completion run later on v_Receiver's thread, never on this
    // worker.
    QMetaObject::invokeMethod(&v_Receiver, std::move(done), Qt::QueuedConnection);
  }
}

}  // namespace velmar::server
