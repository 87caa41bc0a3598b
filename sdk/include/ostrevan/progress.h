#pragma once

namespace Ofx {

// Progress of a running piece of work, with the user's cancel request
// carried back through update.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void release() { delete this; }
    // A null title keeps the current one; start and end are seconds.
    virtual void setup(const char* title, double start, double end) = 0;
    virtual void begin() = 0;
    // False when the user asked to cancel.
    virtual bool update(double position) = 0;
    virtual void end() = 0;
};

} // namespace Ofx
