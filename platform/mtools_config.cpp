#include "platform/mtools_config.h"

#include <cctype>
#include <charconv>
#include <fstream>

namespace mirelt {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits a configuration line into words; a double-quoted stretch belongs to its word
// without the quotes, and "key = value" is joined into "key=value". Nothing on failure.
std::optional<std::vector<std::string>> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i == line.size() || line[i] == '#') break;
        std::string word;
        while (i < line.size() && !is_blank(line[i]) && line[i] != '#') {
            if (line[i] == '"') {
                std::size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos) return std::nullopt;
                word.append(line.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                word.push_back(line[i++]);
            }
        }
        // "key = value" and "key= value" become one word, as mtools reads them.
        bool glue = !words.empty() && ((!words.back().empty() && words.back().back() == '=') ||
                                       (!word.empty() && word.front() == '='));
        if (glue) {
            words.back() += word;
        } else {
            words.push_back(std::move(word));
        }
    }
    return words;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<ConfiguredDrive> parse_mtools_line(std::string_view line,
                                                 const std::string& base_dir) {
    auto words = split_words(line);
    if (!words || words->size() < 2 || lower((*words)[0]) != "drive") return std::nullopt;
    const std::string& name = (*words)[1];
    if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0])))
        return std::nullopt;
    ConfiguredDrive drive;
    drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    bool has_file = false;
    for (std::size_t i = 2; i < words->size(); ++i) {
        const std::string& word = (*words)[i];
        std::size_t eq = word.find('=');
        if (eq == std::string::npos) continue;  // flags such as "exclusive"
        std::string key = lower(word.substr(0, eq));
        std::string value = word.substr(eq + 1);
        if (key == "file") {
            if (value.empty()) return std::nullopt;
            drive.file = value.front() == '/' ? value : base_dir + "/" + value;
            has_file = true;
        } else if (key == "partition") {
            auto n = parse_number(value);
            if (!n || *n < 1 || *n > 4) return std::nullopt;
            drive.partition = static_cast<int>(*n);
        } else if (key == "offset") {
            auto n = parse_number(value);
            if (!n) return std::nullopt;
            drive.offset = *n;
        }
    }
    if (!has_file) return std::nullopt;
    return drive;
}

std::vector<ConfiguredDrive> read_mtools_config(const std::string& path) {
    std::vector<ConfiguredDrive> drives;
    std::ifstream in(path);
    if (!in) return drives;
    const std::string base_dir = folder_of(path);
    std::string line;
    while (std::getline(in, line)) {
        if (auto drive = parse_mtools_line(line, base_dir)) drives.push_back(std::move(*drive));
    }
    return drives;
}

}  // namespace mirelt
