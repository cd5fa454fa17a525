/*
 * Implements the host objects the plug-in's two components call: UTF-16/UTF-8 conversion,
 * per-thread markers for process and host calls, the connection proxy, the component handler,
 * per-block parameter queues and a byte stream. The markers are thread_local counters that the
 * proxy and the handler read as they record each call, so every record says whether it came from
 * inside process or inside a host call on that same thread. Edits and restart flags gather in the
 * handler under its mutex until the host takes them. Parameter queues are reused across blocks,
 * and the stream grows on write and may be positioned past its end.
 */
#include "HostInterfaces.h"

#include "HostContext.h"
#include "Unknown.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace hv::host {

using namespace Steinberg;

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by range. For example, U+00E9 gives
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9. toUtf8 never passes more than U+10FFFF.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string toUtf8(const Vst::TChar* text, std::size_t maxUnits)
{
    std::string out;
    if (!text)
        return out;
    // Stops at maxUnits or at the first zero unit, whichever comes first; the default npos means a
    // zero-terminated string.
    for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        const char32_t unit = static_cast<char16_t>(text[i]);
        // A high surrogate joins the next unit only when that unit is within maxUnits and is a low
        // surrogate: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < maxUnits) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low surrogate just consumed.
                ++i;
                continue;
            }
        }
        // A high surrogate without its partner, or a lone low one, becomes U+FFFD. A high
        // surrogate in the last allowed unit counts as unpaired.
        appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return out;
}

std::u16string toUtf16(const std::string& text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte fixes how many continuation bytes follow: 0 below 0x80, 1 from 0xC0, 2
        // from 0xE0, 3 from 0xF0. A stray continuation byte (0x80..0xBF) gives -1, which is
        // invalid.
        int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        // Keeps the payload bits of the lead byte, for example 0xC3 & 0x1F = 0x03.
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text is invalid before any continuation byte is
        // read.
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            // For C3 A9: (0x03 << 6) | 0x29 = 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        // An invalid sequence yields one U+FFFD and advances by a single byte, so the bytes after
        // the bad lead are examined again: "\xC3A" becomes U+FFFD then 'A'.
        if (!valid || c > 0x10FFFF) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        // Above U+FFFF the value is split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D800+0x3D = D83D and DC00+0x200 = DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// ---- InsideProcessScope ----

namespace {
// The depth is per thread, so scopes may nest, and a scope on the audio thread does not mark the
// main thread.
thread_local int tInsideProcess = 0;
}

InsideProcessScope::InsideProcessScope() { ++tInsideProcess; }
InsideProcessScope::~InsideProcessScope() { --tInsideProcess; }
bool InsideProcessScope::active() { return tInsideProcess > 0; }

// ---- HostCallScope ----

namespace {
// A separate per-thread depth for host calls, independent of the process marker.
thread_local int tInsideHostCall = 0;
}

HostCallScope::HostCallScope() { ++tInsideHostCall; }
HostCallScope::~HostCallScope() { --tInsideHostCall; }
bool HostCallScope::active() { return tInsideHostCall > 0; }

// ---- ConnectionProxy ----

ConnectionProxy::ConnectionProxy(Vst::IConnectionPoint* owner) : owner_(owner) {}

tresult PLUGIN_API ConnectionProxy::connect(Vst::IConnectionPoint* other)
{
    if (!other)
        return kInvalidArgument;
    // Only one peer at a time: a second connect before disconnect answers kResultFalse and leaves
    // the first peer in place.
    if (peer_)
        return kResultFalse;
    // The peer is stored before the owner is connected, so a message the owner sends from inside
    // its connect already reaches the peer. If the owner refuses, the peer is dropped and the
    // owner's result is returned.
    peer_ = other;
    const tresult result = owner_->connect(this);
    if (result != kResultOk)
        peer_ = nullptr;
    return result;
}

tresult PLUGIN_API ConnectionProxy::disconnect(Vst::IConnectionPoint* other)
{
    // Only the current peer can be disconnected. kResultOk is answered whatever the owner's
    // disconnect returns.
    if (!other || other != peer_.get())
        return kInvalidArgument;
    owner_->disconnect(this);
    peer_ = nullptr;
    return kResultOk;
}

tresult PLUGIN_API ConnectionProxy::notify(Vst::IMessage* message)
{
    if (!message)
        return kInvalidArgument;
    // The local IPtr keeps the peer referenced until its notify returns, even if peer_ is cleared
    // during the call.
    IPtr<Vst::IConnectionPoint> peer = peer_;
    if (!peer)
        return kResultFalse;
    const char* id = message->getMessageID();
    {
        std::lock_guard<std::mutex> guard(deliveredLock_);
        // Counted before delivery, under the message's ID or under "" when it has none; the count
        // stands even if the peer then refuses the message.
        ++delivered_[id ? id : ""];
    }
    if (InsideProcessScope::active())
        ++deliveredInsideProcess_;
    return peer->notify(message);
}

std::map<std::string, int> ConnectionProxy::delivered() const
{
    std::lock_guard<std::mutex> guard(deliveredLock_);
    // Returns a copy taken under the lock, because the audio thread may be counting at the same
    // time.
    return delivered_;
}

tresult PLUGIN_API ConnectionProxy::queryInterface(const TUID iid, void** obj)
{
    return answerQuery<Vst::IConnectionPoint>(this, Vst::IConnectionPoint_iid, iid, obj);
}
uint32 PLUGIN_API ConnectionProxy::addRef() { return ++refs_; }
uint32 PLUGIN_API ConnectionProxy::release() { return releaseRef(this, refs_); }

// ---- ComponentHandler ----

void ComponentHandler::clearRecords()
{
    // Clears only the records; pending edits and pending restart flags stay.
    std::lock_guard<std::mutex> guard(lock_);
    edits_.clear();
    restarts_.clear();
}

std::vector<std::pair<Vst::ParamID, double>> ComponentHandler::takePendingEdits()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::pair<Vst::ParamID, double>> taken;
    // The swap leaves pending_ empty and hands the caller the whole list in one step under the
    // lock.
    taken.swap(pending_);
    return taken;
}

