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

// A long letter or a report pasted into the body: paragraphs of prose with a
// little emphasis and a link now and then, of at least `min_size` bytes.
std::string prose(std::size_t min_size);

// A short mail with a picture written into the markup itself (a data: URL of
// base64), the picture at least `min_size` bytes.
std::string inline_image(std::size_t min_size);

}  // namespace skorvane::bench
