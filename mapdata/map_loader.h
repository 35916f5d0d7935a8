#pragma once

// disp_map: loads a cluster map file into the shared state while it drives every
// display through LoadHost, LoadPanel and LoadMap, field by field, and ends either by printing the
// table and the summary or through its one failure path, which shows "File Nmae <fnname>
// 読み込みエラー" and on a second line the reason in Japanese.

#include <chrono>
#include <istream>
#include <optional>
#include <string>

#include "mapdata/event_throttle.h"
#include "mapdata/load_display.h"
#include "mapdata/load_failure.h"
#include "mapdata/state.h"

namespace mirelt {

class FieldReader;

class MapLoader {
  public:
    static constexpr std::chrono::milliseconds kEventInterval{20};

    // `now` reads the clock that paces the processing of events.
    MapLoader(AppState& state, LoadHost& host, LoadPanel& panel, LoadMap& map,
              std::chrono::steady_clock::duration event_interval = kEventInterval,
              EventThrottle::Now now = EventThrottle::clock::now);

    // Loads `fnname`. The host may run a nested event loop from process_events, so a
    // second call can arrive while a load runs: it is refused (does nothing, returns).
    void disp_map(const std::string& fnname);

    // The same load from an open, seekable stream; `fnname` only names it in the failure
    // message. For the fuzzer and the benchmarks.
    void disp_map(std::istream& in, const std::string& fnname);

    bool running() const { return running_; }

    // Whether the last load read a header record, even one whose figures then failed.
    bool header_read() const { return header_read_; }

    // Why the last load failed, or nothing when it succeeded.
    const std::optional<LoadError>& failure() const { return failure_; }

    // The message's first line.
    static std::string failure_message(const std::string& fnname);

  private:
    template <typename Body>
    void run(const std::string& fnname, Body body);
    void read_map(std::istream& in);
    void entry_record(FieldReader& reader);
    void header_record(FieldReader& reader);
    void finish();

    AppState& state_;
    LoadHost& host_;
    LoadPanel& panel_;
    LoadMap& map_;
    std::chrono::steady_clock::duration event_interval_;
    EventThrottle::Now now_;
    bool running_ = false;

    // The loader's own locals of one load.
    std::int16_t np_ = 0;
    bool directory_ = false;  // the current entry's last character is "\"
    bool skip_numbers_ = false;
    bool header_read_ = false;
    // The line a failure names: where the last field read starts, unless set before.
    std::uint64_t failure_line_ = 0;
    std::optional<LoadError> failure_;
    // The figures of the last header shown in this load.
    std::optional<DriveFigures> shown_header_;
    std::string field_;
};

}  // namespace mirelt
