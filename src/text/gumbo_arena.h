// Memory for one gumbo parse: a bump arena with a hard size limit.
#pragma once

#include <cstddef>
#include <functional>

namespace skorvane {

// While one lives on a thread, every arena used on that thread refuses memory
// once `stopped()` says true, so that a parse under way gives up as it does at
// its limit. For work that is no longer wanted (a program that is closing).
// Scopes nest; the innermost counts.
class ParseStop {
public:
    explicit ParseStop(std::function<bool()> stopped) noexcept;
    ~ParseStop();
    ParseStop(const ParseStop&) = delete;
    ParseStop& operator=(const ParseStop&) = delete;

    // Whether the innermost one on this thread says stop.
    static bool now() noexcept;

private:
    std::function<bool()> stopped_;
    const ParseStop* outer_;
};

// Hands out the parser's memory from large blocks and frees it all at once when
// it goes away. Individual frees are ignored, so the tree is never taken apart
// node by node (gumbo's own tear-down recurses once per level of nesting and
// overflows the stack on deeply nested markup). Not copyable.
class GumboArena {
public:
    explicit GumboArena(std::size_t limit_bytes) noexcept;
    ~GumboArena();
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;

    // Memory for `size` bytes, aligned for any type; nullptr once the limit
    // would be passed, the system has no memory left or a ParseStop says stop.
    void* allocate(std::size_t size) noexcept;

    // Bytes taken from the system so far (the arena's peak, as it never shrinks).
    std::size_t reserved_bytes() const noexcept { return reserved_; }

private:
    struct Block;
    Block* blocks_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t limit_;
};

}  // namespace skorvane
