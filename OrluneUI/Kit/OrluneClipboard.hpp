#pragma once

#include <memory>
#include <optional>
#include <string>

class QImage;

namespace orlune {

// Where copied text goes.
class ClipboardWriting {
public:
    virtual ~ClipboardWriting() = default;
    // Clears the clipboard and puts `text` on it as plain text only. True when the clipboard
    // holds exactly that text afterwards; false when the write did not take.
    virtual bool writeText(const std::string& text) = 0;
    // Clears the clipboard and puts `image` on it as its only item. True when the clipboard
    // holds an image afterwards. A writer that takes only text refuses.
    virtual bool writeImage(const QImage& image);
    // Puts `text` in the PRIMARY selection too (what a middle click or an X terminal's
    // Shift+Insert pastes); false where there is none or the write did not take.
    virtual bool writeSelection(const std::string&) { return false; }
    // While this process still holds the PRIMARY selection, puts `previous` back in it, or
    // without one gives the selection up; a selection someone made since is left alone.
    virtual void giveBackSelection(const std::optional<std::string>& /*previous*/) {}
};

// The system clipboard through Qt, checked by reading the text back. GUI thread.
class OrluneClipboard final : public ClipboardWriting {
public:
    bool writeText(const std::string& text) override;
    bool writeImage(const QImage& image) override;
    bool writeSelection(const std::string& text) override;
    void giveBackSelection(const std::optional<std::string>& previous) override;

    // The process's system clipboard writer.
    static std::shared_ptr<ClipboardWriting> system();
    // Puts `text` on the system clipboard; returns whether it took.
    static bool copy(const std::string& text);
};

} // namespace orlune
