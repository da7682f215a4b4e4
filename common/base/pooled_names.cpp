#include "common/base/pooled_names.h"

#include <cmath>
#include <string>

namespace torva::nexory::names {
namespace {

// The pool's and the Identifier's members are reached through explicit
// instantiation, which the language exempts from access checks: a framework
// that renames them fails the build, not the program.
template <typename Tag, typename Tag::type member>
struct Reach {
    friend typename Tag::type memberOf(Tag) { return member; }
};
struct PoolStrings {
    using type = juce::Array<juce::String> juce::StringPool::*;
    friend type memberOf(PoolStrings);
};
struct PoolLock {
    using type = juce::CriticalSection juce::StringPool::*;
    friend type memberOf(PoolLock);
};
struct PoolCollection {
    using type = void (juce::StringPool::*)();
    friend type memberOf(PoolCollection);
};
struct IdentifierName {
    using type = juce::String juce::Identifier::*;
    friend type memberOf(IdentifierName);
};
template struct Reach<PoolStrings, &juce::StringPool::strings>;
template struct Reach<PoolLock, &juce::StringPool::lock>;
template struct Reach<PoolCollection, &juce::StringPool::garbageCollectIfNeeded>;
template struct Reach<IdentifierName, &juce::Identifier::name>;

// The pool's own order: the characters the framework decodes, compared as
// numbers. For UTF-8 that is the order of the bytes, but a name that other
// code made of bytes that are no UTF-8 decodes otherwise (ff 80 reads as
// U+03C0) and sits where its characters put it; a merge by bytes would put
// names around it out of order and the framework's search would miss them.
// `name` is valid UTF-8, so decoding it never reads past its end.
int poolOrder(std::string_view name, const char* pooled) {
    const char* mine = name.data();
    const char* const end = mine + name.size();
    for (;;) {
        const unsigned a = mine < end ? static_cast<unsigned char>(*mine) : 0u;
        const unsigned b = static_cast<unsigned char>(*pooled);
        if (a < 0x80 && b < 0x80) {  // one character each
            if (a != b) return a < b ? -1 : 1;
            if (a == 0) return 0;
            ++mine;
            ++pooled;
            continue;
        }
        juce::juce_wchar c1 = 0;
        if (mine < end) {
            juce::CharPointer_UTF8 at(mine);
            c1 = at.getAndAdvance();
            mine = at.getAddress();
        }
        juce::CharPointer_UTF8 at(pooled);
        const juce::juce_wchar c2 = at.getAndAdvance();
        pooled = at.getAddress();
        if (const int order = juce::CharacterFunctions::compare(c1, c2)) return order;
        if (c1 == 0) return 0;
    }
}

}  // namespace

std::vector<juce::Identifier> pooledIdentifiers(const std::vector<std::string_view>& names) {
    juce::StringPool& pool = juce::StringPool::getGlobalPool();
    const juce::ScopedLock hold(pool.*memberOf(PoolLock{}));
    // Collected when due, as the framework does whenever it pools a name.
    (pool.*memberOf(PoolCollection{}))();
    juce::Array<juce::String>& pooled = pool.*memberOf(PoolStrings{});
    const int size = pooled.size();
    const auto before = [&pooled](int i, std::string_view name) {
        return poolOrder(name, pooled.getReference(i).toRawUTF8()) > 0;
    };

    // Where each name is or would go: for many names one walk along the
    // pool, for a few a search each, from where the last name went.
    std::vector<juce::String> strings(names.size());
    struct Missing {
        std::size_t name;
        int before;
    };
    std::vector<Missing> missing;
    const bool walk = static_cast<double>(names.size()) * std::log2(size + 2.0) > size;
    int at = 0;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (walk) {
            while (at < size && before(at, names[n])) ++at;
        } else {
            int count = size - at;
            while (count > 0) {
                const int half = count / 2;
                if (before(at + half, names[n])) {
                    at += half + 1;
                    count -= half + 1;
                } else {
                    count = half;
                }
            }
        }
        if (at < size && poolOrder(names[n], pooled.getReference(at).toRawUTF8()) == 0)
            strings[n] = pooled.getReference(at);
        else
            missing.push_back({n, at});
    }

    // The new names merged in from the back: each pooled string moves once.
    if (!missing.empty()) {
        pooled.resize(size + static_cast<int>(missing.size()));
        int from = size;
        int to = pooled.size();
        for (auto m = missing.rbegin(); m != missing.rend(); ++m) {
            while (from > m->before) pooled.getReference(--to) = std::move(pooled.getReference(--from));
            const std::string_view name = names[m->name];
            strings[m->name] = juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
            pooled.getReference(--to) = strings[m->name];
        }
    }

    std::vector<juce::Identifier> identifiers(names.size());
    for (std::size_t n = 0; n < names.size(); ++n) identifiers[n].*memberOf(IdentifierName{}) = std::move(strings[n]);
    return identifiers;
}

}  // namespace torva::nexory::names
