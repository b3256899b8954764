// A list model whose rows are plain values keyed by a stable id (room id, event id, user id).
// A new list is applied as removals, moves, inserts and dataChanged for the rows whose value
// changed — never a reset — so delegates, scroll positions and focus survive a refresh.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tovren::ui {

// Counts what the last `apply` did; views and tests read it.
struct ListChangeCounts {
  int inserted = 0;
  int removed = 0;
  int moved = 0;
  int changed = 0;
};

template <typename Row>
class KeyedListModel : public QAbstractListModel {
 public:
  using KeyOf = std::function<std::string(const Row&)>;
  using RoleValue = std::function<QVariant(const Row&)>;
  struct Role {
    QByteArray name;
    RoleValue value;
  };

  KeyedListModel(KeyOf key_of, std::vector<Role> roles, QObject* parent = nullptr)
      : QAbstractListModel(parent), key_of_(std::move(key_of)), roles_(std::move(roles)) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    int at = role - Qt::UserRole - 1;
    if (at < 0 || at >= static_cast<int>(roles_.size())) return {};
    return roles_[static_cast<std::size_t>(at)].value(rows_[static_cast<std::size_t>(index.row())]);
  }

  QHash<int, QByteArray> roleNames() const override {
    QHash<int, QByteArray> names;
    for (std::size_t i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + 1 + static_cast<int>(i), roles_[i].name);
    return names;
  }

  const std::vector<Row>& rows() const { return rows_; }
  const ListChangeCounts& last_changes() const { return last_; }

  // Makes the model hold `next` (rows with a key seen earlier in `next` are dropped).
  void apply(std::vector<Row> next) {
    last_ = {};
    // Room for the rows later refreshes append, so the first of them moves none of the rows held
    // (a long list's rows are costly to move; room not written to takes no memory).
    const std::size_t room = next.size() + next.size() / 8;
    std::vector<std::string> next_keys;
    next_keys.reserve(room);
    // The keys kept, which are also the keys wanted below. Rows move only when a key repeats.
    std::unordered_set<std::string> wanted;
    wanted.reserve(next.size());
    {
      std::size_t kept = 0;
      for (std::size_t i = 0; i < next.size(); ++i) {
        std::string key = key_of_(next[i]);
        if (!wanted.insert(key).second) continue;
        next_keys.push_back(std::move(key));
        if (kept != i) next[kept] = std::move(next[i]);
        ++kept;
      }
      next.erase(next.begin() + static_cast<std::ptrdiff_t>(kept), next.end());
      if (next.capacity() < room) next.reserve(room);
    }

    // 1. Removals, from the end so indexes stay valid; contiguous runs in one step.
    for (int i = static_cast<int>(keys_.size()) - 1; i >= 0;) {
      if (wanted.count(keys_[static_cast<std::size_t>(i)])) {
        --i;
        continue;
      }
      int last = i;
      while (i >= 0 && !wanted.count(keys_[static_cast<std::size_t>(i)])) --i;
      int first = i + 1;
      beginRemoveRows(QModelIndex(), first, last);
      rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
      keys_.erase(keys_.begin() + first, keys_.begin() + last + 1);
      endRemoveRows();
      last_.removed += last - first + 1;
    }

    // Nothing kept (a list opened, another room shown): the rows go in as one insertion, unwalked.
    if (rows_.empty()) {
      if (next.empty()) return;
      beginInsertRows(QModelIndex(), 0, static_cast<int>(next.size()) - 1);
      rows_ = std::move(next);
      keys_ = std::move(next_keys);
      endInsertRows();
      last_.inserted = static_cast<int>(rows_.size());
      return;
    }

    // 2. Walk the wanted order: keep, move an existing row up, or insert a new one.
    std::unordered_map<std::string, std::size_t> position;  // key -> index in keys_, for keys at or after `at`
    for (std::size_t i = 0; i < keys_.size(); ++i) position.emplace(keys_[i], i);
    for (std::size_t at = 0; at < next.size(); ++at) {
      const std::string& key = next_keys[at];
      if (at < keys_.size() && keys_[at] == key) {
        update_row(at, std::move(next[at]));
        continue;
      }
      auto found = position.find(key);
      if (found != position.end()) {
        std::size_t from = index_of(key, at);
        auto from_i = static_cast<int>(from);
        auto to_i = static_cast<int>(at);
        beginMoveRows(QModelIndex(), from_i, from_i, QModelIndex(), to_i);
        Row moved_row = std::move(rows_[from]);
        rows_.erase(rows_.begin() + from_i);
        keys_.erase(keys_.begin() + from_i);
        rows_.insert(rows_.begin() + to_i, std::move(moved_row));
        keys_.insert(keys_.begin() + to_i, key);
        endMoveRows();
        ++last_.moved;
        update_row(at, std::move(next[at]));
      } else {
        // A run of new rows goes in as one insertion: a view lays itself out once, not per row.
        std::size_t end = at + 1;
        while (end < next.size() && !position.contains(next_keys[end])) ++end;
        auto to_i = static_cast<int>(at);
        beginInsertRows(QModelIndex(), to_i, static_cast<int>(end) - 1);
        rows_.insert(rows_.begin() + to_i, std::make_move_iterator(next.begin() + to_i),
                     std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
        keys_.insert(keys_.begin() + to_i, next_keys.begin() + to_i, next_keys.begin() + static_cast<std::ptrdiff_t>(end));
        endInsertRows();
        last_.inserted += static_cast<int>(end - at);
        at = end - 1;
      }
    }
  }

  // Every row's roles named here are read again: what they are made from besides the row itself
  // changed (the rows stay as they are).
  void tell_roles_changed(const std::vector<QByteArray>& names) {
    tell_roles_changed(names, [](const Row&) { return true; });
  }
  // As above, for the rows `affected` holds true for only: one change for each run of them.
  template <class Affected>
  void tell_roles_changed(const std::vector<QByteArray>& names, Affected affected) {
    QList<int> roles;
    for (std::size_t i = 0; i < roles_.size(); ++i)
      if (std::find(names.begin(), names.end(), roles_[i].name) != names.end()) roles.push_back(Qt::UserRole + 1 + static_cast<int>(i));
    if (roles.isEmpty()) return;
    for (std::size_t i = 0; i < rows_.size();) {
      if (!affected(rows_[i])) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < rows_.size() && affected(rows_[end])) ++end;
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(end) - 1), roles);
      i = end;
    }
  }

  // Starts counting the changes of a run of `replace` calls.
  void clear_changes() { last_ = {}; }
  // Replaces the row with this key where it is (dataChanged when its value differs); false when
  // no row has the key. The order and the other rows stay.
  bool replace(const std::string& key, Row value) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] != key) continue;
      update_row(i, std::move(value));
      return true;
    }
    return false;
  }

  // A refresh that knows where its rows go, so the other rows are neither walked nor compared: the
  // row at `at` takes `value` (its key unchanged; dataChanged when it differs), and `more` (keys the
  // model does not hold) goes in after the last row as one insertion.
  void replace_at(std::size_t at, Row value) { update_row(at, std::move(value)); }
  void append(std::vector<Row> more) { insert_at(rows_.size(), std::move(more)); }
  // As append, with the rows going in before the row at `at` (the rows from there on move down).
  void insert_at(std::size_t at, std::vector<Row> more) {
    if (more.empty()) return;
    if (at >= rows_.size()) {
      append_rows(std::move(more));
      return;
    }
    const auto first = static_cast<int>(at);
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    std::vector<std::string> keys;
    keys.reserve(more.size());
    for (const Row& row : more) keys.push_back(key_of_(row));
    keys_.insert(keys_.begin() + first, std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    rows_.insert(rows_.begin() + first, std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    endInsertRows();
    last_.inserted += static_cast<int>(more.size());
  }
  // Takes every row out in one removal and hands them to the caller (to be taken apart where it
  // costs no frame) together with their keys.
  std::pair<std::vector<Row>, std::vector<std::string>> take_all() {
    if (rows_.empty()) return {};
    const int last = static_cast<int>(rows_.size()) - 1;
    beginRemoveRows(QModelIndex(), 0, last);
    std::pair<std::vector<Row>, std::vector<std::string>> out{std::exchange(rows_, {}), std::exchange(keys_, {})};
    endRemoveRows();
    last_.removed += last + 1;
    return out;
  }
  // Takes out `count` rows from the row at `at` on (the rows after them move up) in one removal.
  void remove_at(std::size_t at, std::size_t count) {
    if (count == 0 || at >= rows_.size()) return;
    count = std::min(count, rows_.size() - at);
    const auto first = static_cast<int>(at);
    beginRemoveRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + static_cast<std::ptrdiff_t>(count));
    keys_.erase(keys_.begin() + first, keys_.begin() + first + static_cast<std::ptrdiff_t>(count));
    endRemoveRows();
    last_.removed += static_cast<int>(count);
  }

 private:
  void append_rows(std::vector<Row> more) {
    const auto first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    keys_.reserve(keys_.size() + more.size());
    for (const Row& row : more) keys_.push_back(key_of_(row));
    rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    endInsertRows();
    last_.inserted += static_cast<int>(more.size());
  }

  // The index of `key` at or after `from` (it is there: every remaining key is wanted).
  std::size_t index_of(const std::string& key, std::size_t from) const {
    for (std::size_t i = from; i < keys_.size(); ++i)
      if (keys_[i] == key) return i;
    return keys_.size();
  }

  void update_row(std::size_t at, Row value) {
    if (rows_[at] == value) return;
    rows_[at] = std::move(value);
    QModelIndex index = this->index(static_cast<int>(at));
    emit dataChanged(index, index);
    ++last_.changed;
  }

  KeyOf key_of_;
  std::vector<Role> roles_;
  std::vector<Row> rows_;
  std::vector<std::string> keys_;
  ListChangeCounts last_;
};

inline QString qstr(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tovren::ui
