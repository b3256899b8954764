// The sign-in screen's enumerations as QML reads them: the step it shows (SignInStep) and its
// five inputs (SignInField).
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace tovren::ui::sign_in::Steps {
Q_NAMESPACE
QML_NAMED_ELEMENT(SignInStep)

enum class Kind { Accounts = 0, Form = 1, Server = 2, CreateForm = 3 };
Q_ENUM_NS(Kind)

}  // namespace tovren::ui::sign_in::Steps

namespace tovren::ui::sign_in::Fields {
Q_NAMESPACE
QML_NAMED_ELEMENT(SignInField)

// In the order the screen numbers its inputs.
enum class Kind : std::uint8_t { Server = 0, Username = 1, Password = 2, ConfirmPassword = 3, RegistrationToken = 4 };
Q_ENUM_NS(Kind)

}  // namespace tovren::ui::sign_in::Fields

namespace tovren::ui::sign_in {
using Step = Steps::Kind;
using Field = Fields::Kind;
}  // namespace tovren::ui::sign_in
