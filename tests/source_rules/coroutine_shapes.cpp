// Statement shapes around co_await, each run as a coroutine of its own on an event loop under
// AddressSanitizer: coroutine_shapes.py runs every shape, and holds what crashed against what
// coroutine_temporaries.py finds in the shape's text. The awaited tasks suspend on a timer and
// finish with values that own heap memory (an error's texts, a tracked object that notices when it
// is destroyed twice), as the program's tasks do.
//
//   coroutine_shapes --list    one line per shape: its name, a tab, its body
//   coroutine_shapes NAME      run one shape; exit 0 when nothing was destroyed twice
#include <QCoreApplication>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Failed Tracked checks in this process; main turns any into exit status 1. It is atomic because
// the QtConcurrent shapes also copy and destroy Tracked objects on pool threads.
std::atomic<int> damaged{0};

// Notices being used or destroyed after its destruction.
struct Tracked {
  // The mark of a living object. The destructor sets state to 0, so a later check of the same
  // memory finds a mismatch and counts it.
  static constexpr int kAlive = 0x5eed;
  int state = kAlive;
  // Owning a heap block gives AddressSanitizer something to catch as well: destroying the same
  // string twice frees its block twice.
  std::string text = "a text long enough to live on the heap";
  Tracked() = default;
  // Only the text is taken over. state starts from its own initializer, so the new object counts
  // as alive even when the source was not, and the source is what gets checked.
  Tracked(const Tracked& o) : text(o.text) { check(o); }
  Tracked(Tracked&& o) noexcept : text(std::move(o.text)) { check(o); }
  Tracked& operator=(const Tracked& o) {
    check(o);
    text = o.text;
    return *this;
  }
  Tracked& operator=(Tracked&& o) noexcept {
    check(o);
    text = std::move(o.text);
    return *this;
  }
  ~Tracked() {
    check(*this);
    state = 0;
  }
  static void check(const Tracked& t) {
    if (t.state != kAlive) ++damaged;
  }
};

// A failed Status owns two heap strings and a state mark, while a successful one holds no Error at
// all. That is why most tasks below finish with a failure.
struct Error {
  std::string text;
  Tracked tracked;
  Error() = default;
  explicit Error(std::string t) : text(std::move(t)) {}
};
using Status = std::expected<void, Error>;
template <class T>
using Result = std::expected<T, Error>;
// Returns the unexpected part alone, which converts to Status and to a Result of any type, so a
// task can co_return it directly.
std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

// An aggregate, with no constructor of its own, whose members still give it a destructor with work
// to do. Pod lacks that destructor and Ctor has constructors, so the three separate the cases.
struct Agg {
  std::string a;
  std::string b;
  Tracked tracked;
};
// Its destructor is trivial: destroying it twice would touch no heap memory and no state mark.
struct Pod {
  int a;
  int b;
};
// The same braces {kLong, kLong} call the constructor when the parameter is a Ctor, but fill
// members one by one when it is an Agg.
struct Ctor {
  Ctor() = default;
  Ctor(std::string x, std::string) : a(std::move(x)) {}
  std::string a;
  Tracked tracked;
};
// Written as Functor{t}, this is an aggregate that can be called, where a lambda with the same
// capture is a closure.
struct Functor {
  Tracked tracked;
  int operator()() const {
    Tracked::check(tracked);
    return 1;
  }
};
// Braces are evaluated from left to right, so when value is awaited inside them, session and
// generation are already built and must live across the suspension.
struct Outcome {
  std::shared_ptr<int> session;
  int generation;
  Status value;
};
// await_ready() returns true, so awaiting this never suspends and await_suspend() is not called.
// With a trivial destructor, the awaiter leaves nothing to destroy twice.
struct Suspended {
  int* flag;
  bool await_ready() const noexcept { return true; }
  void await_suspend(std::coroutine_handle<>) noexcept {}
  void await_resume() const noexcept {}
};

// Too long for the small-string buffers of the common standard libraries, so each copy allocates a
// block of its own.
const std::string kLong = "a string long enough to live on the heap";
// rand() gives no negative number, so this is true on each call, yet it is not a constant
// expression: both arms of a conditional stay in the coroutine.
bool yes() { return std::rand() >= 0; }

