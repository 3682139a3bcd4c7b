// The background tile layer: memory cache, disk cache, download and decoding workers, toning and
// pasting.
#include "map/tiles/tile_layer.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <deque>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/text.hpp"
#include "map/frame/palette.hpp"
#include "map/tiles/tile_png.hpp"

namespace pitamaru::map {

namespace fs = std::filesystem;

namespace {

// Halves go to the even neighbour, whatever the floating-point rounding mode is.
double _round_half_even(double v) {
    const double f = std::floor(v);
    const double d = v - f;
    if (d > 0.5) return f + 1;
    if (d < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

std::string _base(std::string_view raw) {
    std::string base(core::strip_ws(raw));
    while (base.ends_with('/')) base.pop_back();
    return base.empty() ? std::string(DEFAULT_TILE_SERVER) : base;
}

void _replace(std::string& s, std::string_view what, const std::string& with) {
    if (const size_t at = s.find(what); at != std::string::npos) s.replace(at, what.size(), with);
}

// Toned colour by grey level (before inversion): paper turns to the background, ink to the light end.
const std::array<QRgb, 256>& _shades() {
    static const std::array<QRgb, 256> table = [] {
        std::array<QRgb, 256> t{};
        const int dr = qRed(C_BG), dg = qGreen(C_BG), db = qBlue(C_BG);
        const int lr = qRed(TileLayer::TONE_LIGHT), lg = qGreen(TileLayer::TONE_LIGHT), lb = qBlue(TileLayer::TONE_LIGHT);
        for (int l = 0; l < 256; ++l) {
            const int inv = 255 - l;
            t[l] = qRgb(dr + inv * (lr - dr) / 255, dg + inv * (lg - dg) / 255, db + inv * (lb - db) / 255);
        }
        return t;
    }();
    return table;
}

// Replaces the frame's pixels under the tile; the part outside the frame is cut off.
void _paste(QImage& frame, const QImage& tile, int sx, int sy) {
    const int x0 = std::max(sx, 0), y0 = std::max(sy, 0);
    const int x1 = std::min(sx + tile.width(), frame.width()), y1 = std::min(sy + tile.height(), frame.height());
    if (x0 >= x1 || y0 >= y1) return;
    const bool raw = tile.format() == QImage::Format_RGB32 &&
                     (frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32 ||
                      frame.format() == QImage::Format_ARGB32_Premultiplied);
    if (!raw) {
        QPainter p(&frame);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(sx, sy), tile);
        return;
    }
    const size_t bytes = static_cast<size_t>(x1 - x0) * sizeof(QRgb);
    for (int y = y0; y < y1; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(tile.constScanLine(y - sy)) + (x0 - sx);
        auto* dst = reinterpret_cast<QRgb*>(frame.scanLine(y)) + x0;
        std::memcpy(dst, src, bytes);
    }
}

// Draws the tile scaled to px × px (bilinear) with its top-left corner at (sx, sy), replacing
// the frame's pixels; only rows inside the frame are computed. In bands of a few dozen rows:
// the toolkit hands taller scaled draws to its own worker threads, which on a two-core machine
// costs more than twice the time it saves.
void _paste_scaled(QPainter& p, const QImage& frame, const QImage& tile, int sx, int sy, int px) {
    constexpr int BAND = 64;
    const QRect target(sx, sy, px, px);
    const int y1 = std::min(sy + px, frame.height());
    for (int y = std::max(sy, 0); y < y1; y += BAND) {
        p.setClipRect(QRect(sx, y, px, std::min(BAND, y1 - y)));
        p.drawImage(target, tile);
    }
    p.setClipping(false);
}

}  // namespace

std::string tile_url(std::string_view setting) {
    const std::string_view url = core::strip_ws(setting);
    return url.empty() ? std::string(DEFAULT_TILE_SERVER) : std::string(url);
}

struct TileLayer::Shared {
    std::string url;
    fs::path dir;
    net::HttpClient* http = nullptr;
    net::CancelToken cancel;  // raised when the layer goes

    std::mutex lock;  // guards everything below but the atomics
    std::deque<TileKey> queue;    // to download, in drawing order
    std::deque<TileKey> on_disk;  // in the disk cache as they were asked for, taken first
    int fetching = 0;             // workers downloading now, at most WORKERS
    // Keys queued in this run and not since forgotten by the memory cache: each is loaded once,
    // and one that ended without a tile (not on the server, refused, failed) stays here.
    std::set<TileKey> asked;
    std::array<bool, SLOTS> running{};    // worker slots whose thread is taking keys
    bool closed = false;                   // the layer is going: fetch nothing more, store nothing more
    // Toned tiles handed over to the UI thread, oldest first, and their bytes.
    std::deque<std::pair<TileKey, QImage>> inbox;
    std::size_t inbox_bytes = 0;
    std::chrono::milliseconds deadline = DEADLINE;
    std::function<void()> decode_hook;

