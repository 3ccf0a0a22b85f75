// synctool: the track compiler for the people who key the choreography.
//   synctool compile SOURCE OUTDIR [--base NAME] [--names FILE]
//                                                  text -> one binary file per track
//   synctool dump FILE... [--base NAME]            binary files -> text
//   synctool eval FILE ROW...                      a track's value at fractional rows
// Binary files are read by the sync module itself, the same code as the demo.
// Errors are one line naming the file at fault; the exit status is then 1
// (2 for a command line that cannot be understood).
#include "TrackNames.h"
#include "TrackText.h"

#include "Printable.h"
#include "RegularFile.h"
#include "device.h"
#include "track.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char* const kDefaultBase = "sync";

const char* const kMainHelp =
    "usage: synctool COMMAND ARGS...\n"
    "Compiles key-framed track sources into the binary track files the demo reads,\n"
    "and inspects such files.\n"
    "\n"
    "commands:\n"
    "  compile SOURCE OUTDIR [--base NAME] [--names FILE]\n"
    "                                       one file per track: OUTDIR/NAME_TRACK.track\n"
    "  dump FILE... [--base NAME]           binary track files back to source text\n"
    "  eval FILE ROW...                     a track's value at each fractional row\n"
    "\n"
    "synctool COMMAND --help tells more.\n";

const char* const kCompileHelp =
    "usage: synctool compile SOURCE OUTDIR [--base NAME] [--names FILE]\n"
    "Compiles the track source SOURCE into one binary file per track, named\n"
    "OUTDIR/NAME_TRACK.track (NAME defaults to sync), creating OUTDIR if needed.\n"
    "\n"
    "Source format: a section per track, a line per key, '#' starts a comment.\n"
    "  [fade:bg_white]\n"
    "  # row   value   type\n"
    "  0       0       linear\n"
    "  16      1       step\n"
    "Rows are whole numbers, strictly ascending within a track; values are finite\n"
    "numbers; types are step, linear, smooth (ease in and out) or ramp (ease in).\n"
    "The type of a track's last key has no effect.\n"
    "\n"
    "With --names FILE (the names a program reads, one a line; '#' starts a\n"
    "comment), a track FILE does not name is a fault:\n"
    "  SOURCE:LINE: no track named \"fade:fg_blak\" (did you mean \"fade:fg_black\"?)\n"
    "Without it any name compiles.\n"
    "\n"
    "Faults are reported as FILE:LINE: message, and then nothing is written.\n";

const char* const kDumpHelp =
    "usage: synctool dump FILE... [--base NAME]\n"
    "Prints binary track files as track source, one section each, in the order\n"
    "given; compiling the output gives the same files. The track name is the file\n"
    "name without NAME_ and .track (NAME: the file name up to its first '_' unless\n"
    "given). A damaged file prints the keys the demo would load and is reported.\n";

const char* const kEvalHelp =
    "usage: synctool eval FILE ROW...\n"
    "Prints the value of the track in FILE at each fractional ROW, one line each\n"
    "(%.9g), as the demo computes it; a ROW that is not a finite number is refused.\n"
    "A missing file, or one that is not a regular file, is an error here, although\n"
    "the demo treats it as a track that is 0 everywhere.\n";

// Paths and arguments in messages: a file name may hold terminal escapes.
std::string Shown(const std::string& text) {
    // Bounds the shown text to platform::kMaxPrintedPathBytes as well as making it printable; it
    // is used for paths, outdir and write errors, while other arguments go through Printable
    // without the bound.
    return platform::Printable(text, platform::kMaxPrintedPathBytes);
}

// Returns 2 so that each command can end with return Usage(...), which gives the exit status for a
// command line that cannot be understood.
int Usage(const char* message) {
    std::fprintf(stderr, "synctool: %s (synctool --help)\n", message);
    return 2;
}

// Scans every argument before any option is taken out, so "--help" wins wherever it stands, even
// as the value of --base: "compile --base --help" prints the help.
bool IsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            return true;
        }
    }
    return false;
}

