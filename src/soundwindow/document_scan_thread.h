#pragma once

#include "document/sound_document.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// The thread a display box reads its document on. For each piece of work it
// registers as one of the document's readers, so every edit stops it first;
// a new request cancels the running one and waits until the thread no
// longer reads. The thread only reads the document and the derived class's
// own results, which the interface thread may touch only while it is idle.
class DocumentScanThread {
public:
    explicit DocumentScanThread(SoundDocument& document);
    virtual ~DocumentScanThread();
    DocumentScanThread(const DocumentScanThread&) = delete;
    DocumentScanThread& operator=(const DocumentScanThread&) = delete;

    // Cancels a running scan and waits until the thread no longer reads.
    void cancel();
    // Waits until the scan is over (for a synchronous scan).
    void waitIdle();

protected:
    // Hands the thread its next piece of work; false when the document
    // refused another reader.
    bool begin();
    // Stops the thread; a derived class calls it in its destructor, before
    // its own members go.
    void terminate();
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    std::atomic<bool>& cancelFlag() { return cancel_; }
    // On the thread: one request's work. An unreadable document ends it
    // (Oerr::Exception), leaving the rest of the results as they are.
    virtual void work() = 0;

    SoundDocument& document_;

private:
    class Holder : public SoundDocument::ThreadHolder {
    public:
        explicit Holder(DocumentScanThread& owner)
            : owner_(owner)
        {
        }
        void stop() override;

    private:
        DocumentScanThread& owner_;
    };

    void run();

    Holder holder_;
    std::atomic<bool> cancel_ { false };
    std::mutex lock_;
    std::condition_variable signal_;
    bool work_ = false;
    bool idle_ = true;
    bool terminate_ = false;
    std::thread thread_;
};
