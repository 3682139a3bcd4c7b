// GPX and CSV logs as their readers see them: points in order, dates, times, namespaces,
// columns and encodings, and the reader a file's name chooses.
#include "tracks/track_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/atomic_file.hpp"
#include "support/fixtures.hpp"
#include "support/gpx_text.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::tracks {
namespace {

namespace fs = std::filesystem;
using Points = std::vector<std::pair<double, double>>;

using test::gpx;
using test::walk_gpx;

// ---- GPX ----

TEST(ParseGpx, FixtureWaypointsComeFirst) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(path, "gps/yamanote_walk.gpx");
    const tracks::TrackPoints r = tracks::parse_gpx(path);
    ASSERT_EQ(r.points.size(), 603u);  // 2 waypoints + 601 track points
    EXPECT_EQ(r.points[0], (std::pair{35.681391, 139.766103}));  // 東京駅
    EXPECT_EQ(r.points[1], (std::pair{35.689729, 139.700464}));  // 新宿駅
    EXPECT_EQ(r.points[2], (std::pair{35.619744, 139.728459}));  // the track's first point
    EXPECT_EQ(r.date, "2026-11-03");
}

TEST(ParseGpx, PointsInDocumentOrderAndBadPointsSkipped) {
    const struct {
        const char* what;
        std::string body;
        Points points;
    } cases[] = {
        {"waypoint, route and track points in document order",
         "<wpt lat=\"1\" lon=\"2\"/><rte><rtept lat=\"3\" lon=\"4\"/></rte>"
         "<trk><trkseg><trkpt lat=\"5\" lon=\"6\"/></trkseg></trk><wpt lat=\"7\" lon=\"8\"/>",
         {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
        {"missing lon", "<wpt lat=\"1\" lon=\"2\"/><wpt lat=\"3\"/><wpt lat=\"5\" lon=\"6\"/>", {{1, 2}, {5, 6}}},
        {"lat not a number", "<wpt lat=\"north\" lon=\"2\"/><wpt lat=\"3\" lon=\"4\"/>", {{3, 4}}},
        {"empty and half numbers", "<wpt lat=\"\" lon=\"2\"/><wpt lat=\"3x\" lon=\"4\"/><wpt lat=\"1\" lon=\"2\"/>",
         {{1, 2}}},
        {"blanks, sign and exponent", "<wpt lat=\" 35.5 \" lon=\"+1.395e2\"/><wpt lat=\"-.5\" lon=\"7.\"/>",
         {{35.5, 139.5}, {-0.5, 7}}},
        {"infinity and nan are not positions", "<wpt lat=\"inf\" lon=\"2\"/><wpt lat=\"1\" lon=\"nan\"/>", {}},
        {"no range check", "<wpt lat=\"95\" lon=\"200\"/>", {{95, 200}}},
        {"other elements and attributes ignored", "<trkpt latitude=\"1\" lon=\"2\"/><pt lat=\"1\" lon=\"2\"/>", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tracks::parse_gpx_bytes(gpx(c.body)).points, c.points) << c.what;
}

TEST(ParseGpx, DateFromTheFirstTimedPoint) {
    const struct {
        const char* what;
        std::string body;
        std::optional<std::string> date;
    } cases[] = {
        {"usual form", "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-06T07:08:09Z</time></trkpt>", "2024-05-06"},
        {"untimed points first",
         "<trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"1\" lon=\"2\"><ele>3</ele><time>2023-01-02T00:00:00Z</time></trkpt>"
         "<trkpt lat=\"1\" lon=\"2\"><time>2022-01-01T00:00:00Z</time></trkpt>",
         "2023-01-02"},
        {"no time anywhere", "<trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"3\" lon=\"4\"/>", std::nullopt},
        {"metadata time is not a point's", "<metadata><time>2020-01-01T00:00:00Z</time></metadata><wpt lat=\"1\" lon=\"2\"/>",
         std::nullopt},
        {"time of a skipped point not used",
         "<trkpt lat=\"1\"><time>2020-01-01T00:00:00Z</time></trkpt><trkpt lat=\"1\" lon=\"2\"/>", std::nullopt},
        {"time nested deeper not used", "<trkpt lat=\"1\" lon=\"2\"><extensions><time>2020-01-01</time></extensions></trkpt>",
         std::nullopt},
        {"empty time passed over", "<trkpt lat=\"1\" lon=\"2\"><time></time><time>2021-02-03T04</time></trkpt>",
         "2021-02-03"},
        {"blank time settles an empty date",
         "<trkpt lat=\"1\" lon=\"2\"><time>   </time></trkpt><trkpt lat=\"1\" lon=\"2\"><time>2021-02-03</time></trkpt>",
         ""},
        {"blanks around and short text", "<trkpt lat=\"1\" lon=\"2\"><time>\n 2021 \n</time></trkpt>", "2021"},
        {"ten characters, not bytes", "<wpt lat=\"1\" lon=\"2\"><time>２０２４年５月６日７時８分</time></wpt>",
         "２０２４年５月６日７"},
    };
    for (const auto& c : cases) EXPECT_EQ(tracks::parse_gpx_bytes(gpx(c.body)).date, c.date) << c.what;
}

TEST(ParseGpx, AnyNamespaceReadsTheSame) {
    const std::string body = "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2024-05-06T00:00:00Z</time></trkpt>"
                             "<trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>";
    const std::string prefixed = "<g:trk><g:trkseg><g:trkpt lat=\"1\" lon=\"2\"><g:time>2024-05-06T00:00:00Z</g:time>"
                                 "</g:trkpt><g:trkpt lat=\"3\" lon=\"4\"/></g:trkseg></g:trk>";
    const std::string docs[] = {
        "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">" + body + "</gpx>",
        "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">" + body + "</gpx>",
        "<gpx>" + body + "</gpx>",
        "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\">" + prefixed + "</g:gpx>",
        "<?xml version=\"1.0\"?><log xmlns=\"urn:other\">" + body + "</log>",
    };
    for (const auto& doc : docs) {
        const tracks::TrackPoints r = tracks::parse_gpx_bytes(doc);
        EXPECT_EQ(r.points, (Points{{1, 2}, {3, 4}})) << doc;
        EXPECT_EQ(r.date, "2024-05-06") << doc;
    }
}

TEST(TrackTimes, EachPointKeepsItsTimeWhenAskedFor) {
    using Times = std::vector<std::string>;
    const tracks::TrackPoints g = tracks::parse_gpx_bytes(
        gpx("<wpt lat=\"1\" lon=\"2\"/><trkpt lat=\"3\" lon=\"4\"><time> 2024-05-06T07:08:09Z </time></trkpt>"
            "<trkpt lat=\"x\" lon=\"4\"><time>skipped</time></trkpt><rtept lat=\"5\" lon=\"6\"><time/></rtept>"),
        true);
    EXPECT_EQ(g.times, (Times{"", "2024-05-06T07:08:09Z", ""}));
    const struct {
        const char* what;
        const char* csv;
        Times times;
    } cases[] = {
        {"a 時刻 column", "時刻,緯度,経度\n2026/11/03 09:00:00,35,139\n2026/11/03 09:00:10,91,139\n,35,139\n",
         {"2026/11/03 09:00:00", ""}},
        {"time in any case, short rows", "Lat,Lon,Time\n1,2, 2024-01-01T00:00:00Z \n3,4\n", {"2024-01-01T00:00:00Z", ""}},
        {"no header: no times", "1,2,2024\n3,4,2025\n", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(tracks::parse_csv_bytes(c.csv, true).times, c.times) << c.what;
    EXPECT_TRUE(tracks::parse_csv_bytes("lat,lon,time\n1,2,3\n").times.empty());  // not asked for
}

TEST(ParseGpx, BrokenXmlAndMissingFileThrow) {
    for (const char* bad : {"", "<gpx><trkpt lat=\"1\" lon=\"2\"></gpx>", "lat,lon\n1,2\n", "<gpx lat=1/>"})
        EXPECT_THROW(tracks::parse_gpx_bytes(bad), tracks::TrackFileError) << bad;
    try {
        tracks::parse_gpx_bytes("<gpx>\n<wpt lat=\"1\" lon=\"2\">\n</gpx>");
        FAIL() << "no error";
    } catch (const tracks::TrackFileError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
    test::TempDir dir;
    EXPECT_THROW(tracks::parse_gpx(dir / "gone.gpx"), core::FileError);
}

// ---- CSV ----

TEST(ParseCsv, Fixtures) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(sjis, "gps/chuo_log_sjis.csv");
    PITAMARU_SHARED_FIXTURE_OR_SKIP(plain, "gps/plain_latlon.csv");

    const tracks::TrackPoints chuo = tracks::read_points(sjis);  // Shift_JIS header 時刻,緯度,経度,高度
    ASSERT_EQ(chuo.points.size(), 300u);
    EXPECT_EQ(chuo.points.front(), (std::pair{35.681396, 139.766101}));
    EXPECT_EQ(chuo.points.back(), (std::pair{35.642034, 139.282289}));
    EXPECT_FALSE(chuo.date);

    const tracks::TrackPoints osaka = tracks::read_points(plain);  // BOM, " Latitude , Longitude ", three bad rows
    ASSERT_EQ(osaka.points.size(), 50u);
    EXPECT_EQ(osaka.points.front(), (std::pair{34.647238, 135.514125}));
    for (const auto& [lat, lon] : osaka.points) {
        EXPECT_LE(lat, 90);
        EXPECT_GE(lon, -180);
    }
    EXPECT_FALSE(osaka.date);
}

TEST(ParseCsv, ColumnsRowsAndRanges) {
    const struct {
        const char* what;
        std::string text;
        Points points;
    } cases[] = {
        {"header in any case with blanks", " LAT , Lon \n1,2\n", {{1, 2}}},
        {"other names and order", "time,lng,latitude\nx,2,1\n", {{1, 2}}},
        {"long and Longitude", "Latitude,long\n1,2\n", {{1, 2}}},
        {"first of repeated names", "lat,lon,lat\n1,2,3\n", {{1, 2}}},
        {"only one name: by position, header does not parse", "lat,height\n1,2\n3,4\n", {{1, 2}, {3, 4}}},
        {"no header", "1,2\n3,4\n", {{1, 2}, {3, 4}}},
        {"bounds included", "lat,lon\n90,-180\n-90,180\n", {{90, -180}, {-90, 180}}},
        {"just out of range", "lat,lon\n91,0\n0,-181\n-90.000001,0\n0,180.5\n1,2\n", {{1, 2}}},
        {"short rows and empty lines", "a,lat,lon\n1,2\n\n0,3,4\n", {{3, 4}}},
        {"cells that do not read", "lat,lon\nN/A,1\n1,\n 5 , 6 \n", {{5, 6}}},
        {"quoted cells", "\"lat\",\"lon\"\n\"1.5\",\"2.5\"\n", {{1.5, 2.5}}},
        {"CR and CR LF line ends", "lat,lon\r1,2\r\n3,4\r", {{1, 2}, {3, 4}}},
        {"byte-order mark before the header", "\xEF\xBB\xBFlat,lon\n1,2\n", {{1, 2}}},
        {"empty file", "", {}},
        {"neither UTF-8 nor cp932", "lat,lon\n1,2\n\x85\x40\n", {}},
    };
    for (const auto& c : cases) {
        const tracks::TrackPoints r = tracks::parse_csv_bytes(c.text);
        EXPECT_EQ(r.points, c.points) << c.what;
        EXPECT_FALSE(r.date) << c.what;
    }
}

TEST(ParseCsv, ShiftJisHeaderAndMissingFile) {
    test::TempDir dir;
    // 緯度,経度 in code page 932
    const auto path = dir.write("log.csv", "\x88\xDC\x93\x78,\x8C\x6F\x93\x78\r\n35.1,139.2\r\n35.3,139.4\r\n");
    EXPECT_EQ(tracks::parse_csv(path).points, (Points{{35.1, 139.2}, {35.3, 139.4}}));
    EXPECT_THROW(tracks::parse_csv(dir / "gone.csv"), core::FileError);
}

TEST(ReadPoints, ChoosesTheReaderByName) {
    test::TempDir dir;
    const std::string csv = "lat,lon\n1,2\n3,4\n";
    for (const char* name : {"a.csv", "b.CSV", "c.Csv"})
        EXPECT_EQ(tracks::read_points(dir.write(name, csv)).points.size(), 2u) << name;
    for (const char* name : {"d.txt", "e.csv.gpx", "f"})
        EXPECT_THROW(tracks::read_points(dir.write(name, csv)), tracks::TrackFileError) << name;
    EXPECT_EQ(tracks::read_points(dir.write("g.xml", walk_gpx())).points.size(), 2u);
}

}  // namespace
}  // namespace pitamaru::tracks
