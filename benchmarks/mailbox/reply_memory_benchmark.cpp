// What reading a hostile reply costs in memory: a 32 MB message reply of
// lists nested inside one another beside a 32 MB message whose text is one
// long string, both read by the client's reader. Each is read in a child
// process of its own, whose peak resident memory (VmHWM) after building the
// body is subtracted from the peak after reading it.
//
//   reply_memory_benchmark              the reader's two figures and their ratio
//   reply_memory_benchmark unguarded    also the JSON library alone on the
//                                       nested reply (over a gigabyte)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "mailbox/reply_reading.h"

namespace {

constexpr std::size_t reply_size = std::size_t{32} << 20;

long peak_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string flat_reply() {
    const std::string head = R"({"id":"m1","subject":"s","text":")";
    const std::string tail = "\"}";
    return head + std::string(reply_size - head.size() - tail.size(), 'x') + tail;
}

std::string nested_reply() {
    const std::string head = R"({"id":"m1","subject":"s","text":)";
    const std::size_t depth = (reply_size - head.size() - 1) / 2;
    return head + std::string(depth, '[') + std::string(depth, ']') + "}";
}

enum class Reading { reader, library };

// The peak memory in kB that reading `make()`'s reply added, measured in a
// child; -1 when the child failed.
template <typename Make>
long added_kb(Make make, Reading reading) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        const std::string body = make();
        const long before = peak_kb();
        long added = -1;
        if (reading == Reading::reader) {
            const auto read = skorvane::replies::message(body);
            added = peak_kb() - before;
            std::fprintf(stderr, "  %s\n", read.ok() ? "read" : read.failure().detail.c_str());
        } else {
            const auto parsed = nlohmann::json::parse(body);
            added = peak_kb() - before;
            std::fprintf(stderr, "  parsed, %zu members\n", parsed.size());
        }
        if (write(pipe_fds[1], &added, sizeof added) != static_cast<ssize_t>(sizeof added)) _exit(1);
        _exit(0);
    }
    close(pipe_fds[1]);
    long added = -1;
    if (read(pipe_fds[0], &added, sizeof added) != static_cast<ssize_t>(sizeof added)) added = -1;
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return added;
}

}  // namespace

int main(int argc, char** argv) {
    const bool unguarded = argc > 1 && std::strcmp(argv[1], "unguarded") == 0;
    const long flat = added_kb(flat_reply, Reading::reader);
    const long nested = added_kb(nested_reply, Reading::reader);
    std::printf("%-36s %14s %10s\n", "32 MB reply", "peak added kB", "/ flat");
    std::printf("%-36s %14ld %10s\n", "flat (one long text), reader", flat, "1.00");
    std::printf("%-36s %14ld %10.2f\n", "nested lists, reader", nested,
                flat > 0 ? static_cast<double>(nested) / static_cast<double>(flat) : 0.0);
    if (unguarded) {
        const long library = added_kb(nested_reply, Reading::library);
        std::printf("%-36s %14ld %10.2f\n", "nested lists, JSON library alone", library,
                    flat > 0 ? static_cast<double>(library) / static_cast<double>(flat) : 0.0);
    }
    return flat > 0 && nested >= 0 ? 0 : 1;
}
