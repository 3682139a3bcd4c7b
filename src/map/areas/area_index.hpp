// A tree over the station areas' bounding boxes in world coordinates, so that a GPS log's
// segments are tested against the few areas near them and not against every area.
#pragma once
#include <cstdint>
#include <vector>

#include "map/view/view.hpp"

namespace pitamaru::map {

struct AreaRecord;

class AreaIndex {
public:
    AreaIndex() = default;
    // Over the areas as they are now; the index holds places in `areas`, so it is made again
    // whenever the areas are.
    explicit AreaIndex(const std::vector<AreaRecord>& areas);

    // Appends the places (in `areas`) of the areas whose boxes reach into `box`, in no
    // particular order.
    void query(const WorldBox& box, std::vector<std::uint32_t>& out) const;

    bool empty() const { return boxes_.empty(); }

    // +1 when the area's ring is convex and turns left (in world x/y), −1 when convex turning
    // right, 0 otherwise: a convex ring tells a segment inside or apart from it edge by edge.
    int turn(std::uint32_t place) const { return turns_[place]; }

private:
    // Nodes of every level, leaves first; a node's children are the FANOUT nodes (or areas)
    // that follow each other on the level below.
    static constexpr std::uint32_t FANOUT = 16;
    struct Level {
        std::vector<WorldBox> boxes;
    };
    std::vector<WorldBox> boxes_;       // the areas' boxes in tree order
    std::vector<std::uint32_t> places_; // where each of them is in `areas`
    std::vector<Level> levels_;         // levels_[0] groups boxes_, the last one holds the root
    std::vector<signed char> turns_;    // by place, see turn()
};

}  // namespace pitamaru::map
