// Program-specific information: the section syntax of ISO/IEC 13818-1 and its reassembly from packets by
// the table supervisor, including the pointer_field at every unit start and repetitions that change nothing.
#include <gtest/gtest.h>

#include <vector>

#include "stream_parsing/ts/section_crc.h"
#include "stream_parsing/ts/ts_table_pat.h"
#include "stream_parsing/ts/ts_table_pmt.h"
#include "stream_parsing/ts/ts_table_pmt_descriptors.h"
#include "stream_parsing/ts/ts_table_supervisor.h"
#include "support/ts_builder.h"

namespace {

using namespace SPL_TS;
using vqtest::Bytes;

// Checks PSI handling from the bottom up: the CRC first, then the PAT and PMT parsers and the
// descriptor classifier on hand-built sections, and last the supervisor on whole 188-byte packets.
// The parser tests damage a good section in one place and expect a refusal or a tolerated
// difference. The supervisor tests queue packets in a builder, feed them to a recording subclass
// and compare the program numbers handed over. Packet order matters there, because a PMT on an
// ordinary PID counts only after a PAT has named that PID.
const Bytes kAC3Registration{0x05, 0x04, 'A', 'C', '-', '3'};
// Tag, length, body: 8 bytes here are the language, a type byte and two 16-bit page ids. The
// length byte must match the body, since the loops below are walked by it.
const Bytes kSubtitling{0x59, 0x08, 'e', 'n', 'g', 0x10, 0, 1, 0, 1};

TEST(SectionCRC, MatchesAnnexA) {
  // CRC-32/MPEG-2 of the standard check string.
  const char* check = "123456789";
  EXPECT_EQ(SectionCRC(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);
  Bytes pat = vqtest::PatSection(1, {{1, 0x100}});
  EXPECT_TRUE(CheckSectionCRC(pat.data(), static_cast<uint32_t>(pat.size())));
  // Byte 9 is the low byte of the first program_number, behind the 8-byte section header, so the
  // data changes while the stored CRC_32 stays.
  pat[9] ^= 1;
  EXPECT_FALSE(CheckSectionCRC(pat.data(), static_cast<uint32_t>(pat.size())));
  EXPECT_FALSE(CheckSectionCRC(pat.data(), 0));
}

TEST(TablePAT, ProgramsCrcAndEmptyTables) {
  TSTablePAT pat;
  Bytes two = vqtest::PatSection(7, {{0, 0x10}, {1, 0x100}});
  ASSERT_TRUE(pat.Parse(two.data(), static_cast<uint32_t>(two.size())));
  EXPECT_EQ(pat.table_id_extension, 7);
  ASSERT_EQ(pat.programs.size(), 2u);
  EXPECT_EQ(pat.programs[1].program_number, 1);
  EXPECT_EQ(pat.programs[1].PID, 0x100);

  // Damages only the CRC_32. The same object parsed well just before, so this also shows that a
  // failed Parse leaves no valid table behind.
  two[two.size() - 1] ^= 0xFF;
  EXPECT_FALSE(pat.Parse(two.data(), static_cast<uint32_t>(two.size())));
  EXPECT_FALSE(pat.IsValid());

  // A PAT without programs is refused even though the section is otherwise well formed.
  const Bytes none = vqtest::PatSection(7, {});
  EXPECT_FALSE(pat.Parse(none.data(), static_cast<uint32_t>(none.size())));
  const Bytes cut = vqtest::PatSection(7, {{1, 0x100}});
  EXPECT_FALSE(pat.Parse(cut.data(), static_cast<uint32_t>(cut.size() - 1)));
}

TEST(TablePMT, EntriesProgramInfoAndBrokenLengths) {
  const Bytes section =
      vqtest::PmtSection(3, 0x101, {0x0E, 0x03, 0xC0, 0x00, 0x00},
                         {{0x1B, 0x101, {}}, {0x06, 0x102, kAC3Registration}, {0x03, 0x103, kSubtitling}});
  TSTablePMT pmt;
  ASSERT_TRUE(pmt.Parse(section.data(), static_cast<uint32_t>(section.size())));
  EXPECT_EQ(pmt.program_number, 3);
  EXPECT_EQ(pmt.PCR_PID, 0x101);
  EXPECT_EQ(pmt.program_info_length, 5);
  EXPECT_EQ(pmt.program_info[0], 0x0E);
  ASSERT_EQ(pmt.entries.size(), 3u);
  EXPECT_EQ(pmt.entries[1].stream_type, 0x06);
  EXPECT_EQ(pmt.entries[1].ES_info, kAC3Registration);
  EXPECT_TRUE(pmt.entries[1].kinds.HasKind(DescriptorKind::kRegistrationAC3));
  EXPECT_TRUE(pmt.entries[2].kinds.HasKind(DescriptorKind::kDVBSubtitling));
  EXPECT_EQ(pmt.entries[0].kinds.GetCount(), 0u);

  TSTablePMT copy(pmt);
  EXPECT_EQ(copy.entries[1].ES_info, kAC3Registration);

  // An ES_info_length that runs past the section.
  Bytes broken = section;
  // Offset 21 is 12 fixed bytes, 5 of program_info and the low length byte of the first entry.
  // With 15 instead of 0 that entry still fits, but the next one is then read at offset 37, where
  // its ES_info_length comes from the letters 'e' and 'n': 0x56E, or 1390 bytes, in a section of
  // 52.
  broken[12 + 5 + 4] = 0x0F;
  EXPECT_FALSE(pmt.Parse(broken.data(), static_cast<uint32_t>(broken.size())));
  // A CRC_32 that is wrong does not matter.
  Bytes badCrc = section;
  badCrc.back() ^= 0xFF;
  EXPECT_TRUE(pmt.Parse(badCrc.data(), static_cast<uint32_t>(badCrc.size())));
  // Too short for its own fixed part.
  EXPECT_FALSE(pmt.Parse(section.data(), 11));
}

TEST(TablePMTDescriptors, KindsInOrderAndBrokenLoops) {
  Bytes loop = kSubtitling;
  loop.insert(loop.end(), kAC3Registration.begin(), kAC3Registration.end());
  loop.insert(loop.end(), {0x6A, 0x01, 0x00, 0x05, 0x04, 'B', 'S', 'S', 'D', 0x05, 0x04, 'V', 'C', '-', '1'});
  TSTablePMTDescriptors kinds;
  EXPECT_TRUE(kinds.Classify(loop.data(), static_cast<uint32_t>(loop.size())));
  ASSERT_EQ(kinds.GetCount(), 5u);
  // The kinds come out in loop order, not sorted: subtitling gives 4, AC-3 registration 0, tag
  // 0x6A 5, and the BSSD and VC-1 registrations 2 and 3.
  EXPECT_EQ(kinds.GetKind(0), 4u);
  EXPECT_EQ(kinds.GetKind(1), 0u);
  EXPECT_EQ(kinds.GetKind(2), 5u);
  EXPECT_EQ(kinds.GetKind(3), 2u);
  EXPECT_EQ(kinds.GetKind(4), 3u);

  TSTablePMTDescriptors cut;
  // 13 bytes hold the whole subtitling descriptor and 3 bytes of the registration, which declares
  // 4 body bytes but has 1. Classify fails yet keeps the kind found before the cut.
  EXPECT_FALSE(cut.Classify(loop.data(), static_cast<uint32_t>(kSubtitling.size() + 3)));
  EXPECT_TRUE(cut.HasKind(DescriptorKind::kDVBSubtitling));
  TSTablePMTDescriptors shortRegistration;
  const Bytes two{0x05, 0x02, 'A', 'C'};
  // The lengths of this loop add up, but 2 bytes cannot hold the 4-byte format identifier.
  EXPECT_FALSE(shortRegistration.Classify(two.data(), 4));
  TSTablePMTDescriptors empty;
  EXPECT_TRUE(empty.Classify(nullptr, 0));
}

// Feeds built packets to a supervisor and records what it accepts.
struct Supervisor : TSTableSupervisor {
  void OnPAT(const TSTablePAT& pat) override {
    TSTableSupervisor::OnPAT(pat);
    ++pats;
  }
  void OnPMT(const TSTablePMT& pmt) override {
    TSTableSupervisor::OnPMT(pmt);
    pmts.push_back(pmt.program_number);
    // Keeps the address only for comparing identity. The table behind it may be gone after the
    // call, so it must not be dereferenced later.
    handed.push_back(&pmt);
  }
  void Feed(const vqtest::TsBuilder& ts) {
    const Bytes& b = ts.bytes();
    // Expects packets aligned from the first byte; a tail shorter than 188 bytes is left out.
    // Positions start at 0 again on each call, while the supervisor keeps its tables between
    // calls.
    for (size_t at = 0; at + 188 <= b.size(); at += 188) {
      TSPacketHdr header;
      ASSERT_TRUE(header.Parse(b.data() + at, 188));
      SPL::BaseEventParser<TSPacketHdr> event(&header);
      // The event spans everything from this packet to the end of the buffer, not just 188 bytes.
      event.Set(static_cast<int64_t>(at), b.data() + at, static_cast<uint32_t>(b.size() - at), 0);
      const uint8_t* data = nullptr;
      uint32_t size = 0;
      OnPacket(&event, &data, &size);
    }
  }
  int pats = 0;
  std::vector<uint16_t> pmts;
  std::vector<const TSTablePMT*> handed;
};

TEST(TableSupervisor, PatThenPmtOverSeveralPackets) {
  std::vector<vqtest::PmtEntry> many;
  // 60 entries of 11 bytes plus 16 fixed bytes make a section of 676, which with its pointer_field
  // needs four packets of 184 payload bytes. The last entry gets PID 0x200 + 59 = 0x23B, so
  // finding it below proves that the final packet was joined on.
  for (uint16_t i = 0; i < 60; ++i)
    many.push_back({0x1B, static_cast<uint16_t>(0x200 + i), kAC3Registration});
  vqtest::TsBuilder ts;
  ts.Sections(0x100, vqtest::PmtSection(1, 0x200, {}, many));  // before any PAT: ignored
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x100}}));
  ts.Sections(0x100, vqtest::PmtSection(1, 0x200, {}, many));
  Supervisor s;
  s.Feed(ts);
  EXPECT_EQ(s.pats, 1);
  ASSERT_EQ(s.pmts, std::vector<uint16_t>{1});
  ASSERT_NE(s.FindPMTEntry(0x23B), nullptr);
  EXPECT_EQ(s.FindProgramNumber(0x23B), 1);
  EXPECT_EQ(s.FindProgramNumber(0x300), 0);
  EXPECT_EQ(s.GetPsiPid(0x100).count, 1);
}