    std::atomic<bool> arrived{false};
    std::atomic<bool> handed{false};  // the inbox has tiles
    std::atomic<int> failed{0};

    std::string url_of(const TileKey& k) const {
        std::string u = url;
        _replace(u, "{z}", std::to_string(k.z));
        _replace(u, "{x}", std::to_string(k.x));
        _replace(u, "{y}", std::to_string(k.y));
        return u;
    }
    fs::path path_of(const TileKey& k) const {
        return dir / std::to_string(k.z) / std::to_string(k.x) / (std::to_string(k.y) + ".png");
    }
    // The tile decoded and toned on this thread; null when it is not a tile of the server's.
    QImage decoded(std::string_view bytes) {
        std::function<void()> hook;
        {
            std::lock_guard guard(lock);
            hook = decode_hook;
        }
        if (hook) hook();
        return _tone(_decode(bytes));
    }
};

TileLayer::TileLayer(fs::path dir, std::string_view base_url, net::HttpClient* http)
    : URL(_base(base_url) + std::string(TILE_PATH)),
      DIR(std::move(dir)),
      available_(http != nullptr),
      shared_(std::make_unique<Shared>()) {
    shared_->url = URL;
    shared_->dir = DIR;
    shared_->http = http;
}

TileLayer::~TileLayer() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->closed = true;
        shared_->queue.clear();
        shared_->on_disk.clear();
    }
    shared_->cancel.cancel();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
}

fs::path TileLayer::_path(int z, int x, int y) const { return shared_->path_of({z, x, y}); }

std::string TileLayer::_url(int z, int x, int y) const { return shared_->url_of({z, x, y}); }

int TileLayer::failures() const { return shared_->failed.load(); }

bool TileLayer::downloading() const {
    std::lock_guard guard(shared_->lock);
    return std::ranges::any_of(shared_->running, [](bool r) { return r; });
}

bool TileLayer::take_arrivals() { return shared_->arrived.exchange(false); }

void TileLayer::_set_deadline(std::chrono::milliseconds deadline) {
    std::lock_guard guard(shared_->lock);
    shared_->deadline = deadline;
}

void TileLayer::_set_decode_hook(std::function<void()> hook) {
    std::lock_guard guard(shared_->lock);
    shared_->decode_hook = std::move(hook);
}

std::optional<QImage> TileLayer::get(int z, int x, int y) {
    if (!available_) return std::nullopt;
    if (shared_->handed.load()) _take_inbox();
    const TileKey key{z, x, y};
    if (const auto it = mem.find(key); it != mem.end()) {
        order.splice(order.end(), order, it->second.place);  // the most recently used now
        return it->second.image;
    }
    _request(key);
    return std::nullopt;
}

void TileLayer::_take_inbox() {
    std::deque<std::pair<TileKey, QImage>> inbox;
    {
        std::lock_guard guard(shared_->lock);
        inbox.swap(shared_->inbox);
        shared_->inbox_bytes = 0;
        shared_->handed.store(false);
    }
    for (auto& [key, image] : inbox) _keep(key, std::move(image));
}

void TileLayer::_keep(const TileKey& key, QImage image) {
    if (const auto it = mem.find(key); it != mem.end()) {
        // Loaded again after the layer let it go and asked anew; the newer copy wins.
        mem_bytes_ -= static_cast<std::size_t>(it->second.image.sizeInBytes());
        order.erase(it->second.place);
        mem.erase(it);
    }
    mem_bytes_ += static_cast<std::size_t>(image.sizeInBytes());
    order.push_back(key);
    mem.emplace(key, Held{std::move(image), std::prev(order.end())});
    std::vector<TileKey> forgotten;
    while (mem_bytes_ > MEM_LIMIT_BYTES && order.size() > 1) {
        const auto it = mem.find(order.front());
        mem_bytes_ -= static_cast<std::size_t>(it->second.image.sizeInBytes());
        forgotten.push_back(order.front());
        mem.erase(it);
        order.pop_front();
    }
    if (forgotten.empty()) return;
    // A tile let go is read again from the disk cache when it is next wanted.
    std::lock_guard guard(shared_->lock);
    for (const TileKey& k : forgotten) shared_->asked.erase(k);
}