// Takes "--base NAME" out of args; false when NAME is missing.
bool TakeBase(std::vector<std::string>* args, std::string* base, bool* given) {
    *given = false;
    // Only the first "--base" pair is removed; a later one stays among the arguments, where
    // compile's count check refuses it and dump takes it as a FILE.
    for (size_t i = 0; i < args->size(); ++i) {
        if ((*args)[i] == "--base") {
            // "--base" as the last argument has no NAME after it, which the caller reports as a
            // usage error.
            if (i + 1 >= args->size()) {
                return false;
            }
            *base = (*args)[i + 1];
            *given = true;
            // Erases the option and its value together so that the remaining arguments are the
            // positional ones, in their order.
            args->erase(args->begin() + static_cast<long>(i),
                        args->begin() + static_cast<long>(i) + 2);
            return true;
        }
    }
    return true;
}

// Takes "--names FILE" out of args; false when FILE is missing.
bool TakeNames(std::vector<std::string>* args, std::string* path) {
    // Same pattern as TakeBase, without a given flag: Compile treats a non-empty path as the
    // request to check names.
    for (size_t i = 0; i < args->size(); ++i) {
        if ((*args)[i] == "--names") {
            if (i + 1 >= args->size()) {
                return false;
            }
            *path = (*args)[i + 1];
            args->erase(args->begin() + static_cast<long>(i),
                        args->begin() + static_cast<long>(i) + 2);
            return true;
        }
    }
    return true;
}

// Sources are a few hundred kilobytes; this only bounds what a wrong path costs.
const size_t kMaxSourceBytes = 256u << 20;

bool ReadWholeFile(const std::string& path, std::string* text) {
    std::string reason;
    // The byte bound makes a wrong path that names a huge file fail here instead of being read
    // whole.
    if (!platform::ReadRegularFile(path.c_str(), kMaxSourceBytes, text, &reason)) {
        // One line, "PATH: reason"; callers turn the false into exit status 1.
        std::fprintf(stderr, "%s: %s\n", Shown(path).c_str(), reason.c_str());
        return false;
    }
    return true;
}

// The names of a --names file: one a line, blanks around them and '#'
// comments dropped.
std::vector<std::string> SplitNameLines(const std::string& text) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) {
            eol = text.size();
        }
        std::string line = text.substr(pos, eol - pos);
        // Steps past the newline; on a last line without one, eol is text.size(), so pos passes
        // the end and the loop stops.
        pos = eol + 1;
        // find gives npos when there is no '#', and the min clamps it to the line's size, so erase
        // then removes nothing.
        line.erase(std::min(line.find('#'), line.size()));
        const size_t begin = line.find_first_not_of(" \t\r");
        // A line that is blank or only a comment adds no name.
        if (begin == std::string::npos) {
            continue;
        }
        // Trims both ends: "  fade:bg # x\r" becomes "  fade:bg " after the comment cut, then
        // "fade:bg".
        names.push_back(line.substr(begin, line.find_last_not_of(" \t\r") + 1 - begin));
    }
    return names;
}

// --- loading a binary file through the module ---

// A track file opened by its path: the device is given the path's folder and
// base as its base name, so that it composes exactly this path again.
struct LoadedTrack {
    // Owned here and destroyed by the destructor, which also covers a LoadTrack that fails after
    // creating it.
    sync_device* device = nullptr;
    const sync_track* track = nullptr;
    std::string name;
    // Sign-extended from 32 bits, so bytes ff ff ff ff give -1, which LoadedWhole counts as
    // damaged; it stays 0 when the file holds fewer than 4 bytes.
    int64_t countField = 0; // low 32 bits of the file's count, as the loader reads them
    // The size OpenRegularFile reports, compared with the count in LoadedWhole.
    int64_t sizeBytes = 0;

    ~LoadedTrack() {
        if (device != nullptr) {
            sync_destroy_device(device);
        }
    }
};

