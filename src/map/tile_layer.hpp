// The background map: pale tiles of the national mapping agency, fetched by up to three
// background workers into a disk cache, toned to the dark scheme and pasted under the stations.
#pragma once
#include <QImage>
#include <QRgb>

#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/json_file.hpp"
#include "map/view.hpp"
#include "net/http_client.hpp"

namespace pitamaru::map {

// The setting in settings.json that holds the tile server's base address.
inline constexpr std::string_view TILE_URL_KEY = "tile_url";
inline constexpr std::string_view DEFAULT_TILE_SERVER = "https://cyberjapandata.gsi.go.jp";
inline constexpr std::string_view TILE_PATH = "/xyz/pale/{z}/{x}/{y}.png";

// The tile server's base address from the settings record; the built-in server when the
// setting is missing, not text or blank.
std::string tile_url(const core::Json& settings);

// One tile of the XYZ scheme: at level z the world square is cut into 2^z × 2^z tiles.
struct TileKey {
    int z, x, y;
    auto operator<=>(const TileKey&) const = default;
};

class TileLayer {
public:
    static constexpr int MIN_Z = 2;
    static constexpr int MAX_Z = 16;
    static constexpr std::size_t MEM_LIMIT = 500;  // toned tiles kept in memory
    static constexpr int WORKERS = 3;
    // From the failure after this many on, nothing new is asked for in this run (offline).
    static constexpr int FAIL_LIMIT = 30;
    // Above level 16 tiles only grow; past this size they are not drawn and the grid shows.
    static constexpr int MAX_TILE_PX = 4096;
    // The widest and tallest tile decoded. The server's are 256 pixels; a header claiming more
    // would have the decoder allocate up to the toolkit's limit for one tile.
    static constexpr int MAX_DECODE_PX = 1024;
    static constexpr std::string_view UA = "pitalog/0.1 (personal hobby tool)";
    static constexpr std::chrono::seconds TIMEOUT{20};
    // A tile of the server is some 10 to 100 kB; a larger answer is a failure and is not stored.
    static constexpr std::size_t MAX_TILE_BYTES = 2 * 1024 * 1024;
    // The bright end of toning: black ink of the tiles becomes this, white paper the background.
    static constexpr QRgb TONE_LIGHT = 0xFF5C7494;  // (92, 116, 148)

    // `dir`: the tile cache folder; `base_url`: the tile server (see tile_url); `http`: the
    // client the workers share, which must outlive the layer. Without a client the layer is off.
    TileLayer(std::filesystem::path dir, std::string_view base_url, net::HttpClient* http);
    // Cancels the downloads in progress and waits for the workers, which end within moments
    // even when a server has gone silent; nothing is stored after it returns.
    ~TileLayer();
    TileLayer(const TileLayer&) = delete;
    TileLayer& operator=(const TileLayer&) = delete;

    const std::string URL;  // address of one tile, with {z}, {x} and {y} to fill in
    const std::filesystem::path DIR;

    // True when tiles can be fetched; otherwise nothing is requested or drawn.
    bool available() const { return available_; }

    // The toned tile, or nullopt when it is not here yet (it is then asked for when possible).
    // UI thread only.
    std::optional<QImage> get(int z, int x, int y);
    // True when tiles were stored since the last call; clears the flag.
    bool take_arrivals();

    // Pastes the visible tiles of the level nearest the zoom into the frame; returns how many.
    int _draw_tiles(QImage& frame, const View& view);

    std::filesystem::path _path(int z, int x, int y) const;
    std::string _url(int z, int x, int y) const;
    // A tile's bytes decoded as PNG; a null image for anything else, and for a PNG whose header
    // declares more than MAX_DECODE_PX either way, refused before any pixel is decoded.
    static QImage _decode(std::string_view bytes);
    static QImage _tone(const QImage& image);
    void _request(const TileKey& key);

    // Failed downloads so far in this run, and whether any worker is still running.
    int failures() const;
    bool downloading() const;

private:
    // The state the workers share with the layer, which joins them before it goes.
    struct Shared;
    // The body of download thread `slot`: takes keys from the queue until it is empty.
    static void _worker(Shared& shared, int slot);

    bool available_;
    std::unique_ptr<Shared> shared_;
    // One thread per worker slot, started when the slot is free and the queue has keys; a
    // thread whose slot is free has ended or is about to, and is joined before its slot is reused.
    std::array<std::thread, WORKERS> workers_;
    std::map<TileKey, QImage> mem;
    std::deque<TileKey> order;  // keys of mem, oldest first
};

}  // namespace pitamaru::map
