/*
 * Pins down the names under which attachments and messages are saved, and the words for their
 * sizes. `cleaned_file_name` is expected to turn a sender's name into a single path component, and
 * `message_file_name` to give a subject the same cleaning, with a fallback of its own and ".eml"
 * at the end. Both hold to `kMostNameBytes`, which counts bytes and not letters. `size_words`
 * stands apart from them and takes a plain byte count.
 */
#include "text/save_name.h"

#include <gtest/gtest.h>

#include <string>

namespace skorvane {
namespace {

struct NameCase {
    // A std::string with its own length, so the case with a NUL in the middle arrives whole.
    std::string name;
    std::string cleaned;
};

TEST(CleanedFileName, HostileNamesBecomePlainNames) {
    using namespace std::string_literals;
    // Separators become "_" and leading dots go, so "../../x" ends as "_.._x". Control characters
    // and those that take no room are dropped, each invalid byte becomes "_", and a name with
    // nothing left gets the fallback. Dropping can bring a dot to the front: ".exe" after a filler
    // ends as "exe".
    const NameCase cases[] = {
        {"счёт.pdf", "счёт.pdf"},
        {"../../x", "_.._x"},
        {"/etc/passwd", "_etc_passwd"},
        {"..\\..\\boot.ini", "_.._boot.ini"},
        {".bashrc", "bashrc"},
        {"...", "вложение"},
        {"", "вложение"},
        {"  . ", "вложение"},
        {"a\0b.txt"s, "ab.txt"},
        {"line\nbreak\r.txt", "linebreak.txt"},
        {"tab\there", "tabhere"},
        {"invoice\u202Efdp.exe", "invoicefdp.exe"},
        {"bad\xff\xfe.txt", "bad__.txt"},
        {"name. . ", "name"},
        {"\x7f\xc2\x85", "вложение"},
        // Breaks and what takes no room.
        {"line\u2028sep\u2029.txt", "linesep.txt"},
        {"in\u00advoice.pdf", "invoice.pdf"},
        {"\u3164.exe", "exe"},
        {"a\u115f\u1160\uffa0b.txt", "ab.txt"},
        {"pay\U000E0041\U000E007Fslip.pdf", "payslip.pdf"},
        {"z\u200bw\u200cj\u200dn\u2060b\ufeff.txt", "zwjnb.txt"},
        // What only looks like a slash.
        {"..\u2215..\u2215etc", "_.._etc"},
        {"a\u2044b\uff0fc\u29f8d", "a_b_c_d"},
        // A run of spaces of any width is one space.
        {"a.pdf" + std::string(40, ' ') + ".exe", "a.pdf .exe"},
        {"a.pdf\u00a0\u00a0\u2003\u3000\u202f .exe", "a.pdf .exe"},
        {"two  \u200b  words", "two words"},
        // Names Windows keeps for devices, with an extension or not.
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Aux.tar.gz", "_Aux.tar.gz"},
        {"prn", "_prn"},
        {"com1.log", "_com1.log"},
        {"LPT9", "_LPT9"},
        {"nul .txt", "_nul .txt"},
        {"COM0", "COM0"},
        {"LPT10.txt", "LPT10.txt"},
        {"console.txt", "console.txt"},
        {"nullify", "nullify"},
        // A name in a right-to-left script is the sender's to choose: it stays.
        {"\u05d3\u05d5\u05d7.pdf", "\u05d3\u05d5\u05d7.pdf"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(cleaned_file_name(c.name), c.cleaned) << c.name;
    }
}

TEST(CleanedFileName, LongNamesAreCutBetweenCodePointsKeepingTheExtension) {
    const std::string long_name = std::string(300, 'a') + ".pdf";
    const std::string cut = cleaned_file_name(long_name);
    // 304 bytes go in; the letters are cut so that the four bytes of ".pdf" still fit within the
    // limit.
    EXPECT_EQ(cut.size(), kMostNameBytes);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");

    // Two-byte letters: a cut in the middle of one would leave invalid UTF-8.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) cyrillic += "ж";
    const std::string cut2 = cleaned_file_name(cyrillic);
    EXPECT_LE(cut2.size(), kMostNameBytes);
    EXPECT_EQ(cut2.size() % 2, 0u);
    // Cleaning a cleaned name must change nothing, even one that was cut.
    EXPECT_EQ(cleaned_file_name(cut2), cut2);

    // No extension to keep: a plain cut.
    EXPECT_EQ(cleaned_file_name(std::string(300, 'b')), std::string(kMostNameBytes, 'b'));
}

TEST(MessageFileName, NamedAfterTheSubject) {
    EXPECT_EQ(message_file_name("Подтвердите адрес"), "Подтвердите адрес.eml");
    EXPECT_EQ(message_file_name(""), "письмо.eml");
    EXPECT_EQ(message_file_name("..."), "письмо.eml");
    EXPECT_EQ(message_file_name("Re: a/b"), "Re: a_b.eml");
    EXPECT_EQ(message_file_name("CON"), "_CON.eml");
    const std::string long_one = message_file_name(std::string(400, 's'));
    // The limit includes ".eml", so the subject gives up four bytes for it.
    EXPECT_EQ(long_one.size(), kMostNameBytes);
    EXPECT_EQ(long_one.substr(long_one.size() - 4), ".eml");
}

TEST(SizeWords, RussianUnits) {
    // Units step by 1024. 1260 / 1024 is 1.23 and reads "1,2", while 150 КБ has no decimal. One
    // byte short of a megabyte would round to 1024 КБ, so it moves up to "1,0 МБ".
    const std::pair<unsigned long long, std::string> cases[] = {
        {0, "0 байт"},
        {1023, "1023 байт"},
        {1024, "1,0 КБ"},
        {1260, "1,2 КБ"},
        {1258291, "1,2 МБ"},
        {150 * 1024, "150 КБ"},
        {1024ull * 1024 - 1, "1,0 МБ"},
        {3ull << 30, "3,0 ГБ"},
    };
    for (const auto& [bytes, words] : cases) EXPECT_EQ(size_words(bytes), words) << bytes;
}

}  // namespace
}  // namespace skorvane
