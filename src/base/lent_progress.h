#pragma once

#include "ostrevan/progress.h"

// Hands a lent progress object to a train, which releases what it owns:
// this forwards everything and leaves the lent object alive.
class LentProgress final : public Ofx::Progress {
public:
    explicit LentProgress(Ofx::Progress& lent)
        : lent_(lent)
    {
    }
    void setup(const char* title, double start, double end) override { lent_.setup(title, start, end); }
    void begin() override { lent_.begin(); }
    bool update(double position) override { return lent_.update(position); }
    void end() override { lent_.end(); }

private:
    Ofx::Progress& lent_;
};
