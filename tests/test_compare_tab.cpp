// The Compare tab of the detail block, driven through the real window: the selected tracts side
// by side with their marks, the line shown with none, Ctrl+C, ordering by a measure, removal by
// the Delete key and by the column header's menu, and the threshold tool tips of the filters.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "community/reference_tables.h"
#include "community/text.h"
#include "detail/compare_tab.h"
#include "detail/detail_pane.h"
#include "filter/filter_panel.h"
#include "tests/app_fixture.h"

namespace velmora {
namespace {

using testing::FixtureTract;

// Three tracts: Hurricane at, below and above the limit, one missing reliability index.
std::vector<FixtureTract> fixture_tracts() {
    // Tract a sits exactly at the Hurricane limit of 90, and the test expects it marked there. Its
    // reliability index of 50 is above the 42.22 threshold, so that cell is marked too.
    FixtureTract a = testing::alabama_tract("01001000100", "Autauga", 32.5, -86.6);
    a.scores = {{"Hurricane", 90}, {"Tornado", 12.34}};
    a.eal = 40;
    a.relb = 50;
    // Tract b's Hurricane score of 89.9 is just under the limit. It has no reliability index, so
    // its Electrical Reliability cell shows an em dash. Its eal of 95.5 is the first value the
    // Ctrl+C test copies.
    FixtureTract b = testing::alabama_tract("01001000200", "Autauga", 32.4, -86.5);
    b.scores = {{"Hurricane", 89.9}, {"Tornado", 99}};
    b.eal = 95.5;
    // Tract c has no Tornado score. Its reliability index of 42.22 equals the threshold, so it
    // stays unmarked because only values above it are marked. Its Hurricane score of 97.26 is
    // shown rounded to 97.3.
    FixtureTract c = testing::alabama_tract("01003000100", "Baldwin", 30.7, -87.7);
    c.scores = {{"Hurricane", 97.26}};
    c.eal = 60;
    c.relb = 42.22;
    return {a, b, c};
}

class CompareTabTest : public ::testing::Test {
  protected:
    // data_ is declared before app_, so the fixture folder exists before the window reads its
    // path. It is also destroyed after the window.
    CompareTabTest() : data_(fixture_tracts()) {
        app_ = std::make_unique<MainWindow>(data_.path());
        // The window is shown so that header geometry, mouse clicks and key presses in the tests
        // act on laid-out widgets.
        app_->show();
    }

    CompareTab& tab() { return *app_->detail().compare_tab(); }
    QTableView& view() { return *tab().table_view(); }
    QAbstractItemModel& model() { return *view().model(); }
    // Selecting goes through the controller, the same way a click on the map does, so the tab sees
    // the real selection flow.
    void click(const char* fips) { app_->controller().on_click_fips(fips); }
    // Three tracts selected, the Compare tab in front and the table taking the keys.
    void select_three() {
        // The click order is the selection order. The column colours and the radar order follow
        // it.
        for (const char* fips : {"01001000100", "01001000200", "01003000100"})
            click(fips);
        app_->detail().tabs()->setCurrentWidget(&tab());
        QCoreApplication::processEvents(); // lays the tab out
    }
    // Rows are found by their vertical header label. After a non-fatal failure the helper returns
    // 0, so the test goes on and reports the missing row.
    int row_of(const char* label) {
        for (int row = 0; row < model().rowCount(); ++row)
            if (model().headerData(row, Qt::Vertical).toString() == label) return row;
        ADD_FAILURE() << "no row " << label;
        return 0;
    }
    std::vector<std::string> column_codes() {
        std::vector<std::string> codes;
        for (int column = 0; column < model().columnCount(); ++column)
            codes.push_back(
                model().headerData(column, Qt::Horizontal).toString().left(11).toStdString());
        return codes;
    }
    std::vector<std::string> row_texts(const char* label) {
        std::vector<std::string> texts;
        for (int column = 0; column < model().columnCount(); ++column)
            texts.push_back(model().index(row_of(label), column).data().toString().toStdString());
        return texts;
    }
    void click_row_name(const char* label) {
        QHeaderView* header = view().verticalHeader();
        // Scrolling first brings the row's section into the header viewport.
        // sectionViewportPosition is relative to that viewport, so without it the click at x=5
        // could miss the row's name.
        view().scrollTo(model().index(row_of(label), 0));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(5, header->sectionViewportPosition(row_of(label)) +
                                        header->sectionSize(row_of(label)) / 2));
    }