void TileLayer::_request(const TileKey& key) {
    if (!available_) return;
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->asked.contains(key)) return;
    }
    // A look at the folder, not a read: the tile is read and decoded by a worker.
    std::error_code ec;
    const bool on_disk = fs::is_regular_file(shared_->path_of(key), ec);
    int slot = -1;
    {
        std::lock_guard guard(shared_->lock);
        // Only this thread adds keys: the key is still not asked for.
        shared_->asked.insert(key);
        (on_disk ? shared_->on_disk : shared_->queue).push_back(key);
        const auto free = std::ranges::find(shared_->running, false);
        if (free == shared_->running.end()) return;
        slot = static_cast<int>(free - shared_->running.begin());
        shared_->running[slot] = true;
    }
    std::thread& thread = workers_[slot];
    // The slot's last thread has left the loop; it is past its last lock and ends at once.
    if (thread.joinable()) thread.join();
    try {
        thread = std::thread(&TileLayer::_worker, std::ref(*shared_), slot);
    } catch (const std::system_error&) {
        // No thread now; the key stays queued for the next worker that starts.
        std::lock_guard guard(shared_->lock);
        shared_->running[slot] = false;
    }
}

void TileLayer::_worker(Shared& s, int slot) {
    for (;;) {
        TileKey key;
        bool fetch = false;
        {
            std::lock_guard guard(s.lock);
            // Deciding "nothing to take" and freeing the slot under one lock: a key queued right
            // now either is taken here or finds the slot free and starts a new worker. A key
            // left to download while WORKERS download is taken by one of them when it is done.
            if (!s.on_disk.empty()) {
                key = s.on_disk.front();
                s.on_disk.pop_front();
            } else if (!s.queue.empty() && s.fetching < WORKERS) {
                key = s.queue.front();
                s.queue.pop_front();
                ++s.fetching;
                fetch = true;
            } else {
                s.running[slot] = false;
                return;
            }
        }
        std::optional<QImage> tile = _read_cached(s, key);
        if (fetch && !tile) tile = _fetch(s, key);
        std::lock_guard guard(s.lock);
        if (fetch) --s.fetching;
        if (!tile && !fetch && !s.closed) s.queue.push_front(key);  // its file was no tile: downloaded next
        // Once ~TileLayer has begun nobody takes the inbox again: a tile that comes in now is not
        // stored.
        if (!tile || s.closed) continue;
        s.inbox_bytes += static_cast<std::size_t>(tile->sizeInBytes());
        s.inbox.emplace_back(key, std::move(*tile));
        // While the map is hidden nobody takes them: the oldest are let go (still on disk).
        while (s.inbox_bytes > MEM_LIMIT_BYTES && s.inbox.size() > 1) {
            s.inbox_bytes -= static_cast<std::size_t>(s.inbox.front().second.sizeInBytes());
            s.asked.erase(s.inbox.front().first);
            s.inbox.pop_front();
        }
        s.handed.store(true);
        s.arrived.store(true);
    }
}

std::optional<QImage> TileLayer::_read_cached(Shared& s, const TileKey& key) {
    const fs::path path = s.path_of(key);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    QImage toned;
    try {
        if (fs::file_size(path, ec) <= MAX_TILE_BYTES && !ec) toned = s.decoded(core::read_file(path));
    } catch (const core::FileError&) {
    }
    if (!toned.isNull()) return toned;
    // Damaged, oversized or not a tile of the server's: gone, and fetched again.
    fs::remove(path, ec);
    return std::nullopt;
}

std::optional<QImage> TileLayer::_fetch(Shared& s, const TileKey& key) {
    const fs::path path = s.path_of(key);
    std::error_code ec;
    if (s.failed.load() > FAIL_LIMIT) return std::nullopt;  // offline: only the disk cache
    net::HttpOptions options{.headers = {{"User-Agent", std::string(UA)}}, .max_bytes = MAX_TILE_BYTES, .cancel = &s.cancel};
    {
        std::lock_guard guard(s.lock);
        options.timeouts = {.connect = TIMEOUT, .idle = TIMEOUT, .total = s.deadline};
    }
    try {
        const net::HttpResponse response = s.http->get(s.url_of(key), options);
        if (response.status >= 500) s.failed.fetch_add(1);
        // Anything else but a tile (404 where the set has none, a redirect nowhere) is dropped.
        if (response.status != 200) return std::nullopt;
        QImage toned = s.decoded(response.body);
        if (toned.isNull()) {
            // Not a picture of the server's size, or one whose data a real tile never needs.
            s.failed.fetch_add(1);
            return std::nullopt;
        }
        {
            std::lock_guard guard(s.lock);
            if (s.closed) return std::nullopt;
        }
        fs::create_directories(path.parent_path(), ec);
        try {
            // Written under a temporary name and renamed: the map never reads half a tile.
            if (ec) throw core::FileError(ec.message());
            core::write_file_atomic(path, response.body);
        } catch (const core::FileError&) {
            // Shown this run all the same; a later run downloads it again.
            s.failed.fetch_add(1);
        }
        return toned;
    } catch (const net::Cancelled&) {
        // The layer is going; not the server's fault.
    } catch (...) {
        s.failed.fetch_add(1);
    }
    return std::nullopt;
}

