#include "mapdata/map_loader.h"

#include "mapdata/app_texts.h"
#include "mapdata/field_reader.h"
#include "mapdata/load_failure.h"
#include "mapdata/load_reason.h"
#include "mapdata/map_file.h"
#include "mapdata/map_statistics.h"
#include "mapdata/numeric.h"
#include "mapdata/utf8.h"
#include "mapformat/map_format.h"

namespace mirelt {

namespace {

enum class FieldClass { number, entry, header };

// A field's class by its second character, without walking the field when its first
// character is ASCII (as in nearly every field).
FieldClass classify(std::string_view field) {
    std::string_view second;
    if (field.size() >= 2 && static_cast<unsigned char>(field[0]) < 0x80) {
        second = static_cast<unsigned char>(field[1]) < 0x80 ? field.substr(1, 1)
                                                             : mid_chars(field.substr(1), 1, 1);
    } else {
        second = mid_chars(field, 2, 1);
    }
    // One character each: comparing the first bytes is the whole comparison.
    if (second.size() == 1) {
        if (second[0] == map_format::kEntryMark[0]) return FieldClass::entry;
        if (second[0] == map_format::kHeaderMark[0]) return FieldClass::header;
    }
    return FieldClass::number;
}

std::int16_t path_number(std::string_view record) {
    return static_cast<std::int16_t>(read_number(mid_chars(record, 1, 1)));
}

}  // namespace

MapLoader::MapLoader(AppState& state, LoadHost& host, LoadPanel& panel, LoadMap& map,
                     std::chrono::steady_clock::duration event_interval, EventThrottle::Now now)
    : state_(state),
      host_(host),
      panel_(panel),
      map_(map),
      event_interval_(event_interval),
      now_(std::move(now)) {}

std::string MapLoader::failure_message(const std::string& fnname) {
    return "File Nmae " + fnname + " 読み込みエラー";
}

template <typename Body>
void MapLoader::run(const std::string& fnname, Body body) {
    if (running_) return;
    running_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};

    header_read_ = false;
    failure_line_ = 0;
    failure_.reset();
    try {
        host_.set_busy_pointer(true);
        panel_.clear_figures();
        state_.owners.clear();
        shown_header_.reset();
        np_ = 0;
        directory_ = false;
        skip_numbers_ = false;
        body();  // reads the whole file and closes it
        finish();
    } catch (const std::exception& e) {
        // LoadError, and anything else that stops a load (a failed allocation for one),
        // takes the one failure path and is kept as a LoadError with the failing line.
        failure_.emplace(e.what(), failure_line_);
        host_.set_busy_pointer(false);
        host_.message_box(failure_message(fnname) + "\n" + japanese_load_reason(*failure_));
    }
}

void MapLoader::disp_map(const std::string& fnname) {
    run(fnname, [&] {
        const std::unique_ptr<std::istream> in = open_map_stream(fnname);
        read_map(*in);
    });
}

void MapLoader::disp_map(std::istream& in, const std::string& fnname) {
    run(fnname, [&] { read_map(in); });
}

void MapLoader::read_map(std::istream& in) {
    EventThrottle events(event_interval_, now_);
    const auto let_events_run = [&] {
        if (events.due()) host_.process_events();
    };
    // Events run while the reader looks ahead to decide the encoding too, so the window
    // stays alive from the first byte read, however long the file.
    FieldReader reader(in, let_events_run);
    std::string& work_str = state_.texts.work_str;
    // work_str holds the last field read. A cluster number's text is only put there when
    // the load ends or fails on it, rather than copied for every cluster. The line where
    // reading ended is kept the same way, for a failure then or later.
    struct LastNumber {
        FieldReader& reader;
        std::string& work_str;
        std::uint64_t& failure_line;
        bool pending = false;
        ~LastNumber() {
            if (pending) work_str.assign(reader.last_number());  // nine bytes at most
            if (failure_line == 0) failure_line = reader.field_line();
        }
    } last_number{reader, work_str, failure_line_};
    while (!reader.at_end()) {
        let_events_run();
        // A field of digits alone is a number field whatever its second character.
        std::int32_t mp;
        last_number.pending = reader.read_plain_number(mp);
        if (!last_number.pending) {
            reader.read_field(work_str);
            if (!plain_digits(work_str, mp)) {
                const FieldClass kind = classify(work_str);
                if (kind == FieldClass::entry) {
                    entry_record(reader);
                    continue;
                }
                if (kind == FieldClass::header) {
                    header_record(reader);
                    continue;
                }
                mp = read_numeral(work_str);
            }
        }
        if (skip_numbers_) continue;
        count_cluster(state_.stats, np_, directory_, state_.map.prev_cluster, mp);
        map_.set_bmp(np_, mp);
        state_.owners.add_cluster(mp);
        state_.map.prev_cluster = mp;
    }
}

void MapLoader::entry_record(FieldReader& reader) {
    const std::string& record = state_.texts.work_str;
    skip_numbers_ = false;
    np_ = path_number(record);
    directory_ = last_char(record) == map_format::kDirectoryEnd;
    panel_.show_entry_text(record);
    state_.map.prev_cluster = 0;
    // The size is plain digits but for files of a gigabyte and more.
    std::int32_t plain_size = 0;
    std::int64_t file_size = plain_size;
    if (reader.read_plain_number(plain_size)) {
        file_size = plain_size;
    } else {
        reader.read_field(field_);
        file_size = read_size(field_);
    }
    state_.owners.begin_entry(record, np_, file_size);
    if (file_size >= 1) add_fill_statistics(state_.stats, file_size, state_.drive.cluster_len);
}

void MapLoader::header_record(FieldReader& reader) {
    header_read_ = true;
    skip_numbers_ = true;
    const std::uint64_t drive_line = reader.field_line();
    np_ = path_number(state_.texts.work_str);
    DriveFigures& drive = state_.drive;
    drive.map_drive = std::string(mid_chars(state_.texts.work_str, 3, 2));
    for (std::int32_t* figure :
         {&drive.sector_len, &drive.cluster_len, &drive.free_clusters, &drive.total_clusters}) {
        reader.read_field(field_);
        *figure = read_number(field_);
    }
    // A header that repeats what is shown changes nothing on the screen: its texts, its
    // drive and the rulers are drawn again only when their figures change (the rulers
    // cost 0.1 ms, and a map may hold a header a line). The end marker is drawn each
    // time: cells painted since may have covered it.
    const std::optional<DriveFigures>& shown = shown_header_;
    if (!shown || shown->sector_len != drive.sector_len ||
        shown->cluster_len != drive.cluster_len || shown->free_clusters != drive.free_clusters ||
        shown->total_clusters != drive.total_clusters)
        panel_.show_drive_info();
    if (!shown || shown->map_drive != drive.map_drive) {
        try {
            host_.select_drive(drive.map_drive);
        } catch (const LoadError&) {
            failure_line_ = drive_line;  // the failing field is the record's first
            throw;
        }
        host_.set_caption(kDriveCaptionPrefix + drive.map_drive);
    }
    // The layout is the drive's cluster count's.
    if (!shown || shown->total_clusters != drive.total_clusters) map_.setup_map();
    map_.mark_map_end();
    shown_header_ = drive;
}

void MapLoader::finish() {
    state_.owners.finish_load();
    panel_.print_cat_table();
    panel_.show_summary();
    host_.set_busy_pointer(false);
    host_.beep();
}

}  // namespace mirelt
