#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace orlune {

// A value a control reads and writes but does not own: the owner's getter and setter. The
// control calls set only for a real choice of the user; the owner decides what it means.
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    // A binding onto a value the caller keeps alive (tests, the gallery, simple owners).
    static Binding of(T& value) {
        return {[&value] { return value; }, [&value](const T& v) { value = v; }};
    }
};

} // namespace orlune
