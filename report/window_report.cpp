/*
 * Loads a map into an offscreen MainWindow and reports on it. The command line is parsed into
 * Options before Qt starts; report_window then builds the window, runs the loader on the window's
 * own state, prints the lines and saves the pictures asked for. What the window does not keep for
 * the report, such as the message and whether the table was printed, is gathered in a ShownRecord
 * through a message sink, RecordingPanel and the loader's results.
 */
#include "report/window_report.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "display/controls.h"
#include "display/image_surface.h"
#include "mapdata/map_loader.h"
#include "platform/result.h"
#include "report/report_lines.h"
#include "report/ruler_lines.h"
#include "report/shown_record.h"
#include "shell/bmp_writer.h"
#include "shell/main_window.h"
#include "shell/program_look.h"
#include "shell/window_render.h"

namespace mirelt {

namespace {

struct Options {
    std::string map_file;
    std::string map_bmp;
    std::string window_png;
    QSize screen{1024, 768};
    std::vector<std::int32_t> owners;
    // Unset means no fragment lines at all; 0 still prints the closing total.
    std::optional<std::size_t> fragments;  // how many of the most fragmented entries
};

// A count as the command line gives it: decimal digits only.
Result<std::size_t> parse_count(const std::string& text) {
    // 18 digits stay below the 64-bit limit, so stoull below cannot throw.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Error{0, "not a count of up to 18 decimal digits"};
    return static_cast<std::size_t>(std::stoull(text));
}

// A screen size as WIDTHxHEIGHT, each in the range the window can be laid out for.
Result<QSize> parse_screen(const std::string& text) {
    const Error not_a_size{0, "not a screen size WIDTHxHEIGHT"};
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return not_a_size;
    try {
        std::size_t used_w = 0, used_h = 0;
        const int w = std::stoi(text.substr(0, x), &used_w);
        const int h = std::stoi(text.substr(x + 1), &used_h);
        // stoi ignores whatever follows the number, so both lengths are compared: "1024x768" has x
        // = 4, used_w = 4 and used_h = 3 and passes, while "1024x768px" also gives used_h = 3 but
        // has 5 characters after the 'x'.
        if (used_w != x || used_h != text.size() - x - 1) return not_a_size;
        if (w < 320 || h < 240 || w > 8192 || h > 8192)
            return Error{0, "screen size outside 320x240 to 8192x8192"};
        return QSize(w, h);
    } catch (const std::exception&) {
        // stoi throws when a side is missing, as in "x768", or does not fit an int.
        return not_a_size;
    }
}

// Reads options and the file name in any order. Any error gives nullopt, which the caller answers
// with the usage text. A repeated option replaces its earlier value, except that --owner adds one
// more cluster.
std::optional<Options> parse(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty value counts as missing.
        const bool has_value = i + 1 < args.size() && !args[i + 1].empty();
        if (a == "--map" || a == "--window" || a == "--screen" || a == "--owner") {
            if (!has_value) return std::nullopt;
            // The next word is taken as the value even if it starts with a dash, so "--owner -1"
            // asks about cluster -1. The increment keeps the loop from reading it again as an
            // argument.
            const std::string& v = args[++i];
            if (a == "--owner") {
                const auto cluster = parse_cluster_number(v);
                if (!cluster.ok()) return std::nullopt;
                o.owners.push_back(*cluster);
            } else if (a == "--map") {
                o.map_bmp = v;
            } else if (a == "--window") {
                o.window_png = v;
            } else if (auto screen = parse_screen(v); screen.ok()) {
                o.screen = *screen;
            } else {
                return std::nullopt;
            }
        } else if (a == "--fragments") {
            // The count is optional: a word of digits after the option is the count.
            o.fragments = kDefaultFragmentLines;
            if (i + 1 < args.size()) {
                // A word that is not a count is left for the next turn of the loop, so
                // "--fragments disk.map" still finds its file. A file named only with digits would
                // be taken as the count here; "./123" avoids that.
                if (const auto n = parse_count(args[i + 1]); n.ok()) {
                    o.fragments = *n;
                    ++i;
                }
            }
        } else if (a.empty() || a.starts_with("-") || !o.map_file.empty()) {
            // A second file name is an error too, not a replacement for the first.
            return std::nullopt;
        } else {
            o.map_file = a;
        }
    }
    if (o.map_file.empty()) return std::nullopt;
    return o;
}

// The window's statistics panel for the load, recording whether the table was printed.
class RecordingPanel : public LoadPanel {
  public:
    // Both references must outlive the panel; report_window declares it after the window and the
    // record, so it is destroyed before them.
    RecordingPanel(LoadPanel& window, ShownRecord& shown) : window_(window), shown_(shown) {}