int32 ComponentHandler::takeRestartFlags()
{
    std::lock_guard<std::mutex> guard(lock_);
    // The flags are read and reset under the lock, so flags added concurrently land either in this
    // result or in the next one.
    const int32 flags = pendingFlags_;
    pendingFlags_ = 0;
    return flags;
}

void ComponentHandler::record(EditKind kind, Vst::ParamID id, double value)
{
    // Callers hold lock_. Each record carries the frame last set with setFrame, whether the call
    // came on the thread that built the handler, and whether it came inside process.
    edits_.push_back({kind, id, value, frame_.load(std::memory_order_relaxed),
                      std::this_thread::get_id() == mainThread_, InsideProcessScope::active()});
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id)
{
    std::lock_guard<std::mutex> guard(lock_);
    record(EditKind::Begin, id, 0.0);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    std::lock_guard<std::mutex> guard(lock_);
    record(EditKind::Perform, id, valueNormalized);
    // Coalesces by ID and keeps the position of the first edit: perform(5, 0.2), perform(7, 0.1),
    // perform(5, 0.9) leave (5, 0.9), (7, 0.1). The search is linear in the number of pending IDs.
    const auto it = std::find_if(pending_.begin(), pending_.end(), [id](const auto& p) { return p.first == id; });
    if (it != pending_.end())
        it->second = valueNormalized;
    else
        pending_.emplace_back(id, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id)
{
    std::lock_guard<std::mutex> guard(lock_);
    record(EditKind::End, id, 0.0);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        restarts_.push_back({flags, frame_.load(std::memory_order_relaxed),
                             std::this_thread::get_id() == mainThread_, InsideProcessScope::active(),
                             HostCallScope::active()});
    }
    // Outside the lock: serving it calls the plug-in, which may ask again.
    const int32 served = hook_ ? hook_(flags) : 0;
    std::lock_guard<std::mutex> guard(lock_);
    // Only the flags the hook did not serve are left for takeRestartFlags. For example, flags 0x3
    // with the hook answering 0x1 leave 0x2; with no hook, all flags stay.
    pendingFlags_ |= flags & ~served;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    return answerQuery<Vst::IComponentHandler>(this, Vst::IComponentHandler_iid, iid, obj);
}
uint32 PLUGIN_API ComponentHandler::addRef() { return ++refs_; }
uint32 PLUGIN_API ComponentHandler::release() { return releaseRef(this, refs_); }

// ---- ParamValueQueue ----

void ParamValueQueue::reset(Vst::ParamID id)
{
    id_ = id;
    // clear() keeps the vector's capacity, so a reused queue does not allocate again for the same
    // number of points.
    points_.clear();
}

int32 PLUGIN_API ParamValueQueue::getPointCount() { return static_cast<int32>(points_.size()); }

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // Indexes outside 0..count-1 are refused, and the outputs are left unchanged.
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    sampleOffset = points_[static_cast<std::size_t>(index)].first;
    value = points_[static_cast<std::size_t>(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // A binary search for the first point at or after the offset keeps points_ sorted. With
    // offsets 0 and 64, adding 32 inserts at index 1; adding 64 again replaces that point's value,
    // now at index 2.
    auto it = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
                               [](const auto& p, int32 offset) { return p.first < offset; });
    if (it != points_.end() && it->first == sampleOffset)
        it->second = value;
    else
        it = points_.insert(it, {sampleOffset, value});
    index = static_cast<int32>(it - points_.begin());
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    return answerQuery<Vst::IParamValueQueue>(this, Vst::IParamValueQueue_iid, iid, obj, false);
}

