// Process set-up before the first window.
#include "core/app.hpp"

#include "core/platform.hpp"

namespace pitamaru::core {

void declare_dpi_aware() noexcept { platform::declare_dpi_aware(); }

}  // namespace pitamaru::core
