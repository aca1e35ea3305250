// File names for what the user saves, made from names and subjects that come
// from outside: safe to offer in a save dialog as they are.
#pragma once

#include <string>
#include <string_view>

namespace skorvane {

// The longest name offered, in bytes: what common file systems take.
inline constexpr std::size_t kMostNameBytes = 255;

// `name` as a plain file name: no path separators (they become "_"), no
// control or bidi-control characters, no invalid UTF-8, no leading dots or
// spaces and no trailing dots or spaces, at most kMostNameBytes bytes (the
// extension kept when the name is cut). "вложение" when nothing is left.
std::string cleaned_file_name(std::string_view name);

// The name for a message saved whole: its subject cleaned, with ".eml"; "письмо.eml"
// for one without a subject.
std::string message_file_name(std::string_view subject);

// `bytes` in Russian units with one decimal where it helps: "512 байт",
// "1,2 КБ", "3,4 МБ", "1,0 ГБ".
std::string size_words(unsigned long long bytes);

}  // namespace skorvane
