// Calls to the XDG desktop portal that answer through a Request object: the call names a handle
// token, the portal replies with the request's path, and the result comes later as that request's
// Response signal (0 success, 1 cancelled by the user, 2 ended otherwise).
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <string>
#include <utility>

#include "base/error.h"

namespace tovren {

inline constexpr const char* kDesktopPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kDesktopPortalPath = "/org/freedesktop/portal/desktop";

// A fresh token for handle_token and session_handle_token.
QString portal_token();

// Calls `interface`.`method` with `args` and then `options` (handle_token added) on `bus`, and waits for
// the Response; a dialog may stay open as long as the user takes, so the wait also ends once
// `stopped` returns true (checked every 200 ms). The pair is the response code and its results.
Result<std::pair<uint, QVariantMap>> portal_request(QDBusConnection& bus, const QString& interface, const QString& method,
                                                    QVariantList args, QVariantMap options, const std::function<bool()>& stopped);

// "cancelled by the user", "the portal ended the request" or "unexpected response N".
std::string portal_response_cause(uint code);

}  // namespace tovren
