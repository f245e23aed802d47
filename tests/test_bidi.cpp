// Bidirectional controls and right-to-left text in the data, as the window lays the texts out:
// each value keeps its controls to itself, so the Community Data text and the detail title read
// in their own order after it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "detail/detail_pane.h"
#include "tests/app_fixture.h"

namespace velmora {
namespace {

using testing::FixtureTract;

const std::string kRightToLeftOverride = "\u202E";  // RLO
const std::string kRightToLeftEmbedding = "\u202B"; // RLE
const std::string kRightToLeftIsolate = "\u2067";   // RLI
const std::string kHebrewAlef = "\u05D0";
const std::string kParagraphSeparator = "\u2029";

// Whether `text` is laid out left to right in its logical order: the cursor moves right with
// every character. A reordered text moves left.
bool reads_in_order(const QTextLayout& layout, int start, int length) {
    qreal previous = -1;
    for (int p = start; p <= start + length; ++p) {
        const QTextLine line = layout.lineForTextPosition(p);
        if (!line.isValid()) return false;
        const qreal x = line.cursorToX(p);
        if (x <= previous) return false;
        previous = x;
    }
    return true;
}

// The same for a text of a document, laid out on one line as wide as it needs.
bool reads_in_order(QTextDocument* document, const QString& text) {
    document->setTextWidth(100000);
    const QTextCursor found = document->find(text);
    if (found.isNull()) {
        ADD_FAILURE() << "no " << text.toStdString() << " in "
                      << document->toPlainText().toStdString();
        return false;
    }
    const QTextBlock block = found.block();
    document->documentLayout()->blockBoundingRect(block); // lays the block out
    return reads_in_order(*block.layout(), found.selectionStart() - block.position(),
                          found.selectionEnd() - found.selectionStart());
}

// The same for a plain-text label's text, laid out as a left-to-right widget draws it.
bool reads_in_order(const QLabel& label, const QString& text) {
    const QString shown = label.text();
    const int at = shown.indexOf(text);
    if (at < 0) {
        ADD_FAILURE() << "no " << text.toStdString() << " in " << shown.toStdString();
        return false;
    }
    QTextLayout layout(shown, label.font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(100000);
    layout.endLayout();
    return reads_in_order(layout, at, text.size());
}

class BidiTextsTest : public ::testing::Test {
  protected:
    static std::vector<FixtureTract> tracts() {
        // A county that starts a right-to-left paragraph and overrides everything after it to
        // right-to-left.
        FixtureTract overridden = testing::alabama_tract(
            "01001000100",
            ("Autauga" + kParagraphSeparator + kHebrewAlef + kRightToLeftOverride).c_str(), 32.5,
            -86.6);
        overridden.saidi = 172.12, overridden.saifi = 1.5, overridden.caidi = 114.75;
        overridden.scores = {{"Hurricane", 95}};
        overridden.twins = {"01001000200"};
        overridden.corr = {0.87};
        overridden.distances = {12};
        // A twin whose county opens an embedding and ends in a right-to-left letter.
        FixtureTract embedded = testing::alabama_tract(
            "01001000200", (kRightToLeftEmbedding + "Baldwin " + kHebrewAlef).c_str(), 32.4, -86.5);
        // A tract whose code opens an isolate.
        FixtureTract isolated = testing::alabama_tract(
            ("0100100" + kRightToLeftIsolate + "030").c_str(), "Cullman", 32.3, -86.4);
        isolated.saidi = 172.12;
        return {overridden, embedded, isolated};
    }

    QTextDocument* community_text() {
        return static_cast<QTextEdit*>(app_.detail().tabs()->widget(0))->document();
    }

    testing::FixtureFolder data_{tracts()};
    MainWindow app_{data_.path()};
};

TEST_F(BidiTextsTest, CountyControlsEndWithTheCounty) {
    app_.controller().on_click_fips("01001000100");
    for (const char* text : {"State: Alabama", "ZIP(s): 36003", "SAIDI: 172.12", "SAIFI: 1.50",
                             "CAIDI: 114.75", "1: Hurricane (95.0)", "Top 5 Community Risk Twins",
                             "1: 01001000200, ", ", AL (corr 0.87, ~12 km)"})
        EXPECT_TRUE(reads_in_order(community_text(), text)) << text;
    EXPECT_TRUE(reads_in_order(*app_.detail().title(), ", Alabama (Tract 01001000100)"));
}

TEST_F(BidiTextsTest, CodeControlsEndWithTheCode) {
    app_.controller().on_click_fips(
        QString::fromStdString("0100100" + kRightToLeftIsolate + "030"));
    for (const char* text : {"County: Cullman", "State: Alabama", "SAIDI: 172.12"})
        EXPECT_TRUE(reads_in_order(community_text(), text)) << text;
    EXPECT_TRUE(reads_in_order(*app_.detail().title(), ")"));
}

} // namespace
} // namespace velmora
