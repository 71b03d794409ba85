#pragma once

#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <QAbstractEventDispatcher>
#include <QImage>
#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::test {

// A clipboard that records writes and can refuse them.
class RecordingClipboard final : public ClipboardWriting {
public:
    bool accepts = true;
    std::vector<std::string> texts;
    std::vector<QImage> images;
    bool writeText(const std::string& text) override {
        texts.push_back(text);
        return accepts;
    }
    bool writeImage(const QImage& image) override {
        images.push_back(image);
        return accepts;
    }
};

// Share destinations that answer from the test: the file to save to (none: cancelled),
// whether the default application opened, and the failures told.
class RecordingDestinations final : public ShareDestinations {
public:
    std::optional<std::filesystem::path> saveTo;
    bool opens = true;
    std::vector<QString> suggested;
    std::vector<std::filesystem::path> opened;
    std::vector<QString> failures;

    std::optional<std::filesystem::path> chooseSaveFile(QWidget*, const QString& name,
                                                        const QString&) override {
        suggested.push_back(name);
        return saveTo;
    }
    bool openWithDefaultApplication(const std::filesystem::path& file) override {
        opened.push_back(file);
        return opens;
    }
    void reportFailure(QWidget*, const QString& message) override { failures.push_back(message); }
};

// A window on a virtual clock whose clipboard and share destinations are the test's.
struct ContentWindow : Window {
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingDestinations> destinations = std::make_shared<RecordingDestinations>();

    explicit ContentWindow(int width = 480, int height = 320, std::filesystem::path handoff = {})
        : Window(width, height) {
        ShareServices::set(&root, ShareServices{clipboard, destinations, std::move(handoff)});
    }
};

// Timers registered for `root` and every object inside it: what keeps running while it shows.
inline int activeTimers(QObject* root) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    int count = static_cast<int>(dispatcher->registeredTimers(root).size());
    for (QObject* child : root->findChildren<QObject*>()) {
        count += static_cast<int>(dispatcher->registeredTimers(child).size());
    }
    return count;
}

} // namespace orlune::test
