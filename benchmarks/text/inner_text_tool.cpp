// The text side of inner_text_yardstick.sh: our text of a mail, and how it
// compares with the innerText a browser gave for it.
//
//   inner_text_tool text <mail.html>
//       prints extract_text_from_html of the file.
//   inner_text_tool compare <mail.html> <browser.json> [--show]
//       reads the browser's innerText (a JSON string), normalises both sides
//       the same way and prints "<1 if they agree exactly, else 0> <line
//       similarity>"; --show prints both normalised texts to stderr when they
//       differ.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/html_text.h"
#include "text/text_space.h"
#include "text/utf8.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each run of white space inside a line made one space, each line trimmed,
// each run of empty lines made one, none at the ends.
std::vector<std::string> normalised_lines(std::string_view text) {
    std::vector<std::string> lines;
    bool blank_before = false;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view raw = text.substr(from, end - from);
        from = end + 1;
        std::string line;
        bool space = false;
        std::size_t i = 0;
        while (i < raw.size()) {
            const skorvane::CodePoint cp = skorvane::code_point_at(raw, i);
            const std::size_t next = i + std::max<std::size_t>(cp.size, 1);
            if (cp.valid && skorvane::is_text_space(cp.value)) {
                space = true;
            } else {
                if (space && !line.empty()) line.push_back(' ');
                space = false;
                line.append(raw.substr(i, next - i));
            }
            i = next;
        }
        if (line.empty()) {
            blank_before = !lines.empty();
        } else {
            if (blank_before) lines.emplace_back();
            blank_before = false;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// 2 × the longest common subsequence of lines over the lines of both: 1 for
// the same lines, 0 for none in common.
double line_similarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() && b.empty()) return 1.0;
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const std::string& line : a) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = line == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return 2.0 * static_cast<double>(row[b.size()]) / static_cast<double>(a.size() + b.size());
}

void show(const char* what, const std::vector<std::string>& lines) {
    std::cerr << "---- " << what << '\n';
    for (const std::string& line : lines) std::cerr << '|' << line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string_view command = argc > 1 ? argv[1] : "";
        if (command == "text" && argc == 3) {
            std::cout << skorvane::extract_text_from_html(read_file(argv[2])) << '\n';
            return 0;
        }
        if (command == "compare" && (argc == 4 || argc == 5)) {
            const std::string ours = skorvane::extract_text_from_html(read_file(argv[2]));
            const std::string theirs = nlohmann::json::parse(read_file(argv[3])).get<std::string>();
            const auto a = normalised_lines(ours);
            const auto b = normalised_lines(theirs);
            const bool exact = a == b;
            std::cout << (exact ? 1 : 0) << ' ' << line_similarity(a, b) << '\n';
            if (!exact && argc == 5 && std::string_view(argv[4]) == "--show") {
                show("ours", a);
                show("browser", b);
            }
            return 0;
        }
        std::cerr << "usage: inner_text_tool text <mail.html>\n"
                     "       inner_text_tool compare <mail.html> <browser.json> [--show]\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
