// Generated HTML bodies of the sizes and shapes that mail comes in.
#pragma once

#include <cstddef>
#include <string>

namespace skorvane::bench {

// A short personal or transactional mail, about 2 KB.
std::string small_mail();

// A marketing newsletter of at least `min_size` bytes: nested layout tables,
// inline styles on nearly every element, images, links and entities.
std::string newsletter(std::size_t min_size);

// `count` elements of `tag` opened one inside the other and never closed,
// each followed by a word of text.
std::string nested_unclosed(const char* tag, std::size_t count);

}  // namespace skorvane::bench
