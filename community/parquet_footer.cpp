#include "community/parquet_footer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora {

namespace {

// Thrift compact encoding: each field starts with a byte holding the field id's distance from
// the previous one (or 0 and the id following as a varint) and the value's type.
enum CompactType : std::uint8_t {
    kTrue = 1,
    kFalse = 2,
    kByte = 3,
    kI16 = 4,
    kI32 = 5,
    kI64 = 6,
    kDouble = 7,
    kBinary = 8,
    kList = 9,
    kSet = 10,
    kMap = 11,
    kStruct = 12,
};

// Field ids of the Parquet footer that the edit reads.
constexpr std::int16_t kFileSchema = 2;           // FileMetaData.schema
constexpr std::int16_t kElementType = 1;          // SchemaElement.type
constexpr std::int16_t kElementConvertedType = 6; // SchemaElement.converted_type
constexpr std::int16_t kElementLogicalType = 10;  // SchemaElement.logicalType
constexpr std::int64_t kByteArray = 6, kFixedLenByteArray = 7;
constexpr std::int64_t kConvertedUtf8 = 0, kConvertedEnum = 4, kConvertedJson = 19;
constexpr std::int16_t kLogicalString = 1, kLogicalEnum = 4, kLogicalJson = 12;

// Nested values deeper than this are refused rather than followed (the footer nests 4 deep).
constexpr int kMaxDepth = 64;

struct Malformed {};

struct Field {
    std::int16_t id;
    std::uint8_t type;
    std::string_view value; // the encoded value; empty for a truth value (held in the type)
};

class CompactReader {
  public:
    explicit CompactReader(std::string_view in) : in_(in) {}

    std::size_t position() const { return at_; }
    bool at_end() const { return at_ == in_.size(); }

    std::uint8_t byte() {
        if (at_ >= in_.size()) throw Malformed{};
        return std::uint8_t(in_[at_++]);
    }

    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            value |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return value;
        }
        throw Malformed{};
    }

    std::int64_t zigzag() {
        const std::uint64_t v = varint();
        return std::int64_t(v >> 1) ^ -std::int64_t(v & 1);
    }

    // The fields of a struct up to its end marker.
    std::vector<Field> fields(int depth) {
        if (depth > kMaxDepth) throw Malformed{};
        std::vector<Field> out;
        std::int16_t id = 0;
        while (const std::uint8_t header = byte()) {
            const std::uint8_t type = header & 0x0F;
            const int delta = header >> 4;
            id = delta ? std::int16_t(id + delta) : std::int16_t(zigzag());
            const std::size_t start = at_;
            if (type != kTrue && type != kFalse) skip(type, depth);
            out.push_back({id, type, in_.substr(start, at_ - start)});
        }
        return out;
    }

    // The size and element type of a list or set.
    std::pair<std::uint64_t, std::uint8_t> list_header() {
        const std::uint8_t header = byte();
        std::uint64_t size = header >> 4;
        if (size == 15) size = varint();
        // Every element takes at least one byte.
        if (size > in_.size() - at_) throw Malformed{};
        return {size, std::uint8_t(header & 0x0F)};
    }

    void skip(std::uint8_t type, int depth) {
        switch (type) {
        case kTrue: // in a list a truth value takes a byte
        case kFalse:
        case kByte:
            advance(1);
            break;
        case kI16:
        case kI32:
        case kI64:
            varint();
            break;
        case kDouble:
            advance(8);
            break;
        case kBinary:
            advance(varint());
            break;
        case kList:
        case kSet: {
            const auto [size, element] = list_header();
            for (std::uint64_t i = 0; i < size; ++i)
                skip(element, depth + 1);
            break;
        }
        case kMap: {
            const std::uint64_t size = varint();
            if (size == 0) break;
            if (size > in_.size() - at_) throw Malformed{};
            const std::uint8_t types = byte();
            for (std::uint64_t i = 0; i < size; ++i) {
                skip(types >> 4, depth + 1);
                skip(types & 0x0F, depth + 1);
            }
            break;
        }
        case kStruct:
            fields(depth + 1);
            break;
        default:
            throw Malformed{};
        }
    }

  private:
    void advance(std::uint64_t count) {
        if (count > in_.size() - at_) throw Malformed{};
        at_ += std::size_t(count);
    }

    std::string_view in_;
    std::size_t at_ = 0;
};

