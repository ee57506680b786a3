#pragma once

// A value one thread replaces while others read it, each read a copy.

#include <mutex>
#include <utility>

/// A value any thread may read or replace whole, under a lock of its own (a leaf lock: nothing
/// else is taken while it is held, so it may be taken under any other).
template <class T>
class TLockedValue {
public:
  T Get() const {
    const std::lock_guard lock(FLock);
    return FValue;
  }
  void Set(T Value) {
    const std::lock_guard lock(FLock);
    FValue = std::move(Value);
  }
  /// Changes part of the value under the lock (AChange takes no other lock).
  template <class F>
  void Update(F &&AChange) {
    const std::lock_guard lock(FLock);
    AChange(FValue);
  }

private:
  mutable std::mutex FLock;
  T FValue{};
};
