#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A Parquet file marks its text columns in its footer: byte-array columns annotated as UTF-8
// strings, enums or JSON. DuckDB checks every value of such a column and refuses the whole file
// over one ill-formed byte; without the annotation the same bytes are handed over unchecked, and
// the reader replaces what is ill-formed itself.

// The footer (FileMetaData in Thrift's compact encoding) with the text annotations of its
// byte-array columns removed; nothing when it has none or cannot be read.
std::optional<std::string> footer_without_text_annotations(std::string_view footer);

// The whole file with its footer edited so: the column data stays byte for byte where it was
// (the footer's offsets point into it), only the footer and its length after it change. Nothing
// when the file has no text annotation or is not a Parquet file with a plain footer.
std::optional<std::string> parquet_without_text_annotations(std::string_view file);

} // namespace velmora