// The timer makes each awaiting task really suspend and resume later from the event loop.
// Temporaries of the awaiting statement therefore have to live in the coroutine frame meanwhile,
// which is where a wrong destruction shows.
QCoro::Task<> pause() { co_await QCoro::sleepFor(1ms); }
QCoro::Task<Status> f_fail() {
  co_await pause();
  co_return fail("the camera could not be opened: no such device");
}
QCoro::Task<Status> f_ok() {
  co_await pause();
  co_return Status{};
}
QCoro::Task<int> g_int() {
  co_await pause();
  co_return 1;
}
QCoro::Task<std::string> g_str() {
  co_await pause();
  co_return kLong;
}
QCoro::Task<Result<Tracked>> g_tracked() {
  co_await pause();
  co_return Tracked{};
}
QCoro::Task<std::pair<Tracked, int>> g_pair() {
  co_await pause();
  co_return std::pair<Tracked, int>(Tracked(), 1);
}
// The parameter is moved into the coroutine frame. Checking it after the pause notices one that
// was destroyed while the task was suspended; the pair, Agg and Ctor tasks below do the same.
QCoro::Task<Status> f_tracked(Tracked t) {
  co_await pause();
  Tracked::check(t);
  co_return fail("with a tracked argument");
}
QCoro::Task<Status> f_str(std::string s) {
  co_await pause();
  co_return fail("with " + s);
}
// Only the reference is kept in the frame, so the caller's string must outlast the task. A
// temporary made in the co_await expression does, as it lives to the end of that full expression.
QCoro::Task<Status> f_cref(const std::string& s) {
  co_await pause();
  co_return fail("with " + s);
}
QCoro::Task<Status> f_int(int k) {
  co_await pause();
  co_return fail("with " + std::to_string(k));
}
QCoro::Task<Status> f_ptr(std::shared_ptr<int> p) {
  co_await pause();
  co_return fail("with " + std::to_string(p ? *p : 0));
}
QCoro::Task<Status> f_opt(std::optional<std::string> o) {
  co_await pause();
  co_return fail("with " + o.value_or("nothing"));
}
// Calls fn after the pause, so whatever the closure captured must still be alive by then, in the
// copy that std::function holds.
QCoro::Task<Status> f_fn(std::function<int()> fn) {
  co_await pause();
  co_return fail("with " + std::to_string(fn()));
}
QCoro::Task<Status> f_pair(std::pair<std::string, Tracked> p) {
  co_await pause();
  Tracked::check(p.second);
  co_return fail("with " + p.first);
}
QCoro::Task<Status> f_agg(Agg g) {
  co_await pause();
  Tracked::check(g.tracked);
  co_return fail("with " + g.a);
}
QCoro::Task<Status> f_pod(Pod p) {
  co_await pause();
  co_return fail("with " + std::to_string(p.a));
}
QCoro::Task<Status> f_ctor(Ctor c) {
  co_await pause();
  Tracked::check(c.tracked);
  co_return fail("with " + c.a);
}
// Keeps the callable in the frame under its own type, without the std::function wrapper of f_fn,
// so the closure's own destructor runs on the parameter.
template <class F>
QCoro::Task<Status> f_template(F f) {
  co_await pause();
  (void)f();
  co_return fail("with a callable");
}
// Without co_await or co_return this is an ordinary function: f is a normal parameter, not part of
// a coroutine frame, and the task handed back is the one from f_fail().
template <class F>
QCoro::Task<Status> plain_with(F f) {
  (void)f();
  return f_fail();
}
Status passed(Status s) { return s; }
// Takes the awaited Status beside another argument, so the Functor temporary may already exist
// when the await in the same call suspends.
Status passed_after(Functor, Status s) { return s; }
Status passed_after_agg(Agg, Status s) { return s; }
std::string name_of(const Agg& g) { return g.a; }
Agg agg_of(std::string a) { return Agg{a, a, {}}; }

