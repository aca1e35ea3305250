/*
 * Serves allocations by advancing a cursor through malloc'd blocks, chained so that the destructor
 * can free them together. Each request within the limit first asks the thread's innermost
 * ParseStop, so a stop reaches the caller as the same null as a spent budget. The scopes form a
 * per-thread stack, linked through outer_.
 */
#include "text/gumbo_arena.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace skorvane {

struct GumboArena::Block {
    Block* next;
    std::size_t size;  // bytes usable after the header
};

namespace {
constexpr std::size_t kAlign = alignof(std::max_align_t);
// Rounded up so that the memory after the header stays aligned: 8-byte pointers and a kAlign of 16
// give 16.
constexpr std::size_t kHeader = (sizeof(void*) * 2 + kAlign - 1) / kAlign * kAlign;
constexpr std::size_t kMinBlock = std::size_t{256} * 1024;
constexpr std::size_t kMaxBlock = std::size_t{16} * 1024 * 1024;
}  // namespace

namespace {
thread_local const ParseStop* current_stop = nullptr;
}  // namespace

ParseStop::ParseStop(std::function<bool()> stopped) noexcept
    : stopped_(std::move(stopped)), outer_(current_stop) {
    current_stop = this;
}

// Scopes must end in reverse order, on the thread that made them.
ParseStop::~ParseStop() {
    current_stop = outer_;
}

bool ParseStop::now() noexcept {
    try {
        return current_stop && current_stop->stopped_ && current_stop->stopped_();
    } catch (...) {
        // A predicate that throws counts as not stopped.
        return false;
    }
}

GumboArena::GumboArena(std::size_t limit_bytes) noexcept : limit_(limit_bytes) {}

GumboArena::~GumboArena() {
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
}

void* GumboArena::allocate(std::size_t size) noexcept {
    if (size > limit_ || ParseStop::now()) return nullptr;
    size = (size + kAlign - 1) / kAlign * kAlign;
    // What is left of the old block is abandoned, never returned to.
    if (static_cast<std::size_t>(end_ - cursor_) < size) {
        // Blocks grow with the arena, so a large document needs few of them.
        std::size_t usable = reserved_ / 2;
        if (usable < kMinBlock) usable = kMinBlock;
        if (usable > kMaxBlock) usable = kMaxBlock;
        if (usable < size) usable = size;
        // Near the limit, a block of just this request may still fit, header included.
        if (reserved_ + usable + kHeader > limit_) {
            usable = size;
            if (reserved_ + usable + kHeader > limit_) return nullptr;
        }
        void* raw = std::malloc(kHeader + usable);
        if (!raw) return nullptr;
        auto* block = static_cast<Block*>(raw);
        block->next = blocks_;
        block->size = usable;
        blocks_ = block;
        reserved_ += kHeader + usable;
        cursor_ = static_cast<char*>(raw) + kHeader;
        end_ = cursor_ + usable;
    }
    void* result = cursor_;
    cursor_ += size;
    return result;
}

}  // namespace skorvane
