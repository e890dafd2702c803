#include "core/evaluation/input_analysis/batch_format.h"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "base/failure.h"
#include "text/utf8.h"

namespace torvane::batch_format {

namespace {

constexpr std::string_view INVALID_BUFFER = "Invalid batch buffer";
constexpr std::string_view RESULT_TOO_LARGE = "Batch result too large";

constexpr std::uint32_t MAX_DEPTH = 64;
constexpr std::uint32_t MAX_TABLES = 1'000'000;
constexpr std::uint64_t MAX_APPARENT_SIZE = std::uint64_t{1} << 31;
// The verifier takes buffers below FLATBUFFERS_MAX_BUFFER_SIZE (2^31 - 1) bytes only.
constexpr std::uint64_t MAX_REQUEST_SIZE = FLATBUFFERS_MAX_BUFFER_SIZE - 1;
using flatbuffers::soffset_t, flatbuffers::uoffset_t;
constexpr std::uint64_t MIN_BUFFER_SIZE = FLATBUFFERS_MIN_BUFFER_SIZE;
constexpr std::uint64_t MAX_OFFSET = 0x7FFF'FFFF;  // offsets are signed 32-bit values in disguise

// A walk over a buffer with the checks of the FlatBuffers verifier, in its order (every field of a
// table in slot order, a vector's elements right after the vector), plus the checks the verifier
// leaves out: alignment of 64-bit vector elements, the apparent size and, when asked, the UTF-8 of
// every string. It stops at the first fault and describes it: what is wrong, the bytes concerned,
// the trail of fields.
class Walk {
 public:
  Walk(std::span<const std::uint8_t> bytes, bool check_utf8)
      : bytes_(bytes), size_(bytes.size()), check_utf8_(check_utf8) {}

  // The fault, or nothing for a well-formed buffer.
  std::optional<std::string> run(std::string_view root_name, const flatbuffers::TypeTable* root) {
    push({root_name, -1});
    if (size_ < 4) {
      fail("range out of bounds", "root offset", 0, 4);
    } else if (size_ < MIN_BUFFER_SIZE) {
      fail("buffer shorter than the smallest FlatBuffers buffer", "buffer", 0, MIN_BUFFER_SIZE);
    } else if (const auto table_position = offset(0, "root offset")) {
      table(*table_position, root);
    }
    return fault_;
  }

 private:
  struct Step {
    std::string_view name;  // a field; empty for an element
    std::int64_t index;     // the element's index, or -1 for a field
  };

  void push(Step step) { trail_[trail_size_++] = step; }

  std::uint32_t u32(std::uint64_t position) const {
    std::uint32_t value;
    std::memcpy(&value, bytes_.data() + position, sizeof value);
    return value;
  }
  std::uint16_t u16(std::uint64_t position) const {
    std::uint16_t value;
    std::memcpy(&value, bytes_.data() + position, sizeof value);
    return value;
  }

  bool fail(std::string_view kind, std::string_view what, std::uint64_t begin, std::uint64_t end) {
    if (fault_) return false;
    std::string trail;
    for (const Step& step : std::span(trail_.data(), trail_size_)) {
      if (step.index >= 0) {
        trail += fmt::format("[{}]", step.index);
      } else {
        if (!trail.empty()) trail += '.';
        trail += step.name;
      }
    }
    fault_ = fmt::format("{}: {} at bytes {}..{} of a {}-byte buffer, in {}", kind, what, begin, end, size_, trail);
    return false;
  }

  // Verifier::Verify: the range lies inside the buffer (and is shorter than it). Every range checked
  // adds to the apparent size: a shared string referenced a thousand times counts a thousand times.
  bool range(std::uint64_t position, std::uint64_t length, std::string_view what) {
    if (!(length < size_ && position <= size_ - length))
      return fail("range out of bounds", what, position, position + length);
    apparent_size_ += length;
    if (apparent_size_ > MAX_APPARENT_SIZE)
      return fail("apparent size above 2147483648 bytes", what, position, position + length);
    return true;
  }

  bool aligned(std::uint64_t position, std::uint64_t alignment, std::string_view what) {
    if (position % alignment != 0)
      return fail(fmt::format("misaligned {}-byte value", alignment), what, position, position + alignment);
    return true;
  }

  bool scalar(std::uint64_t position, std::uint64_t size, std::string_view what) {
    return aligned(position, size, what) && range(position, size, what);
  }

