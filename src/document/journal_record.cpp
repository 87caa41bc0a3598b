/*
 * Saves a document's edit list as a self-contained binary journal and reads it back.
 * describeDocument walks the links, giving each distinct region a node number and each backing
 * store an entry, with a node's sources numbered before the node. encodeJournal writes that record
 * into a buffer sized exactly beforehand. decodeJournal reads it back with bounds-checked reads
 * and passes the result to checkRecord, which accepts only nodes that name earlier nodes and fit
 * their sources. The stores vector holds a reference to each store, in the record's store order.
 */
#include "document/journal_record.h"

#include "document/sound_document.h"
#include "storage/audio_file_storage.h"
#include "storage/file_storage.h"

#include <bit>
#include <cstring>
#include <ctime>

namespace {

constexpr char magic[4] = {'O', 'V', 'J', 'R'};
constexpr char endMark[4] = {'O', 'V', 'J', 'E'};
constexpr uint32_t version = 1;
// 4 bytes of magic, 4 of version and 8 of total size, which encodeJournal patches in at offset 8
// once everything is written.
constexpr size_t headerBytes = 16; // magic, version, total size

// Values are copied as they lie in memory, so building is limited to little-endian machines to
// keep the format fixed.
static_assert(std::endian::native == std::endian::little, "records are written in the machine's byte order");

// Writes into a buffer sized beforehand, so a record of tens of thousands
// of links costs one allocation.
class ByteWriter {
public:
    // put does no bounds checks, so the size given must cover every put; encodeJournal computes it
    // field by field.
    explicit ByteWriter(size_t size) : bytes_(size), at_(bytes_.data()) {}
    template <typename T> void put(T value)
    {
        std::memcpy(at_, &value, sizeof value);
        at_ += sizeof value;
    }
    void put(const std::string& text)
    {
        // A string goes out as a uint32 length followed by its bytes, with no terminator.
        put(static_cast<uint32_t>(text.size()));
        raw(text.data(), text.size());
    }
    void raw(const void* data, size_t size)
    {
        std::memcpy(at_, data, size);
        at_ += size;
    }
    size_t written() const { return static_cast<size_t>(at_ - bytes_.data()); }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint8_t* at_;
};

// Every read is checked against the end; the first short one marks the
// whole record bad.
class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {}
    template <typename T> T get()
    {
        // A short read returns a zero value and jumps to the end, so every later read fails too
        // and the caller can check failed() once.
        T value{};
        if (static_cast<size_t>(end_ - at_) < sizeof value) {
            failed_ = true;
            at_ = end_;
            return value;
        }
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string text()
    {
        uint32_t size = get<uint32_t>();
        // The length is checked against the bytes left before the string is built, so a damaged
        // length allocates nothing.
        if (failed_ || size > remaining()) {
            failed_ = true;
            return {};
        }
        std::string value(reinterpret_cast<const char*>(at_), size);
        at_ += size;
        return value;
    }
    // A count of items each at least minBytes long: more than the bytes left
    // could hold is a damaged record, refused before anything is allocated.
    uint32_t count(size_t minBytes)
    {
        uint32_t value = get<uint32_t>();
        // For example, 100 bytes left with minBytes 16 allow at most 6 items, so a count of 7
        // fails and returns 0.
        if (failed_ || value > remaining() / minBytes) {
            failed_ = true;
            return 0;
        }
        return value;
    }
    bool skip(const char* expected, size_t size)
    {
        if (remaining() < size || std::memcmp(at_, expected, size) != 0) {
            failed_ = true;
            return false;
        }
        at_ += size;
        return true;
    }
    size_t remaining() const { return static_cast<size_t>(end_ - at_); }
    bool failed() const { return failed_; }

private:
    const uint8_t* at_;
    const uint8_t* end_;
    bool failed_ = false;
};

// Region addresses to node numbers: open addressing over one array, since
// a record of twenty thousand links looks up every one of them.
class RegionIndex {
public:
    void reserve(size_t count)
    {
        // The capacity is a power of two, at least 64 and at least twice count, so the mask in
        // slot works and the table starts at most half full. A count of 100 gives 256.
        size_t capacity = 64;
        while (capacity < count * 2)
            capacity *= 2;
        slots_.assign(capacity, {nullptr, 0});
        used_ = 0;
    }
    // The slot for region: its number when present, else an empty slot
    // where it goes.
    std::pair<const Region*, uint32_t>& slot(const Region* region)
    {
        // The table grows before probing whenever one more entry would pass half full, so probing
        // always meets an empty slot. Growth moves entries, so a reference from an earlier call
        // can go stale.
        if ((used_ + 1) * 2 > slots_.size())
            grow();
        size_t mask = slots_.size() - 1;
        // The address without its low four bits is multiplied by a fixed 64-bit constant and
        // shifted right by 20 before masking.
        size_t at = (reinterpret_cast<uintptr_t>(region) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
        while (slots_[at].first && slots_[at].first != region)
            at = (at + 1) & mask;
        return slots_[at];
    }
    void added() { ++used_; }

private:
    void grow()
    {
        std::vector<std::pair<const Region*, uint32_t>> old = std::move(slots_);
        // reserve(old.size()) doubles the capacity; entries are then reinserted and counted again.
        reserve(old.size());
        for (const auto& entry : old)
            if (entry.first) {
                slot(entry.first) = entry;
                ++used_;
            }
    }
    std::vector<std::pair<const Region*, uint32_t>> slots_ = std::vector<std::pair<const Region*, uint32_t>>(64);
    size_t used_ = 0;
};

// Builds the record's store and node tables from the regions it meets,
// each region once however many links share it.
class RegionTables {
public:
    // The trailing slash makes the prefix test in store match only paths inside the workspace
    // folder.
    RegionTables(JournalRecord& record, const std::string& workspaceFolder, std::vector<RegionRef>& stores)
        : record_(record), folder_(workspaceFolder + "/"), stores_(stores)
    {
    }
    void reserve(size_t links)
    {
        nodes_.reserve(links * 2);
        record_.nodes.reserve(links * 2);
    }

