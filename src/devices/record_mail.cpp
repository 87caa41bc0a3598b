/*
 * A mutex-guarded queue of work, each item tagged with the owner it changes. post appends and then
 * calls the wake hook. deliver takes the whole queue and runs it in order, and drop removes the
 * items of one owner.
 */
#include "devices/record_mail.h"

#include <algorithm>

void RecordMail::post(const void* owner, std::function<void()> work)
{
    {
        std::lock_guard held(lock_);
        letters_.push_back({ owner, std::move(work) });
    }
    // wake runs after the lock is released, so other posters are not held up by it.
    if (wake_)
        wake_();
}

void RecordMail::deliver()
{
    std::vector<Letter> letters;
    {
        std::lock_guard held(lock_);
        // Swapping out the queue lets the work run without the lock; work it posts lands in the
        // fresh queue for the next delivery.
        letters.swap(letters_);
    }
    for (Letter& letter : letters)
        letter.work();
}

void RecordMail::drop(const void* owner)
{
    std::lock_guard held(lock_);
    std::erase_if(letters_, [owner](const Letter& letter) { return letter.owner == owner; });
}

bool RecordMail::pending()
{
    std::lock_guard held(lock_);
    return !letters_.empty();
}
