#pragma once

#include "ostrevan/progress.h"

// Shows a progress object for the life of a scope: begun when made (set up
// first when a title is given) and ended however the scope is left, an
// exception included. A null progress does nothing.
class ShownProgress {
public:
    explicit ShownProgress(Ofx::Progress* progress) : progress_(progress)
    {
        if (progress_)
            progress_->begin();
    }
    ShownProgress(Ofx::Progress* progress, const char* title, double start, double end) : progress_(progress)
    {
        if (progress_) {
            progress_->setup(title, start, end);
            progress_->begin();
        }
    }
    ~ShownProgress()
    {
        if (progress_)
            progress_->end();
    }
    ShownProgress(const ShownProgress&) = delete;
    ShownProgress& operator=(const ShownProgress&) = delete;

private:
    Ofx::Progress* progress_;
};
