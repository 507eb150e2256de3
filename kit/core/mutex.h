#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "kit/core/deadline.h"

// Lock annotations that clang's -Wthread-safety checks at compile time; other compilers see
// nothing. A field marked GUARDED_BY(mu) may only be touched with mu held, a function marked
// REQUIRES(mu) only called with it held, one marked EXCLUDES(mu) only without it. Each name
// is left alone where a library included earlier has defined it already.
#if defined(__clang__)
#define KIT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KIT_THREAD_ANNOTATION(x)
#endif

#ifndef CAPABILITY
#define CAPABILITY(x) KIT_THREAD_ANNOTATION(capability(x))
#endif
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY KIT_THREAD_ANNOTATION(scoped_lockable)
#endif
#ifndef GUARDED_BY
#define GUARDED_BY(x) KIT_THREAD_ANNOTATION(guarded_by(x))
#endif
#ifndef REQUIRES
#define REQUIRES(...) KIT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#endif
#ifndef EXCLUDES
#define EXCLUDES(...) KIT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#endif
#ifndef ACQUIRE
#define ACQUIRE(...) KIT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#endif
#ifndef ACQUIRE_SHARED
#define ACQUIRE_SHARED(...) KIT_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#endif
#ifndef RELEASE
#define RELEASE(...) KIT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#endif
#ifndef RELEASE_SHARED
#define RELEASE_SHARED(...) KIT_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#endif
#ifndef RETURN_CAPABILITY
#define RETURN_CAPABILITY(x) KIT_THREAD_ANNOTATION(lock_returned(x))
#endif
#ifndef ASSERT_CAPABILITY
#define ASSERT_CAPABILITY(x) KIT_THREAD_ANNOTATION(assert_capability(x))
#endif

namespace kit {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }

 private:
  friend class CondVar;  // waits on the std::mutex itself
  std::mutex mu_;
};

// Many readers or one writer.
class CAPABILITY("mutex") SharedMutex {
 public:
  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  void lock_shared() ACQUIRE_SHARED() { mu_.lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { mu_.unlock_shared(); }

 private:
  std::shared_mutex mu_;
};

// Holds `mu` exclusively for its scope; may let it go and take it again within.
template <typename M>
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(M& mu) ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mu_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() {
    mu_.unlock();
    held_ = false;
  }
  void lock() ACQUIRE() {
    mu_.lock();
    held_ = true;
  }

 private:
  M& mu_;
  bool held_ = true;
};

// Holds a SharedMutex as one of its readers for its scope.
class SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& mu) ACQUIRE_SHARED(mu) : mu_(mu) { mu_.lock_shared(); }
  ~ReaderLock() RELEASE() { mu_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& mu_;
};

// A condition variable bound for its life to one Mutex, which every wait needs held: the wait
// lets it go while it sleeps and holds it again when it returns. The lock analysis cannot tie
// the bound mutex to the caller's, so waits carry no annotation; callers wait inside the
// scope of a MutexLock on that mutex, and their predicates name it.
class CondVar {
 public:
  explicit CondVar(Mutex& mu) : mu_(mu) {}
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void wait() {
    Held held(mu_);
    cv_.wait(held.lock);
  }
  // Returns when woken, or at `until` at the latest.
  void waitUntil(MonoClock::time_point until) {
    Held held(mu_);
    cv_.wait_until(held.lock, until);
  }
  // Waits until `done()`, run with the mutex held, is true or `until` passes; its last answer.
  template <typename Done>
  bool waitUntil(MonoClock::time_point until, Done done) {
    Held held(mu_);
    return cv_.wait_until(held.lock, until, std::move(done));
  }
  void notifyAll() { cv_.notify_all(); }

 private:
  // Lends the caller's hold on the mutex to one wait and leaves it held afterwards.
  struct Held {
    explicit Held(Mutex& mu) : lock(mu.mu_, std::adopt_lock) {}
    ~Held() { lock.release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    std::unique_lock<std::mutex> lock;
  };

  Mutex& mu_;
  std::condition_variable cv_;
};

}  // namespace kit
