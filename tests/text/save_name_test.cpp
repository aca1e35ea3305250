/*
 * Pins down how attachment names and mail subjects become file names, and how byte counts become
 * Russian size text. Each test passes literal input to one function and compares the exact result,
 * so a changed rule shows as a failing row. The tests share nothing but the limit kMostNameBytes.
 */
#include "text/save_name.h"

#include <gtest/gtest.h>

#include <string>

namespace skorvane {
namespace {

struct NameCase {
    std::string name;
    std::string cleaned;
};

TEST(CleanedFileName, HostileNamesBecomePlainNames) {
    using namespace std::string_literals;
    // Leading dots are dropped and slashes become underscores, so "../../x" ends as "_.._x". The s
    // suffix keeps the NUL at which a plain literal would end.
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
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(cleaned_file_name(c.name), c.cleaned) << c.name;
    }
}

TEST(CleanedFileName, LongNamesAreCutBetweenCodePointsKeepingTheExtension) {
    const std::string long_name = std::string(300, 'a') + ".pdf";
    const std::string cut = cleaned_file_name(long_name);
    EXPECT_EQ(cut.size(), kMostNameBytes);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");

    // Two-byte letters: a cut in the middle of one would leave invalid UTF-8.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) cyrillic += "ж";
    const std::string cut2 = cleaned_file_name(cyrillic);
    EXPECT_LE(cut2.size(), kMostNameBytes);
    EXPECT_EQ(cut2.size() % 2, 0u);
    EXPECT_EQ(cleaned_file_name(cut2), cut2);

    // No extension to keep: a plain cut.
    EXPECT_EQ(cleaned_file_name(std::string(300, 'b')), std::string(kMostNameBytes, 'b'));
}

TEST(MessageFileName, NamedAfterTheSubject) {
    EXPECT_EQ(message_file_name("Подтвердите адрес"), "Подтвердите адрес.eml");
    EXPECT_EQ(message_file_name(""), "письмо.eml");
    // Cleaning "..." by itself gives "вложение"; a message falls back to its own word.
    EXPECT_EQ(message_file_name("..."), "письмо.eml");
    EXPECT_EQ(message_file_name("Re: a/b"), "Re: a_b.eml");
    const std::string long_one = message_file_name(std::string(400, 's'));
    // The extension counts toward the limit, so a long subject gives up four bytes for it.
    EXPECT_EQ(long_one.size(), kMostNameBytes);
    EXPECT_EQ(long_one.substr(long_one.size() - 4), ".eml");
}

TEST(SizeWords, RussianUnits) {
    // 1048575 bytes are 1023.999 КБ, which would round to 1024, so the value moves up a unit to
    // "1,0 МБ".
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
