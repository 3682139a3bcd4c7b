// The program's identity and the process-wide set-up done before any window exists.
#pragma once
#include <string_view>

namespace pitamaru::core {

inline constexpr std::string_view APP_NAME = "ぴたまる";
inline constexpr std::string_view APP_ID = "pitamaru";
inline constexpr std::string_view APP_VERSION = "1.0";

// Declares the process system-DPI-aware on Windows so that the map is not blurred by bitmap
// scaling; elsewhere, or on a Windows without shcore, it does nothing.
void declare_dpi_aware() noexcept;

}  // namespace pitamaru::core