  // Verifier::VerifyOffset: the position the offset stored at `position` leads to.
  std::optional<std::uint64_t> offset(std::uint64_t position, std::string_view what) {
    if (!scalar(position, 4, what)) return std::nullopt;
    const std::uint32_t o = u32(position);
    if (o == 0) {
      fail("offset of zero", what, position, position + 4);
      return std::nullopt;
    }
    if (o > MAX_OFFSET) {
      fail("offset beyond 2^31", what, position, position + 4);
      return std::nullopt;
    }
    if (!range(position + o, 1, what)) return std::nullopt;
    return position + o;
  }

  // Table::VerifyTableStart, then every field in slot order, then EndTable.
  bool table(std::uint64_t position, const flatbuffers::TypeTable* type) {
    if (!scalar(position, 4, "table")) return false;
    std::int32_t to_vtable;
    std::memcpy(&to_vtable, bytes_.data() + position, sizeof to_vtable);
    const std::int64_t vtable_position = static_cast<std::int64_t>(position) - to_vtable;
    ++depth_;
    ++tables_;
    if (depth_ > MAX_DEPTH) return fail("nesting deeper than 64 tables", "table", position, position + 4);
    if (tables_ > MAX_TABLES) return fail("more than 1000000 tables", "table", position, position + 4);
    if (vtable_position < 0 || static_cast<std::uint64_t>(vtable_position) >= size_)
      return fail("vtable out of bounds", "table", position, position + 4);
    const auto vtable = static_cast<std::uint64_t>(vtable_position);
    if (!scalar(vtable, 2, "vtable size")) return false;
    const std::uint16_t vtable_size = u16(vtable);
    if (vtable_size % 2 != 0) return fail("odd vtable size", "vtable", vtable, vtable + 2);
    if (!range(vtable, vtable_size, "vtable")) return false;

    for (std::size_t i = 0; i < type->num_elems; ++i) {
      const std::uint64_t slot = 4 + 2 * i;
      const std::uint16_t field_offset = slot < vtable_size ? u16(vtable + slot) : 0;
      if (field_offset == 0) continue;
      push({type->names[i], -1});
      if (!field(position + field_offset, type->type_codes[i], type)) return false;
      --trail_size_;
    }
    --depth_;
    return true;
  }

  bool field(std::uint64_t position, const flatbuffers::TypeCode code, const flatbuffers::TypeTable* type) {
    const auto base = static_cast<flatbuffers::ElementaryType>(code.base_type);
    const flatbuffers::TypeTable* nested = code.sequence_ref >= 0 ? type->type_refs[code.sequence_ref]() : nullptr;
    if (!code.is_repeating) {
      if (base == flatbuffers::ET_STRING) return string_at(offset(position, "offset"));
      if (base == flatbuffers::ET_SEQUENCE) {
        const auto target = offset(position, "offset");
        return target && table(*target, nested);
      }
      return scalar(position, scalar_size(base), "field");
    }
    const auto vector = offset(position, "offset");
    if (!vector) return false;
    const bool of_offsets = base == flatbuffers::ET_STRING || base == flatbuffers::ET_SEQUENCE;
    const std::uint64_t element_size = of_offsets ? 4 : scalar_size(base);
    if (!scalar(*vector, 4, "vector length")) return false;
    const std::uint32_t count = u32(*vector);
    if (count >= FLATBUFFERS_MAX_BUFFER_SIZE / element_size)
      return fail("vector too long", "vector", *vector, *vector + 4);
    if (!range(*vector, 4 + element_size * count, "vector")) return false;
    const std::uint64_t data = *vector + 4;
    if (element_size == 8 && count > 0 && !aligned(data, 8, "vector elements")) return false;
    if (!of_offsets) return true;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Elements are followed without the checks of a field's offset, as the verifier does.
      const std::uint64_t element_position = data + 4 * std::uint64_t{i} + u32(data + 4 * std::uint64_t{i});
      push({{}, i});
      if (!(base == flatbuffers::ET_STRING ? string_at(element_position) : table(element_position, nested)))
        return false;
      --trail_size_;
    }
    return true;
  }

