#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A page as a list of pieces: constant texts of the program (the plotly.js bundle, the page
// scripts) referred to, never copied, and the texts made for this page, owned here. A page is
// written to its file piece by piece; it is joined into one text only where one is needed.
// Move-only: the pieces refer into the owned texts.
class PageText {
  public:
    PageText() = default;
    PageText(PageText&&) = default;
    PageText& operator=(PageText&&) = default;
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;

    // A text that lives as long as the program (a constant or a text kept for the process).
    void add_constant(std::string_view text) { pieces_.push_back(text); }
    void add(std::string text) {
        owned_.push_back(std::move(text));
        pieces_.push_back(owned_.back());
    }

    const std::vector<std::string_view>& pieces() const { return pieces_; }
    std::size_t size() const {
        std::size_t bytes = 0;
        for (std::string_view piece : pieces_)
            bytes += piece.size();
        return bytes;
    }
    std::string joined() const {
        std::string text;
        text.reserve(size());
        for (std::string_view piece : pieces_)
            text += piece;
        return text;
    }

  private:
    std::vector<std::string_view> pieces_;
    std::deque<std::string> owned_; // a deque never moves its elements as it grows
};

} // namespace velmora
