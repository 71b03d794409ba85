#pragma once

#include "Core/Async/Detail/ChildGroup.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"

#include <memory>
#include <stdexcept>
#include <utility>

namespace orlune {

// A child task started at once beside the enclosing task ("async let"): it runs on the
// enclosing task's executor and is cancelled when the enclosing task is. Destroying the Child
// (leaving its scope, also by an exception) cancels it unless it has finished, and the enclosing
// task does not complete until every child has finished. Create it only inside a task. A Child
// moved out of its scope (into a member or a container) is not cancelled when the scope ends,
// and still holds the enclosing task until it ends by itself. Its error, when no one awaits it,
// is logged.
template <class T = void>
class Child {
public:
    // Throws std::logic_error outside a task.
    explicit Child(Task<T> task) {
        detail::PromiseBase* parent = detail::currentPromise();
        if (parent == nullptr || parent->executor == nullptr) {
            throw std::logic_error("a Child must be started inside a task");
        }
        if (!parent->children) {
            parent->children = std::make_shared<detail::ChildGroup>();
        }
        std::shared_ptr<detail::ChildGroup> group = parent->children;
        group->enter();
        handle_ = detail::spawnLinked(
            *parent->executor, std::move(task), parent->stopToken, [group] { group->leave(); },
            "a child task");
    }
    Child(Child&&) noexcept = default;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { handle_.cancel(); }

    // Thread-safe, idempotent.
    void cancel() const noexcept { handle_.cancel(); }
    bool done() const noexcept { return handle_.done(); }

    // The child's value (or its exception); may be awaited more than once.
    auto operator co_await() const { return handle_.operator co_await(); }

private:
    Handle<T> handle_;
};

} // namespace orlune
