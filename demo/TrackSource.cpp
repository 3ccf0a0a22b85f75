#include "TrackSource.h"

#include "data.h"
#include "device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const long kMaxSourceBytes = 16L * 1024 * 1024;

// Opens nothing, so that a name the source lacks becomes an empty track
// rather than whatever file of that name lies in the working directory.
void* OpenNothing(const char*, const char*) {
    return nullptr;
}
size_t ReadNothing(void*, size_t, size_t, void*) {
    return 0;
}
int CloseNothing(void*) {
    return 0;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + got > static_cast<size_t>(kMaxSourceBytes)) {
            std::fclose(f);
            *error = path + ": cannot read: larger than 16 MiB";
            return false;
        }
        bytes.append(buffer, got);
    }
    // A folder opens but fails to read.
    const bool failed = std::ferror(f) != 0;
    const int readErrno = errno;
    std::fclose(f);
    if (failed) {
        *error = path + ": cannot read: " + std::strerror(readErrno);
        return false;
    }
    *text = std::move(bytes);
    return true;
}

const tracktext::Track* FindTrack(const TrackSource& source, const char* name) {
    for (const tracktext::Track& t : source.tracks) {
        if (t.name == name) {
            return &t;
        }
    }
    return nullptr;
}

} // namespace

bool CompileTrackSource(const std::string& text, const std::string& fileName, TrackSource* out,
                        std::vector<std::string>* errors) {
    TrackSource compiled;
    if (!tracktext::Parse(text, fileName, &compiled.tracks, &compiled.markers, errors)) {
        return false;
    }
    *out = std::move(compiled);
    return true;
}

bool LoadTrackSource(const std::string& path, TrackSource* out, std::vector<std::string>* errors) {
    std::string text;
    std::string error;
    if (!ReadWholeFile(path, &text, &error)) {
        errors->push_back(error);
        return false;
    }
    return CompileTrackSource(text, path, out, errors);
}

bool ApplyTrackSource(sync_device* device, const TrackSource& source) {
    sync_data& data = device->data;
    // New tracks first: an empty track changes nothing that is drawn.
    for (const tracktext::Track& t : source.tracks) {
        if (sync_find_track(&data, t.name.c_str()) < 0 &&
            sync_create_track(&data, t.name.c_str()) < 0) {
            return false;
        }
    }
    // Every copy is made before any track changes, so that running out of
    // memory halfway leaves the old keys everywhere.
    std::vector<track_key*> copies(data.num_tracks, nullptr);
    std::vector<int32_t> counts(data.num_tracks, 0);
    for (uint64_t i = 0; i < data.num_tracks; ++i) {
        const tracktext::Track* t = FindTrack(source, data.tracks[i]->name);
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
        counts[i] = static_cast<int32_t>(t->keys.size());
    }
    for (uint64_t i = 0; i < data.num_tracks; ++i) {
        sync_set_keys(data.tracks[i], copies[i], counts[i]);
    }
    return true;
}

sync_device* CreateTrackSourceDevice(const TrackSource& source) {
    sync_device* device = sync_create_device("sync");
    if (device == nullptr) {
        return nullptr;
    }
    const sync_io_cb nothing = {OpenNothing, ReadNothing, CloseNothing};
    sync_set_io_cb(device, &nothing);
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