QImage TileLayer::_decode(std::string_view bytes) {
    if (bytes.size() > MAX_TILE_BYTES) return {};
    const std::optional<std::string> picture = png_picture(bytes, TILE_PX, IMAGE_DATA_FACTOR);
    if (!picture) return {};
    QByteArray data = QByteArray::fromRawData(picture->data(), static_cast<qsizetype>(picture->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(DECODE_LIMIT_MB);
    if (reader.size() != QSize(TILE_PX, TILE_PX)) return {};
    QImage image;
    if (!reader.read(&image) || image.size() != QSize(TILE_PX, TILE_PX)) return {};
    return image;
}

QImage TileLayer::_tone(const QImage& image) {
    if (image.isNull()) return {};
    // Palettes expanded; alpha is ignored below, so transparency is simply dropped.
    const QImage src = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_RGB32);
    if (src.isNull() || out.isNull()) return {};
    const auto& shades = _shades();
    for (int y = 0; y < src.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = s[x];
            // BT.601 luma in thousandths, rounded to the nearest level.
            const int l = (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p) + 500) / 1000;
            d[x] = shades[l];
        }
    }
    return out;
}

int TileLayer::_draw_tiles(QImage& frame, const View& view) {
    if (!available_ || !std::isfinite(view.zoom) || !std::isfinite(view.cx) || !std::isfinite(view.cy)) return 0;
    const double wp = view._wp();
    const int z = static_cast<int>(std::clamp(_round_half_even(view.zoom), double(MIN_Z), double(MAX_Z)));
    const double n = std::ldexp(1.0, z);
    const double size = wp / n;  // one tile's width on screen
    if (!(size >= 32)) return 0;
    const double px_up = std::ceil(size);
    if (px_up > MAX_TILE_PX) return 0;
    const int px = static_cast<int>(px_up);

    const double w = view.w, h = view.h;
    const double left = view.cx - w / 2 / wp, right = view.cx + w / 2 / wp;
    const double top = view.cy - h / 2 / wp, bottom = view.cy + h / 2 / wp;
    // No wrap-around: columns and rows outside the world are not drawn.
    const auto span = [n](double lo, double hi) {
        return std::pair{static_cast<int>(std::clamp(std::floor(lo * n), 0.0, n)),
                         static_cast<int>(std::clamp(std::floor(hi * n), -1.0, n - 1))};
    };
    const auto [tx0, tx1] = span(left, right);
    const auto [ty0, ty1] = span(top, bottom);

    int count = 0;
    // Scaling happens while drawing: only the pixels inside the frame are computed, and no
    // scaled copy is made; the memory cache keeps the tiles as they came.
    std::optional<QPainter> scaler;
    // West to east, north to south within a column: a later tile wins where neighbours overlap
    // by the rounded-up pixel, and missing tiles are queued in this order.
    for (int tx = tx0; tx <= tx1; ++tx) {
        for (int ty = ty0; ty <= ty1; ++ty) {
            const std::optional<QImage> image = get(z, tx, ty);
            if (!image) continue;
            const double sx = (tx / n - view.cx) * wp + w / 2;
            const double sy = (ty / n - view.cy) * wp + h / 2;
            const int ix = static_cast<int>(_round_half_even(sx));
            const int iy = static_cast<int>(_round_half_even(sy));
            const bool fits = image->width() == px && image->height() == px;
            if (fits && !scaler) {
                _paste(frame, *image, ix, iy);
            } else {
                if (!scaler) {
                    scaler.emplace(&frame);
                    scaler->setCompositionMode(QPainter::CompositionMode_Source);  // replaces, as a paste
                    scaler->setRenderHint(QPainter::SmoothPixmapTransform);        // bilinear
                }
                if (fits)
                    scaler->drawImage(QPoint(ix, iy), *image);
                else
                    _paste_scaled(*scaler, frame, *image, ix, iy, px);
            }
            ++count;
        }
    }
    return count;
}

}  // namespace pitamaru::map
