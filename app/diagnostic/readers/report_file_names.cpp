/*
 * Splits a report's file name into program, date and kind. The extension gives a first kind, the
 * first date after a "-" or "_" marks where the program's name ends, and a prefix on that name can
 * still change the kind. Without a known extension or a date there is no result.
 */
#include "app/diagnostic/readers/log_scans.h"
#include "app/diagnostic/readers/mac_reports.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<ReportFile> reportFileFacts(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    const std::string extension = lowerAscii(name.substr(dot + 1));
    ReportFile facts;
    if (extension == "ips" || extension == "crash")
        facts.kind = "crash";
    else if (extension == "hang" || extension == "spin")
        facts.kind = "hang";
    else if (extension == "diag")
        facts.kind = name.find(".cpu_resource.") != std::string_view::npos          ? "cpu"
                     : name.find(".diskwrites_resource.") != std::string_view::npos ? "disk"
                                                                                    : "resource";
    else
        return std::nullopt;

    std::size_t at = 0;
    // Starts at 1 because the byte before is read; the upper bound leaves ten bytes for the date
    // and at least one after it.
    for (std::size_t i = 1; i + 10 < name.size(); ++i) {
        if ((name[i - 1] == '-' || name[i - 1] == '_') && startsWithDate(name.substr(i))) {
            at = i;
            break;
        }
    }
    if (at == 0) return std::nullopt;
    facts.process = std::string(name.substr(0, at - 1));
    facts.date = std::string(name.substr(at, 10));
    for (char& c : facts.date)
        if (c == '_') c = '-';
    // "Live_2024-03-07-141509.ips" has its date at 5 and "141509" from at + 11 on, giving "
    // 14:15". Only the first and last of the six digits are tested.
    if (name.size() - at >= 17 && isDigit(name[at + 11]) && isDigit(name[at + 16]))
        facts.date += " " + std::string(name.substr(at + 11, 2)) + ":" + std::string(name.substr(at + 13, 2));

    // 13 and, below, 12 are the lengths of the prefixes.
    if (facts.process.starts_with("ExcUserFault_")) {
        facts.process.erase(0, 13);
        facts.kind = "resource";
    }
    if (facts.process.starts_with("ExcResource_")) {
        facts.process.erase(0, 12);
        facts.kind = "resource";
    }
    return facts;
}

}  // namespace torva::nexory::diagnostic