TEST(TableSupervisor, SeveralSectionsInOnePacketAndStuffing) {
  Bytes two = vqtest::PmtSection(1, 0x101, {}, {{0x02, 0x101, {}}});
  const Bytes second = vqtest::PmtSection(2, 0x201, {}, {{0x03, 0x201, {}}});
  two.insert(two.end(), second.begin(), second.end());
  // 0xFF where a table_id should stand marks the rest of the packet as stuffing, so the valid
  // section behind it must not be handed over.
  two.push_back(0xFF);
  two.insert(two.end(), second.begin(), second.end());  // after stuffing: not a section
  vqtest::TsBuilder ts;
  // Both programs share one PMT PID, so a second program's section on it is expected.
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x100}, {2, 0x100}}));
  ts.Sections(0x100, two);
  Supervisor s;
  s.Feed(ts);
  EXPECT_EQ(s.pmts, (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(s.GetMaxPMTCount(), 2);
}

TEST(TableSupervisor, FixedPmtPidBeforeAnyPat) {
  vqtest::TsBuilder ts;
  // No PAT is sent at all: this PID is taken as a PMT PID by itself, unlike 0x100 above.
  ts.Sections(0x1FC9, vqtest::PmtSection(5, 0x101, {}, {{0x02, 0x101, {}}}));
  Supervisor s;
  s.Feed(ts);
  EXPECT_EQ(s.pmts, std::vector<uint16_t>{5});
}

TEST(TableSupervisor, PointerFieldEndsTheSectionInProgressAndStartsTheNext) {
  // A PMT of 200 bytes: its first 183 bytes in one packet, its last 17 bytes before a pointer in the next,
  // which then starts a new section.
  std::vector<vqtest::PmtEntry> entries;
  for (uint16_t i = 0; i < 37; ++i) entries.push_back({0x1B, static_cast<uint16_t>(0x200 + i), {}});
  const Bytes first = vqtest::PmtSection(1, 0x200, {}, entries);
  ASSERT_GT(first.size(), 183u);
  const Bytes next = vqtest::PmtSection(2, 0x300, {}, {{0x1B, 0x300, {}}});
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x100}, {2, 0x100}}));
  Bytes p1{0x00};
  // 183 is the 184-byte payload less the pointer_field, so the packet is full.
  p1.insert(p1.end(), first.begin(), first.begin() + 183);
  ts.Packet(0x100, true, p1.data(), p1.size());
  // 37 entries of 5 bytes plus 16 fixed bytes give 201, which leaves 18 here. That is also the
  // pointer value: the count of old bytes before the new section. They must complete the first PMT
  // before the second begins.
  const size_t rest = first.size() - 183;
  Bytes p2{static_cast<uint8_t>(rest)};
  p2.insert(p2.end(), first.begin() + 183, first.end());
  p2.insert(p2.end(), next.begin(), next.end());
  ts.Packet(0x100, true, p2.data(), p2.size());
  Supervisor s;
  s.Feed(ts);
  EXPECT_EQ(s.pmts, (std::vector<uint16_t>{1, 2}));
}

