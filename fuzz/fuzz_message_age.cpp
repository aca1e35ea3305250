// Any bytes at all go in; the label is "" or one of the four label forms.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/message_age.h"

namespace {

// Accepts the empty label, "только что", or a number without a leading zero followed by one of
// three units. "5 мин" passes with one digit and the rest " мин"; "05 мин" fails, although "0 мин"
// would pass.
bool is_label(const std::string& label) {
    if (label.empty() || label == "только что") return true;
    std::size_t digits = 0;
    while (digits < label.size() && label[digits] >= '0' && label[digits] <= '9') ++digits;
    if (digits == 0 || (label[0] == '0' && digits > 1)) return false;
    const std::string_view unit = std::string_view(label).substr(digits);
    return unit == " мин" || unit == " ч" || unit == " дн";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace std::chrono;
    // A fixed noon makes one of the two calls repeatable for a given input; the other covers the
    // default time.
    const auto fixed_now = sys_days{year{2024} / 3 / 10} + hours{12};
    for (const auto& label :
         {skorvane::format_message_age(text, fixed_now), skorvane::format_message_age(text)}) {
        if (!is_label(label)) std::abort();
    }
    return 0;
}
