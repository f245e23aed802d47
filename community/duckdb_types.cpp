/*
 * Maps DuckDB column types to the SQL types they are read as, recursing through lists, arrays,
 * structs and maps. Child types fetched from DuckDB are held in LogicalType, so each is destroyed
 * once its recursive call returns. The cast flag is only ever set, never cleared, so a single
 * converted part anywhere in a nested type marks the whole type.
 */
#include "community/duckdb_types.h"

#include "community/duckdb_session.h"
#include "community/text.h"

namespace velmora {

std::string struct_field_name(duckdb_logical_type type, idx_t field) {
    // The child name is copied and freed; a null name becomes empty before the copy is made valid
    // UTF-8.
    char* name = duckdb_struct_type_child_name(type, field);
    std::string out = name ? name : "";
    duckdb_free(name);
    return valid_utf8(out);
}

std::string readable_type(duckdb_logical_type type, bool& cast) {
    switch (duckdb_get_type_id(type)) {
    case DUCKDB_TYPE_BOOLEAN:
        return "BOOLEAN";
    case DUCKDB_TYPE_TINYINT:
        return "TINYINT";
    case DUCKDB_TYPE_SMALLINT:
        return "SMALLINT";
    case DUCKDB_TYPE_INTEGER:
        return "INTEGER";
    case DUCKDB_TYPE_BIGINT:
        return "BIGINT";
    case DUCKDB_TYPE_UTINYINT:
        return "UTINYINT";
    case DUCKDB_TYPE_USMALLINT:
        return "USMALLINT";
    case DUCKDB_TYPE_UINTEGER:
        return "UINTEGER";
    case DUCKDB_TYPE_UBIGINT:
        return "UBIGINT";
    case DUCKDB_TYPE_FLOAT:
        return "FLOAT";
    case DUCKDB_TYPE_DOUBLE:
        return "DOUBLE";
    case DUCKDB_TYPE_VARCHAR:
        return "VARCHAR";
    case DUCKDB_TYPE_BLOB:
        return "BLOB";
    case DUCKDB_TYPE_DECIMAL:
    case DUCKDB_TYPE_HUGEINT:
    case DUCKDB_TYPE_UHUGEINT:
        cast = true;
        return "DOUBLE";
    case DUCKDB_TYPE_LIST: {
        const LogicalType child(duckdb_list_type_child_type(type));
        return readable_type(child.get(), cast) + "[]";
    }
    case DUCKDB_TYPE_ARRAY: {
        // A fixed-size array is read as a list, so it always counts as a cast, e.g. INTEGER[3]
        // gives INTEGER[] with cast set.
        cast = true;
        const LogicalType child(duckdb_array_type_child_type(type));
        return readable_type(child.get(), cast) + "[]";
    }
    case DUCKDB_TYPE_STRUCT: {
        std::string sql = "STRUCT(";
        for (idx_t f = 0; f < duckdb_struct_type_child_count(type); ++f) {
            const LogicalType field(duckdb_struct_type_child_type(type, f));
            // Each field name is quoted so that any name stays one identifier, e.g. field a of
            // type DECIMAL gives STRUCT("a" DOUBLE) and sets cast.
            sql += (f ? ", " : "") + quote_identifier(struct_field_name(type, f)) + " " +
                   readable_type(field.get(), cast);
        }
        return sql + ")";
    }
    case DUCKDB_TYPE_MAP: {
        const LogicalType key(duckdb_map_type_key_type(type));
        const LogicalType value(duckdb_map_type_value_type(type));
        return "MAP(" + readable_type(key.get(), cast) + ", " + readable_type(value.get(), cast) +
               ")";
    }
    default:
        // Any type not listed above, such as DATE, is read as its text.
        cast = true;
        return "VARCHAR";
    }
}

} // namespace velmora
