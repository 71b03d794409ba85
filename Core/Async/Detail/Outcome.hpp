#pragma once

#include <exception>
#include <utility>
#include <variant>

namespace orlune::detail {

// A value, an exception, or nothing yet.
template <class T>
class Outcome {
public:
    bool ready() const noexcept { return state_.index() != 0; }
    template <class U>
    void setValue(U&& value) {
        state_.template emplace<1>(std::forward<U>(value));
    }
    void setError(std::exception_ptr error) noexcept { state_.template emplace<2>(error); }
    // Moves the value out, or rethrows the error.
    T take() {
        if (state_.index() == 2) {
            std::rethrow_exception(std::get<2>(state_));
        }
        return std::move(std::get<1>(state_));
    }
    // Copies the value, or rethrows the error.
    T get() const {
        if (state_.index() == 2) {
            std::rethrow_exception(std::get<2>(state_));
        }
        return std::get<1>(state_);
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> state_;
};

template <>
class Outcome<void> {
public:
    bool ready() const noexcept { return state_.index() != 0; }
    void setValue() noexcept { state_.emplace<1>(); }
    void setError(std::exception_ptr error) noexcept { state_.emplace<2>(error); }
    void take() const { get(); }
    void get() const {
        if (state_.index() == 2) {
            std::rethrow_exception(std::get<2>(state_));
        }
    }

private:
    struct Done {};
    std::variant<std::monostate, Done, std::exception_ptr> state_;
};

} // namespace orlune::detail