    // Returns the region's node number, adding the region when it is new and adding its sources
    // first. Numbering sources first keeps each source index below its node's index, as
    // checkRecord requires.
    uint32_t node(Region* region)
    {
        // known is used only on this line: the recursive calls below may grow the table and move
        // the slot.
        if (std::pair<const Region*, uint32_t>& known = nodes_.slot(region); known.first)
            return known.second;
        RegionShape shape = region->shape();
        JournalRecord::Node node;
        node.kind = shape.kind;
        node.offset = shape.offset;
        node.secondOffset = shape.secondOffset;
        node.length = region->length();
        node.channel = shape.channel;
        node.channels = region->channels();
        // A store node's source is a store index and a view's source is a node number; silence has
        // no source.
        if (shape.kind == RegionShape::Store)
            node.source = store(region);
        else if (shape.kind != RegionShape::Silence)
            node.source = this->node(shape.source);
        if (shape.kind == RegionShape::Double)
            node.second = this->node(shape.second);
        uint32_t index = static_cast<uint32_t>(record_.nodes.size());
        record_.nodes.push_back(node);
        // Found again: the sources added since may have moved the slot.
        nodes_.slot(region) = {region, index};
        nodes_.added();
        return index;
    }

private:
    // Called once per store region, since node() adds each region once. A temporary file directly
    // in the workspace folder is kept by its bare name: with folder_ "ws/", "ws/a.tmp" is stored
    // as "a.tmp", but "ws/sub/a.tmp" keeps its full path.
    uint32_t store(Region* region)
    {
        JournalRecord::Store store;
        store.channels = region->channels();
        store.length = region->length();
        if (auto* file = dynamic_cast<FileStorage*>(region)) {
            store.kind = JournalRecord::Store::Temporary;
            const std::string& path = file->fileName();
            store.name = path.rfind(folder_, 0) == 0 && path.find('/', folder_.size()) == std::string::npos
                ? path.substr(folder_.size())
                : path;
        } else if (auto* source = dynamic_cast<AudioFileStorage*>(region)) {
            store.name = source->fileName();
            store.stamp = source->stamp();
            // A store whose file was replaced reads a file without a name.
            store.kind = store.name.empty() ? JournalRecord::Store::Unrecoverable : JournalRecord::Store::SourceFile;
        }
        uint32_t index = static_cast<uint32_t>(record_.stores.size());
        record_.stores.push_back(std::move(store));
        // stores_ gains a reference in step with record_.stores, so index i names the same store
        // in both.
        stores_.push_back(RegionRef::share(region));
        return index;
    }

