#pragma once

#include <memory>
#include <type_traits>

namespace orlune {

// Calls a C library's release function on a pointer it handed out. A function that cannot take
// the pointer but its address (`av_frame_free(AVFrame**)`) is given the address; the plain
// form is tried first, since a `void*` parameter (g_object_unref) would take either.
template <auto Release>
struct CRelease {
    template <class T>
    void operator()(T* handle) const noexcept {
        if constexpr (std::is_invocable_v<decltype(Release), T*>) {
            Release(handle);
        } else {
            Release(&handle);
        }
    }
};

// An owning pointer to a C object that `Release` frees: CHandle<CURL, curl_easy_cleanup>.
template <class T, auto Release>
using CHandle = std::unique_ptr<T, CRelease<Release>>;

} // namespace orlune
