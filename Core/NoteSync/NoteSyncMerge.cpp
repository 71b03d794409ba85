#include "Core/NoteSync/NoteSyncMerge.hpp"

#include "Core/Base/Sha256.hpp"
#include "Core/Text/Normalization.hpp"
#include "Core/Text/Trimming.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

namespace orlune {

namespace {

constexpr char kSeparator = '\x01';

// The shortest decimal text that reads back as `value`, always with a fractional part.
std::string plainDecimal(double value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed);
    if (ec != std::errc()) {
        throw std::runtime_error("cannot format a date for a conflict copy id");
    }
    std::string text(buffer.data(), end);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c - 'a' + 10;
}

} // namespace

std::string NoteSyncMerge::fingerprint(const SyncableNote& content) {
    std::string out = content.title;
    out += kSeparator;
    out += content.body;
    out += kSeparator;
    out += content.rawBody.value_or(std::string());
    out += kSeparator;
    out += content.pinned ? "true" : "false";
    return out;
}

Uuid NoteSyncMerge::conflictCopyID(const SyncableNote& content) {
    std::string joined = "orlune.note.conflict";
    for (const std::string& part :
         {content.id.uuidString(), content.title, content.body, content.rawBody.value_or(""),
          plainDecimal(content.updatedAt.secondsSince1970()),
          plainDecimal(content.createdAt.secondsSince1970()),
          std::string(content.pinned ? "true" : "false")}) {
        joined += kSeparator;
        joined += part;
    }
    const std::string hex = sha256Hex(joined);
    Uuid::Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

Note NoteSyncMerge::conflictCopy(const SyncableNote& losing, const std::optional<Note>& local) {
    Note copy;
    copy.id = conflictCopyID(losing);
    copy.title = text::isBlank(losing.title) ? std::string("Conflict copy")
                                             : losing.title + " (conflict copy)";
    copy.body = losing.body;
    copy.rawBody = losing.rawBody;
    copy.createdAt = losing.createdAt;
    copy.updatedAt = losing.updatedAt;
    copy.pinned = losing.pinned;
    if (local) {
        copy.folderID = local->folderID;
    }
    return copy;
}

NoteMergeDecision NoteSyncMerge::decide(const RemoteNoteRecord& remote,
                                        const std::optional<Note>& local, bool hasPendingEdit,
                                        const std::optional<std::string>& acknowledgedVersion,
                                        bool locallyDeleted) {
    if (locallyDeleted) {
        return NoteMergeDecision::ignore();
    }
    if (!remote.content) {
        if (!local) {
            return NoteMergeDecision::ignore();
        }
        if (!hasPendingEdit) {
            return NoteMergeDecision::deleteLocal(std::nullopt);
        }
        return NoteMergeDecision::deleteLocal(conflictCopy(SyncableNote::from(*local), local));
    }
    const SyncableNote& r = *remote.content;
    Note merged = r.toNote(local);
    if (!local) {
        return NoteMergeDecision::applyRemote(std::move(merged), std::nullopt);
    }
    const SyncableNote l = SyncableNote::from(*local);
    if (l.hasSameContent(r)) {
        return NoteMergeDecision::ignore();
    }
    if (!hasPendingEdit) {
        return NoteMergeDecision::applyRemote(std::move(merged), std::nullopt);
    }
    if (acknowledgedVersion && *acknowledgedVersion == remote.version) {
        return NoteMergeDecision::ignore();
    }
    if (r.updatedAt > l.updatedAt) {
        return NoteMergeDecision::applyRemote(std::move(merged), conflictCopy(l, local));
    }
    if (r.updatedAt < l.updatedAt) {
        return NoteMergeDecision::keepLocal(conflictCopy(r, local));
    }
    // Canonically equivalent texts compare equal; otherwise NFC UTF-8 byte order, which is the
    // scalar order.
    const std::string localPrint = text::nfc(fingerprint(l));
    const std::string remotePrint = text::nfc(fingerprint(r));
    if (localPrint < remotePrint) {
        return NoteMergeDecision::applyRemote(std::move(merged), conflictCopy(l, local));
    }
    return NoteMergeDecision::keepLocal(conflictCopy(r, local));
}

} // namespace orlune
