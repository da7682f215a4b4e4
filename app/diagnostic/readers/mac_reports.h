#pragma once
// The readers of report files in the layout of the macOS diagnostic
// reports folder (on this system they come only from a substitute root's
// crash folders): the kind, program and date of a report from its file
// name, and one crash item (the keys of crash_reports.h) from the text of
// an "ips", "crash", "hang", "spin" or "diag" report. Pure and total: a text
// they cannot use gives no item.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace torva::nexory::diagnostic {

struct ReportFile {
    std::string process;
    std::string date;  // "2024-03-07", then " 14:15" when the name carries a time
    std::string kind;  // "crash", "hang", "cpu", "disk" or "resource"
};

struct Image {
    std::string name;
    std::string path;
};

// Whether an image loaded in the crashed process is the maker's.
using IsOurs = std::function<bool(const std::string& name, const std::string& path)>;

std::optional<ReportFile> reportFileFacts(std::string_view fileName);

std::optional<juce::var> macCrashReport(std::string_view text, const IsOurs& isOurs);  // "ips"
std::optional<juce::var> macCrashItem(std::string_view text);                          // "crash"
// Every other report extension, given lower-cased.
std::optional<juce::var> macHangReport(std::string_view text, std::string_view extension);

// When the line starts with `prefix`, item[key] becomes the rest trimmed and
// cut to 160 bytes, `found` is set and the answer is true.
bool headerField(juce::var& item, bool& found, std::string_view line, std::string_view prefix, const char* key);
std::string stringProperty(const juce::var& object, const char* name);
Image imageOf(const juce::var& images, int index);

}  // namespace torva::nexory::diagnostic
