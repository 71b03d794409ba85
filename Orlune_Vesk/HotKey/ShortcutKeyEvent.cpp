#include "Orlune_Vesk/HotKey/ShortcutKeyEvent.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"
#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"

#include <X11/keysym.h>

#include <QKeyEvent>
#include <algorithm>

namespace orlune {
namespace {

// Qt's key code as an X11 keysym, for events that carry no native keysym (offscreen, synthetic
// events): the keys a shortcut may hold, and the printable ASCII keys by their lower-case
// character.
std::uint32_t keysymOfQtKey(int key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return XK_F1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    }
    switch (key) {
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return XK_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_Shift:
        return XK_Shift_L;
    case Qt::Key_Control:
        return XK_Control_L;
    case Qt::Key_Alt:
        return XK_Alt_L;
    case Qt::Key_AltGr:
        return XK_ISO_Level3_Shift;
    case Qt::Key_Meta:
        return XK_Meta_L;
    case Qt::Key_Super_L:
        return XK_Super_L;
    case Qt::Key_Super_R:
        return XK_Super_R;
    case Qt::Key_Hyper_L:
        return XK_Hyper_L;
    case Qt::Key_Hyper_R:
        return XK_Hyper_R;
    case Qt::Key_CapsLock:
        return XK_Caps_Lock;
    case Qt::Key_NumLock:
        return XK_Num_Lock;
    case Qt::Key_ScrollLock:
        return XK_Scroll_Lock;
    default:
        break;
    }
    if (key >= 0x20 && key <= 0x7e) {
        const auto c = static_cast<unsigned char>(key);
        return c >= 'A' && c <= 'Z' ? static_cast<std::uint32_t>(c - 'A' + 'a') : c;
    }
    return 0;
}

bool isPrintable(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

ShortcutKeyEvent ShortcutKeyEvent::from(const QKeyEvent& event) {
    ShortcutKeyEvent out;
    out.keysym =
        event.nativeVirtualKey() != 0 ? event.nativeVirtualKey() : keysymOfQtKey(event.key());
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods.testFlag(Qt::MetaModifier)) {
        out.modifiers.insert(RecordingShortcut::Modifier::command);
    }
    if (mods.testFlag(Qt::AltModifier)) {
        out.modifiers.insert(RecordingShortcut::Modifier::option);
    }
    if (mods.testFlag(Qt::ControlModifier)) {
        out.modifiers.insert(RecordingShortcut::Modifier::control);
    }
    if (mods.testFlag(Qt::ShiftModifier)) {
        out.modifiers.insert(RecordingShortcut::Modifier::shift);
    }
    // What the key types without its modifiers: a printable ASCII keysym is its own character
    // (Ctrl turns the event's text into a control character); other keys keep a printable text.
    if (out.keysym >= 0x20 && out.keysym <= 0x7e) {
        out.characters = std::string(1, static_cast<char>(out.keysym));
    } else if (isPrintable(event.text())) {
        out.characters = event.text().toStdString();
    }
    return out;
}

std::optional<std::uint32_t> ShortcutKeyEvent::keyCode() const {
    return X11KeyTable::keyCode(keysym);
}

bool ShortcutKeyEvent::isModifierKey() const {
    // XK_Shift_L ... XK_Hyper_R, the ISO lock and level keys, and the dead keys.
    return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) ||
           (keysym >= 0xfe01 && keysym <= 0xfe8f) || keysym == XK_Num_Lock ||
           keysym == XK_Scroll_Lock || keysym == XK_Mode_switch;
}

const std::vector<std::pair<std::uint32_t, std::string_view>>&
RecordingShortcutKeys::specialKeyNames() {
    static const std::vector<std::pair<std::uint32_t, std::string_view>> names{
        {49, "Space"},   {36, "Return"},  {48, "Tab"},      {51, "Backspace"},  {117, "Delete"},
        {115, "Home"},   {119, "End"},    {116, "Page Up"}, {121, "Page Down"}, {123, "\u2190"},
        {124, "\u2192"}, {126, "\u2191"}, {125, "\u2193"},  {122, "F1"},        {120, "F2"},
        {99, "F3"},      {118, "F4"},     {96, "F5"},       {97, "F6"},         {98, "F7"},
        {100, "F8"},     {101, "F9"},     {109, "F10"},     {103, "F11"},       {111, "F12"},
    };
    return names;
}

std::optional<std::string> RecordingShortcutKeys::keyName(const ShortcutKeyEvent& event) {
    if (const auto code = event.keyCode()) {
        const auto& names = specialKeyNames();
        const auto it = std::find_if(names.begin(), names.end(),
                                     [&](const auto& entry) { return entry.first == *code; });
        if (it != names.end()) {
            return std::string(it->second);
        }
    }
    std::string name = text::uppercased(text::trimmed(event.characters));
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<RecordingShortcut>
RecordingShortcutKeys::fromKeyEvent(const ShortcutKeyEvent& event) {
    const std::optional<std::uint32_t> code = event.keyCode();
    const std::optional<std::string> name = keyName(event);
    if (!code || !name) {
        return std::nullopt;
    }
    return RecordingShortcut(*code, event.modifiers, *name);
}

} // namespace orlune
