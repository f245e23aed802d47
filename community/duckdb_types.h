#pragma once

#include <string>

#include <duckdb.h>

namespace velmora {

// Owns a logical type.
class LogicalType {
  public:
    explicit LogicalType(duckdb_logical_type type) : type_(type) {}
    ~LogicalType() { duckdb_destroy_logical_type(&type_); }
    LogicalType(const LogicalType&) = delete;
    LogicalType& operator=(const LogicalType&) = delete;
    duckdb_logical_type get() const { return type_; }
    duckdb_type id() const { return duckdb_get_type_id(type_); }

  private:
    duckdb_logical_type type_;
};

// The name of a structure type's field, as valid UTF-8.
std::string struct_field_name(duckdb_logical_type type, idx_t field);

// The SQL type a column of this type is read as: the types the collector stores as they are,
// decimals and 128-bit integers as doubles, fixed-size arrays as lists, nested types with their
// parts mapped alike, and every other type as its text. `cast` is set when that differs.
std::string readable_type(duckdb_logical_type type, bool& cast);

} // namespace velmora
