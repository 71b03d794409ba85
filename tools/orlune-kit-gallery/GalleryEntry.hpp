#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace orlune {

class Executor;

// One picture of the gallery: a control in one of its states.
struct GalleryEntry {
    QString name;
    // Builds the control inside `parent`; returns it.
    std::function<QWidget*(QWidget* parent)> make;
    // The width it is laid out at; 0 takes its own.
    int width = 0;
    // Runs once the control shows, before it is drawn (to step the virtual clock, open a menu).
    std::function<void(QWidget* control)> afterShow;
};

// The content components in their states: transcript card and labels, recording visuals and
// result actions, reshape surfaces. `executor` is the gallery's virtual clock.
std::vector<GalleryEntry> contentEntries(Executor& executor);
// The inline audio player, the cleanup explanation, library cards and their list, the daily
// statistics, the diff and the formatted transcript texts.
std::vector<GalleryEntry> libraryContentEntries(Executor& executor);

} // namespace orlune