    JournalRecord& record_;
    std::string folder_;
    std::vector<RegionRef>& stores_;
    RegionIndex nodes_;
};

// More frames than any sound holds (a hundred thousand years at 1 MHz): a
// record past it is damaged, and sums of lengths below it cannot overflow.
constexpr int64_t mostFrames = int64_t{1} << 52;

// Every kind but Store and Silence reads another node.
bool isView(RegionShape::Kind kind)
{
    return kind != RegionShape::Store && kind != RegionShape::Silence;
}

// What a consistent record holds: nodes naming only what comes before them,
// within their sources' frames and with the channels each view needs.
bool checkRecord(const JournalRecord& record, std::string& error)
{
    // Works in three passes: stores, then nodes in order, then links. The first failure sets error
    // and returns false.
    auto fail = [&](const char* reason) {
        error = reason;
        return false;
    };
    if (record.channels != 1 && record.channels != 2)
        return fail("bad channel count");
    if (record.rate <= 0)
        return fail("bad rate");
    // Kinds beyond Unrecoverable are refused, since decodeJournal casts any byte into the enum.
    for (const JournalRecord::Store& store : record.stores)
        if ((store.channels != 1 && store.channels != 2) || store.length < 0 || store.length > mostFrames
            || store.kind > JournalRecord::Store::Unrecoverable)
            return fail("bad store");
    for (size_t n = 0; n < record.nodes.size(); ++n) {
        const JournalRecord::Node& node = record.nodes[n];
        // Every offset and length is bounded by mostFrames, so the sums and differences below
        // cannot overflow.
        if ((node.channels != 1 && node.channels != 2) || node.length < 0 || node.offset < 0 || node.secondOffset < 0
            || node.length > mostFrames || node.offset > mostFrames || node.secondOffset > mostFrames
            || node.kind > RegionShape::Double)
            return fail("bad region");
        int64_t sourceLength = 0;
        int sourceChannels = 0;
        if (node.kind == RegionShape::Store) {
            if (node.source >= record.stores.size())
                return fail("region names a missing store");
            sourceLength = record.stores[node.source].length;
            sourceChannels = record.stores[node.source].channels;
        } else if (isView(node.kind)) {
            // A view must name an earlier node. This rules out cycles and means each source has
            // been checked before the views on it.
            if (node.source >= n)
                return fail("region names a later region");
            sourceLength = record.nodes[node.source].length;
            sourceChannels = record.nodes[node.source].channels;
        }
        // Tests offset + length ≤ total without forming the sum: offset 10 with length 5 fits in
        // 15 but not in 14.
        auto within = [](int64_t offset, int64_t length, int64_t total) { return offset <= total && length <= total - offset; };
        bool fits = true;
        switch (node.kind) {
        case RegionShape::Store:
            // A store node reads its store from frame 0 with the store's channel count, and may be
            // shorter than the store.
            fits = node.offset == 0 && node.length <= sourceLength && node.channels == sourceChannels;
            break;
        case RegionShape::Silence:
            break;
        case RegionShape::Part:
            fits = within(node.offset, node.length, sourceLength) && node.channels == sourceChannels;
            break;
        case RegionShape::Channel:
        case RegionShape::ChannelAsStereo:
            fits = within(node.offset, node.length, sourceLength) && sourceChannels == 2
                && (node.channel == 0 || node.channel == 1)
                && node.channels == (node.kind == RegionShape::Channel ? 1 : 2);
            break;
        case RegionShape::MonoToStereo:
            fits = within(node.offset, node.length, sourceLength) && sourceChannels == 1 && node.channels == 2;
            break;
        case RegionShape::StereoToMono:
            fits = within(node.offset, node.length, sourceLength) && sourceChannels == 2 && node.channels == 1;
            break;
        case RegionShape::Double:
            // A Double pairs two earlier mono nodes into stereo, each with its own offset over the
            // same length.
            fits = node.second < n && within(node.offset, node.length, sourceLength) && sourceChannels == 1
                && record.nodes[node.second].channels == 1 && node.channels == 2
                && within(node.secondOffset, node.length, record.nodes[node.second].length);
            break;
        }
        if (!fits)
            return fail("region does not fit its source");
    }
    int64_t frames = 0;
    // Each link must be a node with the document's channel count. The running total is checked
    // after each link, so it never exceeds 2 × mostFrames.
    for (uint32_t link : record.links) {
        if (link >= record.nodes.size() || record.nodes[link].channels != record.channels)
            return fail("bad link");
        frames += record.nodes[link].length;
        if (frames > mostFrames)
            return fail("too long");
    }
    return true;
}

} // namespace

JournalRecord describeDocument(
    const SoundDocument& document, const std::string& workspaceFolder, std::vector<RegionRef>& stores)
{
    JournalRecord record;
    record.savedAt = static_cast<int64_t>(std::time(nullptr));
    record.fileName = document.fileName;
    if (document.format) {
        // The format's names may be null, which is stored as empty text.
        record.typeName = document.format->TypeName() ? document.format->TypeName() : "";
        record.formatDescription = document.format->Description() ? document.format->Description() : "";
    }
    record.modified = document.modified;
    record.rate = document.rate();
    record.channels = document.channels();
    record.storageKind = document.storageKind();
    record.selectionStart = document.selectionStart;
    record.selectionEnd = document.selectionEnd;
    record.channelSelection = document.channelSelection;
    CueTable& cues = const_cast<CueTable&>(document.cues); // Get does not change the list
    for (int i = 0; i < cues.count; ++i) {
        const Oap::CuePoint* cue = cues.Get(i);
        record.cues.push_back({cue->position, cue->name ? cue->name : "", cue->text ? cue->text : ""});
    }
    // tables numbers each region once and appends its stores. record.links then holds one node
    // number per document link, in order.
    RegionTables tables(record, workspaceFolder, stores);
    tables.reserve(document.links().size());
    record.links.reserve(document.links().size());
    for (const RegionLink& link : document.links())
        record.links.push_back(tables.node(link.region()));
    return record;
}

std::vector<uint8_t> encodeJournal(const JournalRecord& record)
{
    // Fixed bytes per item: a cue is a double and two string lengths, 16 bytes, and a node is 35
    // bytes, the same minimums decodeJournal gives count().
    constexpr size_t cueBytes = 8 + 4 + 4, storeBytes = 1 + 4 + 8 + 8 + 4 + 8, nodeBytes = 1 + 4 + 4 + 8 + 8 + 8 + 1 + 1;
    // The header, savedAt, three string lengths and their bytes, the modified byte, rate,
    // channels, storage kind, two selection ends, the channel selection, four item counts, the
    // items and the end mark, so the buffer is filled exactly.
    size_t size = headerBytes + 8 + 3 * 4 + record.fileName.size() + record.typeName.size()
        + record.formatDescription.size() + 1 + 3 * 4 + 2 * 8 + 4 + 4 * 4 + record.cues.size() * cueBytes
        + record.stores.size() * storeBytes + record.nodes.size() * nodeBytes + record.links.size() * 4
        + sizeof endMark;
    for (const JournalRecord::Cue& cue : record.cues)
        size += cue.name.size() + cue.text.size();
    for (const JournalRecord::Store& store : record.stores)
        size += store.name.size();
    ByteWriter out(size);
    out.raw(magic, sizeof magic);
    out.put(version);
    out.put(uint64_t{0}); // the total size, filled in below
    out.put(record.savedAt);
    out.put(record.fileName);
    out.put(record.typeName);
    out.put(record.formatDescription);
    out.put(static_cast<uint8_t>(record.modified));
    out.put(record.rate);
    out.put(record.channels);
    out.put(record.storageKind);
    out.put(record.selectionStart);
    out.put(record.selectionEnd);
    out.put(record.channelSelection);
    out.put(static_cast<uint32_t>(record.cues.size()));
    for (const JournalRecord::Cue& cue : record.cues) {
        out.put(cue.position);
        out.put(cue.name);
        out.put(cue.text);
    }
    out.put(static_cast<uint32_t>(record.stores.size()));
    for (const JournalRecord::Store& store : record.stores) {
        out.put(static_cast<uint8_t>(store.kind));
        out.put(store.name);
        out.put(store.stamp.size);
        out.put(store.stamp.modifiedNs);
        out.put(store.channels);
        out.put(store.length);
    }
    out.put(static_cast<uint32_t>(record.nodes.size()));
    for (const JournalRecord::Node& node : record.nodes) {
        out.put(static_cast<uint8_t>(node.kind));
        out.put(node.source);
        out.put(node.second);
        out.put(node.offset);
        out.put(node.secondOffset);
        out.put(node.length);
        out.put(static_cast<int8_t>(node.channel));
        out.put(static_cast<int8_t>(node.channels));
    }
    out.put(static_cast<uint32_t>(record.links.size()));
    // Node numbers are copied as one block in native order.
    out.raw(record.links.data(), record.links.size() * sizeof(uint32_t));
    out.raw(endMark, sizeof endMark);
    uint64_t total = out.written();
    // The total lands at offset 8, after magic and version. decodeJournal compares it with the
    // buffer's size to catch a truncated file.
    std::memcpy(out.bytes().data() + 8, &total, sizeof total);
    return std::move(out.bytes());
}

bool decodeJournal(const uint8_t* bytes, size_t size, JournalRecord& record, std::string& error)
{
    // Starts from an empty record. After a failure, record may still hold what was read before the
    // error.
    record = JournalRecord();
    ByteReader in(bytes, size);
    if (!in.skip(magic, sizeof magic) || in.get<uint32_t>() != version) {
        error = "not a journal of this version";
        return false;
    }
    // The stored total must equal the buffer size exactly, so a cut-off or extended file is
    // refused before any field is read.
    if (in.get<uint64_t>() != size) {
        error = "incomplete journal";
        return false;
    }
    // Fields are read in the order encodeJournal wrote them. Short reads give zeros and are caught
    // once, at the end.
    record.savedAt = in.get<int64_t>();
    record.fileName = in.text();
    record.typeName = in.text();
    record.formatDescription = in.text();
    record.modified = in.get<uint8_t>() != 0;
    record.rate = in.get<int32_t>();
    record.channels = in.get<int32_t>();
    record.storageKind = in.get<int32_t>();
    record.selectionStart = in.get<int64_t>();
    record.selectionEnd = in.get<int64_t>();
    record.channelSelection = in.get<int32_t>();
    // Each count is checked against the bytes left before the resize, so a damaged count cannot
    // allocate more than the data could describe.
    record.cues.resize(in.count(16));
    for (JournalRecord::Cue& cue : record.cues) {
        cue.position = in.get<double>();
        cue.name = in.text();
        cue.text = in.text();
    }
    record.stores.resize(in.count(29));
    for (JournalRecord::Store& store : record.stores) {
        store.kind = static_cast<JournalRecord::Store::Kind>(in.get<uint8_t>());
        store.name = in.text();
        store.stamp.size = in.get<int64_t>();
        store.stamp.modifiedNs = in.get<int64_t>();
        store.channels = in.get<int32_t>();
        store.length = in.get<int64_t>();
    }
    record.nodes.resize(in.count(35));
    for (JournalRecord::Node& node : record.nodes) {
        // Kind bytes are cast unchecked here; checkRecord refuses kinds out of range.
        node.kind = static_cast<RegionShape::Kind>(in.get<uint8_t>());
        node.source = in.get<uint32_t>();
        node.second = in.get<uint32_t>();
        node.offset = in.get<int64_t>();
        node.secondOffset = in.get<int64_t>();
        node.length = in.get<int64_t>();
        node.channel = in.get<int8_t>();
        node.channels = in.get<int8_t>();
    }
    record.links.resize(in.count(sizeof(uint32_t)));
    for (uint32_t& link : record.links)
        link = in.get<uint32_t>();
    // The end mark, no trailing bytes and no failed read together show that every field came from
    // the record.
    if (!in.skip(endMark, sizeof endMark) || in.remaining() != 0 || in.failed()) {
        error = "damaged journal";
        return false;
    }
    // The bytes parsed; checkRecord now judges whether the nodes and links form a consistent
    // document.
    return checkRecord(record, error);
}