  // Verifier::VerifyString, then the UTF-8 of its bytes.
  bool string_at(std::optional<std::uint64_t> position) {
    if (!position) return false;
    const std::uint64_t p = *position;
    if (!scalar(p, 4, "string length")) return false;
    const std::uint32_t length = u32(p);
    if (length >= FLATBUFFERS_MAX_BUFFER_SIZE) return fail("string too long", "string", p, p + 4);
    if (!range(p, 4 + std::uint64_t{length}, "string")) return false;
    const std::uint64_t end = p + 4 + length;
    if (!range(end, 1, "string terminator")) return false;
    if (bytes_[end] != 0) return fail("string without terminating NUL", "string", p, end + 1);
    if (!check_utf8_) return true;
    const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + p + 4), length);
    if (const auto error = text::validate_utf8(text))
      return fail(fmt::format("invalid UTF-8 ({})", error->describe()), "string", p, end + 1);
    return true;
  }

  static std::uint64_t scalar_size(flatbuffers::ElementaryType type) {
    switch (type) {
      case flatbuffers::ET_SHORT:
      case flatbuffers::ET_USHORT:
        return 2;
      case flatbuffers::ET_INT:
      case flatbuffers::ET_UINT:
      case flatbuffers::ET_FLOAT:
        return 4;
      case flatbuffers::ET_LONG:
      case flatbuffers::ET_ULONG:
      case flatbuffers::ET_DOUBLE:
        return 8;
      default:
        return 1;
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t size_;
  bool check_utf8_;
  // A field and an element per level of tables, and the root: never more than this.
  std::array<Step, 2 * MAX_DEPTH + 2> trail_{};
  std::size_t trail_size_ = 0;
  std::optional<std::string> fault_;
  std::uint64_t apparent_size_ = 0;
  std::uint32_t depth_ = 0;
  std::uint32_t tables_ = 0;
};

// The structure and the apparent size first, so that a buffer whose strings are referenced far too
// often fails before any of their bytes are read; then the strings, in slot order.
std::optional<std::string> find_fault(std::span<const std::uint8_t> bytes, std::string_view root_name,
                                      const flatbuffers::TypeTable* root_type) {
  if (auto fault = Walk(bytes, false).run(root_name, root_type)) return fault;
  return Walk(bytes, true).run(root_name, root_type);
}

template <typename Root>
const Root& verify_request(std::span<const std::uint8_t> bytes, std::string_view root_name) {
  if (bytes.size() > MAX_REQUEST_SIZE)
    throw Failure(INVALID_BUFFER,
                  fmt::format("buffer too large: {} bytes (at most {})", bytes.size(), MAX_REQUEST_SIZE));
  flatbuffers::Verifier::Options options;
  options.max_depth = MAX_DEPTH;
  options.max_tables = MAX_TABLES;
  options.check_alignment = true;
  flatbuffers::Verifier verifier(bytes.data(), bytes.size(), options);
  const bool structure_ok = verifier.VerifyBuffer<Root>(nullptr);
  if (auto fault = find_fault(bytes, root_name, Root::MiniReflectTypeTable())) throw Failure(INVALID_BUFFER, *fault);
  if (!structure_ok)
    throw Failure(INVALID_BUFFER, fmt::format("rejected by the FlatBuffers verifier, in {}", root_name));
  return *flatbuffers::GetRoot<Root>(bytes.data());
}

}  // namespace

const quillmar::batch::BatchRequest& verify_batch_request(std::span<const std::uint8_t> bytes) {
  return verify_request<quillmar::batch::BatchRequest>(bytes, "BatchRequest");
}

const quillmar::batch::GroupedBatchRequest& verify_grouped_batch_request(std::span<const std::uint8_t> bytes) {
  return verify_request<quillmar::batch::GroupedBatchRequest>(bytes, "GroupedBatchRequest");
}

std::string describe_fault(std::span<const std::uint8_t> bytes, std::string_view root_name,
                           const flatbuffers::TypeTable* root_type) {
  return find_fault(bytes, root_name, root_type).value_or(std::string());
}

void ensure_room(const flatbuffers::FlatBufferBuilder& builder, std::size_t bytes) {
  // Room for the closing vectors and root table as well.
  constexpr std::size_t RESERVE = 1024;
  if (bytes > MAX_REQUEST_SIZE || builder.GetSize() + bytes + RESERVE > MAX_REQUEST_SIZE)
    throw Failure(std::string(RESULT_TOO_LARGE));
}

Details write_details(flatbuffers::FlatBufferBuilder& builder, std::span<const std::string_view> texts) {
  // Each string: length, bytes, NUL and padding; each offset in the vector; the table around it.
  std::size_t bytes = 64;
  for (const std::string_view text : texts) bytes += text.size() + 12;
  ensure_room(builder, bytes);
  return builder.CreateVectorOfStrings(texts.begin(), texts.end());
}

}  // namespace torvane::batch_format
