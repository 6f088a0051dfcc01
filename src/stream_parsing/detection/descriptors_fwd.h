// The format descriptors of every codec family, declared for the interfaces that pass them by pointer
// (detection's announcements, the engine's output requests) without depending on each codec's headers.
#pragma once

namespace SPL_VES {
class VESStreamDetector;
}
namespace SPL_AES {
class AESStreamDescriptor;
}
namespace SPL_AAC {
class AACStreamDescriptor;
}
namespace SPL_AES3 {
class AES3StreamDescriptor;
}
namespace SPL_AC3 {
class AC3StreamDescriptor;
}
namespace SPL_LPCM {
class LPCMStreamDescriptor;
}
namespace SPL_H264 {
class H264StreamDescriptor;
}
namespace SPL_MPEG4 {
class MPEG4StreamDescriptor;
}
namespace SPL_VC1 {
class VC1StreamDescriptor;
}
namespace SPL_H263 {
class H263StreamDescriptor;
}
namespace SPL_SUBP {
class SUBPStreamDescriptor;
}
