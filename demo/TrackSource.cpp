#include "TrackSource.h"

#include "Printable.h"
#include "RegularFile.h"
#include "data.h"
#include "device.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const size_t kMaxSourceBytes = 16u * 1024 * 1024;

} // namespace

bool CompileTrackSource(const std::string& text, const std::string& fileName, TrackSource* out,
                        std::vector<std::string>* errors) {
    TrackSource compiled;
    if (!tracktext::Parse(text, fileName, &compiled.tracks, &compiled.markers, errors,
                          platform::Printable)) {
        return false;
    }
    *out = std::move(compiled);
    return true;
}

bool LoadTrackSource(const std::string& path, TrackSource* out, std::vector<std::string>* errors) {
    // Through the regular-file rule: a FIFO under the source's name would
    // otherwise block the open, and the edit mode with it, for good.
    std::string text;
    std::string reason;
    if (!platform::ReadRegularFile(path.c_str(), kMaxSourceBytes, &text, &reason)) {
        errors->push_back(path + ": " + reason);
        return false;
    }
    return CompileTrackSource(text, path, out, errors);
}

bool ApplyTrackSource(sync_device* device, const TrackSource& source) {
    sync_data& data = device->data;
    // New tracks first: an empty track changes nothing that is drawn. Every
    // look-up goes through the table's index, so that n tracks cost O(n).
    // from: the source's track behind each device track, null for none.
    std::vector<const tracktext::Track*> from(data.num_tracks + source.tracks.size(), nullptr);
    for (const tracktext::Track& t : source.tracks) {
        int index = sync_find_track(&data, t.name.c_str());
        if (index < 0) {
            index = sync_create_track(&data, t.name.c_str());
        }
        if (index < 0) {
            return false;
        }
        from[static_cast<size_t>(index)] = &t;
    }
    from.resize(data.num_tracks);
    // Every copy is made before any track changes, so that running out of
    // memory halfway leaves the old keys everywhere.
    std::vector<track_key*> copies(data.num_tracks, nullptr);
    for (uint64_t i = 0; i < data.num_tracks; ++i) {
        const tracktext::Track* t = from[i];
        if (t == nullptr || t->keys.empty()) {
            continue;
        }
        const size_t bytes = t->keys.size() * sizeof(track_key);
        copies[i] = static_cast<track_key*>(std::malloc(bytes));
        if (copies[i] == nullptr) {
            for (track_key* copy : copies) {
                std::free(copy);
            }
            return false;
        }
        std::memcpy(copies[i], t->keys.data(), bytes);
    }
    for (uint64_t i = 0; i < data.num_tracks; ++i) {
        sync_set_keys(data.tracks[i], copies[i],
                      copies[i] != nullptr ? static_cast<int32_t>(from[i]->keys.size()) : 0);
    }
    // A track the source no longer has goes, unless someone holds its
    // pointer (the demo's own tracks): kept, each save that renames tracks
    // would leave its old names behind, and every later reload would walk them.
    std::vector<unsigned char> keep(data.num_tracks, 1);
    for (uint64_t i = 0; i < data.num_tracks; ++i) {
        keep[i] = from[i] != nullptr || data.tracks[i]->held != 0;
    }
    // Running out of memory here only keeps empty tracks a while longer.
    sync_drop_tracks(&data, keep.data());
    return true;
}

sync_device* CreateTrackSourceDevice(const TrackSource& source) {
    sync_device* device = sync_create_device("sync");
    if (device == nullptr) {
        return nullptr;
    }
    // No file hooks: a name the source lacks is an empty track rather than
    // whatever file of that name lies in the working directory.
    if (!ApplyTrackSource(device, source)) {
        sync_destroy_device(device);
        return nullptr;
    }
    return device;
}

bool ReloadTrackSource(const std::string& path, sync_device* device,
                       std::vector<tracktext::Marker>* markers, std::vector<std::string>* errors) {
    TrackSource source;
    if (!LoadTrackSource(path, &source, errors)) {
        return false;
    }
    if (!ApplyTrackSource(device, source)) {
        errors->push_back(path + ": out of memory while swapping the tracks");
        return false;
    }
    if (markers != nullptr) {
        *markers = std::move(source.markers);
    }
    return true;
}

int NeighbourMarker(const std::vector<tracktext::Marker>& markers, double row, int direction) {
    // Half a beat of slack: a press just after a marker (the music moved on
    // while the key went down) still goes to the one before.
    const double kSlackRows = 4.0;
    int found = -1;
    for (size_t i = 0; i < markers.size(); ++i) {
        const double markerRow = markers[i].row;
        if (direction < 0 && markerRow < row - kSlackRows) {
            found = static_cast<int>(i);
        }
        if (direction > 0 && markerRow > row && found < 0) {
            found = static_cast<int>(i);
        }
    }
    return found;
}
