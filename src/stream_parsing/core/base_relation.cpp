#include "stream_parsing/core/base_relation.h"

#include <algorithm>
#include <list>
#include <new>

#include "stream_parsing/core/critical_section.h"

namespace SPL {
namespace {

// The process-wide list of registered blocks and the object-list lock, the library's only lock. Both are
// made on first use and destroyed once at exit, the list before the lock; the blocks the list still names
// are never touched. A graph object made or deleted later in the exit (by another static's destructor)
// finds them gone and is allocated plainly.
bool gRegistrationsGone = false;

struct Registrations {
  ~Registrations() { gRegistrationsGone = true; }
  CriticalSection lock;
  std::list<void*> blocks;
};

Registrations& TheRegistrations() {
  static Registrations registrations;
  return registrations;
}

// Removes the entry for block; true when there was one.
bool Unregister(void* block) {
  if (gRegistrationsGone) return false;
  Registrations& r = TheRegistrations();
  AutoLock hold(&r.lock);
  const auto it = std::find(r.blocks.begin(), r.blocks.end(), block);
  if (it == r.blocks.end()) return false;
  r.blocks.erase(it);
  return true;
}

template <class T>
void Unlink(std::vector<T*>& list, T* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void* BaseRelation::operator new(std::size_t size) noexcept {
  void* block = ::operator new(size, std::nothrow);
  if (!block || gRegistrationsGone) return block;
  Registrations& r = TheRegistrations();
  AutoLock hold(&r.lock);
  try {
    r.blocks.push_back(block);
  } catch (...) {
    ::operator delete(block);
    return nullptr;
  }
  return block;
}

void BaseRelation::operator delete(void* block) noexcept {
  // A constructor that did not complete never claimed its block: drop the entry, or a later object at the
  // same address would take it for its own.
  Unregister(block);
  ::operator delete(block);
}

BaseRelation::BaseRelation() { selfOwned_ = Unregister(this); }

uint32_t BaseRelation::GetPendingRegistrations() {
  Registrations& r = TheRegistrations();
  AutoLock hold(&r.lock);
  return static_cast<uint32_t>(r.blocks.size());
}

void BaseRelation::Release() {
  while (!children_.empty()) {
    BaseRelation* child = children_.back();
    children_.pop_back();
    child->Release();
  }
  // Detached parents are forgotten, so that a surviving (embedded) object never calls back into a parent
  // that may be gone by its next Release.
  std::vector<BaseRelation*> parents;
  parents.swap(parents_);
  for (BaseRelation* parent : parents) parent->RemoveChild(this);
  if (selfOwned_) delete this;
}

void BaseRelation::RemoveChild(BaseRelation* child) { Unlink(children_, child); }

void BaseRelation::AddChild(BaseRelation* child) {
  if (!child || std::find(children_.begin(), children_.end(), child) != children_.end()) return;
  try {
    children_.push_back(child);
    child->AddParent(this);
  } catch (...) {
    // No room for the link. A member that no parent holds yet would be lost: it is released here, as a
    // parent would have released it, and the failure goes on to the caller.
    if (!children_.empty() && children_.back() == child) children_.pop_back();
    if (child->parents_.empty()) child->Release();
    throw;
  }
}

void BaseRelation::AddParent(BaseRelation* parent) {
  if (!parent || std::find(parents_.begin(), parents_.end(), parent) != parents_.end()) return;
  parents_.push_back(parent);
}

}  // namespace SPL
