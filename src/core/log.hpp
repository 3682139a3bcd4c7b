// The progress callback of long jobs (fetching, building, loading areas): one message at a time;
// the caller shows the latest one, or prints it in the command-line tools.
#pragma once
#include <functional>
#include <string>

namespace pitamaru::core {

using Log = std::function<void(const std::string& message)>;

// Prints the message as one line on standard output (the tools' default).
void print_line(const std::string& message);

}  // namespace pitamaru::core
