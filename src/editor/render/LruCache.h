#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace talvor
{
/** A map that keeps what was used most recently within a budget: each value is inserted
    with its cost (bytes, or 1 for a count), and the values used longest ago go first when
    the costs would pass the budget. Key needs a Hash functor and operator==. */
template <typename Key, typename Value, typename Hash>
class LruCache
{
public:
    explicit LruCache (size_t budgetToKeep) : budget (budgetToKeep) {}

    /** The value, now the most recently used; null when there is none. */
    Value* find (const Key& key)
    {
        const auto found = index.find (key);
        if (found == index.end())
            return nullptr;

        entries.splice (entries.begin(), entries, found->second);
        return &found->second->value;
    }

    /** Keeps the value (replacing one under the same key) as the most recently used. */
    Value& insert (const Key& key, Value value, size_t cost)
    {
        erase (key);

        while (! entries.empty() && used + cost > budget)
        {
            used -= entries.back().cost;
            index.erase (entries.back().key);
            entries.pop_back();
        }

        entries.push_front ({ key, std::move (value), cost });
        used += cost;
        index.emplace (key, entries.begin());
        return entries.front().value;
    }

    void erase (const Key& key)
    {
        if (const auto found = index.find (key); found != index.end())
        {
            used -= found->second->cost;
            entries.erase (found->second);
            index.erase (found);
        }
    }

    void clear()
    {
        index.clear();
        entries.clear();
        used = 0;
    }

    size_t size() const noexcept { return entries.size(); }
    size_t cost() const noexcept { return used; }

private:
    struct Entry
    {
        Key key;
        Value value;
        size_t cost;
    };

    size_t budget;
    size_t used = 0;
    std::list<Entry> entries;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index;
};
} // namespace talvor
