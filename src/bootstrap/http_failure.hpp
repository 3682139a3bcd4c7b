// What the player reads when a request to the dataset's server failed: what happened and what to
// do, by the kind of failure (the address, the server, the connection), in the program's words.
#pragma once
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace pitamaru::bootstrap {

// What happened and what to do; `again` asks for another try ("もう一度起動して" at the first
// start, "もう一度ためして" later). The library's own words are not in it: see details_line.
std::string http_failure_text(const net::HttpError& error, std::string_view again);

// "詳しく: " and the library's own words, for the line under the player's.
std::string details_line(std::string_view what);

}  // namespace pitamaru::bootstrap
