#pragma once

#include <functional>
#include <mutex>
#include <vector>

// Work the device and record-train threads hand to the interface thread:
// committing a recording and adding its cues edit the document, which only
// the interface thread may do. Posting never waits for the work, so a
// thread that the interface thread is waiting for (a device stopping) can
// post without a deadlock. The interface thread runs the work in deliver,
// either when `wake` (called after each post, on the posting thread) has
// asked its loop to, or at once where it knows work is due.
class RecordMail {
public:
    explicit RecordMail(std::function<void()> wake = {})
        : wake_(std::move(wake))
    {
    }
    RecordMail(const RecordMail&) = delete;
    RecordMail& operator=(const RecordMail&) = delete;

    // owner is what the work changes (a document), so that work for an
    // owner that goes away can be dropped.
    void post(const void* owner, std::function<void()> work);
    // Interface thread: runs what has been posted, in order. Work posted
    // meanwhile waits for the next delivery.
    void deliver();
    void drop(const void* owner);
    bool pending();

private:
    struct Letter {
        const void* owner;
        std::function<void()> work;
    };
    std::function<void()> wake_;
    std::mutex lock_;
    std::vector<Letter> letters_;
};
