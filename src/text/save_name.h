// File names for what the user saves, made from names and subjects that come
// from outside: safe to offer in a save dialog as they are.
#pragma once

#include <string>
#include <string_view>

namespace skorvane {

// The longest name offered, in bytes: what common file systems take.
inline constexpr std::size_t kMostNameBytes = 255;

// `name` as a plain file name: no path separators nor what looks like one
// (they become "_"), no control, bidi-control or invisible characters (zero
// widths, soft hyphens, Hangul fillers, tags, line separators), one space for
// any run of spaces of any width, no invalid UTF-8, no leading dots or spaces
// and no trailing dots or spaces, "_" before a name Windows keeps for a device
// ("_NUL.txt"), at most kMostNameBytes bytes (the extension kept when the name
// is cut). "вложение" when nothing is left. A name in a right-to-left script
// stays as it is: whoever shows it sets its direction.
std::string cleaned_file_name(std::string_view name);

// The name for a message saved whole: its subject cleaned, with ".eml"; "письмо.eml"
// for one without a subject.
std::string message_file_name(std::string_view subject);

// `bytes` in Russian units with one decimal where it helps: "512 байт",
// "1,2 КБ", "3,4 МБ", "1,0 ГБ".
std::string size_words(unsigned long long bytes);

}  // namespace skorvane
