// Station names measured and rasterised once and reused in every frame: drawing outlined text is
// the most expensive thing on a dense map. So that no frame waits for them, a worker thread lays
// out every station's name and rasterises its letters ahead of need, and hands them over in
// batches; a name the worker has not reached yet is laid out on the spot, from the letters made
// so far. A name's image, put together from its letters' images on its first drawing, serves
// every label colour.
#pragma once
#include <QFont>
#include <QRgb>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map/labels/label_letters.hpp"
#include "map/labels/label_placement.hpp"

namespace pitamaru::map {

class LabelSprites {
public:
    explicit LabelSprites(const QFont& font);
    ~LabelSprites();
    LabelSprites(const LabelSprites&) = delete;
    LabelSprites& operator=(const LabelSprites&) = delete;

    // The device pixel ratio the names are measured and drawn at: the font, the outline and the
    // box margins are multiplied by it. A change forgets every name measured so far and prepares
    // the names again.
    void set_scale(double scale);
    // Starts preparing these names (station id and name, the likeliest labels first) on the
    // worker thread, instead of any it was preparing.
    void prepare(std::vector<std::pair<std::int64_t, std::string>> names);
    // Takes over what the worker has prepared since the last call (once per frame).
    void take_prepared();
    // Stops the worker for good (within one name), for the toolkit's end: names not handed in
    // are made on the spot from then on.
    void stop_preparing() { _stop(false); }

    // A station's name as measured, and its images once drawn.
    struct Entry {
        bool measured = false;
        std::string name;
        // Drawn with its top-left (ascender line) at the text position: the ink of its letters
        // without the outline, widened by 2 pixels left and right and 1 above and below; relative
        // to the text position.
        Box box{};
        bool by_letters = false;
        NameLayout layout;
        std::shared_ptr<const Coverage> image;  // relative to the text position rounded
        std::array<std::shared_ptr<const Sprite>, 3> sprites;  // the image in up to three colours
        std::array<QRgb, 3> colors{};
    };
    // The station's name, measured here first when the worker has not handed it over yet: the
    // same object from then on until the scale changes, which moves generation().
    Entry& entry(std::int64_t id, const std::string& name);
    std::uint64_t generation() const { return generation_; }
    // Whether the worker has handed in every name of the table it was given (true with none):
    // what a test waits for before it compares names prepared ahead with names made on the spot.
    bool all_handed_in() const { return !inbox_ || inbox_->done; }
    // Where the name outlined in the background colour (reaching LABEL_OUTLINE pixels outside
    // its letters) and filled with `color` goes with its text position at (tx, ty), its image
    // made first when needed. The sprite stays until the name is placed in yet another colour
    // or the scale changes.
    Stamp place(Entry& name, QRgb color, double tx, double ty);

private:
    using Entries = std::unordered_map<std::int64_t, Entry>;
    // Between the worker and this thread; a new one for every run of the worker, so that what an
    // abandoned run still hands in is never taken. The names come as the worker's own map
    // entries, which this thread's map takes over without making them again.
    struct Inbox {
        std::mutex mutex;
        Entries names;
        std::vector<std::pair<Letters::Key, Letters::Image>> images;
        std::vector<std::pair<std::uint32_t, QRectF>> boxes;
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};  // every name of the run handed in
    };

    Letters& _letters();
    static Entry _measure(Letters& letters, const std::string& name, double scale);
    static void _work(std::shared_ptr<Inbox> inbox, QString font, double scale,
                      std::vector<std::pair<std::int64_t, std::string>> names);
    void _start();
    // Stops the worker; with `keep`, what it has finished is taken over.
    void _stop(bool keep = true);

    QString font_;  // QFont::toString, for the worker's own font
    double scale_ = 1.0;
    std::uint64_t generation_ = 0;  // moves as entries_ is emptied
    std::unique_ptr<Letters> letters_;  // this thread's, at scale_
    Entries entries_;
    std::vector<std::pair<std::int64_t, std::string>> names_;  // being prepared
    std::shared_ptr<Inbox> inbox_;
    std::thread worker_;
};

}  // namespace pitamaru::map