    testing::FixtureFolder data_;
    std::unique_ptr<MainWindow> app_;
};

TEST_F(CompareTabTest, TheLastTabShowsTheSelectedTractsWithTheirMarksOrHowToSelect) {
    QTabWidget* tabs = app_->detail().tabs();
    ASSERT_EQ(tabs->tabText(tabs->count() - 1), "Compare");
    EXPECT_TRUE(tab().findChild<QLabel*>("compare_empty")->isVisibleTo(&tab()));
    EXPECT_FALSE(view().isVisibleTo(&tab()));

    click("01001000100");
    ASSERT_EQ(tabs->tabText(tabs->count() - 1), "Compare");
    EXPECT_TRUE(view().isVisibleTo(&tab()));
    // With no tract selected, the hint label is shown and the table is hidden. One click gives a
    // single column.
    ASSERT_EQ(model().columnCount(), 1); // one tract: alone
    EXPECT_EQ(model().headerData(0, Qt::Horizontal).toString(),
              QString("01001000100\n") + QString::fromStdString(bidi_isolated("Autauga") + ", AL"));
    // The decoration role carries the tract's colour swatch, which the ordering test samples.
    EXPECT_FALSE(model().headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());

    click("01003000100");
    ASSERT_EQ(model().columnCount(), 2);
    EXPECT_EQ(row_texts("Hurricane"), (std::vector<std::string>{"90.0", "97.3"}));
    EXPECT_EQ(row_texts("Electrical Reliability"), (std::vector<std::string>{"50.0", "42.2"}));
    // CAIDI is missing for both tracts, so each cell shows an em dash.
    EXPECT_EQ(row_texts("CAIDI"), (std::vector<std::string>{"\u2014", "\u2014"}));
    // Marked: bold on a tint, at the score limit and above the reliability threshold.
    const auto marked = [&](const char* label, int column) {
        const QModelIndex index = model().index(row_of(label), column);
        const bool bold = index.data(Qt::FontRole).value<QFont>().bold();
        // The marked check asserts that bold and the background tint always appear together.
        EXPECT_EQ(bold, !index.data(Qt::BackgroundRole).isNull()) << label;
        return bold;
    };
    EXPECT_TRUE(marked("Hurricane", 0));
    EXPECT_TRUE(marked("Hurricane", 1));
    EXPECT_TRUE(marked("Electrical Reliability", 0));
    EXPECT_FALSE(marked("Electrical Reliability", 1));
    EXPECT_FALSE(marked("Tornado", 0));

    app_->controller().on_clear_selected_tracts();
    EXPECT_EQ(model().columnCount(), 0);
    EXPECT_TRUE(tab().findChild<QLabel*>("compare_empty")->isVisibleTo(&tab()));
}

// Whoever watches the comparison while clicking tracts goes on watching it.
TEST_F(CompareTabTest, TheTabStaysCurrentWhileTractsAreClicked) {
    QTabWidget* tabs = app_->detail().tabs();
    click("01001000100");
    // The first click leaves the first tab current. Only a tab the user has already brought
    // forward stays in front.
    EXPECT_EQ(tabs->currentIndex(), 0);
    tabs->setCurrentWidget(&tab());
    click("01001000200");
    EXPECT_EQ(tabs->currentWidget(), &tab());
    EXPECT_EQ(model().columnCount(), 2);
}

TEST_F(CompareTabTest, CtrlCCopiesTheSelectedCellsAsTabSeparatedText) {
    select_three();
    QApplication::clipboard()->clear();
    // The selection spans the rows from Composite Risk to Electrical Reliability and columns 1 to
    // 2, which are tracts b and c.
    const QModelIndex from = model().index(row_of("Composite Risk"), 1);
    const QModelIndex to = model().index(row_of("Electrical Reliability"), 2);
    view().selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::Select);
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    // Each row ends in a newline and its cells are tab-separated. Empty cells copy as the em dash
    // they display.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "95.5\t60.0\n\u2014\t42.2\n");
}

