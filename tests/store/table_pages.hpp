// The leaf pages of a table's b-tree, found from a database file's bytes: a test damages one of
// them to stand for a bad sector in the middle of the records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file.hpp"
#include "store/db.hpp"

namespace pitamaru::store::test {

struct LeafPage {
    std::size_t offset = 0;  // of the page in the file
    std::size_t size = 0;
    int rows = 0;            // cells on the page
};

namespace detail {

inline std::uint32_t be(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

inline void leaves(const std::string& b, std::size_t page_size, std::uint32_t page, std::vector<LeafPage>& out) {
    const std::size_t start = (page - 1) * page_size;
    const std::size_t header = start + (page == 1 ? 100 : 0);
    const int kind = static_cast<unsigned char>(b[header]);
    const int cells = static_cast<int>(be(b, header + 3, 2));
    if (kind == 0x0d) {  // table leaf
        out.push_back({start, page_size, cells});
        return;
    }
    // table interior: each cell begins with its left child's page number, then the rightmost one
    for (int i = 0; i < cells; ++i) leaves(b, page_size, be(b, start + be(b, header + 12 + 2 * static_cast<std::size_t>(i), 2), 4), out);
    leaves(b, page_size, be(b, header + 8, 4), out);
}

}  // namespace detail

// The table's leaf pages in row id order.
inline std::vector<LeafPage> leaf_pages(const std::filesystem::path& file, std::string_view table) {
    std::uint32_t root = 0;
    {
        Db db(file, Db::READ_ONLY);
        Statement st = db.prepare("SELECT rootpage FROM sqlite_master WHERE type='table' AND name=?");
        st.bind(1, table);
        if (st.step()) root = static_cast<std::uint32_t>(st.int64(0));
    }
    const std::string b = core::read_file(file);
    std::size_t page_size = detail::be(b, 16, 2);
    if (page_size == 1) page_size = 65536;
    std::vector<LeafPage> out;
    if (root) detail::leaves(b, page_size, root, out);
    return out;
}

}  // namespace pitamaru::store::test