void write_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += char(value);
}

// Writes fields as a struct, their ids encoded anew (a removed field changes the distances).
void write_struct(std::string& out, const std::vector<Field>& fields) {
    std::int16_t last = 0;
    for (const Field& field : fields) {
        const int delta = field.id - last;
        if (delta > 0 && delta <= 15) {
            out += char((delta << 4) | field.type);
        } else {
            out += char(field.type);
            // Zigzag, shifted as unsigned: a negative id from a damaged footer is written back
            // as it was read.
            const std::int64_t id = field.id;
            write_varint(out, (std::uint64_t(id) << 1) ^ std::uint64_t(id >> 63));
        }
        out.append(field.value);
        last = field.id;
    }
    out += '\0';
}

std::int64_t i32_value(const Field& field) {
    CompactReader reader(field.value);
    return reader.zigzag();
}

bool is_text_annotation(const Field& field) {
    if (field.id == kElementConvertedType && field.type == kI32) {
        const std::int64_t converted = i32_value(field);
        return converted == kConvertedUtf8 || converted == kConvertedEnum ||
               converted == kConvertedJson;
    }
    if (field.id == kElementLogicalType && field.type == kStruct) {
        CompactReader reader(field.value);
        const std::vector<Field> member = reader.fields(0); // a union: one member
        return !member.empty() && (member[0].id == kLogicalString || member[0].id == kLogicalEnum ||
                                   member[0].id == kLogicalJson);
    }
    return false;
}

// One schema element without its text annotations when it is a byte-array column; counts what
// was removed.
void write_schema_element(std::string& out, std::vector<Field> fields, int& removed) {
    bool byte_array = false;
    for (const Field& field : fields)
        if (field.id == kElementType && field.type == kI32) {
            const std::int64_t type = i32_value(field);
            byte_array = type == kByteArray || type == kFixedLenByteArray;
        }
    if (byte_array) {
        const std::size_t before = fields.size();
        fields.erase(std::remove_if(fields.begin(), fields.end(), is_text_annotation),
                     fields.end());
        removed += int(before - fields.size());
    }
    write_struct(out, fields);
}

} // namespace

std::optional<std::string> footer_without_text_annotations(std::string_view footer) {
    try {
        CompactReader reader(footer);
        std::vector<Field> file_fields = reader.fields(0);
        int removed = 0;
        std::string schema; // the new encoding of the schema list
        for (Field& field : file_fields) {
            if (field.id != kFileSchema || field.type != kList) continue;
            if (!schema.empty()) return std::nullopt; // a second schema: not a footer
            CompactReader list(field.value);
            const auto [size, element] = list.list_header();
            if (element != kStruct) return std::nullopt;
            schema.append(field.value.substr(0, list.position()));
            for (std::uint64_t i = 0; i < size; ++i)
                write_schema_element(schema, list.fields(1), removed);
            field.value = schema;
        }
        if (removed == 0) return std::nullopt;
        std::string out;
        out.reserve(footer.size());
        write_struct(out, file_fields);
        // Anything after the struct (nothing in a well-formed footer) stays as it was.
        out.append(footer.substr(reader.position()));
        return out;
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

std::optional<std::string> parquet_without_text_annotations(std::string_view file) {
    constexpr std::string_view kMagic = "PAR1"; // an encrypted footer ends in "PARE" instead
    constexpr std::size_t kTail = 8;            // footer length and magic
    if (file.size() < kMagic.size() + kTail || file.substr(0, 4) != kMagic ||
        file.substr(file.size() - 4) != kMagic)
        return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | std::uint8_t(file[file.size() - kTail + std::size_t(i)]);
    if (length > file.size() - kTail - kMagic.size()) return std::nullopt;
    const std::size_t footer_start = file.size() - kTail - length;
    const std::optional<std::string> footer =
        footer_without_text_annotations(file.substr(footer_start, length));
    if (!footer || footer->size() > UINT32_MAX) return std::nullopt;
    std::string out;
    out.reserve(footer_start + footer->size() + kTail);
    out.append(file.substr(0, footer_start));
    out.append(*footer);
    for (int i = 0; i < 4; ++i)
        out += char((footer->size() >> (8 * i)) & 0xFF);
    out.append(kMagic);
    return out;
}

} // namespace velmora
