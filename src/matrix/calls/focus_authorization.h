// Call focus authorisation: the LiveKit address and access token for a room's call. The focus is
// the one the room's running call uses (its oldest active membership's), else the first the
// homeserver advertises (its MatrixRTC transports, then its discovery document's foci); only https
// focus URLs are used (plain http only on loopback hosts).
#pragma once

#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

struct MatrixRtcAuthorization {
  std::string service_url;  // the focus service URL as found (trailing slashes kept)
  std::string livekit_url;
  std::string jwt;
  std::string user_id;
  std::string device_id;
  bool room_encrypted = false;
  bool operator==(const MatrixRtcAuthorization&) const = default;
};

// The focus to use: the room's announced one when it is an acceptable URL, else the first
// acceptable advertised one (transports first, then discovery).
std::optional<std::string> choose_focus_url(const std::optional<std::string>& room_focus, const std::vector<std::string>& transports,
                                            const std::vector<std::string>& discovery);
// The compact request body of the focus service's "/sfu/get".
std::string focus_request_body(const std::string& room_id, const mx::OpenIdToken& token, const std::string& device_id);
// "/sfu/get" below the service URL with every trailing "/" removed.
std::string focus_authorization_url(const std::string& service_url);

QCoro::Task<Result<MatrixRtcAuthorization>> authorize_matrixrtc(ClientPtr client, std::string room_id);
QCoro::Task<Result<MatrixRtcAuthorization>> authorize_call(SessionPtr session, std::string room_id);

}  // namespace tovren::matrix
