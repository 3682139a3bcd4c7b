// Process set-up before the first window: the DPI-awareness declaration on Windows.
#include "core/app.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pitamaru::core {

void declare_dpi_aware() noexcept {
#ifdef _WIN32
    // Looked up at run time: shcore is missing on Windows before 8.1, and then the call is skipped.
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (!shcore) return;
    using SetAwareness = HRESULT(WINAPI*)(int);
    auto set = reinterpret_cast<SetAwareness>(GetProcAddress(shcore, "SetProcessDpiAwareness"));
    if (set) set(1);  // system DPI awareness
    FreeLibrary(shcore);
#endif
}

}  // namespace pitamaru::core