struct Shape {
  const char* name;
  const char* body;
  QCoro::Task<> (*run)();
};
// Created on first use, so it is ready whenever the Registered objects call it during static
// initialization, before main.
std::vector<Shape>& shapes() {
  static std::vector<Shape> all;
  return all;
}
// Constructing one at namespace scope is what adds a shape; the object itself holds nothing.
struct Registered {
  Registered(const char* name, const char* body, QCoro::Task<> (*run)()) { shapes().push_back({name, body, run}); }
};

// SHAPE(plain, ...) defines the coroutine plain and an object plain_registered that lists it. The
// body is variadic because its commas would otherwise split it into several arguments. Turning it
// into a string makes each line break a single space, which keeps a long body on one line of the
// list.
#define SHAPE(name, ...)        \
  QCoro::Task<> name() __VA_ARGS__ \
  const Registered name##_registered(#name, #__VA_ARGS__, &name);

// Plain awaits.
SHAPE(plain, { Status r = co_await f_fail(); })
SHAPE(named_task, {
  auto t = f_fail();
  Status r = co_await std::move(t);
})
SHAPE(assigned, {
  Status r;
  r = co_await f_fail();
})
SHAPE(discarded, { (void)co_await f_fail(); })
SHAPE(result_member, { Tracked t = (co_await g_tracked()).value(); })
SHAPE(in_call_argument, { Status r = passed(co_await f_fail()); })
SHAPE(two_awaits, { std::string s = co_await g_str() + co_await g_str(); })
SHAPE(string_around_await, { std::string s = std::string("prefix long enough to live on the heap ") + co_await g_str(); })
SHAPE(braced_variable_of_class, { Status r{co_await f_fail()}; })
SHAPE(range_for, {
  for (char c : co_await g_str()) {
    // Suspends in the middle of the loop, once for each of the 40 characters of kLong, while the
    // string from the first await is held by the range and must survive every pass.
    Status r = co_await f_fail();
    (void)c;
  }
})
SHAPE(structured_binding, {
  auto [value, number] = co_await g_pair();
  Status r = co_await f_fail();
  Tracked::check(value);
  (void)number;
})

// Arguments made by constructors or by calls.
SHAPE(argument_constructed, { Status r = co_await f_tracked(Tracked()); })
SHAPE(argument_constructed_braces, { Status r = co_await f_tracked(Tracked{}); })
SHAPE(argument_returned, { Status r = co_await f_str(name_of(agg_of(kLong))); })
SHAPE(argument_literal, { Status r = co_await f_str("a literal long enough to live on the heap"); })
SHAPE(argument_reference_literal, { Status r = co_await f_cref("a literal long enough to live on the heap"); })
SHAPE(argument_sum, { Status r = co_await f_str(kLong + "a suffix"); })
SHAPE(argument_made_shared, { Status r = co_await f_ptr(std::make_shared<int>(4)); })
SHAPE(argument_empty_braces_string, { Status r = co_await f_str({}); })
SHAPE(argument_empty_braces_optional, { Status r = co_await f_opt({}); })
SHAPE(argument_braces_string, { Status r = co_await f_str({kLong}); })
SHAPE(argument_braces_constructor, { Status r = co_await f_ctor({kLong, kLong}); })
SHAPE(argument_typed_braces_constructor, { Status r = co_await f_ctor(Ctor{kLong, kLong}); })
SHAPE(argument_standard_braces, { Status r = co_await f_pair(std::pair<std::string, Tracked>{kLong, Tracked()}); })
SHAPE(argument_standard_untyped_braces, { Status r = co_await f_pair({kLong, Tracked()}); })
SHAPE(argument_optional_braces, { Status r = co_await f_opt(std::optional<std::string>{kLong}); })
SHAPE(argument_trivial_aggregate, { Status r = co_await f_pod(Pod{1, 2}); })
SHAPE(awaiter_trivial_aggregate, {
  int flag = 0;
  co_await Suspended{&flag};
})

