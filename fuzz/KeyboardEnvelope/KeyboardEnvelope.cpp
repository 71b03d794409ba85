// The keyboard voice envelope as the host and the keyboard read it: any bytes in
// voice-session.json, read by the shared storage. A file is an envelope or refused with a
// KeyboardVoiceError; an envelope read is valid, survives its own ageing step, and writes back
// as itself.

#include "Core/Base/Date.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "OrluneData/KeyboardVoice/KeyboardVoiceStorage.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    static const fuzz::ScratchFolder folder;
    folder.write(KeyboardVoiceStorage::envelopeFileName, {data, size});
    const KeyboardVoiceStorage storage(folder.path());
    std::optional<KeyboardVoiceEnvelope> envelope;
    try {
        envelope = storage.readEnvelope();
    } catch (const KeyboardVoiceError&) {
        return 0;
    }
    if (!envelope || !envelope->isValid()) {
        std::abort();
    }
    if (decodeJsonText<KeyboardVoiceEnvelope>(encodeJsonText(*envelope)) != *envelope) {
        std::abort();
    }
    KeyboardVoiceEnvelope aged = *envelope;
    aged.expire(envelope->snapshot.heartbeatAt.adding(1));
    aged.expire(Date::fromSecondsSinceReferenceDate(1e12));
    return 0;
}
