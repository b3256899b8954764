/*
 * Turns binding texts into tokens and portal triggers, queues push-to-talk events, tells which
 * desktop session is running and starts worker threads. Both the mouse test and the trigger
 * builder go through the same splitter, so they agree on what a binding's main token is. The
 * session checks read the environment afresh on each call and keep no state.
 */
#include "ptt/ptt_bindings.h"

#include <pthread.h>

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <system_error>

namespace tovren::ptt {

namespace {
std::string normalised(const QString& token) { return token.trimmed().toUpper().toStdString(); }

std::string lower(const std::string& token) { return QString::fromStdString(token).toLower().toStdString(); }

// One modifier in its two portal spellings: a prefix before another key, or a key of its own when
// it is the whole binding.
struct PortalModifier {
  const char* token;
  const char* as_modifier;
  const char* alone;
};
constexpr PortalModifier kPortalModifiers[] = {
    {"CTRL", "<Ctrl>", "Control_L"}, {"ALT", "<Alt>", "Alt_L"}, {"SHIFT", "<Shift>", "Shift_L"}, {"CMD", "<Super>", "Super_L"}};

const PortalModifier* portal_modifier(const std::string& token) {
  for (const auto& m : kPortalModifiers)
    if (token == m.token) return &m;
  return nullptr;
}
}  // namespace

void send_push_to_talk_action(const PttEventSender& events, PttAction action) {
  events.send(PttEvent{std::chrono::steady_clock::now(), action});
}

BindingTokens split_binding_tokens(const std::string& binding) {
  const QStringList parts = QString::fromStdString(binding).split(QStringLiteral(" + "));
  BindingTokens tokens;
  // The last part is left out here because it is the main token: "Ctrl + Shift + F8" gives
  // modifiers CTRL and SHIFT, then main F8.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) tokens.modifiers.push_back(normalised(parts[i]));
  tokens.main = normalised(parts.back());
  return tokens;
}

bool is_mouse_binding(const std::string& binding) { return split_binding_tokens(binding).main.starts_with("MOUSE"); }

std::string binding_to_portal_trigger(const std::string& binding) {
  const BindingTokens tokens = split_binding_tokens(binding);
  if (!tokens.modifiers.empty()) {
    std::string trigger;
    for (const auto& m : tokens.modifiers)
      if (const PortalModifier* known = portal_modifier(m)) trigger += known->as_modifier;
    return trigger + lower(tokens.main);
  }
  // Reached only without modifiers, so "Ctrl" alone becomes "Control_L", while "F8" falls through
  // to "f8".
  if (const PortalModifier* known = portal_modifier(tokens.main)) return known->alone;
  return lower(tokens.main);
}

std::vector<std::string> portal_triggers_for_bindings(const std::vector<std::string>& bindings) {
  std::vector<std::string> triggers;
  for (const auto& binding : bindings) {
    // Skipped before a trigger is built, so a mouse binding never ends the list.
    if (is_mouse_binding(binding)) continue;
    std::string trigger = binding_to_portal_trigger(binding);
    if (trigger.empty()) break;
    triggers.push_back(std::move(trigger));
  }
  return triggers;
}

bool is_wayland_session() {
  if (!std::getenv("WAYLAND_DISPLAY")) return false;
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (!type) return false;
  const QByteArray bytes(type);
  if (QString::fromUtf8(bytes).toUtf8() != bytes) return false;  // not valid UTF-8
  return bytes != "x11";
}

bool is_niri_desktop() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktop) return false;
  const QByteArray bytes(desktop);
  // Invalid bytes decode to replacement characters, so the round trip differs and the value counts
  // as no match.
  if (QString::fromUtf8(bytes).toUtf8() != bytes) return false;
  for (const QByteArray& entry : bytes.split(':'))
    if (entry.toLower() == "niri") return true;
  return false;
}

bool is_flatpak_session() { return std::getenv("FLATPAK_ID") != nullptr; }

Status spawn_named_thread(const std::string& name, std::function<void()> body) {
  try {
    // The thread owns its copies of the name and body, since it may outlive this call. The catch
    // below covers only a failed start, not exceptions thrown by the body.
    std::thread([name, body = std::move(body)] {
      // The limit is 16 bytes with the terminator; a longer name would be refused, not shortened.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      body();
    }).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return {};
}

}  // namespace tovren::ptt
