// The headers that navigation keeps as units or hears from its parser, declared for the interfaces that pass
// them by reference: the parser's notification sink and the collection's visitor.
#pragma once

namespace SPL_TS {
class TSPacketHdr;
}
namespace SPL_PS {
class PSPackHeader;
}
namespace SPL_VES {
class VESSeqHdr;
class VESSeqExt;
class VESGop;
class VESPictureHdr;
class VESPictureCodingExt;
}  // namespace SPL_VES
namespace SPL_H264 {
class H264HdrSeqParSet;
class H264HdrPictParSet;
class H264HdrSEI;
class H264HdrSlice;
class H264HdrAccessUD;
}  // namespace SPL_H264
namespace SPL_MPEG4 {
class MPEG4HdrVisObjSeqStart;
class MPEG4HdrVidObj;
class MPEG4HdrVidObjLayer;
class MPEG4HdrVidObjPlane;
}  // namespace SPL_MPEG4
namespace SPL_H263 {
class H263HdrPicture;
}
namespace SPL_VC1 {
class VC1HdrEntryPoint;
class VC1HdrPictureLayer;
class VC1HdrSequenceLayer;
}  // namespace SPL_VC1
namespace SPL_AES {
class AESHdr;
}
namespace SPL_AC3 {
class AC3Hdr;
}
namespace SPL_AAC {
class AACHdr;
}
