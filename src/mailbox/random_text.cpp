/*
 * Draws random bytes from the kernel in blocks of 64 and maps those below a limit onto the
 * alphabet until the text is long enough.
 */
#include "mailbox/random_text.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <stdexcept>

namespace skorvane {

namespace {

void fill_random(unsigned char* out, std::size_t size) {
    // getrandom() may deliver fewer bytes than asked for or be interrupted by a signal, so the
    // loop goes on with what is left.
    while (size > 0) {
        ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("no random source: ") + std::strerror(errno));
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace

std::string random_text(std::size_t length, std::string_view alphabet) {
    const std::size_t n = alphabet.size();
    if (n == 0 || n > 256) throw std::invalid_argument("alphabet of 1 to 256 symbols needed");
    // Bytes at or above `limit` would make the first (256 % n) symbols likelier.
    const unsigned limit = 256 - 256 % n;
    std::string text;
    text.reserve(length);
    unsigned char buffer[64];
    while (text.size() < length) {
        fill_random(buffer, sizeof buffer);
        for (unsigned char byte : buffer) {
            // With 62 symbols the limit is 248: bytes 248 to 255 are dropped, and each symbol
            // keeps four byte values.
            if (byte >= limit) continue;
            text.push_back(alphabet[byte % n]);
            if (text.size() == length) break;
        }
    }
    return text;
}

}  // namespace skorvane
