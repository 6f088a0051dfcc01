// The ownership graph with its registering allocation, stream descriptors, and state notification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_parsing/core/base_relation.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"

namespace SPL {
namespace {

// Null outside a LogScope, in which case nodes log nothing.
std::vector<std::string>* gLog = nullptr;

// A graph member that logs its release and its destruction, so that a test can compare the exact
// order of both.
struct Node : BaseRelation {
  explicit Node(std::string n) : name(std::move(n)) {}
  ~Node() override {
    if (gLog) gLog->push_back("delete " + name);
  }
  void Release() override {
    if (gLog) gLog->push_back("release " + name);
    // This call deletes a node that owns itself, so the name is logged before it and no member may
    // be touched after it. Logging first also puts a parent's line ahead of its children's.
    BaseRelation::Release();
  }
  std::string name;
};

struct LogScope {
  std::vector<std::string> log;
  LogScope() { gLog = &log; }
  // The destructor body runs before the log member is destroyed, so gLog never points at a dead
  // vector.
  ~LogScope() { gLog = nullptr; }
};

TEST(BaseRelation, OnlyHeapMembersOwnThemselves) {
  Node local("local");
  EXPECT_FALSE(local.IsSelfOwned());
  Node* heap = new Node("heap");
  EXPECT_TRUE(heap->IsSelfOwned());
  // The allocation registers the new block and the constructor uses that registration up, so none
  // is left for a later object to claim by mistake.
  EXPECT_EQ(BaseRelation::GetPendingRegistrations(), 0u);
  struct Holder {
    Node member{"member"};
  };
  auto* holder = new Holder;  // ordinary allocation: its member is not registered
  // The member lives inside the holder's block and dies with it; if it counted as self-owned, a
  // release would delete memory that was never allocated on its own.
  EXPECT_FALSE(holder->member.IsSelfOwned());
  delete holder;
  heap->Release();
}

TEST(BaseRelation, ReleaseTakesTheNewestChildFirst) {
  LogScope scope;
  Node parent("parent");
  for (const char* n : {"A", "B", "C"}) parent.AddChild(new Node(n));
  // The parent is a local, so it is released but not deleted, and the log has no delete line for
  // it at this point. Each heap child is released and deleted before the next older one is
  // touched.
  parent.Release();
  const std::vector<std::string> expected = {"release parent", "release C", "delete C", "release B",
                                             "delete B",       "release A", "delete A"};
  EXPECT_EQ(scope.log, expected);
  EXPECT_TRUE(parent.GetChildren().empty());
  parent.Release();  // a second release of a survivor does no harm
}

TEST(BaseRelation, ASharedChildLeavesEveryParent) {
  LogScope scope;
  Node first("first"), second("second");
  Node* child = new Node("child");
  first.AddChild(child);
  first.AddChild(child);  // once only
  second.AddChild(child);
  EXPECT_EQ(first.GetChildren().size(), 1u);
  EXPECT_EQ(child->GetParents().size(), 2u);
  // Releasing the first parent deletes the child, which must also vanish from the second parent's
  // list. Otherwise that list would keep a dangling pointer and release it again.
  first.Release();
  EXPECT_TRUE(second.GetChildren().empty());
  EXPECT_EQ(scope.log.back(), "delete child");
  second.RemoveChild(child);  // absent: nothing
}

TEST(BaseRelation, RemoveChildUnlinksWithoutReleasing) {
  // Declared before the child, the parent is destroyed after it. That order matters because the
  // child still lists the parent when it is destroyed.
  Node parent("parent");
  Node child("child");
  parent.AddChild(&child);
  parent.RemoveChild(&child);
  EXPECT_TRUE(parent.GetChildren().empty());
  EXPECT_EQ(child.GetParents().size(), 1u);  // the child's own list is not changed
}

// Counts destructions in an int owned by the test, which must outlive the descriptor.
struct CountingDescriptor : BaseStreamDetector {
  explicit CountingDescriptor(int* deaths) : deaths_(deaths) {}
  ~CountingDescriptor() override { ++*deaths_; }
  int* deaths_;
};

TEST(BaseStream, OwnsItsDescriptor) {
  int deaths = 0;
  {
    // The stream takes over the heap descriptor and deletes it at the end of this block; the count
    // of exactly 1 rules out both a leak and a second delete.
    BaseStream s(StreamKey(0, 0xE0, 0, 0, 0), new CountingDescriptor(&deaths));
    EXPECT_NE(s.GetDescriptor(), nullptr);
    EXPECT_EQ(s.GetKey()->stream_id, 0xE0);
    s.SetKey(StreamKey(1, 0, 0, 0x100, 1));
    EXPECT_EQ(s.GetKey()->PID, 0x100u);
    EXPECT_EQ(s.GetInnerStream(), nullptr);
  }
  EXPECT_EQ(deaths, 1);
  BaseStream empty;
  EXPECT_EQ(empty.GetDescriptor(), nullptr);
}

TEST(BaseStreamDetector, CopiesTravelOnlyFromDetectedDescriptors) {
  BaseStreamDetector found;
  const uint8_t bytes[] = {0, 0, 1, 0xB3, 9};
  found.SetHeaderBytes(bytes, sizeof bytes);
  found.SetDetected(true);
  BaseStreamDetector copy(found);
  EXPECT_TRUE(copy.IsDetected());
  ASSERT_EQ(copy.GetHeaderByteCount(), sizeof bytes);
  // The copy has its own block of bytes, so neither descriptor depends on the other's lifetime.
  EXPECT_NE(copy.GetHeaderBytes(), found.GetHeaderBytes());
  EXPECT_EQ(copy.GetHeaderBytes()[3], 0xB3);

  BaseStreamDetector fresh;
  // Assignment is therefore not a full overwrite: a descriptor once detected stays so until Reset,
  // even though its header bytes are gone.
  copy = fresh;  // from an undetected one: no bytes, the flag stays
  EXPECT_EQ(copy.GetHeaderByteCount(), 0u);
  EXPECT_EQ(copy.GetHeaderBytes(), nullptr);
  EXPECT_TRUE(copy.IsDetected());
  copy.Reset();
  EXPECT_FALSE(copy.IsDetected());
  // A size of 0 clears the stored bytes even though the pointer passed is valid.
  found.SetHeaderBytes(bytes, 0);
  EXPECT_EQ(found.GetHeaderBytes(), nullptr);
}

// The values matter: 0 and 1 are the state codes, and they select the bits of a listener's mask.
enum class Toy { kFirst, kSecond };

// Logs each call as name, colon, state number and an event mark, for example L1:1+event.
struct Recorder : BaseNotify {
  Recorder(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnNotify(StreamStateHelper* source) override {
    // The cast is unchecked and holds only because recorders are added to StreamState<Toy> objects
    // alone.
    auto* state = static_cast<StreamState<Toy>*>(source);
    log_->push_back(name_ + ":" + std::to_string(static_cast<int>(state->GetState())) +
                    (source->GetEvent() ? "+event" : ""));
  }
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(StreamState, NotifiesListenersInOrder) {
  std::vector<std::string> log;
  StreamState<Toy> state;
  state.SetState(Toy::kFirst, nullptr);  // nobody listens: nothing happens
  Recorder l1(&log, "L1"), l2(&log, "L2");
  state.AddListener(&l1);
  state.AddListener(&l2);
  // Adding a listener twice neither calls it twice nor changes its place, as the log below shows.
  state.AddListener(&l1);
  BaseEvent event;
  state.SetState(Toy::kSecond, &event);
  EXPECT_EQ(log, (std::vector<std::string>{"L1:1+event", "L2:1+event"}));
  EXPECT_EQ(state.GetStateCode(), 1);
  state.RemoveListener(&l1);
  // Removing a listener that is already gone does nothing.
  state.RemoveListener(&l1);
  log.clear();
  state.SetState(Toy::kFirst, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"L2:0"}));
}

// A listener hears only the states it asked for; what it asks for may change, and whether a state is
// heard at all follows every such change.
TEST(StreamState, ListenersHearTheirStatesOnly) {
  std::vector<std::string> log;
  StreamState<Toy> state;
  Recorder first(&log, "F"), second(&log, "S");
  // Bit n of the mask stands for state code n, so this listener hears kFirst only.
  state.AddListener(&first, 1u << 0);
  EXPECT_TRUE(state.Wants(0));
  EXPECT_FALSE(state.Wants(1));
  state.SetState(Toy::kSecond, nullptr);
  EXPECT_TRUE(log.empty());
  state.AddListener(&second, 1u << 1);
  EXPECT_TRUE(state.Wants(1));
  state.SetState(Toy::kSecond, nullptr);
  state.SetState(Toy::kFirst, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"S:1", "F:0"}));
  log.clear();
  // The new mask replaces the old one instead of adding to it. With the second listener gone as
  // well, nobody wants state 0 any more, and the combined answer of Wants must drop it.
  state.SetListenerStates(&first, 1u << 1);
  state.RemoveListener(&second);
  EXPECT_FALSE(state.Wants(0));
  state.SetState(Toy::kFirst, nullptr);
  state.SetState(Toy::kSecond, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"F:1"}));
  state.RemoveListener(&first);
  EXPECT_FALSE(state.Wants(1));
  EXPECT_FALSE(state.HasListeners());
}

}  // namespace
}  // namespace SPL