// Lambdas and other closures.
SHAPE(lambda_by_value, {
  Tracked t;
  Status r = co_await f_fn([t] { return t.state; });
})
SHAPE(lambda_init_capture, { Status r = co_await f_fn([t = Tracked{}] { return t.state; }); })
SHAPE(lambda_to_plain_function, {
  Tracked t;
  Status r = co_await plain_with([t] { return t.state; });
})
SHAPE(lambda_to_template_coroutine, {
  Tracked t;
  Status r = co_await f_template([t] { return t.state; });
})
SHAPE(lambda_called_at_once, {
  Tracked t;
  Status r = co_await [t]() { return f_fail(); }();
})
SHAPE(lambda_to_thread_pool, {
  Tracked t;
  Status r = co_await QtConcurrent::run([t] { return Status{}; });
})
SHAPE(closure_beside_await, {
  Tracked t;
  Status r = passed_after(Functor{t}, co_await f_fail());
})
SHAPE(functor_braces, {
  Tracked t;
  Status r = co_await f_template(Functor{t});
})
SHAPE(lambda_by_reference, {
  Tracked t;
  Status r = co_await f_fn([&t] { return t.state; });
})
SHAPE(lambda_capturing_nothing, { Status r = co_await f_fn([] { return 1; }); })
SHAPE(lambda_named, {
  Tracked t;
  auto fn = [t] { return t.state; };
  Status r = co_await f_template(std::move(fn));
})
SHAPE(thread_pool_named, {
  Tracked t;
  auto job = QtConcurrent::run([t] { return Status{}; });
  Status r = co_await job;
})

// Aggregates with destructors.
SHAPE(aggregate_braces, { Status r = co_await f_agg(Agg{kLong, kLong, {}}); })
SHAPE(aggregate_designated, { Status r = co_await f_agg(Agg{.a = kLong, .b = kLong}); })
SHAPE(aggregate_untyped_braces, { Status r = co_await f_agg({kLong, kLong}); })
SHAPE(aggregate_empty_braces, { Status r = co_await f_agg({}); })
SHAPE(aggregate_typed_empty_braces, { Status r = co_await f_agg(Agg{}); })
SHAPE(aggregate_parentheses, { Status r = co_await f_agg(Agg(kLong, kLong)); })
SHAPE(aggregate_nested_in_call, { Status r = co_await f_str(name_of(Agg{kLong, kLong, {}})); })
SHAPE(aggregate_beside_await, { Status r = passed_after_agg(Agg{kLong, kLong, {}}, co_await f_fail()); })
SHAPE(aggregate_in_if_init, {
  if (Status r = co_await f_agg(Agg{kLong, kLong, {}}); !r) co_return;
})
SHAPE(aggregate_holding_await, { Outcome o{std::make_shared<int>(1), 0, co_await f_fail()}; })
SHAPE(aggregate_temporary_holding_await, { auto o = std::make_shared<Outcome>(Outcome{nullptr, 0, co_await f_fail()}); })
SHAPE(aggregate_named, {
  Agg g{kLong, kLong, {}};
  Status r = co_await f_agg(std::move(g));
})
SHAPE(aggregate_after_await, {
  Status r = co_await f_fail();
  Outcome o{std::make_shared<int>(1), 0, std::move(r)};
})

// Conditional operators.
SHAPE(conditional_awaits, { Status r = yes() ? co_await f_fail() : co_await f_ok(); })
SHAPE(conditional_awaits_other, { Status r = !yes() ? co_await f_ok() : co_await f_fail(); })
SHAPE(conditional_one_await, { Status r = yes() ? co_await f_fail() : Status{}; })
SHAPE(conditional_strings, { std::string r = yes() ? co_await g_str() : co_await g_str(); })
SHAPE(conditional_picks_task, { Status r = co_await (yes() ? f_fail() : f_ok()); })
SHAPE(conditional_picks_int_task, { [[maybe_unused]] int r = co_await (yes() ? g_int() : g_int()); })
SHAPE(conditional_made_argument, { Status r = co_await f_str(yes() ? kLong + "x" : kLong + "y"); })
SHAPE(conditional_converted_argument, {
  auto p = std::make_shared<int>(1);
  Status r = co_await f_ptr(yes() ? p : nullptr);
})
SHAPE(conditional_beside_await, { std::string r = (yes() ? kLong + "x" : kLong) + co_await g_str(); })
SHAPE(conditional_names, {
  const std::string a = kLong, b = kLong;
  Status r = co_await f_str(yes() ? a : b);
})
SHAPE(conditional_literals, { Status r = co_await f_str(yes() ? "a literal long enough to live on the heap" : "b"); })
SHAPE(conditional_numbers, { Status r = co_await f_int(yes() ? 1 : 2); })
SHAPE(conditional_on_await, { [[maybe_unused]] int r = (co_await f_fail()) ? 1 : 2; })
SHAPE(conditional_named_first, {
  auto t = yes() ? f_fail() : f_ok();
  Status r = co_await std::move(t);
})
SHAPE(conditional_as_statements, {
  Status r;
  if (yes()) r = co_await f_fail();
  else r = co_await f_ok();
})

