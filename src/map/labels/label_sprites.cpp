// Name images prepared ahead of need and drawn from their letters.
#include "map/labels/label_sprites.hpp"

#include <cmath>

#include "core/platform.hpp"

namespace pitamaru::map {

namespace {

// Handed over after this many names, so that the first ones are there early.
constexpr size_t BATCH = 256;

}  // namespace

LabelSprites::LabelSprites(const QFont& font) : font_(font.toString()) {}

LabelSprites::~LabelSprites() { _stop(false); }

Letters& LabelSprites::_letters() {
    if (!letters_) letters_ = std::make_unique<Letters>(font_, scale_);
    return *letters_;
}

void LabelSprites::set_scale(double scale) {
    if (scale == scale_) return;
    _stop(false);  // made at the old scale
    scale_ = scale;
    letters_.reset();
    entries_.clear();
    ++generation_;
    _start();
}

void LabelSprites::prepare(std::vector<std::pair<std::int64_t, std::string>> names) {
    _stop();
    names_ = std::move(names);
    _start();
}

void LabelSprites::_start() {
    if (names_.empty()) return;
    entries_.reserve(names_.size());  // no growing while the names come in
    inbox_ = std::make_shared<Inbox>();
    worker_ = std::thread(&LabelSprites::_work, inbox_, font_, scale_, names_);
}

void LabelSprites::_stop(bool keep) {
    if (!worker_.joinable()) return;
    inbox_->stop = true;
    worker_.join();  // within one name
    if (keep) take_prepared();
    inbox_.reset();
}

LabelSprites::Entry LabelSprites::_measure(Letters& letters, const std::string& name, double scale) {
    Entry e;
    e.measured = true;
    e.name = name;
    const QString text = QString::fromStdString(name);
    QRectF ink;
    if (letters.layout(text, e.layout)) {
        e.by_letters = true;
        ink = e.layout.ink;
    } else {
        // A letter the label font lacks: the toolkit's text path finds it in another font.
        e.image = std::make_shared<const Coverage>(letters.by_path(text, ink));
    }
    e.box = {ink.left() - 2 * scale, ink.top() - scale, ink.right() + 2 * scale, ink.bottom() + scale};
    return e;
}

void LabelSprites::_work(std::shared_ptr<Inbox> inbox, QString font, double scale,
                         std::vector<std::pair<std::int64_t, std::string>> names) {
    // Only on time the frame's own threads leave: a name not made yet is made on the spot.
    core::platform::run_in_background();
    Letters letters(font, scale, true);  // its own font: fonts are not shared between threads
    Entries batch;
    std::vector<NameLayout> layouts;  // for the letters' images, after every name's layout
    auto hand_over = [&] {
        auto images = letters.take_new_images();
        auto boxes = letters.take_new_boxes();
        const std::lock_guard lock(inbox->mutex);
        inbox->names.merge(batch);
        for (auto& i : images) inbox->images.push_back(std::move(i));
        inbox->boxes.insert(inbox->boxes.end(), boxes.begin(), boxes.end());
        batch.clear();
    };
    // First every name's layout, which every label candidate needs for its box; then the images
    // of their letters, which only the names placed need, the likeliest first.
    for (const auto& [id, name] : names) {
        if (inbox->stop) return;
        const auto [at, added] = batch.try_emplace(id, _measure(letters, name, scale));
        if (added && at->second.by_letters) layouts.push_back(at->second.layout);
        if (batch.size() >= BATCH) hand_over();
    }
    hand_over();
    for (size_t i = 0; i < layouts.size(); ++i) {
        if (inbox->stop) return;
        letters.rasterise(layouts[i]);
        if (i % BATCH == BATCH - 1) hand_over();
    }
    hand_over();
    inbox->done = true;
}

void LabelSprites::take_prepared() {
    if (!inbox_) return;
    Entries names;
    std::vector<std::pair<Letters::Key, Letters::Image>> images;
    std::vector<std::pair<std::uint32_t, QRectF>> boxes;
    {
        const std::lock_guard lock(inbox_->mutex);
        if (inbox_->names.empty() && inbox_->images.empty() && inbox_->boxes.empty()) return;
        names.swap(inbox_->names);
        images.swap(inbox_->images);
        boxes.swap(inbox_->boxes);
    }
    _letters().adopt(images);
    _letters().adopt(boxes);
    // A name measured here already is as good, and is kept.
    entries_.merge(names);
}

LabelSprites::Entry& LabelSprites::entry(std::int64_t id, const std::string& name) {
    Entry& e = entries_[id];
    if (!e.measured || e.name != name) e = _measure(_letters(), name, scale_);
    return e;
}

Stamp LabelSprites::place(Entry& e, QRgb color, double tx, double ty) {
    if (!e.image) e.image = std::make_shared<const Coverage>(_letters().compose(e.layout));
    size_t slot = 0;
    while (slot < e.sprites.size() && e.sprites[slot] && e.colors[slot] != color) ++slot;
    if (slot == e.sprites.size()) slot = 0;  // more colours than slots: repaint the first
    if (!e.sprites[slot] || e.colors[slot] != color) {
        e.sprites[slot] = std::make_shared<const Sprite>(colour_name(*e.image, color));
        e.colors[slot] = color;
    }
    const Sprite& s = *e.sprites[slot];
    return {&s, static_cast<int>(std::lround(tx)) + s.ox, static_cast<int>(std::lround(ty)) + s.oy};
}

}  // namespace pitamaru::map
