// What the map benchmarks share: the store of the realistic dataset with a third of its stations
// taken (so both sides are drawn), and a main() that runs the benchmarks inside an offscreen Qt
// application (frames need fonts).
#pragma once

#include "map/view/view.hpp"
#include "map/areas/voronoi_layer.hpp"
#include "store/store.hpp"

namespace pitamaru::bench {

// Opened once per run; nullptr when the realistic dataset is absent.
store::Store* realistic_store();
// Its station areas, loaded once per run (areas over the sea); nullptr when the dataset is absent
// or the areas do not load.
map::VoronoiLayer* realistic_areas();

int run_with_qt(int argc, char** argv);

// The main window's map canvas (980 x 830 logical pixels) centred on (lat, lon) at `zoom`, on a
// screen of the given scaling (1.5 at 150 %: a frame of 1470 x 1245 device pixels).
map::View canvas_view(double zoom, double lat, double lon, double scale = 1.0);

}  // namespace pitamaru::bench
