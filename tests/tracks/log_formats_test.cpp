// The table of GPS log formats: a file of every extension, in any case, reaches its format's
// reader, a name of no known extension the first format's, and the file dialog offers every format.
#include "tracks/log_formats.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"

namespace pitamaru::tracks {
namespace {

// A log of two points that only its own format's reader reads as two.
std::string two_points(std::string_view format) {
    if (format == "CSV") return "lat,lon\n35.1,139.2\n35.3,139.4\n";
    return "<gpx><wpt lat=\"35.1\" lon=\"139.2\"/><wpt lat=\"35.3\" lon=\"139.4\"/></gpx>";
}

std::string folded(std::string_view s, bool every) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i)
        if ((every || i == 1) && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    return out;
}

TEST(LogFormats, EveryExtensionInAnyCaseReachesItsReader) {
    test::TempDir dir;
    for (const LogFormat& f : log_formats()) {
        for (std::string_view ext : f.extensions) {
            for (const std::string& name : {"a" + std::string(ext), "B" + folded(ext, true), "c" + folded(ext, false)}) {
                EXPECT_EQ(log_format_for(name).name, f.name) << name;
                EXPECT_EQ(read_points(dir.write(name, two_points(f.name))).points.size(), 2u) << name;
            }
        }
    }
}

TEST(LogFormats, ANameOfNoKnownExtensionIsReadAsTheFirstFormat) {
    test::TempDir dir;
    const LogFormat& first = log_formats().front();
    for (const char* name : {"d.txt", "e.csv.gpx", "f", "g.xml"}) {
        EXPECT_EQ(&log_format_for(name), &first) << name;
        EXPECT_EQ(read_points(dir.write(name, two_points(first.name))).points.size(), 2u) << name;
    }
}

TEST(LogFormats, TheDialogOffersEveryFormat) {
    EXPECT_EQ(log_dialog_filter(), "GPSログ (*.gpx *.csv);;GPX (*.gpx);;CSV (*.csv);;すべて (*.*)");
    EXPECT_EQ(log_format_names(), "GPX / CSV");
    EXPECT_EQ(log_format_names("か"), "GPXかCSV");
    for (const LogFormat& f : log_formats())
        for (std::string_view ext : f.extensions)
            EXPECT_NE(log_dialog_filter().find(std::string(f.name) + " (*" + std::string(ext)), std::string::npos) << f.name;
}

}  // namespace
}  // namespace pitamaru::tracks
