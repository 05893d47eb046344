// Handle tables shared by both kits: images, fonts and sounds are reached by
// int handles that come from one of these tables.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// The free slots of a handle table, lowest first. A load takes the lowest
// freed slot before it adds one, so a table never holds more slots than were
// live at one time, however often things are loaded and freed.
class FreeSlots {
public:
    bool empty() const { return heap_.empty(); }
    size_t take() {
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<size_t>());
        size_t slot = heap_.back();
        heap_.pop_back();
        return slot;
    }
    void give(size_t slot) {
        heap_.push_back(slot);
        std::push_heap(heap_.begin(), heap_.end(), std::greater<size_t>());
    }
    void clear() { std::vector<size_t>().swap(heap_); }

private:
    std::vector<size_t> heap_;  // a min-heap
};

// A table of entries reached by handle. Handle h lives at slot h - 1, so 0 is
// never a handle. A removed entry is dropped at once (its slot is set to T{})
// and its slot is given to the next add, lowest first: a handle must not be
// used once removed, as it may name something else by then.
template <typename T>
class HandleTable {
public:
    // Stores the entry in the lowest freed slot, or in a new one at the end,
    // and gives its handle.
    int add(T entry) {
        size_t slot;
        if (!free_.empty()) {
            slot = free_.take();
            entries_[slot] = std::move(entry);
            live_[slot] = true;
        } else {
            slot = entries_.size();
            entries_.push_back(std::move(entry));
            live_.push_back(true);
        }
        ++live_count_;
        return static_cast<int>(slot) + 1;
    }

    // The live entry of a handle; null for 0, a negative or unknown handle
    // and a removed one.
    T* find(int handle) {
        if (handle <= 0 || static_cast<size_t>(handle) > entries_.size()) return nullptr;
        size_t slot = static_cast<size_t>(handle) - 1;
        return live_[slot] ? &entries_[slot] : nullptr;
    }
    const T* find(int handle) const { return const_cast<HandleTable*>(this)->find(handle); }

    // Drops the entry and frees its slot; false (and nothing freed) when the
    // handle names no live entry, so a second remove frees nothing.
    bool remove(int handle) {
        if (!find(handle)) return false;
        size_t slot = static_cast<size_t>(handle) - 1;
        entries_[slot] = T{};
        live_[slot] = false;
        --live_count_;
        free_.give(slot);
        return true;
    }

    // Drops every entry and gives back the memory; handles start again at 1.
    void clear() {
        std::vector<T>().swap(entries_);
        std::vector<bool>().swap(live_);
        free_.clear();
        live_count_ = 0;
    }

    // Calls fn(entry) for each live entry.
    template <typename Fn>
    void for_each(Fn fn) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (live_[i]) fn(entries_[i]);
        }
    }

    size_t slot_count() const { return entries_.size(); }  // live or free
    size_t live_count() const { return live_count_; }

private:
    std::vector<T> entries_;
    std::vector<bool> live_;
    FreeSlots free_;
    size_t live_count_ = 0;
};
