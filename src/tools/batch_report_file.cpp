#include "tools/batch_report_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* statusName(BatchFileStatus status)
{
    switch (status) {
    case BatchFileStatus::Done:
        return "done";
    case BatchFileStatus::Skipped:
        return "skipped";
    case BatchFileStatus::Failed:
        return "failed";
    case BatchFileStatus::Cancelled:
        return "cancelled";
    }
    return "failed";
}

// A JSON string. Bytes from 0x80 pass as they are: paths and messages are
// UTF-8 here.
void appendQuoted(std::string& line, const std::string& text)
{
    line += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += static_cast<char>(c);
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            line += escaped;
        } else {
            line += static_cast<char>(c);
        }
    }
    line += '"';
}

} // namespace

std::string batchReportLine(const BatchFileOutcome& outcome)
{
    std::string line = "{\"input\":";
    appendQuoted(line, outcome.input);
    line += ",\"output\":";
    appendQuoted(line, outcome.output);
    line += ",\"status\":\"";
    line += statusName(outcome.status);
    line += "\",\"message\":";
    appendQuoted(line, outcome.message);
    // Written without the locale, so that a decimal comma never makes it
    // two JSON numbers.
    char seconds[32];
    auto written = std::to_chars(
        seconds, seconds + sizeof seconds, outcome.seconds >= 0 ? outcome.seconds : 0.0, std::chars_format::fixed, 3);
    line += ",\"seconds\":";
    line.append(seconds, written.ptr);
    line += "}\n";
    return line;
}

BatchReportFile::~BatchReportFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool BatchReportFile::open(const std::string& path)
{
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return descriptor_ >= 0;
}

bool BatchReportFile::append(const BatchFileOutcome& outcome)
{
    const std::string line = batchReportLine(outcome);
    // One write: with O_APPEND the kernel places the whole line at the end
    // at once. A short or interrupted write is a failure, never retried in
    // pieces that another writer's line could split.
    ssize_t written;
    do
        written = ::write(descriptor_, line.data(), line.size());
    while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(line.size());
}
