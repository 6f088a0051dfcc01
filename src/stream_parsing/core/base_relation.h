// The ownership graph under every library stream, detector and PID stream. A member made on the heap with
// `new` is registered and owns itself: Release deletes it after releasing its children (newest first) and
// detaching it from its parents. Embedded and local members are owned by whoever holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace SPL {

class BaseRelation {
 public:
  BaseRelation();
  virtual ~BaseRelation() = default;
  BaseRelation(const BaseRelation&) = delete;
  BaseRelation& operator=(const BaseRelation&) = delete;

  // The registering allocation: every heap creation of a graph member. Null when memory is exhausted (no
  // object is constructed then). BaseRelation must be the first base, so that the object's address is the
  // block's address.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  // Releases the children, newest first; detaches from every parent; deletes itself when self-owned (the
  // caller must not touch it afterwards). An object that is not self-owned survives, with no children.
  virtual void Release();
  // Unlinks the child without releasing it. Containers override it to drop the child from their own maps
  // too, and then call this.
  virtual void RemoveChild(BaseRelation* child);
  // Links the child. When memory runs out for the link (std::bad_alloc), a child that had no parent is
  // released before the exception goes on, so a freshly made member handed over is never lost.
  virtual void AddChild(BaseRelation* child);
  virtual void AddParent(BaseRelation* parent);

  bool IsSelfOwned() const { return selfOwned_; }
  const std::vector<BaseRelation*>& GetChildren() const { return children_; }
  const std::vector<BaseRelation*>& GetParents() const { return parents_; }

  // Registered blocks not yet claimed by a constructor (for tests of the allocation itself).
  static uint32_t GetPendingRegistrations();

 private:
  std::vector<BaseRelation*> children_;  // in the order added, no duplicates
  std::vector<BaseRelation*> parents_;   // in the order added, no duplicates
  bool selfOwned_ = false;
};

// Holds a freshly made graph member until a parent links it: a holder let go first releases the member,
// as its parent would have, so that a failure between making and linking loses nothing.
struct ReleaseMember {
  void operator()(BaseRelation* member) const { member->Release(); }
};
template <class T>
using MemberPtr = std::unique_ptr<T, ReleaseMember>;

}  // namespace SPL
