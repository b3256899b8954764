/*
 * Turns the pending "@name" of the root state into the popup's snapshot, and the popup's keys and
 * clicks into updates of that state. The field counts UTF-16 units while the completion works in
 * UTF-8 bytes, so carets are converted on the way in and on the way out. Every update goes through
 * one helper that chooses between the room's composer and the thread's.
 */
#include "ui/composer/completion_view.h"

#include "ui/composer/completion_mentions.h"
#include "ui/composer/composer_items.h"
#include "ui/labels/member_names.h"
#include "ui/composer/thread_composer.h"
#include "ui/app/root_state.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {
namespace {

// With "é@a" and caret 2 this gives 3, since "é" takes two bytes. A caret outside the text is
// clamped to its nearest end.
std::size_t byte_offset(const QString& text, int caret) {
  return static_cast<std::size_t>(text.left(std::clamp(caret, 0, static_cast<int>(text.size()))).toUtf8().size());
}

// The way back: 3 bytes of "é@a" give 2. An offset past the end counts as the end.
int character_offset(const std::string& text, std::size_t bytes) {
  return static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(bytes, text.size()))).size());
}

}  // namespace

MentionPopupSnapshot build_mention_popup_snapshot(const RootState& root) {
  const composer::MentionPickerState& picker = root.composer_completion;
  MentionPopupSnapshot s;
  // A query typed in another room leaves the snapshot closed, so its members don't show under the
  // room now selected.
  if (!picker.query || picker.room_id != root.selected_room_id) return s;
  s.open = true;
  const RoomSummary* room = root.selected_room();
  const std::shared_ptr<const RoomNames> names = room_names_of(room ? std::span(room->members) : std::span(picker.candidates));
  for (const MemberSummary& member : picker.candidates) s.rows.push_back({names->drawn(member.user_id, member.name), member.user_id});
  // A highlight left beyond a shorter list moves to its last row: 5 with three candidates becomes
  // 2. The empty list is handled first because size() - 1 would wrap around.
  s.selected = picker.candidates.empty() ? 0 : std::min(picker.selected, picker.candidates.size() - 1);
  s.searching = picker.searching;
  s.error = picker.error;
  return s;
}

MentionSuggestions::MentionSuggestions(QObject* parent) : RegionView(parent) {}

void MentionSuggestions::set_input(TextInputState* input) { input_ = input; }

bool MentionSuggestions::set_snapshot(MentionPopupSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const MentionPopupSnapshot&) {});
}

QVariantList MentionSuggestions::items() const {
  QVariantList list;
  for (const auto& row : snapshot_.rows)
    list.push_back(QVariant::fromValue(MentionItem{QString::fromStdString(row.name), QString::fromStdString(row.user_id)}));
  return list;
}

// Callers such as move capture locals by reference and read them right afterwards, so the action
// has to run before this returns.
void MentionSuggestions::act(const std::function<void(RootUpdate&)>& action) {
  if (!thread_pane_) {
    run(action);
    return;
  }
  run([&action](RootUpdate& u) { composer::with_thread_composer(u, action); });
}

void MentionSuggestions::follow(const QString& text, int caret) {
  if (caret < 0 || caret > text.size()) return;
  act([t = text.toStdString(), at = byte_offset(text, caret)](RootUpdate& u) { composer::search_mention_candidates(u, t, at); });
}

bool MentionSuggestions::move(int delta) {
  bool used = false;
  act([&used, delta](RootUpdate& u) { used = composer::move_mention_selection(u, delta); });
  return used;
}

int MentionSuggestions::complete(int row, int caret) {
  // The pointer empties itself when the field is destroyed, which is why it is tested again after
  // the action, before the text is written.
  if (!input_) return -2;
  const QString text = input_->text();
  composer::MentionCompletion done;
  act([&done, &text, row, caret](RootUpdate& u) {
    done = composer::complete_mention(u, row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row)),
                                      text.toStdString(), byte_offset(text, caret));
  });
  if (!done.consumed) return -2;
  if (!done.insertion) return -1;
  // A change of the text as the user's own: the draft keeps it and the completions follow it.
  if (input_) input_->set_text(QString::fromStdString(done.insertion->text));
  return character_offset(done.insertion->text, done.insertion->caret);
}

// Searches with the field's present text and caret, not with the query that failed.
void MentionSuggestions::retry(int caret) {
  if (!input_) return;
  const QString text = input_->text();
  act([t = text.toStdString(), at = byte_offset(text, caret)](RootUpdate& u) { composer::restart_mention_search(u, t, at); });
}

}  // namespace tovren::ui
