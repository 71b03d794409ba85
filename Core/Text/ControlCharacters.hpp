#pragma once

#include <string>
#include <string_view>

namespace orlune::text {

// `s` without the control characters that a terminal or another program acts on rather than
// shows: every C0 control except tab and line feed (CR, BEL, NUL and ESC among them), DEL and
// every C1 control (U+0080...U+009F; U+009B is a one-character CSI). Bytes that are not UTF-8
// go too. Everything else is kept as it is. Pure.
std::string withoutControlCharacters(std::string_view s);

} // namespace orlune::text
