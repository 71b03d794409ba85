#pragma once

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace orlune::text {

// Walks the user-perceived character boundaries of a UTF-8 text in byte offsets, without
// converting it to UTF-16. The text must outlive the cursor. One cursor belongs to one thread;
// creating one is cheap (a clone of a shared, immutable rule set).
class GraphemeCursor {
public:
    // Throws std::runtime_error when ICU's break rules cannot be loaded.
    explicit GraphemeCursor(std::string_view utf8);
    ~GraphemeCursor();
    GraphemeCursor(const GraphemeCursor&) = delete;
    GraphemeCursor& operator=(const GraphemeCursor&) = delete;

    // Boundary operations as icu::BreakIterator has them; `done` (-1) past either end.
    static constexpr std::ptrdiff_t done = -1;
    std::ptrdiff_t first();
    std::ptrdiff_t last();
    std::ptrdiff_t next();
    std::ptrdiff_t previous();

private:
    UText text_ = UTEXT_INITIALIZER;
    std::unique_ptr<icu::BreakIterator> breaks_;
};

} // namespace orlune::text
