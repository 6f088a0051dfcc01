// The header stage of MPEG-1 system streams: turns a unit found by the program-stream scanner into a
// pack, packet or system-header event. A processor owns it by value; it owns its headers and events.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/ps/ps_system_header.h"
#include "stream_parsing/system/ss_pack_header.h"
#include "stream_parsing/system/ss_packet_header.h"

namespace SPL_SS {

class SSParserConsumer : public SPL::BaseParserConsumer {
 public:
  SSParserConsumer() = default;
  SSParserConsumer(const SSParserConsumer&) = delete;
  SSParserConsumer& operator=(const SSParserConsumer&) = delete;

  // The pack header, then the packet header, then the system header.
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* data, uint32_t size) override;

 private:
  SSHdrPack pack_;
  SSHdrPacket packet_;
  SPL_PS::PSHdrSysPack system_;
  SPL::BaseEventParser<SSHdrPack> packEvent_{&pack_};
  SPL::BaseEventParser<SSHdrPacket> packetEvent_{&packet_};
  SPL::BaseEventParser<SPL_PS::PSHdrSysPack> systemEvent_{&system_};
};

}  // namespace SPL_SS
