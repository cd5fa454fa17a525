/*
 * Implements the module's class factory. registerClass keeps each class as a pair of records, one
 * in UTF-8 (PClassInfo2) and one in UTF-16 (PClassInfoW), so either version a host asks for can be
 * copied out directly. Text fields are converted by decoding them to UTF-32 and encoding the
 * result into the target width. createInstance finds a record by class ID, calls its create
 * function and returns the requested interface. The factory counts its own references and deletes
 * itself on the last release, which also clears gPluginFactory if it still points here.
 */
#include "pluginfactory.h"

#include "MainThreadTimer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace Steinberg {

// This file only reads and clears it, in the destructor.
IPluginFactory* gPluginFactory = nullptr;

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Fixed-width record fields need not be zero-terminated: a reader never
// looks past width units. Malformed input becomes U+FFFD.
std::u32string decode(const char8* text, std::size_t width)
{
    // Indexed by sequence length: the smallest value that a 2-, 3- or 4-byte form may carry.
    // Anything lower is overlong.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    std::u32string out;
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < width && text[i] != 0) {
        const unsigned lead = byte(i);
        std::size_t length = 1;
        char32_t c = lead;
        if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            c = lead & 0x07u;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            c = lead & 0x0Fu;
        } else if (lead >= 0xC0 && lead < 0xE0) {
            length = 2;
            c = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            out += kReplacement;
            ++i;
            continue;
        }
        bool valid = true;
        for (std::size_t k = 1; k < length && valid; ++k) {
            // A missing or non-continuation byte ends the sequence. Reaching width mid-sequence
            // also counts as missing.
            valid = i + k < width && (byte(i + k) & 0xC0u) == 0x80u;
            if (valid)
                c = (c << 6) | (byte(i + k) & 0x3Fu);
        }
        // Overlong forms, surrogates and values past Unicode are not text.
        if (valid && length > 1)
            valid = c >= kSmallest[length] && c <= 0x10FFFF && !isSurrogate(c);
        out += valid ? c : kReplacement;
        // On failure only the lead byte is consumed, so the next byte is read again as a possible
        // lead. For example, E2 41 gives U+FFFD, then 'A'. The overlong C0 80 gives two U+FFFD,
        // since 0 is below kSmallest[2] = 0x80.
        i += valid ? length : 1;
    }
    return out;
}

std::u32string decode(const char16* text, std::size_t width)
{
    std::u32string out;
    std::size_t i = 0;
    while (i < width && text[i] != 0) {
        const char32_t unit = static_cast<char16_t>(text[i]);
        // A high surrogate pairs only with a low surrogate that lies inside width. For example,
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < width) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
                continue;
            }
        }
        // A high surrogate with no low one after it, or a lone low surrogate, becomes U+FFFD and
        // consumes a single unit.
        out += isSurrogate(unit) ? kReplacement : unit;
        ++i;
    }
    return out;
}

// Writes whole characters only, keeps at least one terminating zero and
// clears the rest of the field.
template <std::size_t N>
void encode(char8 (&field)[N], const std::u32string& text)
{
    std::size_t n = 0;
    for (const char32_t c : text) {
        char8 bytes[4];
        std::size_t length;
        if (c < 0x80) {
            bytes[0] = static_cast<char8>(c);
            length = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<char8>(0xC0 | (c >> 6));
            bytes[1] = static_cast<char8>(0x80 | (c & 0x3F));
            length = 2;
        } else if (c < 0x10000) {
            bytes[0] = static_cast<char8>(0xE0 | (c >> 12));
            bytes[1] = static_cast<char8>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<char8>(0x80 | (c & 0x3F));
            length = 3;
        } else {
            bytes[0] = static_cast<char8>(0xF0 | (c >> 18));
            bytes[1] = static_cast<char8>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<char8>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<char8>(0x80 | (c & 0x3F));
            length = 4;
        }
        // N - 1 leaves room for the terminator. The first character that does not fit ends the
        // copy, even if shorter ones follow. With N = 4, "aé€" keeps "aé" (3 bytes) and drops the
        // 3-byte €.
        if (n + length > N - 1)
            break;
        std::memcpy(field + n, bytes, length);
        n += length;
    }
    std::fill(field + n, field + N, char8(0));
}

