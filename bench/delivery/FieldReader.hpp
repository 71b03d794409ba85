#pragma once

#include <sys/types.h>

#include <string>

struct _AtspiAccessible;

namespace orlune::bench {

// The focused text field of another application read over the accessibility bus, the way a
// screen reader sees it: found once, then its text read on every ask. Main thread only.
class FieldReader {
public:
    explicit FieldReader(pid_t pid);
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Whether the application's focused field was found.
    bool found();
    // The field's whole text; empty when it cannot be read.
    std::string text();

private:
    pid_t pid_;
    _AtspiAccessible* field_ = nullptr;
};

} // namespace orlune::bench
