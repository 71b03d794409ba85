#include "Core/Notes/NoteComposer.hpp"

#include "Core/Base/Uuid.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Titles/TitleGenerator.hpp"

namespace orlune {

std::optional<Note> NoteComposer::makeNote(std::string_view spokenText, Date date) {
    std::string body = text::trimmed(spokenText);
    if (body.empty()) {
        return std::nullopt;
    }
    Note note;
    note.id = Uuid::random();
    note.body = std::move(body);
    note.createdAt = date;
    note.updatedAt = date;
    return note;
}

std::string NoteComposer::confirmation(const Note& note) {
    // A title of blanks is the user's own and is shown as it stands.
    const std::string title = note.title.empty() ? TitleGenerator::title(note.body, 6) : note.title;
    if (title.empty()) {
        return "Saved your note.";
    }
    return "Saved \u201C" + title + "\u201D.";
}

} // namespace orlune