bool LoadTrack(const std::string& path, const std::string& base, bool baseGiven, LoadedTrack* out) {
    // Worked example: "out/sync_fade:bg_white.track" gives folder "out/", stem
    // "sync_fade:bg_white", base "sync" and track name "fade:bg_white".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string stem = path.substr(folder.size());
    const std::string suffix = ".track";
    // The name must be longer than ".track" itself and end in it; the ending is then cut off.
    if (stem.size() <= suffix.size() ||
        stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) != 0) {
        std::fprintf(stderr, "%s: not a track file (no .track ending)\n", Shown(path).c_str());
        return false;
    }
    stem.erase(stem.size() - suffix.size());
    std::string fileBase = base;
    if (!baseGiven) {
        // Without --base the base runs to the first '_', so a base that holds '_' itself must be
        // given with --base.
        const size_t underscore = stem.find('_');
        fileBase = underscore == std::string::npos ? std::string() : stem.substr(0, underscore);
    }
    // Needs a non-empty base and at least one character of track name after "BASE_".
    if (fileBase.empty() || stem.size() <= fileBase.size() + 1 ||
        stem.compare(0, fileBase.size() + 1, fileBase + "_") != 0) {
        std::fprintf(stderr, "%s: file name is not BASE_TRACK.track%s\n", Shown(path).c_str(),
                     baseGiven ? " for the given --base" : "");
        return false;
    }
    out->name = stem.substr(fileBase.size() + 1);

    // The module keeps a missing, damaged or irregular file quiet (an empty
    // track); the tool looks first, through the same kind of open, so that it
    // can say so.
    std::string reason;
    // Opened only to report why a file is unusable and to learn its size; the module opens it
    // again itself.
    FILE* f = platform::OpenRegularFile(path.c_str(), &reason, &out->sizeBytes);
    if (f == nullptr) {
        std::fprintf(stderr, "%s: %s\n", Shown(path).c_str(), reason.c_str());
        return false;
    }
    unsigned char count[4] = {0, 0, 0, 0};
    const size_t got = std::fread(count, 1, sizeof count, f);
    std::fclose(f);
    if (got == sizeof count) {
        // The first four bytes as a little-endian count.
        const uint32_t low =
            static_cast<uint32_t>(count[0]) | (static_cast<uint32_t>(count[1]) << 8) |
            (static_cast<uint32_t>(count[2]) << 16) | (static_cast<uint32_t>(count[3]) << 24);
        out->countField = static_cast<int32_t>(low);
    }

    out->device = sync_create_device((folder + fileBase).c_str());
    if (out->device == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", Shown(path).c_str());
        return false;
    }
    // The module then opens the file through the same regular-file hooks as the check above.
    const sync_io_cb io = {platform::OpenRegularFileHook, platform::ReadFileHook,
                           platform::CloseFileHook};
    sync_set_io_cb(out->device, &io);
    // The track is loaded from the file here; a null result is reported as out of memory.
    out->track = sync_get_track(out->device, out->name.c_str());
    if (out->track == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", Shown(path).c_str());
        return false;
    }
    return true;
}

// True when the file holds exactly the keys the module loaded.
bool LoadedWhole(const LoadedTrack& t) {
    // A whole file is an 8-byte header and 9 bytes per key: a count of 3 needs exactly 35 bytes
    // and 3 loaded keys.
    return t.countField >= 0 && t.track->num_keys == t.countField &&
           t.sizeBytes == 8 + 9 * t.countField;
}

// --- commands ---

int Compile(std::vector<std::string> args) {
    // Help is checked before the options are taken, so it works with any other arguments.
    if (IsHelp(args)) {
        std::fputs(kCompileHelp, stdout);
        return 0;
    }
    std::string base = kDefaultBase;
    bool baseGiven = false;
    if (!TakeBase(&args, &base, &baseGiven)) {
        return Usage("--base needs a name");
    }
    std::string namesPath;
    if (!TakeNames(&args, &namesPath)) {
        return Usage("--names needs a file");
    }
    if (args.size() != 2) {
        return Usage("compile takes SOURCE OUTDIR [--base NAME] [--names FILE]");
    }
    // The base becomes part of a file name inside OUTDIR, so a '/' in it is refused.
    if (base.empty() || base.find('/') != std::string::npos) {
        return Usage("--base must be a non-empty name without '/'");
    }
    const std::string& source = args[0];
    const std::string& outDir = args[1];

    std::string text;
    if (!ReadWholeFile(source, &text)) {
        return 1;
    }
    std::vector<tracktext::Track> tracks;
    std::vector<std::string> errors;
    // Every parse fault is printed, not only the first, and nothing is written.
    if (!tracktext::Parse(text, source, &tracks, &errors, platform::Printable)) {
        for (const std::string& e : errors) {
            std::fprintf(stderr, "%s\n", e.c_str());
        }
        return 1;
    }
    // The names are checked before OUTDIR is created, so a fault here leaves the disk untouched.
    if (!namesPath.empty()) {
        std::string namesText;
        if (!ReadWholeFile(namesPath, &namesText)) {
            return 1;
        }
        std::vector<std::string> known;
        for (const std::string& line : SplitNameLines(namesText)) {
            known.push_back(line);
        }
        const std::vector<std::string> unknown =
            tracktext::UnknownTrackWarnings(tracks, source, known, platform::Printable);
        for (const std::string& e : unknown) {
            std::fprintf(stderr, "%s\n", e.c_str());
        }
        if (!unknown.empty()) {
            return 1;
        }
    }

    std::error_code ec;
    // An OUTDIR that already exists is not an error here.
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create folder: %s\n", Shown(outDir).c_str(),
                     ec.message().c_str());
        return 1;
    }
    for (const tracktext::Track& t : tracks) {
        const std::string path = outDir + "/" + tracktext::TrackFileName(base, t.name);
        std::string error;
        // Stops at the first write failure with status 1.
        if (!tracktext::WriteFile(path, tracktext::Encode(t.keys), &error)) {
            std::fprintf(stderr, "%s\n", Shown(error).c_str());
            return 1;
        }
    }
    return 0;
}