    void clear_figures() override {
        window_.clear_figures();
        // The flag follows the window's table: clearing the figures unsets it, so that it tells of
        // the last table only.
        shown_.table_printed = false;
    }
    void show_entry_text(const std::string& text) override { window_.show_entry_text(text); }
    void show_drive_info() override { window_.show_drive_info(); }
    void print_cat_table() override {
        window_.print_cat_table();
        // Set after the window's call, so an exception there leaves the table recorded as not
        // printed.
        shown_.table_printed = true;
    }
    void show_summary() override { window_.show_summary(); }

  private:
    LoadPanel& window_;
    ShownRecord& shown_;
};

std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Prints what the load left in the window: its title, the text boxes marked as reported, the
// frame's caption and the last text printed on picture 4, if there is one. Line ends at the end of
// a caption box are cut off; those inside it are escaped.
void print_window_lines(std::ostream& out, MainWindow& window) {
    out << "caption\t" << escaped_field(window.windowTitle().toStdString()) << '\n';
    for (const TextBoxRow& box : kTextBoxes) {
        if (!box.reported) continue;
        const std::string text = window.controls().text(box.number);
        out << text_box_name(box.number) << '\t'
            << escaped_field(box.kind == BoxKind::caption ? without_line_end(text) : text) << '\n';
    }
    out << "Frame5\t" << escaped_field(window.controls().frame5_caption()) << '\n';
    const auto& printed = window.picture(4).surface().printed();
    if (!printed.empty()) out << "Picture4\t" << escaped_field(printed.back()) << '\n';
}

// The window, the load and what is printed and saved of them; the exit status.
int report_window(const Options& options, std::ostream& out, std::ostream& err,
                  const std::string& app_dir) {
    apply_program_look();

    FormEnvironment env;
    env.screen_pixels = options.screen;
    // 15 twips per pixel correspond to 96 dots per inch, at 1440 twips to the inch.
    env.twips_per_pixel = 15;
    env.app_dir = app_dir;
    MainWindow window(std::move(env));
    window.set_close_handler([] {});
    ShownRecord shown;
    // The message box is recorded instead of shown.
    window.set_message_sink([&](const std::string& text) { shown.message = text; });

    AppState& state = window.state();
    state.texts.map_path = options.map_file;
    // The loader gets this panel in place of the window's own, which still receives every call
    // through it.
    RecordingPanel panel(window.stats_panel(), shown);
    MapLoader loader(state, window, panel, window.painter());
    loader.disp_map(state.texts.map_path);
    // These are known only once the load has ended, and print_report needs them for the drive and
    // why lines.
    shown.header_read = loader.header_read();
    shown.failure = loader.failure();

    print_report(out, state, shown);
    print_window_lines(out, window);
    for (const std::int32_t cluster : options.owners) print_owner_line(out, state.owners, cluster);
    print_ruler_lines(out, window);
    if (options.fragments) print_fragment_lines(out, state.owners, *options.fragments);
    // Sends the report out before any error about a picture is written to err.
    out.flush();

    // A picture that cannot be written turns the status into 2, even over a failed load's 1. The
    // pictures are saved after a failed load as well, and a failure of the first does not stop the
    // second.
    int status = shown.message ? 1 : 0;
    if (!options.map_bmp.empty()) {
        const Result<> written =
            write_bmp24(window.picture(1).surface().logical_image(), options.map_bmp);
        if (!written) {
            err << "mirelt-report: " << options.map_bmp << ": " << written.error().message << '\n';
            status = 2;
        }
    }
    if (!options.window_png.empty() &&
        !render_window(window).save(QString::fromStdString(options.window_png), "PNG")) {
        err << "mirelt-report: cannot write " << options.window_png << '\n';
        status = 2;
    }
    return status;
}

}  // namespace

// The platform variable and the message handler are set before QApplication is constructed,
// because the constructor chooses the platform and may already print notes. The variable replaces
// a value the user has set.
int run_window_report(int argc, char** argv, const std::string& app_dir, std::ostream& out,
                      std::ostream& err) {
    const auto options = parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        err << "usage: mirelt-report FILE [--map OUT.bmp] [--window OUT.png] [--screen WxH] "
               "[--owner N]... [--fragments [N]]\n";
        return 2;
    }
    // The window is only ever rendered, never shown on a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's notes about the offscreen platform are no part of the report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        // Debug, info and warning messages are dropped; the rest go to the standard error stream.
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(msg));
        }
    });
    // Widgets need a QApplication for their whole life; the window is local to report_window, so
    // it is gone before app is destroyed.
    QApplication app(argc, argv);
    try {
        return report_window(*options, out, err, app_dir);
    } catch (const std::bad_alloc&) {
        // Running out of memory outside the load (which has its own failure path): one
        // line, as for any other failure.
        out.flush();
        err << "mirelt-report: out of memory\n";
        return 1;
    }
}

}  // namespace mirelt
