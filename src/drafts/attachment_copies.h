// Copies of attached files in the account's "attachments" folder. A draft refers to the copy, never to
// the file the user picked, so a draft and its outbox entry stay sendable after that file moved. A copy
// is deleted once no draft or outbox entry refers to it. Everything here touches files: run it on the
// pool for blocking work, never on the UI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "drafts/draft_store.h"

namespace tovren {

// attachments/<new transaction id>.<extension>, the extension kept when it is 1 to 12 ASCII letters or
// digits, else "bin".
std::filesystem::path attachment_copy_path(const DraftStore& store, const std::optional<std::string>& extension);

// The attachment for a path, reading no file: an image by its extension (jpg, jpeg, png, gif, webp,
// bmp in any case), named by the last path component ("attachment" when it has none or it is not
// UTF-8), with a new transaction id and no dimensions.
PendingAttachment pending_attachment_from_path(const std::filesystem::path& path);

// Copies the file into the attachments folder; the result refers to the copy and carries its picture
// size when the copy reads as an image. Fails with "could not attach <name>" and the system's cause.
Result<PendingAttachment> copy_attachment(const DraftStore& store, const std::filesystem::path& source);

// Writes pasted image bytes into the attachments folder, named "pasted-image." + the extension.
Result<PendingAttachment> save_pasted_image(const DraftStore& store, std::span<const char> bytes, const std::string& extension);

// Deletes a copy in the attachments folder that no draft and no outbox entry names. A path outside
// that folder, a copy still named, or a file already gone is success without deleting anything. Holds
// the write lock and then the state lock to the end, so no save or change slips in between the check
// and the deletion.
Status remove_unreferenced_attachment(const DraftStore& store, const std::filesystem::path& path);

// The picture size from the file's header, the format chosen by its extension; none when unknown.
std::optional<MediaDimensions> image_dimensions_of(const std::filesystem::path& path);

}  // namespace tovren
