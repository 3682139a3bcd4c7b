// The background map: pale tiles of the national mapping agency, fetched by up to three
// background downloads into a disk cache, decoded and toned to the dark scheme there, and pasted
// under the stations.
#pragma once
#include <QImage>
#include <QRgb>

#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "map/view/view.hpp"
#include "net/http_client.hpp"

namespace pitamaru::map {

inline constexpr std::string_view DEFAULT_TILE_SERVER = "https://cyberjapandata.gsi.go.jp";
inline constexpr std::string_view TILE_PATH = "/xyz/pale/{z}/{x}/{y}.png";

// The tile server's base address from the setting (core::Settings::tile_url); the built-in
// server when it is blank.
std::string tile_url(std::string_view setting);

// One tile of the XYZ scheme: at level z the world square is cut into 2^z × 2^z tiles.
struct TileKey {
    int z, x, y;
    auto operator<=>(const TileKey&) const = default;
};

class TileLayer {
public:
    static constexpr int MIN_Z = 2;
    static constexpr int MAX_Z = 16;
    // The one size the tile server makes; a tile of any other size is a failed tile, never kept.
    static constexpr int TILE_PX = 256;
    // Toned tiles kept in memory, in bytes: a 4K screen (3840 × 2160) shows up to 16 × 10 tiles
    // at a whole zoom, and twice that many tiles of 256 KiB is 80 MiB.
    static constexpr std::size_t MEM_LIMIT_BYTES = 2 * 16 * 10 * std::size_t{TILE_PX * TILE_PX * 4};
    // Downloads at once; one more thread reads the disk cache meanwhile, so that a tile on disk
    // never waits behind downloads that a slow server holds up to their deadline.
    static constexpr int WORKERS = 3;
    static constexpr int SLOTS = WORKERS + 1;
    // From the failure after this many on, nothing new is asked for in this run (offline).
    static constexpr int FAIL_LIMIT = 30;
    // Above level 16 tiles only grow; past this size they are not drawn and the grid shows.
    static constexpr int MAX_TILE_PX = 4096;
    // The decoder's allocation for one picture, in MiB: a 256 × 256 tile takes at most 512 KiB
    // (four channels of 16 bits), so a header that lies about its size cannot make it take more.
    static constexpr int DECODE_LIMIT_MB = 1;
    // Inflated image data accepted, as a multiple of what the header's size and format need: real
    // encoders write exactly that; a stream that goes on (a "PNG bomb": 2 MB inflating to 2 GB
    // behind a 256 × 256 header) is refused after inflating at most this much, about a millisecond.
    static constexpr int IMAGE_DATA_FACTOR = 2;
    static constexpr std::string_view UA = "pitalog/0.1 (personal hobby tool)";
    static constexpr std::chrono::seconds TIMEOUT{20};
    // The whole download of one tile: a server that trickles a few bytes a second passes every
    // idle check and would hold a worker for hours; a real tile comes in well under a second.
    static constexpr std::chrono::seconds DEADLINE{20};
    // A tile of the server is some 10 to 100 kB; a larger answer (or cache file) is a failure
    // and is not stored.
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

    // The toned tile from memory, or nullopt when it is not there yet: it is then read from the
    // disk cache or downloaded, and decoded, by a worker, and comes in through `take_arrivals`.
    // UI thread only; it never reads a file nor decodes.
    std::optional<QImage> get(int z, int x, int y);
    // True when tiles came in since the last call; clears the flag.
    bool take_arrivals();

    // Pastes the visible tiles of the level nearest the zoom into the frame; returns how many.
    int _draw_tiles(QImage& frame, const View& view);

    std::filesystem::path _path(int z, int x, int y) const;
    std::string _url(int z, int x, int y) const;
    // A tile's bytes decoded as PNG: a TILE_PX × TILE_PX image, or a null one for anything else.
    // The chunks are walked and the image data inflated and counted before the decoder sees
    // them (a header of another size, or image data far past what it needs, is refused there);
    // the decoder is handed only the chunks that make the picture, under DECODE_LIMIT_MB.
    static QImage _decode(std::string_view bytes);
    static QImage _tone(const QImage& image);
    void _request(const TileKey& key);

    // Failed downloads so far in this run, and whether any worker is still running.
    int failures() const;
    bool downloading() const;
    // Bytes of the toned tiles held in memory (at most MEM_LIMIT_BYTES).
    std::size_t memory_bytes() const { return mem_bytes_; }

    // For tests, before the first tile is asked for: the whole download's deadline, and a call
    // made on the thread that decodes, before each decode.
    void _set_deadline(std::chrono::milliseconds deadline);
    void _set_decode_hook(std::function<void()> hook);

private:
    // The state the workers share with the layer, which joins them before it goes.
    struct Shared;
    // The body of worker thread `slot`: takes keys until there is nothing it may take, the
    // tiles on disk first, downloads only while fewer than WORKERS run.
    static void _worker(Shared& shared, int slot);
    // A key's tile from the disk cache, toned; a cache file that is not a tile is removed.
    static std::optional<QImage> _read_cached(Shared& shared, const TileKey& key);
    // A key's tile from the server, toned, and kept in the disk cache.
    static std::optional<QImage> _fetch(Shared& shared, const TileKey& key);
    // Takes the tiles the workers handed over into memory.
    void _take_inbox();
    void _keep(const TileKey& key, QImage image);

    bool available_;
    std::unique_ptr<Shared> shared_;
    // One thread per worker slot, started when the slot is free and the queue has keys; a
    // thread whose slot is free has ended or is about to, and is joined before its slot is reused.
    std::array<std::thread, SLOTS> workers_;
    // The memory cache, least recently used first in `order`.
    struct Held {
        QImage image;
        std::list<TileKey>::iterator place;
    };
    std::map<TileKey, Held> mem;
    std::list<TileKey> order;
    std::size_t mem_bytes_ = 0;
};

}  // namespace pitamaru::map
