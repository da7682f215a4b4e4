#pragma once
// Helpers of the support inbox's tests: answer texts built from parts, thread
// ids, and the parts of a multipart body read back.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace juce {
// Readable failures.
inline void PrintTo(const String& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const StringArray& lines, std::ostream* out) { *out << '[' << lines.joinIntoString(" | ").toStdString() << ']'; }
}  // namespace juce

namespace support_testing {

// A thread id made from a small number: "00000000-0000-4000-8000-0000000000nn".
inline std::string threadId(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// One list summary as the store writes it, with members replaced or added
// by `extra` (a JSON object's inner text, e.g. R"("number": 0)").
inline std::string summaryJson(int n, const std::string& extra = "") {
    std::string text = R"({"id":")" + threadId(n) + R"(","number":)" + std::to_string(1000 + n) +
                       R"(,"kind":"technical","status":"waiting_studio","title":"Title )" + std::to_string(n) +
                       R"(","lastAt":"2031-03-04T10:00:00Z","lastReply":)" + std::to_string(n * 10) +
                       R"(,"lastFrom":"harbelle","excerpt":"Answer")";
    if (!extra.empty()) text += "," + extra;
    return text + "}";
}

inline std::string listJson(int count, const std::string& tail = "") {
    std::string text = R"({"threads":[)";
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "," : "") + summaryJson(i);
    return text + "]" + (tail.empty() ? "" : "," + tail) + "}";
}

inline std::string messageJson(std::int64_t id, const std::string& from = "harbelle", const std::string& extra = "") {
    return R"({"id":)" + std::to_string(id) + R"(,"at":"2031-03-04T10:00:00Z","from":")" + from +
           R"(","body":"Message )" + std::to_string(id) + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

inline std::string threadJson(int n, const std::vector<std::string>& messages, const std::string& extra = "") {
    std::string text = R"({"id":")" + threadId(n) + R"(","number":)" + std::to_string(1000 + n) +
                       R"(,"status":"waiting_customer","messages":[)";
    for (std::size_t i = 0; i < messages.size(); ++i) text += (i > 0 ? "," : "") + messages[i];
    return text + "]" + (extra.empty() ? "" : "," + extra) + "}";
}

struct FormPart {
    std::vector<std::string> headers;
    std::string content;
};

// The parts of a multipart body with that boundary, or nothing when the
// layout is broken anywhere.
inline std::optional<std::vector<FormPart>> readParts(const std::string& body, const std::string& boundary) {
    const std::string delimiter = "--" + boundary;
    const std::string closing = delimiter + "--\r\n";
    if (body.rfind(delimiter + "\r\n", 0) != 0 || body.size() < closing.size() ||
        body.compare(body.size() - closing.size(), closing.size(), closing) != 0)
        return std::nullopt;
    std::vector<FormPart> parts;
    std::size_t at = delimiter.size() + 2;
    const std::size_t end = body.size() - closing.size();
    while (at < end) {
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) return std::nullopt;
        FormPart part;
        for (std::size_t line = at; line < headEnd;) {
            const std::size_t next = body.find("\r\n", line);
            part.headers.push_back(body.substr(line, std::min(next, headEnd) - line));
            line = next + 2;
        }
        const std::size_t contentStart = headEnd + 4;
        std::size_t next = body.find("\r\n" + delimiter + "\r\n", contentStart);
        if (next == std::string::npos || next > end - 2) next = end - 2;
        part.content = body.substr(contentStart, next - contentStart);
        parts.push_back(part);
        at = next + 2 + delimiter.size() + 2;
    }
    return parts;
}

}  // namespace support_testing
