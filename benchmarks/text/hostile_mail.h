// Generated HTML bodies of the shapes that make an HTML parser work hardest.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace skorvane::bench {

struct HostileFamily {
    const char* name;
    const char* shape;  // what one repetition looks like
    std::string (*make)(std::size_t min_size);
};

// Every family, each built by repeating its shape to at least `min_size` bytes.
const std::vector<HostileFamily>& hostile_families();

}  // namespace skorvane::bench
