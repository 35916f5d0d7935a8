/*
 * Notes in shown_ and the shared AppState how far a load got, without drawing. Steps that can fail
 * run their check first, so an exception leaves the flag after it unset.
 */
#include "report/report_display.h"

#include "mapdata/load_failure.h"
#include "mapdata/map_statistics.h"
#include "report/summary_checks.h"

namespace mirelt {

ReportDisplay::ReportDisplay(AppState& state, std::vector<Drive> drives)
    : state_(state), drives_(std::move(drives)) {}

void ReportDisplay::initial() {
    clear_map_statistics(state_.stats);
    shown_.table_printed = false;
    shown_.summary_shown = false;
    shown_.entry_text.clear();
}

void ReportDisplay::select_drive(const std::string& drive) {
    const Drive* found = find_drive(drives_, drive);
    if (found == nullptr) throw LoadFailure("no drive " + drive);
    // Both records take the table entry's spec(), not the string that was passed in.
    shown_.selected_drive = found->spec();
    state_.texts.cur_drive = found->spec();
}

void ReportDisplay::show_drive_info() {
    check_drive_info(state_.drive);
    shown_.drive_info_shown = true;
}

void ReportDisplay::print_cat_table() {
    complete_totals_row(state_.stats);
    shown_.table_printed = true;
}

void ReportDisplay::show_summary() {
    check_summary(state_);
    shown_.entry_text.clear();
    shown_.summary_shown = true;
}

}  // namespace mirelt