int Dump(std::vector<std::string> args) {
    if (IsHelp(args)) {
        std::fputs(kDumpHelp, stdout);
        return 0;
    }
    // No default base: each file's base is taken from its own name unless --base is given.
    std::string base;
    bool baseGiven = false;
    if (!TakeBase(&args, &base, &baseGiven)) {
        return Usage("--base needs a name");
    }
    if (args.empty()) {
        return Usage("dump takes FILE...");
    }
    int status = 0;
    bool printedAny = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // A fresh LoadedTrack each pass, so each device is destroyed before the next file is
        // opened.
        LoadedTrack t;
        if (!LoadTrack(args[i], base, baseGiven, &t)) {
            status = 1;
            continue;
        }
        // Sections are separated by one blank line, and a file that fails to load adds none.
        if (printedAny) {
            std::fputs("\n", stdout);
        }
        printedAny = true;
        // Even a damaged file prints the keys the module did load, then is reported on stderr.
        std::fputs(tracktext::Format(t.name.c_str(), t.track->keys, t.track->num_keys).c_str(),
                   stdout);
        if (!LoadedWhole(t)) {
            std::fprintf(
                stderr,
                "%s: damaged: its count says %lld keys in %lld bytes; %d sound keys loaded\n",
                Shown(args[i]).c_str(), static_cast<long long>(t.countField),
                static_cast<long long>(t.sizeBytes), t.track->num_keys);
            // A damaged file sets status 1 but the remaining files are still dumped.
            status = 1;
        }
    }
    return status;
}

int Eval(std::vector<std::string> args) {
    if (IsHelp(args)) {
        std::fputs(kEvalHelp, stdout);
        return 0;
    }
    if (args.size() < 2) {
        return Usage("eval takes FILE ROW...");
    }
    std::vector<double> rows;
    // Rows are checked before the file is opened, so a bad row gives status 2 whatever the file.
    for (size_t i = 1; i < args.size(); ++i) {
        char* end = nullptr;
        const double row = std::strtod(args[i].c_str(), &end);
        // Refused like demo-render's rows: the module would give 0 for NaN and
        // an end value for infinities, which is no track's value at any row.
        if (end == args[i].c_str() || *end != '\0' || !std::isfinite(row)) {
            std::fprintf(stderr, "synctool: row '%s' is not a finite number\n",
                         platform::Printable(args[i]).c_str());
            return 2;
        }
        rows.push_back(row);
    }
    LoadedTrack t;
    // The base comes from the file's name, as in dump without --base.
    if (!LoadTrack(args[0], std::string(), false, &t)) {
        return 1;
    }
    for (double row : rows) {
        std::printf("%.9g\n", static_cast<double>(sync_get_val(t.track, row)));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Drops the program name; args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // No command at all prints the help on stderr and exits with 2.
        std::fputs(kMainHelp, stderr);
        return 2;
    }
    // A copy, not a reference: the erase below would leave a reference to args[0] dangling.
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kMainHelp, stdout);
        return 0;
    }
    if (command == "compile") {
        return Compile(args);
    }
    if (command == "dump") {
        return Dump(args);
    }
    if (command == "eval") {
        return Eval(args);
    }
    // The unknown command is made printable before it is echoed.
    return Usage(("unknown command '" + platform::Printable(command) + "'").c_str());
}