// A row's name orders the columns by it, highest first, then lowest first; the colours go with
// their tracts and the selection (the radar's order) stays.
TEST_F(CompareTabTest, ARowsNameOrdersTheColumnsAndTheSelectionKeepsItsOrder) {
    select_three();
    // Each column's colour is read from pixel (6, 6) of its header swatch.
    const auto colours = [&] {
        std::vector<QRgb> out;
        for (int column = 0; column < model().columnCount(); ++column)
            out.push_back(model()
                              .headerData(column, Qt::Horizontal, Qt::DecorationRole)
                              .value<QPixmap>()
                              .toImage()
                              .pixel(6, 6));
        return out;
    };
    const std::vector<QRgb> before = colours();
    // Hurricane scores 97.26, 90 and 89.9 order the columns c, a, b, highest first. A second click
    // reverses them to b, a, c.
    click_row_name("Hurricane");
    EXPECT_EQ(column_codes(),
              (std::vector<std::string>{"01003000100", "01001000100", "01001000200"}));
    // The colours travel with their tracts: the old column indices 2, 0, 1 give the new order.
    EXPECT_EQ(colours(), (std::vector<QRgb>{before[2], before[0], before[1]}));
    click_row_name("Hurricane");
    EXPECT_EQ(column_codes(),
              (std::vector<std::string>{"01001000200", "01001000100", "01003000100"}));
    EXPECT_EQ(app_->controller().selection().fips(),
              (std::vector<std::string>{"01001000100", "01001000200", "01003000100"}));
    // The order holds for the comparison after the next click.
    app_->controller().on_remove_from_selection("01001000100");
    EXPECT_EQ(column_codes(), (std::vector<std::string>{"01001000200", "01003000100"}));
}

TEST_F(CompareTabTest, DeleteOrTheHeaderMenuRemovesTheTractFromTheSelection) {
    select_three();
    // Column 1 is tract b, which the Delete key removes.
    view().selectColumn(1);
    QTest::keyClick(&view(), Qt::Key_Delete);
    EXPECT_EQ(app_->controller().selection().fips(),
              (std::vector<std::string>{"01001000100", "01003000100"}));
    EXPECT_EQ(column_codes(), (std::vector<std::string>{"01001000100", "01003000100"}));

    // The header's own menu, opened as a right click opens it.
    QHeaderView* header = view().horizontalHeader();
    // The point lies 5 pixels inside section 0 of the header, tract a after b's removal. The
    // global position is mapped from the header viewport, as a real right click would give it.
    const QPoint at(header->sectionViewportPosition(0) + 5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &event);
    // The menu is looked up as the active popup once the synchronous sendEvent returns.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "no menu opened on the column header";
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Remove from Selection");
    menu->actions()[0]->trigger();
    // The menu is closed so that no popup stays open after the test.
    menu->close();
    EXPECT_EQ(app_->controller().selection().fips(), (std::vector<std::string>{"01003000100"}));
    EXPECT_EQ(column_codes(), (std::vector<std::string>{"01003000100"}));
    // The detail title moves to the one tract left.
    EXPECT_NE(app_->detail().title()->text().indexOf("01003000100"), -1);
}

TEST_F(CompareTabTest, TheFilterBoxesSayTheirThresholds) {
    // Every hazard's check box is found by the object name held in its checkbox text. The size is
    // passed explicitly because the name comes from a view with a length.
    for (const Hazard& hazard : HAZARDS) {
        const auto* box = app_->filters().findChild<QCheckBox*>(
            QString::fromUtf8(hazard.checkbox.data(), int(hazard.checkbox.size())));
        ASSERT_TRUE(box) << hazard.label;
        EXPECT_EQ(box->toolTip(), "score above 90 of 100") << hazard.label;
    }
    // 42.22 matches tract c's index, which the first test expects left unmarked at the threshold.
    EXPECT_EQ(app_->filters().findChild<QCheckBox*>("Reliability")->toolTip(),
              "reliability index above 42.22");
}

} // namespace
} // namespace velmora