// ---- ParameterChanges ----

bool ParameterChanges::add(Vst::ParamID id, int32 sampleOffset, double value)
{
    int32 index = 0;
    // addParameterData sets index to the queue's slot, and addPoint then overwrites the same
    // variable with the point's index.
    Vst::IParamValueQueue* queue = addParameterData(id, index);
    return queue && queue->addPoint(sampleOffset, value, index) == kResultOk;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    // Bounded by used_, not by the number of queues kept, so queues left over from an earlier
    // block are not visible.
    if (index < 0 || index >= used_)
        return nullptr;
    return queues_[static_cast<std::size_t>(index)].get();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    // A linear search over the block's IDs; an ID already present gets its existing queue back.
    for (int32 i = 0; i < used_; ++i) {
        if (queues_[static_cast<std::size_t>(i)]->getParameterId() == id) {
            index = i;
            return queues_[static_cast<std::size_t>(i)].get();
        }
    }
    // A new queue is allocated only when every kept queue is in use; otherwise the next kept queue
    // is reset to the new ID. For example, after clear() with three queues kept, adding ID 9
    // reuses queues_[0].
    if (static_cast<std::size_t>(used_) == queues_.size())
        queues_.push_back(std::make_unique<ParamValueQueue>());
    queues_[static_cast<std::size_t>(used_)]->reset(id);
    index = used_++;
    return queues_[static_cast<std::size_t>(index)].get();
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    return answerQuery<Vst::IParameterChanges>(this, Vst::IParameterChanges_iid, iid, obj, false);
}

// ---- ByteStream ----

tresult PLUGIN_API ByteStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead)
        *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    // A position past the end, possible after a seek, leaves nothing to read.
    const std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(numBytes));
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    if (numBytesRead)
        *numBytesRead = static_cast<int32>(n);
    // A short read copies what there is and answers kResultFalse: 10 bytes, position 8 and a
    // request for 4 give 2 bytes read.
    return n == static_cast<std::size_t>(numBytes) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API ByteStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten)
        *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    // Writing past the end grows the buffer, and resize zero-fills any gap left by seeking past
    // the end: size 4, seek to 10, write 2 gives 12 bytes, with bytes 4..9 zero.
    const std::size_t end = position_ + static_cast<std::size_t>(numBytes);
    if (end > bytes_.size())
        bytes_.resize(end);
    if (numBytes > 0)
        std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(numBytes));
    position_ = end;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API ByteStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    switch (mode) {
    case kIBSeekSet:
        break;
    case kIBSeekCur:
        base = static_cast<int64>(position_);
        break;
    case kIBSeekEnd:
        base = static_cast<int64>(bytes_.size());
        break;
    default:
        return kInvalidArgument;
    }
    // Refuses a result that would overflow int64 or be negative; positions past the end are
    // allowed.
    if ((pos > 0 && base > std::numeric_limits<int64>::max() - pos) || base + pos < 0)
        return kInvalidArgument;
    position_ = static_cast<std::size_t>(base + pos);
    if (result)
        *result = static_cast<int64>(position_);
    return kResultOk;
}

tresult PLUGIN_API ByteStream::tell(int64* pos)
{
    if (!pos)
        return kInvalidArgument;
    *pos = static_cast<int64>(position_);
    return kResultOk;
}

tresult PLUGIN_API ByteStream::getStreamSize(int64& size)
{
    size = static_cast<int64>(bytes_.size());
    return kResultOk;
}

tresult PLUGIN_API ByteStream::setStreamSize(int64 size)
{
    if (size < 0)
        return kInvalidArgument;
    // Truncates or zero-extends the buffer. The position is not moved and may end up past the new
    // end.
    bytes_.resize(static_cast<std::size_t>(size));
    return kResultOk;
}

tresult PLUGIN_API ByteStream::queryInterface(const TUID iid, void** obj)
{
    // ISizeableStream is answered here with a pointer to that base, before the IBStream query is
    // tried; reference counting on this object always answers 1.
    if (sameTuid(iid, ISizeableStream_iid)) {
        *obj = static_cast<ISizeableStream*>(this);
        return kResultOk;
    }
    return answerQuery<IBStream>(this, IBStream_iid, iid, obj, false);
}

} // namespace hv::host
