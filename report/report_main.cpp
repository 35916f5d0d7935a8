/*
 * Checks the single argument, loads the file with a ReportDisplay as the display and prints the
 * outcome. Loader and display share one AppState, and a recorded message marks the load as failed.
 */
#include "report/report_main.h"

#include "mapdata/map_loader.h"
#include "platform/drive_table.h"
#include "report/report_display.h"
#include "report/report_lines.h"

namespace mirelt {

int run_report(const std::vector<std::string>& args, const std::string& app_dir, std::ostream& out,
               std::ostream& err) {
    // A file whose name starts with a dash needs a path before it, as in ./-map.
    if (args.size() != 1 || args[0].empty() || args[0].starts_with("-")) {
        err << "usage: mirelt-report FILE\n";
        return 2;
    }
    AppState state;
    state.texts.app_dir = app_dir;
    state.texts.map_path = args[0];
    ReportDisplay display(state, build_drive_table(default_drive_sources(app_dir)));
    MapLoader loader(state, display);
    loader.disp_map(state.texts.map_path);
    print_report(out, state, display.shown());
    out.flush();
    return display.shown().message ? 1 : 0;
}

}  // namespace mirelt
