#include "platform/mtools_config.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>

#include "platform/regular_file.h"

namespace mirelt {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits one configuration line into words; a double-quoted stretch belongs to its word
// without the quotes. Nothing when a quote is not closed on its line.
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
        words.push_back(std::move(word));
    }
    return words;
}

// As mtools reads numbers: 0x for hexadecimal, a leading 0 for octal, else decimal.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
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

// The home of `user` (empty: this process's user); "" when unknown. The reentrant calls:
// the viewer reads the table on a worker while its window thread may ask the database.
std::string home_of(const std::string& user) {
    std::vector<char> buffer(16384);
    for (;;) {
        passwd entry{};
        passwd* pw = nullptr;
        const int error =
            user.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pw)
                         : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &pw);
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !pw || !pw->pw_dir) return {};
        return pw->pw_dir;
    }
}

// "~/x" and "~user/x" as mtools expands them; the home comes from the password database
// because the scanner runs with an empty environment.
std::string expand_home(const std::string& file) {
    if (file.empty() || file[0] != '~') return file;
    std::size_t slash = file.find('/');
    std::string user = file.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string home = home_of(user);
    if (home.empty()) return file;
    return home + (slash == std::string::npos ? "" : file.substr(slash));
}

bool is_drive_name(const std::string& word) {
    return word.size() == 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]));
}

// Reads the words of a whole file. As in mtools, line ends are only blanks: a drive's
// parameters may follow on later lines, and one line may hold several drives.
class DriveCollector {
  public:
    DriveCollector(std::string base_dir, std::vector<DriveLineFault>* faults)
        : base_dir_(std::move(base_dir)), faults_(faults) {}

    void line(std::string_view text) {
        auto words = split_words(text);
        if (!words) {
            // A broken line is skipped; it ends the drive it may have been part of.
            close();
            return;
        }
        for (std::string& word : *words) take(std::move(word));
    }

    std::vector<ConfiguredDrive> finish() {
        close();
        return std::move(drives_);
    }

  private:
    void take(std::string word) {
        if (expect_name_) {
            expect_name_ = false;
            if (is_drive_name(word)) {
                current_.emplace();
                current_->letter =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
                return;
            }
        }
        if (lower(word) == "drive") {
            close();
            expect_name_ = true;
            return;
        }
        if (!current_) return;
        // "key = value" and "key= value" are one parameter, as mtools reads them.
        if (!held_.empty() && (held_.back() == '=' || (!word.empty() && word.front() == '='))) {
            held_ += word;
        } else {
            apply();
            held_ = std::move(word);
        }
    }

    // The held word is complete once the next one does not join it.
    void apply() {
        if (held_.empty() || !current_) {
            held_.clear();
            return;
        }
        std::string word = std::move(held_);
        held_.clear();
        std::size_t eq = word.find('=');
        if (eq == std::string::npos) return;  // flags such as "exclusive"
        std::string key = lower(word.substr(0, eq));
        std::string value = word.substr(eq + 1);
        if (key == "file") {
            if (value.empty()) {
                broken_ = true;
                return;
            }
            value = expand_home(value);
            current_->file = value.front() == '/' ? value : base_dir_ + "/" + value;
            has_file_ = true;
        } else if (key == "partition") {
            auto n = parse_number(value);
            if (!n || *n < 1 || *n > 4)
                fault("the partition number " + value + " cannot be read (1 to 4)");
            else
                current_->partition = static_cast<int>(*n);
        } else if (key == "offset") {
            auto n = parse_number(value);
            if (!n)
                fault("the offset " + value + " cannot be read");
            else
                current_->offset = *n;
        }
    }

    void fault(std::string why) {
        broken_ = true;
        if (fault_.empty()) fault_ = std::move(why);
    }

    void close() {
        apply();
        if (current_ && has_file_ && !broken_) drives_.push_back(std::move(*current_));
        if (current_ && !fault_.empty() && faults_) {
            faults_->push_back({current_->letter, std::string(), std::move(fault_)});
        }
        current_.reset();
        fault_.clear();
        has_file_ = false;
        broken_ = false;
        expect_name_ = false;
    }

    std::string base_dir_;
    std::vector<DriveLineFault>* faults_;
    std::string fault_;  // why the current drive cannot be used
    std::vector<ConfiguredDrive> drives_;
    std::optional<ConfiguredDrive> current_;
    std::string held_;
    bool has_file_ = false;
    bool broken_ = false;
    bool expect_name_ = false;
};

// The text of a configuration file; a failure is told on `warnings` unless the file is
// simply missing.
Result<std::string> read_config_text(const std::string& path, std::ostream& warnings) {
    Result<std::string> text = read_regular_file(path, kMaxConfigBytes);
    if (!text && !nothing_at_path(text.error()))
        warnings << path << ": " << text.error().message << "; the drives it names are not used\n";
    return text;
}

}  // namespace

std::vector<ConfiguredDrive> parse_mtools_config(std::string_view text, const std::string& base_dir,
                                                 std::vector<DriveLineFault>* faults) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
    DriveCollector collector(base_dir, faults);
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        collector.line(text.substr(at, end - at));
        at = end + 1;
    }
    return collector.finish();
}

std::vector<ConfiguredDrive> read_mtools_config(const std::string& path, std::ostream& warnings,
                                                std::vector<DriveLineFault>* faults) {
    const Result<std::string> text = read_config_text(path, warnings);
    if (!text) return {};
    std::size_t first_new = faults ? faults->size() : 0;
    auto drives = parse_mtools_config(*text, folder_of(path), faults);
    if (faults) {
        for (std::size_t i = first_new; i < faults->size(); ++i) (*faults)[i].config = path;
    }
    return drives;
}

}  // namespace mirelt
