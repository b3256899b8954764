// Files into the open conversation's draft: from the file chooser ("Add files"), dropped on the
// conversation, or a picture pasted into the composer. Each file is first copied into the account's
// "attachments" folder in the background and only then joins the draft, so the draft never depends
// on the file the user picked. The tray's remove button takes one out again; its copy is deleted
// once the drafts file no longer names it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "drafts/draft_store.h"
#include "ui/composer/attachment_paste.h"

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace composer {

// Attaching does nothing in the demo, while a sign-in, sign-out or account switch runs, after the
// window close was accepted and before the account's drafts are loaded.
bool attaching_allowed(const RootState& state);
// Whether no account transition runs and the window close was not accepted: the composer's work
// (typing, sending) is refused otherwise.
bool composer_work_allowed(const RootState& state);
// The composer's text field takes typing: composer work is allowed and the drafts store is open
// (the demo workspace keeps no store and takes typing anyway).
bool composer_input_allowed(const RootState& state);
// Copy and paste jobs still running for the conversation's draft, and the start of one (its name,
// which its end takes out of the root's attachments in progress).
unsigned attachment_copies_running(const RootState& state, const std::string& key);
std::string begin_copy_job(RootState& state, const std::string& key);
// The conversation the composer writes in; none while no room is shown.
std::optional<std::string> active_conversation(const RootState& state);
// The attachments of the shown conversation's draft, in draft order.
std::vector<PendingAttachment> active_attachments(const RootState& state);

// The attach button: opens the file chooser; its files go to the conversation shown now, also when
// another one is shown by the time the user answers.
void choose_attachment_files(RootUpdate& u);
// Files dropped on the conversation; ignored while an overlay layer is open.
void handle_file_drop(RootUpdate& u, std::vector<std::filesystem::path> paths);
// The files into the shown conversation's draft, the composer input focused.
void attach_paths_to_active_draft(RootUpdate& u, std::vector<std::filesystem::path> paths);
// Starts copying the files for that conversation's draft.
void attach_files_to_draft(RootUpdate& u, const std::string& key, std::vector<std::filesystem::path> paths);
// A paste in the composer: true when the clipboard held a picture, which is then saved into the
// draft (the text input does not paste); false leaves the paste to the text input.
bool paste_image_into_draft(RootUpdate& u, std::optional<ClipboardImage> image);
// The tray's remove button; an index past the last attachment changes nothing.
void remove_pending_attachment(RootUpdate& u, std::size_t index);

// The copies of one job are made (or failed): the successful ones join the key's draft in the store
// they were made for; the conversation's count drops and failures are reported only while that
// store is still the root's.
void finish_attachment_copy(RootUpdate& u, const std::shared_ptr<DraftStore>& store, const std::string& key,
                            std::vector<Result<PendingAttachment>> results, const std::string& job);
// The drafts file written after attaching or removing: the drafts error line follows it while the
// store is still the root's.
void record_attachment_save_result(RootUpdate& u, const std::shared_ptr<DraftStore>& store, const Status& saved);

}  // namespace composer
}  // namespace tovren::ui
