#pragma once

namespace velquor {

// The service as the service manager knows it (its unit is <kServiceName>.service), and as
// people see it.
inline constexpr const char* kServiceName = "QVServicoIntegrador";
inline constexpr const char* kServiceDisplayName = "Velquor";

}  // namespace velquor
