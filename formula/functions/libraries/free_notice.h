#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace tabulon {

class FreeNotifier;

// Told when an object it holds a reference to is destroyed.
class FreeWatcher {
public:
    virtual void Freed(const FreeNotifier* notifier) = 0;

protected:
    ~FreeWatcher() = default;
};

// Part of an object that others refer to without owning it: tells them when the object goes, so
// that they drop their references instead of keeping dangling ones.
class FreeNotifier {
public:
    FreeNotifier() = default;
    FreeNotifier(const FreeNotifier&) = delete;
    FreeNotifier& operator=(const FreeNotifier&) = delete;
    ~FreeNotifier() { NotifyFreed(); }

    // Once for every reference the watcher holds; Unwatch takes one away.
    void Watch(FreeWatcher* watcher) { watchers_.push_back(watcher); }
    void Unwatch(FreeWatcher* watcher) {
        const auto it = std::find(watchers_.begin(), watchers_.end(), watcher);
        if (it != watchers_.end()) watchers_.erase(it);
    }
    // Called by the owner's destructor while the owner is still whole; later calls do nothing.
    void NotifyFreed() {
        const std::vector<FreeWatcher*> watchers = std::exchange(watchers_, {});
        for (FreeWatcher* watcher : watchers) watcher->Freed(this);
    }

private:
    std::vector<FreeWatcher*> watchers_;
};

// A pointer that becomes null when the object it points to is destroyed. T has FreeNotice().
template <class T>
class WeakRef final : private FreeWatcher {
public:
    WeakRef() = default;
    WeakRef(const WeakRef&) = delete;
    WeakRef& operator=(const WeakRef&) = delete;
    ~WeakRef() { Set(nullptr); }

    T* Get() const { return object_; }
    void Set(T* object) {
        if (object == object_) return;
        if (notice_) notice_->Unwatch(this);
        object_ = object;
        notice_ = object ? &object->FreeNotice() : nullptr;
        if (notice_) notice_->Watch(this);
    }

private:
    void Freed(const FreeNotifier* notifier) override {
        if (notifier != notice_) return;
        object_ = nullptr;
        notice_ = nullptr;
    }
    T* object_ = nullptr;
    FreeNotifier* notice_ = nullptr;
};

}  // namespace tabulon
