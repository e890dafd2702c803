/*
 * Tests batch_format's request verification and result-writing helpers. verify_batch_request and
 * verify_grouped_batch_request throw a Failure reading "Invalid batch buffer: " followed by a
 * fault text. That text gives the fault's kind, the byte range, the buffer size and the path to
 * the field reached. describe_fault returns the same text, or an empty one when the buffer passes,
 * for any type table. The walk adds checks beyond flatbuffers::Verifier: UTF-8, 8-byte element
 * alignment, apparent size, table count and nesting depth. The damage tests require it to reject
 * all that the Verifier rejects. Writer builds layouts by hand that a builder would not produce.
 */
#include "core/evaluation/input_analysis/batch_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"

namespace torvane::batch_format {
namespace {

using namespace quillmar::batch;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const flatbuffers::FlatBufferBuilder& builder) {
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// Always writes eval_options 1, with rules defaulting to 8.
Bytes batch_request(const std::vector<std::string>& values, const std::vector<std::string>& keys,
                    const std::vector<std::uint64_t>& types, std::uint64_t rules = 8) {
  flatbuffers::FlatBufferBuilder b;
  const auto v = b.CreateVectorOfStrings(values);
  const auto k = b.CreateVectorOfStrings(keys);
  const auto t = b.CreateVector(types);
  b.Finish(CreateBatchRequest(b, v, k, t, rules, 1));
  return bytes_of(b);
}

Bytes grouped_request(const std::vector<std::pair<std::uint64_t, std::vector<std::string>>>& groups) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<InputGroup>> offsets;
  for (const auto& [type, inputs] : groups)
    offsets.push_back(CreateInputGroup(b, type, b.CreateVectorOfStrings(inputs)));
  b.Finish(CreateGroupedBatchRequest(b, 8, 1, b.CreateVector(offsets), true));
  return bytes_of(b);
}

// The text after "Invalid batch buffer: ", or "" when the buffer verifies.
template <typename Verify>
std::string fault_of(Verify verify, const Bytes& bytes) {
  try {
    verify(std::span<const std::uint8_t>(bytes));
    return "";
  } catch (const Failure& failure) {
    const std::string prefix = "Invalid batch buffer: ";
    EXPECT_EQ(failure.message().substr(0, prefix.size()), prefix);
    return failure.message().substr(prefix.size());
  }
}

std::string plain_fault(const Bytes& bytes) { return fault_of(verify_batch_request, bytes); }
std::string grouped_fault(const Bytes& bytes) { return fault_of(verify_grouped_batch_request, bytes); }

// Offsets into a hand-made buffer, little-endian.
struct Writer {
  Bytes bytes;
  // Zero-filled, so every field the test needs must be placed explicitly.
  explicit Writer(std::size_t size) : bytes(size, 0) {}
  void u16(std::size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
  void u32(std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
  void u64(std::size_t at, std::uint64_t v) { std::memcpy(&bytes[at], &v, 8); }
};

TEST(BatchVerification, WellFormedRequestsPass) {
  EXPECT_EQ(plain_fault(batch_request({"a", "b"}, {"k", "l"}, {9, 4})), "");
  EXPECT_EQ(grouped_fault(grouped_request({{9, {"a"}}, {4, {"host", "x", "odd"}}})), "");
  // The verified root reads back.
  const Bytes request = batch_request({"a\xC3\xA9"}, {}, {9}, 24);
  const BatchRequest& root = verify_batch_request(request);
  EXPECT_EQ(root.rules(), 24u);
  EXPECT_EQ(text_of(root.input_values()->Get(0)), "a\xC3\xA9");
  EXPECT_EQ(element(*root.input_types(), 0), 9u);
}

TEST(BatchVerification, TinyBuffers) {
  for (std::size_t size = 0; size < 4; ++size)
    EXPECT_EQ(plain_fault(Bytes(size, 0xFF)), "range out of bounds: root offset at bytes 0..4 of a " +
                                                  std::to_string(size) + "-byte buffer, in BatchRequest");
  EXPECT_EQ(grouped_fault(Bytes(8, 0)),
            "buffer shorter than the smallest FlatBuffers buffer: buffer at bytes 0..12 of a 8-byte buffer, in "
            "GroupedBatchRequest");
}

TEST(BatchVerification, FaultsNameTheirPlace) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::string fault;
  };
  Bytes zero_root(16, 0);
  Bytes far_root(16, 0);
  // A root offset of 0x40, that is 64, points past the 16-byte buffer, and the fault names bytes
  // 64..65.
  far_root[0] = 0x40;
  Bytes odd_root(16, 0);
  // An offset of 2 puts the root table at a position that is not 4-byte aligned.
  odd_root[0] = 2;
  const Case cases[] = {
      {"zero root", zero_root, "offset of zero: root offset at bytes 0..4 of a 16-byte buffer, in BatchRequest"},
      {"far root", far_root, "range out of bounds: root offset at bytes 64..65 of a 16-byte buffer, in BatchRequest"},
      {"odd root", odd_root, "misaligned 4-byte value: table at bytes 2..6 of a 16-byte buffer, in BatchRequest"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_fault(c.bytes), c.fault) << c.name;
}

TEST(BatchVerification, InvalidUtf8InAnyString) {
  // Only the first 60 characters are compared because the byte index follows them.
  EXPECT_EQ(plain_fault(batch_request({"ok", "a\xFF"}, {}, {9, 9})).substr(0, 60),
            "invalid UTF-8 (invalid utf-8 sequence of 1 bytes from index ");
  EXPECT_TRUE(plain_fault(batch_request({"ok", "a\xFF"}, {}, {9, 9})).ends_with("in BatchRequest.input_values[1]"));
  EXPECT_TRUE(plain_fault(batch_request({"ok"}, {"\xC3"}, {4})).ends_with("in BatchRequest.input_keys[0]"));
  EXPECT_TRUE(plain_fault(batch_request({"ok"}, {"\xC3"}, {4})).starts_with("invalid UTF-8 (incomplete utf-8"));
  // The path counts both the group and the element within it.
  EXPECT_TRUE(grouped_fault(grouped_request({{9, {"a"}}, {4, {"host", "x", "\xED\xA0\x80"}}}))
                  .ends_with("in GroupedBatchRequest.input_groups[1].inputs[2]"));
  // The first fault in slot order is the one named.
  EXPECT_TRUE(plain_fault(batch_request({"\xFF"}, {"\xFF"}, {4})).ends_with("input_values[0]"));
}

// The standard verifier does not look at the alignment of a vector's 64-bit elements; the walk does.
TEST(BatchVerification, MisalignedTypeVector) {
  Writer w(36);
  w.u32(0, 16);   // root table at 16
  w.u16(4, 10);   // vtable at 4: 10 bytes
  w.u16(6, 8);    // table size
  w.u16(12, 4);   // input_types (slot 8) at table + 4
  w.u32(16, 12);  // table's vtable at 16 - 12 = 4
  w.u32(20, 4);   // input_types vector at 24
  w.u32(24, 1);   // one element, at 28: 8-byte aligned would be 32
  w.u64(28, 9);
  flatbuffers::Verifier verifier(w.bytes.data(), w.bytes.size());
  // The stock verifier accepts this buffer, so the misalignment fault comes from the walk alone.
  ASSERT_TRUE(verifier.VerifyBuffer<BatchRequest>(nullptr));
  EXPECT_EQ(plain_fault(w.bytes),
            "misaligned 8-byte value: vector elements at bytes 28..36 of a 36-byte buffer, in "
            "BatchRequest.input_types");
}

// A string referenced again and again counts each time: the apparent size stays below 2^31.
TEST(BatchVerification, ApparentSizeCountsEveryReference) {
  flatbuffers::FlatBufferBuilder b;
  const auto big = b.CreateString(std::string(1 << 20, 'a'));
  // 2100 references to one 1 MiB string; each reference adds the string again, so by index 2047
  // the total of 2048 times 2^20 bytes, plus overhead, exceeds 2^31.
  std::vector<flatbuffers::Offset<flatbuffers::String>> refs(2100, big);
  b.Finish(CreateBatchRequest(b, b.CreateVector(refs)));
  const Bytes request = bytes_of(b);
  // The buffer itself stays under 2 MiB because the string is stored once.
  ASSERT_LT(request.size(), 2u << 20);
  const std::string fault = plain_fault(request);
  EXPECT_TRUE(fault.starts_with("apparent size above 2147483648 bytes: string at bytes ")) << fault;
  EXPECT_TRUE(fault.ends_with("in BatchRequest.input_values[2047]")) << fault;
}

TEST(BatchVerification, TableCountLimit) {
  // Every reference to the shared group counts as a table along with the root. 999,999 groups make
  // exactly a million, which passes, while a million groups pass the limit at element 999999.
  for (const std::size_t count : {999'999u, 1'000'000u}) {
    flatbuffers::FlatBufferBuilder b;
    const auto shared = CreateInputGroup(b, 9);
    std::vector<flatbuffers::Offset<InputGroup>> refs(count, shared);
    b.Finish(CreateGroupedBatchRequest(b, 8, 0, b.CreateVector(refs)));
    const std::string fault = grouped_fault(bytes_of(b));
    if (count < 1'000'000) {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_TRUE(fault.starts_with("more than 1000000 tables: table at bytes ")) << fault;
      EXPECT_TRUE(fault.ends_with("in GroupedBatchRequest.input_groups[999999]")) << fault;
    }
  }
}

// A recursive table type of the test's own, for the nesting limit the request schema cannot reach.
const flatbuffers::TypeTable* NodeTypeTable();
// One table field, "child", whose type refers back to this same table, so nesting can be made
// arbitrarily deep.
constexpr flatbuffers::TypeCode NODE_CODES[] = {{flatbuffers::ET_SEQUENCE, 0, 0}};
constexpr flatbuffers::TypeFunction NODE_REFS[] = {NodeTypeTable};
constexpr const char* NODE_NAMES[] = {"child"};
constexpr flatbuffers::TypeTable NODE{flatbuffers::ST_TABLE, 1, NODE_CODES, NODE_REFS, nullptr, nullptr, NODE_NAMES};
const flatbuffers::TypeTable* NodeTypeTable() { return &NODE; }

TEST(BatchVerification, NestingLimit) {
  for (const int depth : {64, 65}) {
    flatbuffers::FlatBufferBuilder b;
    flatbuffers::uoffset_t child = 0;
    for (int level = 0; level < depth; ++level) {
      const auto start = b.StartTable();
      // Offset 4 is the vtable position of the first field, child; the innermost table gets no
      // child.
      if (child != 0) b.AddOffset(4, flatbuffers::Offset<void>(child));
      child = b.EndTable(start);
    }
    b.Finish(flatbuffers::Offset<void>(child));
    const std::string fault = describe_fault({b.GetBufferPointer(), b.GetSize()}, "Node", &NODE);
    // 64 nested tables pass; the 65th fails, with a path of 64 child steps from the root.
    if (depth == 64) {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_TRUE(fault.starts_with("nesting deeper than 64 tables: table at bytes ")) << fault;
      EXPECT_TRUE(fault.ends_with(std::string("in Node") +
                                  [] {
                                    std::string trail;
                                    for (int i = 0; i < 64; ++i) trail += ".child";
                                    return trail;
                                  }()))
          << fault;
    }
  }
}

// Every prefix of a request, and every single-byte change of it, is judged without reading outside
// the buffer (the sanitizer build watches), and the walk agrees with the standard verifier: whatever
// it rejects has a fault named, and what the walk passes the verifier passes.
template <typename Root>
void expect_agreement(const Bytes& bytes, std::string_view root_name) {
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  const bool verifier_ok = verifier.VerifyBuffer<Root>(nullptr);
  const std::string fault = describe_fault(bytes, root_name, Root::MiniReflectTypeTable());
  if (!verifier_ok) {
    EXPECT_FALSE(fault.empty()) << "the walk missed a fault the verifier found";
  } else if (!fault.empty()) {
    // These three kinds are the only faults the walk may report on a buffer the verifier accepts.
    const bool extra = fault.starts_with("invalid UTF-8") || fault.starts_with("misaligned 8-byte value: vector") ||
                       fault.starts_with("apparent size");
    EXPECT_TRUE(extra) << "the walk rejects what the verifier accepts: " << fault;
  }
}

template <typename Root>
void damage(const Bytes& original, std::string_view root_name) {
  for (std::size_t size = 0; size < original.size(); ++size) {
    const Bytes prefix(original.begin(), original.begin() + size);
    expect_agreement<Root>(prefix, root_name);
  }
  // Fixed seeds make the random values the same on every run.
  std::mt19937 random(12345);
  for (std::size_t at = 0; at < original.size(); ++at) {
    for (const unsigned value : {0x00u, 0x01u, 0x04u, 0x7Fu, 0x80u, 0xFFu, static_cast<unsigned>(random() & 0xFF)}) {
      Bytes changed = original;
      changed[at] = static_cast<std::uint8_t>(value);
      expect_agreement<Root>(changed, root_name);
    }
  }
}

TEST(BatchVerification, DamagedBuffersAgreeWithTheVerifier) {
  damage<BatchRequest>(batch_request({"a", "bc", "user-agent"}, {"k", "user-agent", ""}, {9, 4, 4}), "BatchRequest");
  damage<GroupedBatchRequest>(grouped_request({{9, {"a", ""}}, {4, {"host", "x", "odd"}}, {0, {}}}),
                              "GroupedBatchRequest");
}

TEST(BatchVerification, GarbageAgreesWithTheVerifier) {
  std::mt19937 random(99);
  for (int round = 0; round < 20000; ++round) {
    // Buffers of 4 to 63 bytes, mostly filled with values below 16, so offsets often land inside
    // the buffer.
    Bytes garbage(4 + random() % 60);
    for (auto& b : garbage) b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 16);
    expect_agreement<BatchRequest>(garbage, "BatchRequest");
    expect_agreement<GroupedBatchRequest>(garbage, "GroupedBatchRequest");
  }
}

TEST(BatchVerification, TooLargeForTheVerifier) {
  // The size alone decides; the bytes are never read.
  const std::uint8_t byte = 0;
  // A span over a single byte that claims the maximum size; the size check rejects it before any
  // byte is read.
  const std::span<const std::uint8_t> huge(&byte, std::size_t{FLATBUFFERS_MAX_BUFFER_SIZE});
  try {
    verify_batch_request(huge);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Invalid batch buffer: buffer too large: 2147483647 bytes (at most 2147483646)");
  }
}

TEST(BatchResultWriting, DetailsAndRoomChecks) {
  flatbuffers::FlatBufferBuilder b;
  const std::vector<std::string_view> texts = {"SQLI-UNION-SELECT", "", "x"};
  // Writes the texts as a vector of strings, keeping the empty one as an empty string.
  const auto details = write_details(b, texts);
  b.Finish(CreateBatchResult(b, b.CreateVector(std::vector{CreateBatchEvalResult(b, details, 8, 9, 0, 0.0)})));
  EXPECT_EQ(describe_fault(finished(b), "BatchResult", BatchResultTypeTable()), "");
  const auto* result = flatbuffers::GetRoot<BatchResult>(b.GetBufferPointer())->results()->Get(0);
  ASSERT_EQ(result->details()->size(), 3u);
  EXPECT_EQ(text_of(result->details()->Get(0)), "SQLI-UNION-SELECT");
  EXPECT_EQ(text_of(result->details()->Get(1)), "");
  // ensure_room throws a Failure when asked for 2^31 bytes, but accepts 1 MiB.
  EXPECT_THROW(ensure_room(b, std::size_t{1} << 31), Failure);
  EXPECT_NO_THROW(ensure_room(b, 1 << 20));
}

}  // namespace
}  // namespace torvane::batch_format
