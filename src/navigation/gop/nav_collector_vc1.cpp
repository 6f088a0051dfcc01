/*
 * Numbers VC-1 pictures in decode order while the units are visited, then renumbers them for
 * display once the walk has ended. The sequence layer in force supplies the durations.
 */
#include "navigation/gop/nav_collector_vc1.h"

#include <memory>
#include <new>

#include "stream_parsing/vc1/vc1_hdr_entry_point.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"

namespace DMX {

void NavCollectorVC1::ResetState() {
  NavCollectorBase::ResetState();
  counter_ = 0;
}

void NavCollectorVC1::VisitVc1SequenceLayer(int64_t key, UnitOf<SPL_VC1::VC1HdrSequenceLayer>* unit) {
  NoteAccessUnitStart(key, *unit);
  sequence_ = unit->header;
}

void NavCollectorVC1::VisitVc1EntryPoint(int64_t key, UnitOf<SPL_VC1::VC1HdrEntryPoint>* unit) {
  NoteAccessUnitStart(key, *unit);
}

void NavCollectorVC1::VisitVc1Picture(int64_t key, UnitOf<SPL_VC1::VC1HdrPictureLayer>* unit) {
  auto* picture = new (std::nothrow) NavPictureVC1(unit->header, counter_);
  if (!picture) return;
  ++counter_;
  Place(picture, key, *unit);
  picture->duration = static_cast<int32_t>(sequence_.GetFrameDuration());
  gop_->AddPicture(picture);
}

// A B picture is shown before the reference picture decoded just ahead of it (SMPTE 421M, 8.4.1): the
// reference moves behind every B picture that follows it in decode order.
void NavCollectorVC1::ReorderDisplay() {
  // The GOP's map is keyed by display order, so renumbering its pictures in place would leave
  // stale keys. The copy is renumbered instead, and assigning it back files each picture under its
  // new order. Without memory for the copy, the GOP keeps decode order.
  std::unique_ptr<NavGopBase> copy(new (std::nothrow) NavGopBase(*gop_));
  if (!copy) return;
  NavPictureVC1* lastReference = nullptr;
  int32_t n = 0;
  for (NavPictureBase* base : *copy) {
    auto* picture = dynamic_cast<NavPictureVC1*>(base);
    if (!picture) {
      ++n;
      continue;
    }
    // The B picture takes the reference's number and the reference takes n. Decoded I P B B,
    // numbered 0 to 3: P moves from 1 to 2 and then to 3, which leaves I 0, B 1, B 2, P 3.
    if (lastReference && !SPL_VC1::VC1HdrPictureLayer::IsReference(picture)) {
      picture->SetDisplayOrder(lastReference->GetDisplayOrder());
      lastReference->SetDisplayOrder(n);
    } else {
      picture->SetDisplayOrder(n);
      lastReference = picture;
    }
    ++n;
  }
  *gop_ = *copy;
}

}  // namespace DMX
