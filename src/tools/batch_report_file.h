#pragma once

#include <string>

// How one file of a batch ended.
enum class BatchFileStatus { Done, Skipped, Failed, Cancelled };

struct BatchFileOutcome {
    std::string input;
    std::string output;
    BatchFileStatus status = BatchFileStatus::Failed;
    std::string message;
    double seconds = 0;
};

// The outcome as one JSON object on one line, ending in a line feed:
// {"input":…,"output":…,"status":"done","message":…,"seconds":1.250}.
std::string batchReportLine(const BatchFileOutcome& outcome);

// A report that batch runs append their outcomes to, one line each. The
// file is opened for appending and each line goes out in one write, so
// lines of several threads or processes (the tasks of a cluster job) never
// mix, whichever ends first.
class BatchReportFile {
public:
    BatchReportFile() = default;
    ~BatchReportFile();
    BatchReportFile(const BatchReportFile&) = delete;
    BatchReportFile& operator=(const BatchReportFile&) = delete;

    // Creates the file when missing; false with errno set when it cannot.
    bool open(const std::string& path);
    bool isOpen() const { return descriptor_ >= 0; }
    // False when the line could not be written whole.
    bool append(const BatchFileOutcome& outcome);

private:
    int descriptor_ = -1;
};
