// SQLite storage of the test homeserver: a thin statement wrapper and the schema.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ths {

// Marks bytes for binding apart from text: a plain std::string goes to the text overloads of bind,
// a Blob to its own.
struct Blob {
  std::string bytes;
};

using Value = std::variant<std::monostate, int64_t, double, std::string>;

// One result row; columns by index.
struct Row {
  std::vector<Value> values;
  bool is_null(size_t i) const { return std::holds_alternative<std::monostate>(values.at(i)); }
  std::string text(size_t i) const;
  int64_t integer(size_t i) const;
  std::optional<std::string> opt_text(size_t i) const;
};

class Db {
 public:
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(std::string_view sql);

  // SQLite numbers placeholders from 1, and the comma fold binds the arguments left to right, so
  // the first argument goes to the first ? of the statement.
  template <class... A>
  void run(std::string_view sql, const A&... args) {
    auto* st = prepare(sql);
    int i = 1;
    (bind(st, i++, args), ...);
    step_all(st, nullptr);
  }
  template <class... A>
  std::vector<Row> all(std::string_view sql, const A&... args) {
    auto* st = prepare(sql);
    int i = 1;
    (bind(st, i++, args), ...);
    std::vector<Row> rows;
    step_all(st, &rows);
    return rows;
  }
  // Reads the whole result through all() before taking the first row, so a query that matches many
  // rows still costs all of them.
  template <class... A>
  std::optional<Row> one(std::string_view sql, const A&... args) {
    auto rows = all(sql, args...);
    if (rows.empty()) return std::nullopt;
    return rows.front();
  }
  int64_t changes() const;
  int64_t last_insert_id() const;

 private:
  sqlite3_stmt* prepare(std::string_view sql);
  void step_all(sqlite3_stmt* st, std::vector<Row>* rows);
  static void bind(sqlite3_stmt* st, int i, int64_t v);
  static void bind(sqlite3_stmt* st, int i, int v) { bind(st, i, static_cast<int64_t>(v)); }
  static void bind(sqlite3_stmt* st, int i, bool v) { bind(st, i, static_cast<int64_t>(v ? 1 : 0)); }
  static void bind(sqlite3_stmt* st, int i, double v);
  static void bind(sqlite3_stmt* st, int i, std::string_view v);
  static void bind(sqlite3_stmt* st, int i, const std::string& v) { bind(st, i, std::string_view(v)); }
  // Keeps string literals out of the bool overload: pointer to bool is a standard conversion and
  // would win over the one to string_view, binding 1 in place of the text.
  static void bind(sqlite3_stmt* st, int i, const char* v) { bind(st, i, std::string_view(v)); }
  static void bind(sqlite3_stmt* st, int i, const Blob& v);
  static void bind(sqlite3_stmt* st, int i, std::nullopt_t);
  // Unwraps the value and picks the overload for T; an empty optional goes to the nullopt
  // overload.
  template <class T>
  static void bind(sqlite3_stmt* st, int i, const std::optional<T>& v) {
    if (v) bind(st, i, *v);
    else bind(st, i, std::nullopt);
  }

  sqlite3* db_ = nullptr;
  // std::less<> allows a lookup by string_view without building a std::string first.
  std::map<std::string, sqlite3_stmt*, std::less<>> cache_;
};

// Creates every table the server uses (idempotent).
void create_schema(Db& db);

}  // namespace ths
