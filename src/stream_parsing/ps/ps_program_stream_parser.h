// The start-code scanner of program streams, MPEG-1 system streams and the PES layer inside transport PIDs,
// and the header stage that turns a program-stream unit into a pack, PES or system-header event. A
// processor owns one of each by value; the consumer owns its header records and events and refills them.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/ps/ps_pack_header.h"
#include "stream_parsing/ps/ps_pes_packet.h"
#include "stream_parsing/ps/ps_system_header.h"

namespace SPL_PS {

// A unit starts at 00 00 01. Every user builds it with (1, 34): a hit moves one byte on, and a unit is
// reported only while more than 34 bytes remain from its first byte.
class PSProgramStreamParser : public SPL::BaseParserSimple {
 public:
  static constexpr uint32_t kStartCodeLength = 1;
  static constexpr uint32_t kMinRemaining = 34;

  PSProgramStreamParser(uint32_t startCodeLength = kStartCodeLength, uint32_t minRemaining = kMinRemaining)
      : BaseParserSimple(startCodeLength, minRemaining, 0x01, 2, 4) {}

  bool IsStartCode(const uint8_t* p) const override { return p[0] == 0 && p[1] == 0 && p[2] == 1; }
};

class PSProgramStreamParserConsumer : public SPL::BaseParserConsumer {
 public:
  PSProgramStreamParserConsumer();
  PSProgramStreamParserConsumer(const PSProgramStreamParserConsumer&) = delete;
  PSProgramStreamParserConsumer& operator=(const PSProgramStreamParserConsumer&) = delete;

  // The pack header, then the PES header (strict), then the system header; the first that parses fills
  // its event over (position, data, size), which is returned; null when none does. A PES header that the
  // bytes given do not hold whole (for private_stream_1 with its sub_stream_id) is not recognised, so that
  // the processor presents it again with the bytes that complete it rather than taking its rest as payload.
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* data, uint32_t size) override;

 private:
  PSPackHeader pack_;
  PSPesPacket pes_;
  PSHdrSysPack system_;
  SPL::BaseEventParser<PSPackHeader> packEvent_{&pack_};
  SPL::BaseEventParser<PSPesPacket> pesEvent_{&pes_};
  SPL::BaseEventParser<PSHdrSysPack> systemEvent_{&system_};
};

}  // namespace SPL_PS
