// Owning map containers: KvHashMap, KvSet (ordered map) and KvMultiMap.
#ifndef VORNIX_UTIL_VOIDMAP_H
#define VORNIX_UTIL_VOIDMAP_H

#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vornix/util/Equators.h"
#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// A standard map that knows whether it owns its keys and its values: remove(), clear()
// and the destructor apply KeyDeletor to the keys when deleteKeys is set and ValueDeletor
// to the values when deleteValues is set. Both flags are true unless the constructor is
// told otherwise. The inherited standard operations never delete. Not synchronised:
// users that share one between threads take getMutex() around compound operations.
// Not copyable.
template <typename K, typename V, typename Base, typename KeyDeletor, typename ValueDeletor>
class __KvMap : public vornix::debug::VornixBase, public Base {
  public:
    using iterator = typename Base::iterator;

    explicit __KvMap(bool deleteKeys_ = true, bool deleteValues_ = true)
        : deleteKeys(deleteKeys_), deleteValues(deleteValues_) {}
    ~__KvMap() override { clear(); }
    __KvMap(const __KvMap&) = delete;
    __KvMap& operator=(const __KvMap&) = delete;

    bool getDeleteKeys() const { return deleteKeys; }
    bool getDeleteValues() const { return deleteValues; }
    void setDeleteKeys(bool deleteKeys_) { deleteKeys = deleteKeys_; }
    void setDeleteValues(bool deleteValues_) { deleteValues = deleteValues_; }
    // The container's own recursive mutex, for its users.
    Mutex& getMutex() { return containerMutex; }

    // Stores `value` under `key`. When the map owns keys or values, an entry under an
    // equal key is removed first (its key and value deleted by the policies, except a
    // key or value that is the very object being put); without ownership an existing
    // key keeps its first value and the caller keeps the new key and value.
    void put(K key, V value) {
        if (deleteKeys || deleteValues) {
            auto found = Base::find(key);
            if (found != Base::end()) {
                K oldKey = found->first;
                V oldValue = found->second;
                Base::erase(found);
                if (deleteKeys && !sameObject(oldKey, key)) {
                    KeyDeletor::doDelete(oldKey);
                }
                if (deleteValues && !sameObject(oldValue, value)) {
                    ValueDeletor::doDelete(oldValue);
                }
            }
        }
        Base::insert(std::make_pair(key, value));
    }

    // The value under `key`, or a null (default) value when the key is absent.
    V get(const K& key) const {
        auto found = Base::find(key);
        return found == Base::end() ? V() : found->second;
    }

    bool exists(const K& key) const { return Base::find(key) != Base::end(); }

    // Erases the entry under `key`; deletes its key unless `keepKey` (or the map does not
    // own keys), and its value likewise. Nothing happens for an absent key.
    void remove(const K& key, bool keepKey = false, bool keepValue = false) {
        auto found = Base::find(key);
        if (found != Base::end()) {
            removeAt(found, keepKey, keepValue);
        }
    }

    // Erases the entry at `position` as remove() does; returns the iterator after it.
    iterator removeAt(iterator position, bool keepKey = false, bool keepValue = false) {
        K oldKey = position->first;
        V oldValue = position->second;
        iterator next = Base::erase(position);
        if (deleteKeys && !keepKey) {
            KeyDeletor::doDelete(oldKey);
        }
        if (deleteValues && !keepValue) {
            ValueDeletor::doDelete(oldValue);
        }
        return next;
    }

    // Empties the map, deleting what it owns after the entries left it. A key or value
    // object stored in several entries is deleted once.
    void clear() {
        Base taken;
        taken.swap(static_cast<Base&>(*this));
        if (deleteKeys) {
            deleteEach<KeyDeletor>(taken,
                                   [](const auto& entry) -> const K& { return entry.first; });
        }
        if (deleteValues) {
            deleteEach<ValueDeletor>(taken,
                                     [](const auto& entry) -> const V& { return entry.second; });
        }
    }

  protected:
    bool deleteKeys;
    bool deleteValues;
    Mutex containerMutex;

  private:
    template <typename T>
    static bool sameObject(const T& a, const T& b) {
        if constexpr (std::is_pointer_v<T>) {
            return a == b;
        } else {
            return false;
        }
    }

    template <typename D, typename Taken, typename Pick>
    static void deleteEach(Taken& taken, Pick pick) {
        using Item = std::decay_t<decltype(pick(*taken.begin()))>;
        if constexpr (std::is_pointer_v<Item>) {
            std::unordered_set<const void*> seen;
            for (const auto& entry : taken) {
                Item item = pick(entry);
                if (item == nullptr || seen.insert(static_cast<const void*>(item)).second) {
                    D::doDelete(item);
                }
            }
        } else {
            for (const auto& entry : taken) {
                D::doDelete(pick(entry));
            }
        }
    }
};

// Hash map from key to value, hashed by Hash and compared by Equals.
template <typename K, typename V, typename Hash = std::hash<K>, typename Equals = std::equal_to<K>,
          typename KeyDeletor = Deletor::Dummy, typename ValueDeletor = Deletor::Dummy>
class VORNIX_API KvHashMap
    : public __KvMap<K, V, std::unordered_map<K, V, Hash, Equals>, KeyDeletor, ValueDeletor> {
  public:
    using Super = __KvMap<K, V, std::unordered_map<K, V, Hash, Equals>, KeyDeletor, ValueDeletor>;
    explicit KvHashMap(bool deleteKeys_ = true, bool deleteValues_ = true)
        : Super(deleteKeys_, deleteValues_) {}
};

// Ordered map from key to value (one value per key), ordered by Compare.
template <typename K, typename V, typename Compare = std::less<K>,
          typename KeyDeletor = Deletor::Dummy, typename ValueDeletor = Deletor::Dummy>
class VORNIX_API KvSet : public __KvMap<K, V, std::map<K, V, Compare>, KeyDeletor, ValueDeletor> {
  public:
    using Super = __KvMap<K, V, std::map<K, V, Compare>, KeyDeletor, ValueDeletor>;
    explicit KvSet(bool deleteKeys_ = true, bool deleteValues_ = true)
        : Super(deleteKeys_, deleteValues_) {}
};

// Ordered map allowing several values per key. put() always adds an entry; remove(key)
// erases every entry under the key.
template <typename K, typename V, typename Compare = std::less<K>,
          typename KeyDeletor = Deletor::Dummy, typename ValueDeletor = Deletor::Dummy>
class VORNIX_API KvMultiMap
    : public __KvMap<K, V, std::multimap<K, V, Compare>, KeyDeletor, ValueDeletor> {
  public:
    using Super = __KvMap<K, V, std::multimap<K, V, Compare>, KeyDeletor, ValueDeletor>;
    explicit KvMultiMap(bool deleteKeys_ = true, bool deleteValues_ = true)
        : Super(deleteKeys_, deleteValues_) {}

    void put(K key, V value) { this->insert(std::make_pair(key, value)); }

    void remove(const K& key, bool keepKey = false, bool keepValue = false) {
        auto range = this->equal_range(key);
        std::multimap<K, V, Compare> taken;
        for (auto it = range.first; it != range.second;) {
            taken.insert(*it);
            it = this->erase(it);
        }
        KvMultiMap holder(this->deleteKeys && !keepKey, this->deleteValues && !keepValue);
        static_cast<std::multimap<K, V, Compare>&>(holder).swap(taken);
        // holder's destructor deletes each distinct key and value once.
    }
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_VOIDMAP_H
