#include "text/html_parse.h"

#include <csetjmp>
#include <cstdint>
#include <limits>

#include "text/nesting_guard.h"

namespace skorvane {

namespace {

struct ParseState {
    GumboArena* arena;
    std::jmp_buf give_up;
};

// Called by gumbo for every allocation. Gumbo cannot cope with a failed
// allocation, so when the arena refuses, control jumps straight back out of the
// parser; nothing on the way owns anything but arena memory.
void* allocate_or_give_up(void* userdata, std::size_t size) {
    auto* state = static_cast<ParseState*>(userdata);
    void* memory = state->arena->allocate(size);
    if (!memory) std::longjmp(state->give_up, 1);
    return memory;
}

void release_nothing(void*, void*) {}

thread_local std::size_t parses_begun = 0;

GumboOutput* parse_in_arena(ParseState& state, std::string_view html) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &allocate_or_give_up;
    options.deallocator = &release_nothing;
    options.userdata = &state;
    options.max_errors = 0;  // parse errors are of no use here; do not record them
    if (setjmp(state.give_up) != 0) return nullptr;
    return gumbo_parse_with_options(&options, html.data(), html.size());
}

}  // namespace

HtmlParse::HtmlParse(std::string_view html, std::size_t memory_limit) noexcept : arena_(memory_limit) {
    ++parses_begun;
    // Gumbo keeps source positions in 32 bits.
    if (html.size() >= std::numeric_limits<std::uint32_t>::max()) return;
    try {
        if (!fits_parser_limits(html)) return;
    } catch (...) {
        return;  // no memory left for the model: no memory for the tree either
    }
    ParseState state{&arena_, {}};
    output_ = parse_in_arena(state, html);
}

std::size_t html_memory_limit(std::size_t input_size) noexcept {
    // The limit is also the budget of the parser's cloning: every element it
    // opens again by itself, with copies of all its attributes, takes memory
    // from it, so it bounds that work in proportion to the input.
    constexpr std::size_t kBase = std::size_t{4} << 20;
    // A typical newsletter's tree takes about 12 bytes per byte of markup, dense
    // markup (a tag for every few characters) 50 to 100; the densest gives up
    // and is read without a tree.
    constexpr std::size_t kPerByte = 64;
    // And never more than this: a tree of that size is several MiB of markup
    // of any kind, and past it a body is read without one. Then reading the
    // largest body the client accepts (the tree, and beside it the text and
    // links taken from it) stays under 256 MB; see benchmarks/text.
    constexpr std::size_t kMost = std::size_t{128} << 20;
    if (input_size >= (kMost - kBase) / kPerByte) return kMost;
    return kBase + kPerByte * input_size;
}

std::size_t html_parses_begun() noexcept {
    return parses_begun;
}

}  // namespace skorvane
