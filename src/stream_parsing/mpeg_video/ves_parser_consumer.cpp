#include "stream_parsing/mpeg_video/ves_parser_consumer.h"

#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {

VESParserConsumer::VESParserConsumer()
    : sequenceHeaderEvent_(&sequenceHeader),
      sequenceExtensionEvent_(&sequenceExtension),
      gopEvent_(&gop),
      pictureHeaderEvent_(&pictureHeader),
      pictureCodingExtensionEvent_(&pictureCodingExtension),
      sequenceDisplayExtensionEvent_(&sequenceDisplayExtension),
      userDataEvent_(&userData) {}

// The start code picks the one header that can parse, so a slice costs one comparison: the same result as
// trying picture header, picture coding extension, sequence header, sequence extension, GOP, sequence
// display extension and user data in turn, since their start codes exclude one another.
SPL::BaseEvent* VESParserConsumer::Consume(int64_t position, const uint8_t* unit, uint32_t size) {
  if (size < kStartCodeSize) return nullptr;
  switch (static_cast<StartCode>(unit[3])) {
    case StartCode::kPicture:
      return pictureHeader.Parse(unit, size) ? Fill(pictureHeaderEvent_, position, unit, size) : nullptr;
    case StartCode::kExtension:
      if (pictureCodingExtension.Parse(unit, size)) {
        return Fill(pictureCodingExtensionEvent_, position, unit, size);
      }
      if (sequenceExtension.Parse(unit, size, true)) {
        // The extension follows its sequence header at once (6.2.2): from here on the header's record
        // carries the sizes, bit rate and frame rate that the two give together.
        sequenceHeader.ApplyExtension(sequenceExtension);
        return Fill(sequenceExtensionEvent_, position, unit, size);
      }
      if (sequenceDisplayExtension.Parse(unit, size, true)) {
        return Fill(sequenceDisplayExtensionEvent_, position, unit, size);
      }
      return nullptr;
    case StartCode::kSequenceHeader:
      return sequenceHeader.Parse(unit, size, true) ? Fill(sequenceHeaderEvent_, position, unit, size)
                                                    : nullptr;
    case StartCode::kGroup:
      return gop.Parse(unit, size, true) ? Fill(gopEvent_, position, unit, size) : nullptr;
    case StartCode::kUserData:
      return userData.Parse(unit, size) ? Fill(userDataEvent_, position, unit, size) : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace SPL_VES
