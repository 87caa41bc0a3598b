/*
 * Keeps an object's settings as one byte block. SettingsWriter appends strings and raw data to a
 * growing buffer, and save stores that buffer as a binary value. SettingsReader copies such a
 * value, or bytes already in memory, into its own buffer and hands them out in order by advancing
 * a cursor. Strings are written with their NUL terminator, so the reader splits them at that byte.
 */
#include "config/settings_stream.h"

#include "config/settings_key.h"

#include <climits>
#include <cstring>
#include <new>

bool SettingsWriter::writeString(const char* text)
{
    if (text == nullptr)
        text = "";
    // The length counts the terminator, so an empty or null text still writes one zero byte.
    size_t length = std::strlen(text) + 1;
    if (length > static_cast<size_t>(INT_MAX))
        return false;
    return writeData(text, static_cast<int>(length));
}

bool SettingsWriter::writeData(const void* bytes, int count)
{
    if (bytes == nullptr || count < 0)
        return false;
    // Keeps capacity_ + count + 128 within int, so the new size below cannot overflow.
    if (count > INT_MAX - 128 - capacity_)
        return false;
    // Example: starting empty, writing 5 bytes allocates 133. Writing exactly the free space also
    // grows the buffer, because the test uses >=.
    if (used_ + count >= capacity_) {
        // Grows by what is asked plus a margin, so a run of small records
        // does not reallocate every time.
        int grown = capacity_ + count + 128;
        auto larger = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[grown]);
        if (!larger)
            return false;
        if (used_ > 0)
            std::memcpy(larger.get(), buffer_.get(), used_);
        buffer_ = std::move(larger);
        capacity_ = grown;
    }
    if (count > 0)
        std::memcpy(buffer_.get() + used_, bytes, count);
    used_ += count;
    return true;
}

void SettingsWriter::save(ConfigStore& store, std::string_view keyPath, std::string_view valueName) const
{
    SettingsKey(store, keyPath).writeBinary(valueName, buffer_.get(), used_);
}

SettingsReader::SettingsReader(ConfigStore& store, std::string_view keyPath, std::string_view valueName)
{
    auto block = SettingsKey(store, keyPath).readBinary(valueName);
    // A block of INT_MAX bytes is refused, because load allocates one byte more and takes the size
    // as an int.
    if (!block || block->size() > static_cast<size_t>(INT_MAX - 1))
        throw Obase::ConfigException();
    load(block->data(), static_cast<int>(block->size()));
}

SettingsReader::SettingsReader(const void* bytes, int count)
{
    // A negative count reads as an empty block, and bytes is then not touched.
    load(bytes, count < 0 ? 0 : count);
}

void SettingsReader::load(const void* bytes, int count)
{
    buffer_ = std::make_unique<unsigned char[]>(count + 1);
    if (count > 0)
        std::memcpy(buffer_.get(), bytes, count);
    buffer_[count] = 0;
    cursor_ = buffer_.get();
    remaining_ = count;
}

bool SettingsReader::readData(void* bytes, int count)
{
    // A failed read leaves the cursor where it was.
    if (count < 0 || remaining_ < count || (bytes == nullptr && count > 0))
        return false;
    if (count > 0)
        std::memcpy(bytes, cursor_, count);
    cursor_ += count;
    remaining_ -= count;
    return true;
}

bool SettingsReader::readString(char* target, int size)
{
    if (remaining_ <= 0 || target == nullptr || size <= 0)
        return false;
    // Copy what fits, leaving room for the terminator, but always consume the
    // whole string so the fields after it are read from the right place.
    const void* end = std::memchr(cursor_, 0, remaining_);
    int length = end ? static_cast<int>(static_cast<const unsigned char*>(end) - cursor_) : remaining_;
    // Example: with "abcd", a NUL and more bytes left, and size 3, "ab" is copied and five bytes
    // are consumed. A string without a NUL takes everything that is left.
    int copied = length < size - 1 ? length : size - 1;
    std::memcpy(target, cursor_, copied);
    target[copied] = '\0';
    int consumed = end ? length + 1 : length;
    cursor_ += consumed;
    remaining_ -= consumed;
    return true;
}
