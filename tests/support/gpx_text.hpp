// Small GPX documents written out in the tests of the log readers and the log list.
#pragma once
#include <string>

namespace pitamaru::test {

// A GPX 1.1 document around the given body.
inline std::string gpx(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "\n</gpx>\n";
}

// Two track points, the first timed: a file that imports.
inline std::string walk_gpx(double lat = 35.0) {
    return gpx("<trk><trkseg>"
               "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"139.0\"><time>2024-05-06T07:08:09Z</time></trkpt>"
               "<trkpt lat=\"" + std::to_string(lat + 0.01) + "\" lon=\"139.01\"/>"
               "</trkseg></trk>");
}

}  // namespace pitamaru::test
