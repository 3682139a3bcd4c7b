// Thinning a station area's ring by cone intersection, within the bound on its points.
#include "pipeline/area_thinning.hpp"

#include <algorithm>
#include <cmath>

namespace pitamaru::pipeline {

AreaThinning::AreaThinning(std::vector<LonLat>& out, std::size_t count, std::size_t limit, double tolerance)
    : out_(out),
      begin_(out.size()),
      limit_(limit),
      thinning_(count > limit),
      // Half the tolerance for each of two slacks: a point passed over may lie up to eps_ beside
      // the segment's line and, where the line doubles back a little, up to eps_ beyond its end.
      eps_(tolerance / 2) {}

bool AreaThinning::_fits(LonLat p) {
    const double dx = p.lon - anchor_.lon, dy = p.lat - anchor_.lat;
    const double d = std::hypot(dx, dy);
    if (!(d >= reach_ - eps_)) return false;  // doubling back (or not a number)
    if (d <= eps_) return true;               // beside the anchor itself
    double angle = 0;
    if (aimed_) {
        angle = std::atan2(ref_x_ * dy - ref_y_ * dx, ref_x_ * dx + ref_y_ * dy);
        if (!(angle >= lo_ && angle <= hi_)) return false;
    } else {
        ref_x_ = dx / d;
        ref_y_ = dy / d;
    }
    const double half = std::asin(eps_ / d);
    lo_ = aimed_ ? std::max(lo_, angle - half) : -half;
    hi_ = aimed_ ? std::min(hi_, angle + half) : half;
    aimed_ = true;
    reach_ = std::max(reach_, d);
    return true;
}

bool AreaThinning::add(LonLat p) {
    if (!thinning_) {
        out_.push_back(p);
        return out_.size() - begin_ <= limit_;
    }
    if (seen_++ == 0) {
        anchor_ = p;
        out_.push_back(p);
    } else if (!_fits(p)) {
        // The point before this one ends the segment and anchors the next; from there this one
        // always fits, as the first.
        anchor_ = last_;
        out_.push_back(anchor_);
        aimed_ = false;
        reach_ = 0;
        _fits(p);
    }
    last_ = p;
    // The last point is still to come.
    return out_.size() - begin_ < limit_;
}

AreaFit AreaThinning::finish() {
    if (thinning_ && seen_ > 1) out_.push_back(last_);
    if (out_.size() - begin_ > limit_) return AreaFit::refused;
    return thinning_ ? AreaFit::thinned : AreaFit::kept;
}

}  // namespace pitamaru::pipeline
