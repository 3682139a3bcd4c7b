// GPS log files the user picks that no real log looks like: one line of commas, a stray quote,
// a file past its kind's size, more points than a log has. Each is read within bounds or refused
// with a message that says why.
#include "tracks/track_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "support/memory_cap.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

namespace fs = std::filesystem;

// A CSV log of `rows` points after a header, with `line2` put in as its second line.
std::string log_csv(size_t rows, const std::string& line2 = {}) {
    std::string out = "lat,lon\n" + line2;
    for (size_t i = 0; i < rows; ++i) out += fmt::format("35.{:06},139.{:06}\n", i % 1000000, (i * 7) % 1000000);
    return out;
}

std::string message(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const tracks::TrackFileError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(CsvLog, OneLineOfCommasIsReadWithinAFewTimesItsSize) {
    const std::string commas(16 << 20, ',');
    // The old reader kept every empty cell as a string: 67 times the line.
    EXPECT_TRUE(test::runs_within(size_t{256} << 20, [&] {
        if (!tracks::parse_csv_bytes(commas).points.empty()) throw std::runtime_error("points");
    }));
}

TEST(CsvLog, AStrayQuoteOnLine2IsNamedAndTheRestIsRead) {
    const size_t rows = 500'000;
    const tracks::TrackPoints read = tracks::parse_csv_bytes(log_csv(rows, "\"35.5,139.5\n"));
    EXPECT_EQ(read.points.size(), rows);
    EXPECT_EQ(read.points.back(), (std::pair{35.499999, 139.499993}));
    EXPECT_EQ(read.unclosed, std::vector<size_t>{2});

    // With no point besides it, the message names the line rather than finding no points.
    const struct {
        const char* what;
        std::string csv;
        const char* line;
    } cases[] = {
        {"line 2", "lat,lon\n\"35,139\n", "2 行目"},
        {"past the line limit", "lat,lon\nx,y\n\"35,139\n" + std::string(100, '\n') + "bad,row\n", "3 行目"},
    };
    for (const auto& c : cases) {
        const std::string text = message([&] { tracks::parse_csv_bytes(c.csv); });
        EXPECT_NE(text.find(c.line), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("閉じていない"), std::string::npos) << c.what << ": " << text;
    }
}

TEST(LogFiles, PastTheirKindsSizeAreRefusedBeforeReading) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::uintmax_t size;
        const char* told;
    } cases[] = {
        {"big.gpx", tracks::GPX_MAX_BYTES + 1, "（1,025 MB。GPSログとして読めるのは 1,024 MB までぬん）"},
        {"big.csv", tracks::CSV_LOG_MAX_BYTES + 1, "（513 MB。GPSログとして読めるのは 512 MB までぬん）"},
        {"huge.CSV", (std::uintmax_t{2} << 30) + 1, "（2,049 MB。GPSログとして読めるのは 512 MB までぬん）"},
    };
    for (const auto& c : cases) {
        // Sparse: the file takes no room and the refusal reads none of it.
        const fs::path path = dir / c.name;
        { std::ofstream(path).put('<'); }
        fs::resize_file(path, c.size);
        const std::string text = message([&] { tracks::read_points(path); });
        EXPECT_TRUE(text.starts_with("ファイルが大きすぎるぬん")) << text;
        EXPECT_NE(text.find(c.told), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(message([&] { tracks::read_log_file(path); }), text) << c.name;
    }
    // At the limit a file is read: a log of exactly two points stays a log.
    const fs::path two = dir.write("two.csv", "lat,lon\n1,2\n3,4\n");
    EXPECT_EQ(tracks::read_points(two).points.size(), 2u);
}

TEST(LogFiles, MoreThanALogsPointsAreRefused) {
    std::string csv;
    csv.reserve((tracks::LOG_MAX_POINTS + 1) * 4);
    for (size_t i = 0; i <= tracks::LOG_MAX_POINTS; ++i) csv += "0,0\n";
    const std::string text = message([&] { tracks::parse_csv_bytes(csv); });
    EXPECT_NE(text.find("10,000,000 点を超えている"), std::string::npos) << text;
    csv.resize(tracks::LOG_MAX_POINTS * 4);
    EXPECT_EQ(tracks::parse_csv_bytes(csv).points.size(), tracks::LOG_MAX_POINTS);
}

}  // namespace
}  // namespace pitamaru::map
