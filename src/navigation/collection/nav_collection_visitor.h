// The double dispatch over collection units: a unit hands itself to the visitor operation of its header
// kind, so that a GOP collector sees typed headers without testing kinds. Every operation does nothing
// unless a collector overrides it.
#pragma once

#include <cstdint>

#include "navigation/collection/nav_collection.h"
#include "navigation/collection/unit_headers_fwd.h"

namespace DMX {

template <typename H>
using UnitOf = NavCollectionUnitTemplate<H>;

class NavCollectionVisitor {
 public:
  virtual ~NavCollectionVisitor() = default;

  virtual void VisitUnit(int64_t, NavCollectionUnit*) {}
  virtual void VisitSequenceHeader(int64_t, UnitOf<SPL_VES::VESSeqHdr>*) {}
  virtual void VisitSequenceExtension(int64_t, UnitOf<SPL_VES::VESSeqExt>*) {}
  virtual void VisitGopHeader(int64_t, UnitOf<SPL_VES::VESGop>*) {}
  virtual void VisitPictureHeader(int64_t, UnitOf<SPL_VES::VESPictureHdr>*) {}
  virtual void VisitPictureCodingExtension(int64_t, UnitOf<SPL_VES::VESPictureCodingExt>*) {}
  virtual void VisitSeqParameterSet(int64_t, UnitOf<SPL_H264::H264HdrSeqParSet>*) {}
  virtual void VisitPicParameterSet(int64_t, UnitOf<SPL_H264::H264HdrPictParSet>*) {}
  virtual void VisitSei(int64_t, UnitOf<SPL_H264::H264HdrSEI>*) {}
  virtual void VisitSlice(int64_t, UnitOf<SPL_H264::H264HdrSlice>*) {}
  virtual void VisitAccessUnitDelimiter(int64_t, UnitOf<SPL_H264::H264HdrAccessUD>*) {}
  virtual void VisitVideoObjectLayer(int64_t, UnitOf<SPL_MPEG4::MPEG4HdrVidObjLayer>*) {}
  virtual void VisitVideoObjectPlane(int64_t, UnitOf<SPL_MPEG4::MPEG4HdrVidObjPlane>*) {}
  virtual void VisitH263Picture(int64_t, UnitOf<SPL_H263::H263HdrPicture>*) {}
  virtual void VisitVc1EntryPoint(int64_t, UnitOf<SPL_VC1::VC1HdrEntryPoint>*) {}
  virtual void VisitVc1Picture(int64_t, UnitOf<SPL_VC1::VC1HdrPictureLayer>*) {}
  virtual void VisitVc1SequenceLayer(int64_t, UnitOf<SPL_VC1::VC1HdrSequenceLayer>*) {}

  // The overload set that a typed unit's Accept resolves against; a header without an operation of its own
  // (the MPEG-4 sequence and object headers, the audio frame headers) reaches VisitUnit.
  void Visit(int64_t k, UnitOf<SPL_VES::VESSeqHdr>* u) { VisitSequenceHeader(k, u); }
  void Visit(int64_t k, UnitOf<SPL_VES::VESSeqExt>* u) { VisitSequenceExtension(k, u); }
  void Visit(int64_t k, UnitOf<SPL_VES::VESGop>* u) { VisitGopHeader(k, u); }
  void Visit(int64_t k, UnitOf<SPL_VES::VESPictureHdr>* u) { VisitPictureHeader(k, u); }
  void Visit(int64_t k, UnitOf<SPL_VES::VESPictureCodingExt>* u) { VisitPictureCodingExtension(k, u); }
  void Visit(int64_t k, UnitOf<SPL_H264::H264HdrSeqParSet>* u) { VisitSeqParameterSet(k, u); }
  void Visit(int64_t k, UnitOf<SPL_H264::H264HdrPictParSet>* u) { VisitPicParameterSet(k, u); }
  void Visit(int64_t k, UnitOf<SPL_H264::H264HdrSEI>* u) { VisitSei(k, u); }
  void Visit(int64_t k, UnitOf<SPL_H264::H264HdrSlice>* u) { VisitSlice(k, u); }
  void Visit(int64_t k, UnitOf<SPL_H264::H264HdrAccessUD>* u) { VisitAccessUnitDelimiter(k, u); }
  void Visit(int64_t k, UnitOf<SPL_MPEG4::MPEG4HdrVidObjLayer>* u) { VisitVideoObjectLayer(k, u); }
  void Visit(int64_t k, UnitOf<SPL_MPEG4::MPEG4HdrVidObjPlane>* u) { VisitVideoObjectPlane(k, u); }
  void Visit(int64_t k, UnitOf<SPL_H263::H263HdrPicture>* u) { VisitH263Picture(k, u); }
  void Visit(int64_t k, UnitOf<SPL_VC1::VC1HdrEntryPoint>* u) { VisitVc1EntryPoint(k, u); }
  void Visit(int64_t k, UnitOf<SPL_VC1::VC1HdrPictureLayer>* u) { VisitVc1Picture(k, u); }
  void Visit(int64_t k, UnitOf<SPL_VC1::VC1HdrSequenceLayer>* u) { VisitVc1SequenceLayer(k, u); }
  template <typename H>
  void Visit(int64_t k, UnitOf<H>* u) {
    VisitUnit(k, u);
  }
};

template <typename Header>
void NavCollectionUnitTemplate<Header>::Accept(int64_t key, NavCollectionVisitor* visitor) {
  visitor->Visit(key, this);
}

}  // namespace DMX
