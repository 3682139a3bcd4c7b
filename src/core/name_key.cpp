// Name keys. Names are short and almost all already in NFC/NFKC, so each step checks cheaply
// whether it has anything to do before it copies: match_keys runs for every station at load.
#include "core/name_key.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/text.hpp"

namespace pitamaru::core {

namespace {

constexpr std::string_view IDEOGRAPHIC_SPACE = "\u3000";
constexpr std::array<std::string_view, 3> SUFFIXES = {"駅", "停留場", "停留所"};
constexpr std::array<char32_t, 6> OPENERS = {U'（', U'(', U'〈', U'《', U'【', U'['};
constexpr std::array<char32_t, 6> CLOSERS = {U'）', U')', U'〉', U'》', U'】', U']'};

bool _ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char32_t _at(std::string_view s, size_t& i) {
    UChar32 c;
    int32_t j = static_cast<int32_t>(i);
    U8_NEXT(s.data(), j, static_cast<int32_t>(s.size()), c);
    i = static_cast<size_t>(j);
    return static_cast<char32_t>(c);
}

template <size_t N>
bool _in(char32_t c, const std::array<char32_t, N>& set) {
    for (char32_t x : set)
        if (x == c) return true;
    return false;
}

const icu::Normalizer2& _normalizer(bool compat) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = compat ? icu::Normalizer2::getNFKCInstance(err)
                                       : icu::Normalizer2::getNFCInstance(err);
    if (U_FAILURE(err) || !n) throw std::runtime_error("Unicode normalisation data is missing");
    return *n;
}

void _normalize(std::string& s, bool compat) {
    if (_ascii(s)) return;
    static const icu::Normalizer2& nfc = _normalizer(false);
    static const icu::Normalizer2& nfkc = _normalizer(true);
    const icu::Normalizer2& n = compat ? nfkc : nfc;
    UErrorCode err = U_ZERO_ERROR;
    if (n.isNormalizedUTF8(s, err) && U_SUCCESS(err)) return;
    err = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
    n.normalizeUTF8(0, s, sink, nullptr, err);
    if (U_SUCCESS(err)) s = std::move(out);
}

void _lower(std::string& s) {
    if (_ascii(s)) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return;
    }
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
    UErrorCode err = U_ZERO_ERROR;
    // "" is the root locale: the default full mapping, never a Turkish or Lithuanian one.
    icu::CaseMap::utf8ToLower("", 0, s, sink, nullptr, err);
    if (U_SUCCESS(err)) s = std::move(out);
}

// Removes every blank and ideographic space, in place.
void _drop_spaces(std::string& s) {
    size_t w = 0;
    for (size_t r = 0; r < s.size();) {
        if (s[r] == ' ') {
            ++r;
        } else if (std::string_view(s).substr(r, 3) == IDEOGRAPHIC_SPACE) {
            r += 3;
        } else {
            s[w++] = s[r++];
        }
    }
    s.resize(w);
}

// Removes every opener…closer span (an opener pairs with any closer; nothing nests).
std::string _drop_brackets(std::string_view t) {
    std::string out;
    size_t copied = 0, i = 0;
    while (i < t.size()) {
        const size_t open_at = i;
        if (!_in(_at(t, i), OPENERS)) continue;
        size_t j = i;
        bool closed = false;
        while (j < t.size()) {
            if (_in(_at(t, j), CLOSERS)) {
                closed = true;
                break;
            }
        }
        if (!closed) break;  // no closer after this opener, so none after any later one
        out.append(t, copied, open_at - copied);
        copied = i = j;
    }
    out.append(t, copied);
    return out;
}

}  // namespace

std::string norm_name(std::string_view s) {
    std::string t(strip_ws(s));
    _normalize(t, false);
    if (size_t semi = t.find(';'); semi != std::string::npos) t.resize(semi);
    for (std::string_view suffix : SUFFIXES)
        if (t.size() > suffix.size() && t.ends_with(suffix)) t.resize(t.size() - suffix.size());
    _drop_spaces(t);
    return t;
}

std::string match_key(std::string_view s) {
    const std::string t = norm_name(s);
    std::string k = _drop_brackets(t);
    if (k.empty()) k = t;
    _normalize(k, true);
    if (!_ascii(k)) {
        for (size_t i = 0; i + 3 <= k.size(); ++i) {
            // ヶ U+30F6 → ケ U+30B1, ヵ U+30F5 → カ U+30AB (E3 83 B6 / E3 83 B5 in UTF-8)
            if (k[i] == '\xE3' && k[i + 1] == '\x83' && (k[i + 2] == '\xB6' || k[i + 2] == '\xB5')) {
                const bool ke = k[i + 2] == '\xB6';
                k[i + 1] = '\x82';
                k[i + 2] = ke ? '\xB1' : '\xAB';
                i += 2;
            }
        }
    }
    _drop_spaces(k);
    _lower(k);
    return k;
}

std::vector<std::string> match_keys(std::string_view name, std::string_view kana) {
    std::vector<std::string> keys;
    auto add = [&](std::string k) {
        if (!k.empty() && std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(std::move(k));
    };
    add(match_key(name));

    // Aliases: the text inside each round-bracket pair of the name as given.
    size_t i = 0;
    while (i < name.size()) {
        const char32_t c = _at(name, i);
        if (c != U'（' && c != U'(') continue;
        size_t j = i, inner_end = i;
        bool closed = false;
        while (j < name.size()) {
            inner_end = j;
            const char32_t d = _at(name, j);
            if (d == U'）' || d == U')') {
                closed = true;
                break;
            }
        }
        if (!closed) break;
        if (inner_end == i) continue;  // "()" is no alias; scanning goes on after the opener
        add(match_key(name.substr(i, inner_end - i)));
        i = j;
    }

    if (!kana.empty()) add(match_key(kana));
    return keys;
}

}  // namespace pitamaru::core
