// The log list's workers posting to the UI thread through a queued call.
#include "map/logs/track_store.hpp"

#include <QMetaObject>

namespace pitamaru::map {

TrackStore::TrackStore(const core::Paths& paths)
    : tracks::TrackList(paths, [this] { QMetaObject::invokeMethod(&waker_, "_wake", Qt::QueuedConnection); }) {
    waker_.wake = [this] { take_news(); };
}

TrackStore::~TrackStore() { stop(); }

}  // namespace pitamaru::map
