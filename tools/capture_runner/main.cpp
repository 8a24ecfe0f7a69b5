// capture_runner: plays kelvora headless in virtual time from the current
// directory's assets and writes sound.wav, PNG frames, timeline.txt and
// text_screen.txt; prints the timeline, the text screen at the end and how
// the run ended.
//
//   capture_runner [--out DIR] [--keys KEYS] [--at S1,S2,...] [--limit S] [--no-cue-frames]
//                  [--no-sound] [--frame-hashes FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "capture_runner/capture.h"

namespace {

constexpr double NS_PER_SECOND = 1e9;

// Returns the exit status for a bad command line, so that main can return the call itself; 1 is
// left for runs that fail.
int usage() {
    std::fprintf(stderr,
                 "usage: capture_runner [--out DIR] [--keys KEYS] [--at S1,S2,...] [--limit S]\n"
                 "                      [--no-cue-frames] [--no-sound] [--frame-hashes FILE]\n");
    return 2;
}

// Sets ns only on success; on failure the caller's value stays as it was.
bool parse_seconds(const char* text, uint64_t& ns) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // end equals text when no number could be read, which also rejects an empty string. The upper
    // bound of 1e6 s is 1e15 ns, well within a uint64_t.
    if (end == text || seconds < 0 || seconds > 1e6) return false;
    ns = static_cast<uint64_t>(seconds * NS_PER_SECOND);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    capture::CaptureOptions options;
    options.output_directory = "capture";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option that needs a value but comes last matches none of the branches below and ends
        // in usage().
        const bool has_value = i + 1 < argc;
        if (argument == "--out" && has_value) {
            options.output_directory = argv[++i];
        } else if (argument == "--keys" && has_value) {
            options.keys = argv[++i];
        } else if (argument == "--at" && has_value) {
            std::string list = argv[++i];
            size_t start = 0;
            // For "1,2.5" the first pass takes "1" and moves start to 2; the second finds no
            // comma, takes "2.5" and moves start to 6, past the size of 5. Because start may equal
            // the size, the empty item after a trailing comma is parsed too, and refused.
            while (start <= list.size()) {
                // A failed find gives npos, the largest size_t, so the minimum is then the end of
                // the list.
                const size_t comma = std::min(list.find(',', start), list.size());
                uint64_t ns = 0;
                if (!parse_seconds(list.substr(start, comma - start).c_str(), ns)) return usage();
                options.frame_times_ns.push_back(ns);
                start = comma + 1;
            }
        } else if (argument == "--limit" && has_value) {
            // A limit of 0 is accepted and means no limit.
            if (!parse_seconds(argv[++i], options.time_limit_ns)) return usage();
        } else if (argument == "--no-cue-frames") {
            options.frames_at_cue_changes = false;
        } else if (argument == "--no-sound") {
            options.write_sound = false;
        } else if (argument == "--frame-hashes" && has_value) {
            options.frame_hashes = argv[++i];
        } else {
            return usage();
        }
    }
    std::error_code error;
    // With an error_code this reports failure without throwing, and a directory that already
    // exists is no error.
    std::filesystem::create_directories(options.output_directory, error);
    if (error) {
        std::fprintf(stderr, "capture_runner: cannot create %s: %s\n",
                     options.output_directory.c_str(), error.message().c_str());
        return 1;
    }

    const capture::CaptureResult result = capture::run_capture(options);
    std::fputs(capture::format_timeline(result).c_str(), stdout);
    const std::string screen = capture::text_screen_utf8(result);
    if (screen.empty()) {
        std::printf("the text screen is empty\n");
    } else {
        // Adds a newline only if the screen text lacks one, so that the ending's message starts on
        // its own line.
        std::printf("the text screen shows:\n%s%s", screen.c_str(),
                    screen.back() == '\n' ? "" : "\n");
    }
    // Reaching the time limit counts as success, like a normal end; running out of keys gives exit
    // status 1.
    switch (result.ending) {
        case capture::CaptureResult::Ending::program_ended:
            std::printf("ended through DOS at %.3f s\n", result.end_time_ns / NS_PER_SECOND);
            return 0;
        case capture::CaptureResult::Ending::time_limit:
            std::printf("stopped at the time limit\n");
            return 0;
        case capture::CaptureResult::Ending::host_stopped:
            std::printf("the keys ran out at the prompt\n");
            return 1;
    }
    // Each of the three endings returns above, so this is reached only by a value outside the
    // enumerators.
    return 1;
}
