// The tools' default progress output.
#include "core/log.hpp"

#include <cstdio>

namespace pitamaru::core {

void print_line(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace pitamaru::core
