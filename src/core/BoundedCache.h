#pragma once

#include <QHash>
#include <QtGlobal>
#include <list>
#include <utility>

namespace pelorin {

// A map that forgets its least recently used entries as soon as it holds more than a number of
// them or more than a number of bytes, each entry weighing what its owner says it does. Reading
// an entry makes it the most recently used. Not thread-safe: its owner locks around it.
template <typename Key, typename Value> class BoundedCache {
public:
    struct Limits {
        qsizetype maxEntries = 0;
        qsizetype maxBytes = 0;
    };

    explicit BoundedCache(Limits limits)
        : limits_(limits)
    {
    }
    // A copy has an index of its own into its own entries.
    BoundedCache(const BoundedCache &other)
        : limits_(other.limits_)
        , entries_(other.entries_)
        , bytes_(other.bytes_)
    {
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
            index_.insert(entry->key, entry);
    }
    BoundedCache &operator=(const BoundedCache &other)
    {
        if (this != &other)
            *this = BoundedCache(other);
        return *this;
    }
    // Moved, the entries keep their places and the index stays right.
    BoundedCache(BoundedCache &&) noexcept = default;
    BoundedCache &operator=(BoundedCache &&) noexcept = default;
    ~BoundedCache() = default;

    // The value, now the most recently used; nullptr when absent.
    const Value *find(const Key &key)
    {
        const auto found = index_.constFind(key);
        if (found == index_.cend())
            return nullptr;
        entries_.splice(entries_.begin(), entries_, *found);
        return &(*found)->value;
    }
    bool contains(const Key &key) const { return index_.contains(key); }

    // Stores `value` (replacing an earlier one), weighing `bytes`, then forgets the least
    // recently used entries past the limits. A value heavier than all the bytes allowed is not
    // kept at all.
    void insert(const Key &key, Value value, qsizetype bytes)
    {
        remove(key);
        if (bytes > limits_.maxBytes || limits_.maxEntries <= 0)
            return;
        entries_.push_front(Entry{key, std::move(value), bytes});
        index_.insert(key, entries_.begin());
        bytes_ += bytes;
        while (qsizetype(entries_.size()) > limits_.maxEntries || bytes_ > limits_.maxBytes) {
            bytes_ -= entries_.back().bytes;
            index_.remove(entries_.back().key);
            entries_.pop_back();
        }
    }

    bool remove(const Key &key)
    {
        const auto found = index_.constFind(key);
        if (found == index_.cend())
            return false;
        bytes_ -= (*found)->bytes;
        entries_.erase(*found);
        index_.erase(found);
        return true;
    }

    void clear()
    {
        entries_.clear();
        index_.clear();
        bytes_ = 0;
    }

    qsizetype size() const { return qsizetype(entries_.size()); }
    // What the entries weigh together, by their owner's count.
    qsizetype bytes() const { return bytes_; }
    Limits limits() const { return limits_; }

private:
    struct Entry {
        Key key;
        Value value;
        qsizetype bytes;
    };
    using Entries = std::list<Entry>;

    Limits limits_;
    Entries entries_; // the most recently used first
    QHash<Key, typename Entries::iterator> index_;
    qsizetype bytes_ = 0;
};

} // namespace pelorin
