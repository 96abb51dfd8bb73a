// Owning sequence and set containers: KvVector, KvLinkedList, KvSetList, KvHashList.
#ifndef VORNIX_UTIL_VOIDLIST_H
#define VORNIX_UTIL_VOIDLIST_H

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vornix/util/Equators.h"
#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// A standard sequence or set that knows whether it owns its elements: when deleteValues
// is set, clear() and the destructor apply ValueDeletor to every element, and remove()
// to the element it takes out. The standard operations it inherits (push_back, insert,
// erase, iteration) never delete. Not synchronised: users that share one between threads
// take getMutex() around their compound operations. Not copyable.
template <typename T, typename Base, typename ValueDeletor>
class __KvList : public vornix::debug::VornixBase, public Base {
  public:
    using iterator = typename Base::iterator;

    explicit __KvList(bool deleteValues_ = true) : deleteValues(deleteValues_) {}
    ~__KvList() override { clear(); }
    __KvList(const __KvList&) = delete;
    __KvList& operator=(const __KvList&) = delete;

    bool getDeleteValues() const { return deleteValues; }
    void setDeleteValues(bool deleteValues_) { deleteValues = deleteValues_; }
    // The container's own recursive mutex, for its users.
    Mutex& getMutex() { return containerMutex; }

    // Empties the container; owned elements are deleted after they left it, so a
    // destructor that looks at the container sees it consistent.
    void clear() {
        Base taken;
        taken.swap(static_cast<Base&>(*this));
        if (deleteValues) {
            for (const T& value : taken) {
                ValueDeletor::doDelete(value);
            }
        }
    }

    // Erases the element at `position` and deletes it by the policy unless `keepValue`.
    // Returns the iterator after it.
    iterator remove(iterator position, bool keepValue = false) {
        T value = *position;
        iterator next = Base::erase(position);
        if (deleteValues && !keepValue) {
            ValueDeletor::doDelete(value);
        }
        return next;
    }

  protected:
    bool deleteValues;
    Mutex containerMutex;
};

// Ordered sequence of values.
template <typename T, typename ValueDeletor = Deletor::Dummy>
class KvVector : public __KvList<T, std::vector<T>, ValueDeletor> {
  public:
    using Super = __KvList<T, std::vector<T>, ValueDeletor>;
    explicit KvVector(bool deleteValues_ = true) : Super(deleteValues_) {}

    using Super::remove;
    // Erases the element at `index` and deletes it by the policy unless `keepValue`.
    // Requires: 0 <= index < size().
    void remove(size_t index, bool keepValue = false) {
        Super::remove(this->begin() + index, keepValue);
    }
    // Copies the elements into `out`, which has room for size() of them.
    void toArray(T* out) const {
        for (size_t i = 0; i < this->size(); ++i) {
            out[i] = (*this)[i];
        }
    }
};

// Linked sequence of values.
template <typename T, typename ValueDeletor = Deletor::Dummy>
class KvLinkedList : public __KvList<T, std::list<T>, ValueDeletor> {
  public:
    using Super = __KvList<T, std::list<T>, ValueDeletor>;
    explicit KvLinkedList(bool deleteValues_ = true) : Super(deleteValues_) {}
};

// Ordered set of values (no duplicates), ordered by Compare.
template <typename T, typename Compare = std::less<T>, typename ValueDeletor = Deletor::Dummy>
class KvSetList : public __KvList<T, std::set<T, Compare>, ValueDeletor> {
  public:
    using Super = __KvList<T, std::set<T, Compare>, ValueDeletor>;
    explicit KvSetList(bool deleteValues_ = true) : Super(deleteValues_) {}
};

// Hash set of values, hashed by Hash and compared by Equals.
template <typename T, typename Hash = std::hash<T>, typename Equals = std::equal_to<T>,
          typename ValueDeletor = Deletor::Dummy>
class VORNIX_API KvHashList
    : public __KvList<T, std::unordered_set<T, Hash, Equals>, ValueDeletor> {
  public:
    using Super = __KvList<T, std::unordered_set<T, Hash, Equals>, ValueDeletor>;
    explicit KvHashList(bool deleteValues_ = true) : Super(deleteValues_) {}
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_VOIDLIST_H
