// The composer's member popup: the members an "@name" offers, the search still running or its
// failure with Retry, and the keys and clicks that move the highlight and insert a member.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantList>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/composer/composer_items.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

struct RootState;
class TextInputState;

struct MentionPopupSnapshot {
  struct Row {
    std::string name;
    std::string user_id;
    bool operator==(const Row&) const = default;
  };
  bool open = false;
  std::vector<Row> rows;
  std::size_t selected = 0;
  bool searching = false;
  std::optional<std::string> error;
  bool operator==(const MentionPopupSnapshot&) const = default;
};

// Open while an "@name" typed in the shown room is pending.
MentionPopupSnapshot build_mention_popup_snapshot(const RootState& root);

inline constexpr const char* mention_popup_header = "MENTION A MEMBER · ↑↓ select · Enter/Tab insert · Esc close";
inline constexpr const char* mention_searching_text = "Searching room members…";
inline constexpr const char* mention_no_match_text = "No matching members";

class MentionSuggestions : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(MentionSuggestionsView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(QString header READ header CONSTANT)
  // The rows (mentionItem).
  Q_PROPERTY(QVariantList items READ items NOTIFY rendered)
  Q_PROPERTY(int selected READ selected NOTIFY rendered)
  Q_PROPERTY(bool searching READ searching NOTIFY rendered)
  Q_PROPERTY(QString searchingText READ searching_text CONSTANT)
  Q_PROPERTY(QString errorText READ error_text NOTIFY rendered)
  // "No matching members": no search runs, none failed and no member matches.
  Q_PROPERTY(bool noMatch READ no_match NOTIFY rendered)
  Q_PROPERTY(QString noMatchText READ no_match_text CONSTANT)

 public:
  explicit MentionSuggestions(QObject* parent = nullptr);

  void set_input(TextInputState* input);
  // The thread pane's reply composer's completion: it works with the thread's composer in place.
  void serve_thread_pane() { thread_pane_ = true; }
  bool set_snapshot(MentionPopupSnapshot next, RenderCause cause = RenderCause::UserAction);
  const MentionPopupSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  QString header() const { return QString::fromUtf8(mention_popup_header); }
  QVariantList items() const;
  int selected() const { return static_cast<int>(snapshot_.selected); }
  bool searching() const { return snapshot_.searching; }
  QString searching_text() const { return QString::fromUtf8(mention_searching_text); }
  QString error_text() const { return snapshot_.error ? QString::fromStdString(*snapshot_.error) : QString(); }
  bool no_match() const { return snapshot_.open && !snapshot_.searching && !snapshot_.error && snapshot_.rows.empty(); }
  QString no_match_text() const { return QString::fromUtf8(mention_no_match_text); }

  // The field's text and caret (characters of the field) after every change.
  Q_INVOKABLE void follow(const QString& text, int caret);
  // Up (-1) and Down (+1); true while the popup is open.
  Q_INVOKABLE bool move(int delta);
  // Enter and Tab (`row` -1: the highlighted row) or a click on a row, at the field's caret. Returns
  // the caret after the inserted member (characters), -1 when the key was used without inserting,
  // -2 when it was not used.
  Q_INVOKABLE int complete(int row, int caret);
  // The popup's Retry, at the field's caret.
  Q_INVOKABLE void retry(int caret);

 private:
  void act(const std::function<void(RootUpdate&)>& action);

  bool thread_pane_ = false;
  QPointer<TextInputState> input_;
  MentionPopupSnapshot snapshot_;
};

}  // namespace tovren::ui
