#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "community/column.h"

namespace velmora {

// The text form of a column's cells, without copying the cells of a text column.
class CellTexts {
  public:
    explicit CellTexts(const Column* column) : column_(column) {}
    bool exists() const { return column_ != nullptr; }
    // The cell's text form; the empty text when the column is absent.
    std::string_view operator()(std::uint32_t storage_row) {
        if (!column_) return {};
        if (column_->type() == Column::Type::Text) return column_->text(storage_row);
        scratch_ = column_->text_form(storage_row);
        return scratch_;
    }

  private:
    const Column* column_;
    std::string scratch_;
};

} // namespace velmora
