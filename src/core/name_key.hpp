// Loose normal forms of station names, so that names from the dataset, older station masters,
// the user's CSV files and the search box can be compared. What is displayed is always the
// stored name; keys are only compared.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pitamaru::core {

// Trimmed, NFC, cut at the first ";", without a trailing 駅 / 停留場 / 停留所, without blanks.
std::string norm_name(std::string_view s);

// norm_name without bracketed parts, NFKC, ヶ→ケ and ヵ→カ, lower-cased. May be empty.
std::string match_key(std::string_view s);

// Every non-empty key a station can be found under, once each: its name first, then each
// round-bracketed alias in the order it stands, then its reading. Callers that take the first key
// that finds something must try the name before a reading or alias other stations share.
std::vector<std::string> match_keys(std::string_view name, std::string_view kana = {});

}  // namespace pitamaru::core
