// Holds what libraries print on stderr while they start or probe devices, so
// that the user sees kelvora's own one-line account instead of their noise.
#pragma once

#include <functional>

namespace host {

enum class HeldText { pass_on_success, drop };

// Runs `start` with stderr sent to a temporary file; afterwards the text is
// written out if `start` returned true and `what` is pass_on_success, and
// dropped otherwise.
bool with_held_stderr(HeldText what, const std::function<bool()>& start);

}  // namespace host
