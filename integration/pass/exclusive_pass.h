#pragma once

#include "integration/pass/integration_pass.h"

namespace velquor {

// Why no pass ran: the log line holds it with a leading blank and the date-time text.
inline constexpr const char* kOtherPassRunning = "Integração de outro processo em andamento";

// One pass as the service's tick and "Velquor /ONCE" run it: the settings read, then the pass,
// with the pass lock of the pass's folder held throughout. When another process holds the lock,
// no pass runs: the log gets one line saying so and false comes back. Throws what escapes the
// settings read or the pass.
bool RunPassAlone(TIntegracao& pass);

}  // namespace velquor