TEST(TableSupervisor, BrokenSectionDoesNotSwallowTheNext) {
  // The first packet of a section is lost; the continuation, then a new unit start with a pointer that
  // skips the stray bytes, must yield the new section.
  const Bytes pmt = vqtest::PmtSection(1, 0x101, {}, {{0x02, 0x101, {}}});
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x100}}));
  // With no unit start and no section in progress, these bytes have nothing to join.
  const Bytes stray(40, 0x11);
  ts.Packet(0x100, false, stray.data(), stray.size());
  Bytes p{5, 1, 2, 3, 4, 5};
  p.insert(p.end(), pmt.begin(), pmt.end());
  ts.Packet(0x100, true, p.data(), p.size());
  // A pointer beyond the payload, and a unit start whose payload is only the pointer.
  const Bytes wild{0xF0, 0x02, 0xB0};
  ts.Packet(0x100, true, wild.data(), wild.size());
  const Bytes lone{0x00};
  ts.Packet(0x100, true, lone.data(), lone.size());
  Supervisor s;
  s.Feed(ts);
  EXPECT_EQ(s.pmts, std::vector<uint16_t>{1});
}

TEST(TableSupervisor, RepetitionsHandOverTheKeptTables) {
  const Bytes pmt = vqtest::PmtSection(1, 0x101, {}, {{0x02, 0x101, {}}});
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x100}}));
  for (int i = 0; i < 3; ++i) ts.Sections(0x100, pmt);
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x100}}));
  Supervisor s;
  s.Feed(ts);
  ASSERT_EQ(s.pmts.size(), 3u);
  const TSTablePMT* kept = s.GetPrograms().at(1).get();
  // The first PMT is handed over as the parsed object, apart from the copy the supervisor keeps;
  // repetitions hand over that copy, so the address tells the two cases apart.
  EXPECT_NE(s.handed[0], kept);
  EXPECT_EQ(s.handed[1], kept);
  EXPECT_EQ(s.handed[2], kept);
  EXPECT_EQ(s.GetPsiPid(0x100).count, 3);
  // Three PMTs and two PATs were counted, but only the first round changed the tables, so the
  // generation stays at 1.
  EXPECT_EQ(s.GetTablesGeneration(), 1u);
  EXPECT_EQ(s.pats, 2);

  // A new version replaces the kept copy and moves the generation on.
  vqtest::TsBuilder update;
  // This feed has no PAT of its own and relies on the PMT PID remembered from the first one.
  update.Sections(0x100, vqtest::PmtSection(1, 0x101, {}, {{0x02, 0x101, {}}, {0x03, 0x102, {}}}, 1));
  s.Feed(update);
  EXPECT_EQ(s.GetTablesGeneration(), 2u);
  EXPECT_NE(s.FindPMTEntry(0x102), nullptr);
}

TEST(TableSupervisor, NetworkPidOnlyPat) {
  vqtest::TsBuilder ts;
  // Program number 0 names the network PID, not a PMT. The PID is still followed as PSI, but its
  // section has table_id 0x40 and yields no PMT.
  ts.Sections(0, vqtest::PatSection(1, {{0, 0x10}}));
  ts.Sections(0x10, vqtest::Section(0x40, 1, 0, {0xF0, 0x00}));  // a NIT, refused as a PMT
  Supervisor s;
  s.Feed(ts);
  EXPECT_EQ(s.pats, 1);
  EXPECT_TRUE(s.IsPsiPid(0x10));
  EXPECT_TRUE(s.pmts.empty());
}

}  // namespace