template <std::size_t N>
void encode(char16 (&field)[N], const std::u32string& text)
{
    std::size_t n = 0;
    for (const char32_t c : text) {
        if (c < 0x10000) {
            if (n + 1 > N - 1)
                break;
            field[n++] = static_cast<char16>(c);
        } else {
            // A supplementary character needs both units or none. U+1F600 becomes D83D DE00, the
            // inverse of the decode above.
            if (n + 2 > N - 1)
                break;
            field[n++] = static_cast<char16>(0xD800 + ((c - 0x10000) >> 10));
            field[n++] = static_cast<char16>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    std::fill(field + n, field + N, char16(0));
}

template <typename To, std::size_t N, typename From, std::size_t M>
void copyField(To (&to)[N], const From (&from)[M])
{
    // The source is read to its full width M, so a field without a terminating zero is still
    // bounded. Same-type copies also pass through, which replaces malformed input with U+FFFD.
    encode(to, decode(from, M));
}

// The two record versions a factory answers, filled from either one.
void fill(PClassInfoW& to, const PClassInfo2& from)
{
    // The class ID, cardinality and flags are binary and copied as they are. Only the text fields
    // are converted.
    std::memcpy(to.cid, from.cid, sizeof(TUID));
    to.cardinality = from.cardinality;
    copyField(to.category, from.category);
    copyField(to.name, from.name);
    to.classFlags = from.classFlags;
    copyField(to.subCategories, from.subCategories);
    copyField(to.vendor, from.vendor);
    copyField(to.version, from.version);
    copyField(to.sdkVersion, from.sdkVersion);
}

void fill(PClassInfo2& to, const PClassInfoW& from)
{
    std::memcpy(to.cid, from.cid, sizeof(TUID));
    to.cardinality = from.cardinality;
    copyField(to.category, from.category);
    copyField(to.name, from.name);
    to.classFlags = from.classFlags;
    copyField(to.subCategories, from.subCategories);
    copyField(to.vendor, from.vendor);
    copyField(to.version, from.version);
    copyField(to.sdkVersion, from.sdkVersion);
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info)
{
    // The vendor, url and email fields are converted UTF-8 to UTF-8, so the stored copy holds
    // whole characters and ends in zero.
    copyField(factoryInfo_.vendor, info.vendor);
    copyField(factoryInfo_.url, info.url);
    copyField(factoryInfo_.email, info.email);
    factoryInfo_.flags = info.flags;
}

CPluginFactory::~CPluginFactory()
{
    // Only clears the global when it points to this object, so a different factory stored there is
    // left alone.
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction createFunc, void* context)
{
    return info && addFilled(
                       [info](ClassEntry& entry) {
                           // A PClassInfo has no flags, subcategories, vendor or versions. Those
                           // fields stay zero from the value-initialised entry, and info16 is then
                           // derived from info8.
                           std::memcpy(entry.info8.cid, info->cid, sizeof(TUID));
                           entry.info8.cardinality = info->cardinality;
                           copyField(entry.info8.category, info->category);
                           copyField(entry.info8.name, info->name);
                           fill(entry.info16, entry.info8);
                       },
                       createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context)
{
    return info && addFilled(
                       [info](ClassEntry& entry) {
                           // The given record is converted first and the other version is derived
                           // from it.
                           fill(entry.info16, *info);
                           fill(entry.info8, entry.info16);
                       },
                       createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context)
{
    return info && addFilled(
                       [info](ClassEntry& entry) {
                           fill(entry.info8, *info);
                           fill(entry.info16, entry.info8);
                       },
                       createFunc, context);
}

template <class Fill>
bool CPluginFactory::addFilled(const Fill& fillInfo, CreateFunction createFunc, void* context)
{
    try {
        // Value-initialised, so any field the filler skips is zero. Exceptions from string
        // allocation during conversion are turned into false below.
        ClassEntry entry{};
        fillInfo(entry);
        entry.create = createFunc;
        entry.context = context;
        return add(std::move(entry));
    } catch (...) {
        return false;
    }
}

bool CPluginFactory::add(ClassEntry&& entry)
{
    // Duplicates are detected by comparing the full 16-byte class ID against each stored record in
    // turn.
    if (!entry.create || isClassRegistered(FUID::fromTUID(entry.info8.cid)))
        return false;
    classes_.push_back(std::move(entry));
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    return std::any_of(classes_.begin(), classes_.end(), [&](const ClassEntry& entry) {
        return std::memcmp(entry.info8.cid, cid.toTUID(), sizeof(TUID)) == 0;
    });
}

void CPluginFactory::removeAllClasses()
{
    classes_.clear();
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
    // Negative and past-the-end indices both give null, which the getters report as
    // kInvalidArgument.
    if (index < 0 || static_cast<std::size_t>(index) >= classes_.size())
        return nullptr;
    return &classes_[static_cast<std::size_t>(index)];
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(classes_.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    // PClassInfo's leading fields are filled from info8 using PClassInfo's own field sizes.
    std::memcpy(info->cid, entry->info8.cid, sizeof(TUID));
    info->cardinality = entry->info8.cardinality;
    std::memcpy(info->category, entry->info8.category, sizeof(info->category));
    std::memcpy(info->name, entry->info8.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    *info = entry->info8;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    *info = entry->info16;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    const auto entry = std::find_if(classes_.begin(), classes_.end(), [&](const ClassEntry& e) {
        // cid is read as 16 raw bytes, the size of a TUID.
        return std::memcmp(e.info8.cid, cid, sizeof(TUID)) == 0;
    });
    if (entry == classes_.end())
        return kNoInterface;

    // The object's own reference is dropped once the interface holds one, so
    // an object without that interface goes at once.
    try {
        FUnknown* instance = entry->create(entry->context);
        if (!instance)
            return kNoInterface;
        void* answer = nullptr;
        const tresult result = instance->queryInterface(iid, &answer);
        instance->release();
        if (result != kResultOk || !answer)
            return kNoInterface;
        *obj = answer;
        return kResultOk;
    } catch (const std::bad_alloc&) {
        // A bad_alloc from the create function or its object maps to kOutOfMemory; any other
        // exception maps to kInternalError.
        return kOutOfMemory;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
    // Always succeeds, also for null, which clears the module-wide context.
    setModuleHostContext(context);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!iid)
        return kInvalidArgument;
    // IPluginFactory3 derives in a single chain from IPluginFactory2, IPluginFactory and FUnknown,
    // so the one pointer serves all four IDs.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
    // The increment needs no ordering; the new count is returned.
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API CPluginFactory::release()
{
    // acq_rel makes every earlier use of the object by other threads visible before the delete on
    // the last release.
    const uint32 remaining = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

} // namespace Steinberg