// Conditions.
SHAPE(if_condition, {
  if (co_await g_int() == 1) std::puts("");
})
SHAPE(if_condition_not, {
  if (!(co_await f_fail())) std::puts("");
})
SHAPE(if_condition_returns, {
  if (co_await g_int() == 1) co_return;
  co_await pause();
})
SHAPE(if_condition_in_loop_returns, {
  while (true) {
    // g_int() gives 1, so the first pass leaves the coroutine from inside the loop, straight after
    // a condition that awaited.
    if (co_await g_int() == 1) co_return;
  }
})
SHAPE(switch_condition, {
  switch (co_await g_int()) {
    // Taken, since g_int() gives 1. The awaited temporary ends with the condition, before this
    // body runs.
    case 1: break;
    default: break;
  }
})
SHAPE(if_declaration, {
  if (Status r = co_await f_ok()) std::puts("");
})
SHAPE(if_init_statement, {
  if (auto r = co_await f_fail(); !r) std::puts("");
})
SHAPE(if_init_then_condition, {
  if (int k = 1; co_await g_int() == k) std::puts("");
})
SHAPE(switch_init_statement, {
  switch (int k = co_await g_int(); k) {
    // Here the await is over with the init statement, and the switch itself works on the named k.
    case 1: break;
    default: break;
  }
})
SHAPE(if_named_first, {
  const int k = co_await g_int();
  if (k == 1) std::puts("");
})
SHAPE(while_condition, {
  int k = 0;
  while (!(co_await f_fail()).has_value() && k < 2) ++k;
})
SHAPE(for_condition, {
  for (int i = 0; co_await g_int() == 1 && i < 1; ++i) std::puts("");
})

}  // namespace

// The exit status is 0 for a shape without damage, 1 when a Tracked check failed and 2 for wrong
// arguments or an unknown name. Listing comes before the application object is made, as it runs no
// shape.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const Shape& s : shapes()) std::printf("%s\t%s\n", s.name, s.body);
    return 0;
  }
  if (argc != 2) return 2;
  // Must exist before a shape runs, because the timers behind pause() need the event loop.
  QCoreApplication app(argc, argv);
  for (const Shape& s : shapes()) {
    // Names are those of functions in one namespace, so at most one shape matches.
    if (std::string(argv[1]) != s.name) continue;
    bool done = false;
    // run and flag are parameters rather than captures: parameters are kept in the coroutine
    // frame, captures only in the lambda object. flag refers to done, which outlives the coroutine
    // because main loops until it is set.
    auto finish = [](QCoro::Task<> (*run)(), bool& flag) -> QCoro::Task<> {
      co_await run();
      flag = true;
    };
    // A QCoro task starts at once and runs to its first suspension. A shape that never suspends,
    // such as awaiter_trivial_aggregate, has set done by the time this returns, and the loop is
    // skipped.
    auto running = finish(s.run, done);
    while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
    // A pool thread can still hold a closure with a Tracked copy after its future has finished.
    // Waiting lets those destructions count before damaged is read.
    QThreadPool::globalInstance()->waitForDone();
    return damaged.load() == 0 ? 0 : 1;
  }
  return 2;
}
