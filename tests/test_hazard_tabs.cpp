// The hazard tabs of a selected tract and the checklist dialog behind their headers, driven
// through the real window: table structure cell by cell, header filters that narrow every table
// built afterwards, and the dialog answered by a timer.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "detail/checklist_dialog.h"
#include "detail/detail_pane.h"
#include "map/bridge.h"
#include "tests/app_fixture.h"
#include "tests/modal_dialogs.h"

namespace velmora {
namespace {

using testing::FixtureTract;

const char* const kKnowledgeBase = R"({
  "Hurricane": {
    "Power Delivery": {"Transformers": ["Anchor pads", "Raise units"],
                       "Switchgear": ["Seal doors", "Raise cabinets", "Add pumps"]},
    "Other": {"Meters": ["Build flood walls"]},
    "Energy": {"Solar PV Systems": ["Brace racking"], "Batteries": []}
  },
  "Wildfire": {"mitigations": ["Clear vegetation", "Sensors: smoke (early, remote), cameras"]},
  "Tornado": {"mitigations": ["Communications:: Harden towers; Add backup radios"]}
})";

std::vector<FixtureTract> fixture_tracts() {
    std::vector<FixtureTract> tracts(2);
    tracts[0].fips = "01001000100";
    tracts[0].state = "Alabama";
    tracts[0].abbrev = "AL";
    tracts[0].county = "Autauga";
    tracts[0].scores = {{"Hurricane", 99}, {"Strong Winds", 95}, {"Wildfire", 92}};
    tracts[1] = tracts[0];
    tracts[1].fips = "01001000200";
    tracts[1].scores = {{"Tornado", 97}, {"Hurricane", 91}};
    return tracts;
}

// Presses the buttons of the next modal dialog once it is open, after checking the boxes named.
void answer_next_dialog(std::vector<std::string> buttons, std::vector<std::string>* shown = nullptr,
                        std::vector<std::string>* prechecked = nullptr) {
    testing::when_modal<QDialog>([buttons, shown, prechecked](QDialog& open) {
        QDialog* dialog = &open;
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
            if (shown) shown->push_back(box->text().toStdString());
            if (prechecked && box->isChecked()) prechecked->push_back(box->text().toStdString());
        }
        for (const std::string& name : buttons) {
            bool pressed = false;
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
                if (box->text().toStdString() == name) {
                    box->setChecked(!box->isChecked());
                    pressed = true;
                }
            }
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text().toStdString() == name) {
                    button->click();
                    pressed = true;
                }
            }
            EXPECT_TRUE(pressed) << name;
        }
    });
}

class HazardTabsTest : public ::testing::Test {
  protected:
    explicit HazardTabsTest(const char* knowledge_base = kKnowledgeBase)
        : data_(fixture_tracts(), knowledge_base) {}

    MainWindow& app() {
        if (!app_) {
            app_ = std::make_unique<MainWindow>(data_.path());
            app_->show();
        }
        return *app_;
    }
    QTableWidget* tab_table(int index) {
        return qobject_cast<QTableWidget*>(app().detail().tabs()->widget(index));
    }
    std::vector<std::string> tab_titles() {
        std::vector<std::string> titles;
        for (int i = 0; i < app().detail().tabs()->count(); ++i)
            titles.push_back(app().detail().tabs()->tabText(i).toStdString());
        return titles;
    }
    static std::string cell(QTableWidget* table, int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text().toStdString() : "<none>";
    }
    // Clicks a header section; returns once what the click started (a dialog, say) has ended.
    void click_header(QTableWidget* table, int column) {
        QHeaderView* header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 10));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    testing::FixtureFolder data_;
    std::unique_ptr<MainWindow> app_;
};

TEST_F(HazardTabsTest, OneTableTabPerTopHazardHighestFirst) {
    app().controller().on_click_fips("01001000100");
    EXPECT_EQ(tab_titles(), (std::vector<std::string>{"Community Data", "Hurricane", "Strong Winds",
                                                      "Wildfire", "Compare"}));
    EXPECT_EQ(app().detail().tabs()->currentIndex(), 0);

    QTableWidget* table = tab_table(1);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 7);
    const std::vector<std::vector<std::string>> expected = {
        {"Power Delivery", "Transformers", "Anchor pads"},
        {"<none>", "<none>", "Raise units"},
        {"<none>", "Switchgear", "Seal doors"},
        {"<none>", "<none>", "Raise cabinets"},
        {"<none>", "<none>", "Add pumps"},
        {"Other", "Meters", "Build flood walls"},
        {"Energy Generation and Storage Assets", "Solar PV Systems", "Brace racking"},
    };
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(cell(table, r, c), expected[r][c]) << r << "," << c;
    EXPECT_EQ(table->rowSpan(0, 0), 5);
    EXPECT_EQ(table->rowSpan(0, 1), 2);
    EXPECT_EQ(table->rowSpan(2, 1), 3);
    EXPECT_EQ(table->rowSpan(5, 0), 1);
    EXPECT_EQ(table->item(0, 2)->font().pointSize(), 7);
    EXPECT_EQ(table->item(0, 2)->textAlignment(), int(Qt::AlignLeft | Qt::AlignTop));
    EXPECT_EQ(table->item(0, 1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    for (int r = 0; r < 7; ++r)
        EXPECT_GE(table->rowHeight(r), 12);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Systems at-risk");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Subsystems at-risk");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Mitigations");
    // No icon file in the data folder: the headers go without.
    EXPECT_TRUE(table->horizontalHeaderItem(0)->icon().isNull());
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);

    // Strong Winds is looked up as High Winds, which the knowledge base lacks.
    QTableWidget* winds = tab_table(2);
    ASSERT_EQ(winds->rowCount(), 1);
    EXPECT_EQ(cell(winds, 0, 0), "No data");
    EXPECT_EQ(cell(winds, 0, 1), "");
    EXPECT_EQ(cell(winds, 0, 2), "No mitigation rows found for: High Winds");
    // The header's minimum section size (from the font) bounds the 10 pixels asked for.
    EXPECT_EQ(winds->rowHeight(0), std::max(10, winds->verticalHeader()->minimumSectionSize()));

    // Seed-shape texts: a mitigation without subsystem goes under Other / General; commas inside
    // parentheses stay.
    QTableWidget* wildfire = tab_table(3);
    ASSERT_EQ(wildfire->rowCount(), 3);
    EXPECT_EQ(cell(wildfire, 0, 0), "Other");
    EXPECT_EQ(cell(wildfire, 0, 1), "General");
    EXPECT_EQ(cell(wildfire, 1, 0), "Sensing, Controls, and Communication");
    EXPECT_EQ(cell(wildfire, 1, 2), "smoke (early, remote)");
    EXPECT_EQ(cell(wildfire, 2, 2), "cameras");

    QFile log(data_.temp().debug_log());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(
        "TAB hazard: Hurricane -> Hurricane grouped keys: ['Transformers', 'Switchgear', "
        "'Meters', 'Solar PV Systems', 'Batteries']\n"));
}

TEST_F(HazardTabsTest, HeaderIconsComeFromTheIconFile) {
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(QDir().mkpath(data_.data_path() + "/icons"));
    ASSERT_TRUE(icon.save(data_.data_path() + "/icons/F_NB.png"));
    app().controller().on_click_fips("01001000100");
    QTableWidget* table = tab_table(1);
    EXPECT_FALSE(table->horizontalHeaderItem(0)->icon().isNull());
    EXPECT_FALSE(table->horizontalHeaderItem(1)->icon().isNull());
    EXPECT_TRUE(table->horizontalHeaderItem(2)->icon().isNull());
    const auto icon_image = [](QTableWidget* t, int column) {
        return t->horizontalHeaderItem(column)->icon().pixmap(50, 50).toImage();
    };
    const QImage plain = icon_image(table, 0);
    EXPECT_EQ(icon_image(table, 1), plain);
    EXPECT_EQ(table->horizontalHeaderItem(0)->toolTip().indexOf("in force"), -1);

    // A systems filter in force changes that header's icon in every hazard tab, and its tool tip
    // names the choice; the subsystems header stays as it was.
    answer_next_dialog({"Power Delivery", "Apply"});
    click_header(table, 0);
    for (int tab = 1; tab <= 3; ++tab) {
        SCOPED_TRACE(tab);
        QTableWidget* filtered = tab_table(tab);
        EXPECT_NE(icon_image(filtered, 0), plain);
        EXPECT_EQ(icon_image(filtered, 1), plain);
        EXPECT_EQ(filtered->horizontalHeaderItem(0)->toolTip(),
                  "Header filter in force: only the systems Power Delivery. Click to change it.");
        EXPECT_EQ(filtered->horizontalHeaderItem(1)->toolTip().indexOf("in force"), -1);
    }
}

TEST_F(HazardTabsTest, SystemThenSubsystemChoicesNarrowTheTablesBuiltAfterwards) {
    app().controller().on_click_fips("01001000100");
    QTableWidget* table = tab_table(1);

    std::vector<std::string> shown, prechecked;
    answer_next_dialog({"Power Delivery", "Apply"}, &shown, &prechecked);
    click_header(table, 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Energy Generation and Storage Assets", "Other",
                                               "Power Delivery"}));
    EXPECT_TRUE(prechecked.empty());
    EXPECT_EQ(app().controller().selected_systems(), NormLabelSet{"power delivery"});
    // The tab is rebuilt in place, under its label, and shown.
    QTableWidget* rebuilt = tab_table(1);
    EXPECT_NE(rebuilt, table);
    EXPECT_EQ(app().detail().tabs()->tabText(1), "Hurricane");
    EXPECT_EQ(app().detail().tabs()->currentIndex(), 1);
    EXPECT_EQ(rebuilt->rowCount(), 5);
    // Every other hazard tab follows at once: Wildfire has no Power Delivery row left and says
    // so; Strong Winds keeps its "No data" row.
    EXPECT_EQ(tab_table(3)->rowCount(), 1);
    EXPECT_EQ(cell(tab_table(3), 0, 0),
              "No rows match the header filter (Systems: Power Delivery)");
    EXPECT_EQ(tab_table(3)->columnSpan(0, 0), 3);
    EXPECT_EQ(cell(tab_table(2), 0, 0), "No data");

    // The subsystem dialog lists the chosen system's subsystems, pre-checked from the choice.
    shown.clear();
    prechecked.clear();
    answer_next_dialog({"Switchgear", "Apply"}, &shown, &prechecked);
    click_header(rebuilt, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Switchgear", "Transformers"}));
    EXPECT_EQ(app().controller().selected_subsystems(), NormLabelSet{"switchgear"});
    EXPECT_EQ(app().controller().selected_systems(), NormLabelSet{"power delivery"});
    EXPECT_EQ(tab_table(1)->rowCount(), 3);

    // Cancel leaves the choice as it was, whatever was checked.
    prechecked.clear();
    answer_next_dialog({"Transformers", "Cancel"}, nullptr, &prechecked);
    click_header(tab_table(1), 1);
    EXPECT_EQ(prechecked, std::vector<std::string>{"Switchgear"});
    EXPECT_EQ(app().controller().selected_subsystems(), NormLabelSet{"switchgear"});

    // The Mitigations header opens nothing.
    click_header(tab_table(1), 2);
    EXPECT_EQ(tab_table(1)->rowCount(), 3);

    // The next tract's tabs are built under the same choice: its Tornado table has no
    // switchgear, so it keeps its header and names the filters that left it no row.
    app().controller().on_click_fips("01001000200");
    EXPECT_EQ(tab_titles(),
              (std::vector<std::string>{"Community Data", "Tornado", "Hurricane", "Compare"}));
    EXPECT_EQ(tab_table(1)->rowCount(), 1);
    EXPECT_EQ(cell(tab_table(1), 0, 0),
              "No rows match the header filter (Systems: Power Delivery; Subsystems: Switchgear)");
    EXPECT_FALSE(tab_table(1)->horizontalHeader()->isHidden());
    EXPECT_EQ(tab_table(2)->rowCount(), 3);

    // Choosing systems again empties the subsystem choice; Apply with nothing checked drops it.
    answer_next_dialog({"Clear", "Apply"});
    click_header(tab_table(2), 0);
    EXPECT_TRUE(app().controller().selected_systems().empty());
    EXPECT_TRUE(app().controller().selected_subsystems().empty());
    EXPECT_EQ(tab_table(2)->rowCount(), 7);

    // Clear Selected Tracts and Reset empty both sets.
    for (const bool reset : {false, true}) {
        answer_next_dialog({"Other", "Apply"});
        click_header(tab_table(2), 0);
        ASSERT_EQ(app().controller().selected_systems(), NormLabelSet{"other"});
        if (reset)
            app().controller().on_reset();
        else
            app().controller().on_clear_selected_tracts();
        EXPECT_TRUE(app().controller().selected_systems().empty());
        app().controller().on_click_fips("01001000200");
    }
}

TEST_F(HazardTabsTest, ChecklistDialog) {
    // Candidates keep their spaces and case, and are pre-checked by normalized label.
    std::vector<std::string> shown, prechecked;
    answer_next_dialog({"Apply"}, &shown, &prechecked);
    const auto chosen = ChecklistDialog::ask(
        &app(), "Filter Systems at Risk",
        {"Power Delivery", " Other", "power  delivery", "", "  ", "Other"}, {"power delivery"});
    EXPECT_EQ(shown,
              (std::vector<std::string>{" Other", "Other", "Power Delivery", "power  delivery"}));
    EXPECT_EQ(prechecked, (std::vector<std::string>{"Power Delivery", "power  delivery"}));
    EXPECT_EQ(chosen, (std::set<std::string>{"Power Delivery", "power  delivery"}));

    answer_next_dialog({"Select all", "Apply"});
    EXPECT_EQ(ChecklistDialog::ask(&app(), "t", {"a", "b & c"}, {}),
              (std::set<std::string>{"a", "b & c"}));
    answer_next_dialog({"Apply"});
    EXPECT_EQ(ChecklistDialog::ask(&app(), "t", {}, {}), std::set<std::string>{});
    answer_next_dialog({"Select all", "Cancel"});
    EXPECT_EQ(ChecklistDialog::ask(&app(), "t", {"a"}, {}), std::nullopt);

    // Escape leaves without a result; Enter applies what is checked, whichever control it reaches.
    QTimer::singleShot(0,
                       [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_EQ(ChecklistDialog::ask(&app(), "t", {"a"}, {"a"}), std::nullopt);
    for (const char* focused : {"a", "Select all", "Clear", "Cancel"}) {
        SCOPED_TRACE(focused);
        QTimer::singleShot(0, [focused] {
            QWidget* dialog = QApplication::activeModalWidget();
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->text() == focused) QTest::keyClick(button, Qt::Key_Return);
            // A dialog left open would hold the test in its loop.
            QTimer::singleShot(1000, dialog, [dialog] {
                ADD_FAILURE() << "Enter left the dialog open";
                dialog->close();
            });
        });
        EXPECT_EQ(ChecklistDialog::ask(&app(), "t", {"a", "b"}, {"a"}), std::set<std::string>{"a"});
    }
}

// A page call delivered while a checklist is open (a map click queued during a redraw arrives
// inside the dialog's own event loop) waits for the dialog: however the dialog is left, its caller
// never works on a freed table, and the call runs afterwards as if it came after.
TEST_F(HazardTabsTest, PageCallsArrivingWhileTheChecklistIsOpenWaitForIt) {
    struct Case {
        int column;
        const char* call;  // "click" on the second tract, or the radar's "clear"
        const char* leave; // a button, or the Escape key
    };
    const std::vector<Case> cases = {
        {0, "click", "Apply"}, {0, "click", "Cancel"}, {0, "click", "Escape"},
        {1, "click", "Apply"}, {1, "click", "Cancel"}, {1, "click", "Escape"},
        {0, "clear", "Apply"}, {1, "clear", "Escape"},
    };
    const std::vector<std::string> first_tabs = {"Community Data", "Hurricane", "Strong Winds",
                                                 "Wildfire", "Compare"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " " + c.call + " " + c.leave);
        app().controller().on_click_fips("01001000100");
        ASSERT_EQ(tab_titles(), first_tabs);
        const std::string title = app().detail().title()->text().toStdString();
        std::vector<std::string> tabs_while_open;
        std::string title_while_open;
        testing::when_modal<QDialog>([&](QDialog& open) {
            QDialog* dialog = &open;
            if (std::string(c.call) == "click")
                app().bridge().clickFips("01001000200");
            else
                app().bridge().clearSelections();
            // The dialog's loop runs what the call left behind before the user answers.
            QTimer::singleShot(50, [&, dialog] {
                tabs_while_open = tab_titles();
                title_while_open = app().detail().title()->text().toStdString();
                if (std::string(c.leave) == "Escape") {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                    return;
                }
                for (QPushButton* button : dialog->findChildren<QPushButton*>())
                    if (button->text() == c.leave) button->click();
            });
        });
        click_header(tab_table(1), c.column);
        EXPECT_EQ(tabs_while_open, first_tabs);
        EXPECT_EQ(title_while_open, title);
        QTest::qWait(50);
        if (std::string(c.call) == "click") {
            EXPECT_EQ(tab_titles(), (std::vector<std::string>{"Community Data", "Tornado",
                                                              "Hurricane", "Compare"}));
            EXPECT_EQ(app().controller().selection().fips().back(), "01001000200");
        } else {
            EXPECT_EQ(tab_titles(), (std::vector<std::string>{"Community Data", "Compare"}));
            EXPECT_TRUE(app().controller().selection().fips().empty());
        }
    }
}

// Mitigations as long as the shipped ones, with words of every length, so that some line of some
// row ends within a few pixels of the column's edge at each width tried.
const char* const kLongMitigations = R"kb({
  "Hurricane": {"mitigations": [
    "Overhead Power Lines:: Design feeder backbones to NESC Rule 250C extreme wind loading with ASCE 7 3-second gust wind speeds, even where structures are below the 60-foot height that makes the rule mandatory; Underground critical feeders and laterals where repeated storm damage and restoration cost justify it; Apply leading-edge protection tape or coatings to blades; Trim to specified clearances on a fixed cycle and remove hazard trees beyond the right-of-way (ANSI A300 Part 7)",
    "Substations:: Inspect porcelain bushings, insulators and arrester housings for chips and cracks after hail of 2 inches or more; Raise or wall off substations in the surge zone to the maximum surge for the storm category the utility designs for (NOAA SLOSH maximum of maximums); Keep mobile substations and mobile transformers within a day's haul of every coastal district",
    "Solar PV Systems:: Specify modules tested with hailstones larger than the 25 mm IEC 61215 minimum (45 mm or more in hail-prone regions); Program single-axis trackers to a hail stow at maximum tilt on a hail forecast or alert, with backup power to the stow drives"
  ]
}
})kb";

class LongMitigationsTest : public HazardTabsTest {
  protected:
    LongMitigationsTest() : HazardTabsTest(kLongMitigations) {}
};

// A mitigation is shown whole when its cell draws the same at its row height as in a row far
// taller: an elided or cut last line would differ.
TEST_F(LongMitigationsTest, EveryMitigationIsShownWholeAtEveryWidth) {
    app().controller().on_click_fips("01001000100");
    app().detail().tabs()->setCurrentIndex(1);
    QTableWidget* table = tab_table(1);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 9);
    for (int width = 1000; width <= 1900; width += 47) {
        app().resize(width, 900);
        QTest::qWait(100);
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem* item = table->item(row, 2);
            table->scrollToItem(item, QAbstractItemView::PositionAtTop);
            QApplication::processEvents();
            const QRect cell = table->visualItemRect(item);
            const QImage shown = table->viewport()->grab(cell).toImage();
            const int height = table->rowHeight(row);
            table->setRowHeight(row, height + 200);
            QApplication::processEvents();
            const QRect tall(table->visualItemRect(item).topLeft(), cell.size());
            const QImage whole = table->viewport()->grab(tall).toImage();
            table->setRowHeight(row, height);
            // The cell's bottom border moves with the row, so it is left out.
            const QRect text(0, 0, cell.width(), cell.height() - 2);
            EXPECT_EQ(shown.copy(text), whole.copy(text))
                << "window " << width << ", row " << row << ": " << item->text().toStdString();
        }
    }
}

// One subsystem of a thousand mitigations: its system and subsystem cells span far more rows than
// the view shows.
std::string thousand_mitigations() {
    std::string mitigations;
    for (int i = 0; i < 1000; ++i)
        mitigations += (i ? ", \"" : "\"") + std::string("Mitigation ") + std::to_string(i) + "\"";
    return R"({"Hurricane": {"Power Delivery": {"Transformers": [)" + mitigations + "]}}}";
}

class ThousandMitigationsTest : public HazardTabsTest {
  protected:
    ThousandMitigationsTest() : HazardTabsTest(knowledge_base_.c_str()) {}
    static inline const std::string knowledge_base_ = thousand_mitigations();
};

// Wherever the table is scrolled, the system and subsystem names stand at the top of the part of
// their cells in view.
TEST_F(ThousandMitigationsTest, SpanningNamesAreShownAtTheTopOfTheirVisiblePart) {
    app().controller().on_click_fips("01001000100");
    app().detail().tabs()->setCurrentIndex(1);
    QTableWidget* table = tab_table(1);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 1000);
    ASSERT_EQ(table->rowSpan(0, 0), 1000);
    QScrollBar* scroll = table->verticalScrollBar();
    ASSERT_GT(table->verticalHeader()->length(), 20 * table->viewport()->height());
    // Dark pixels of text in the top 30 pixels of a column's cells in view.
    const auto text_pixels = [&](int column) {
        const QRect top(table->columnViewportPosition(column) + 2, 0,
                        table->columnWidth(column) - 4, 30);
        const QImage image = table->viewport()->grab(top).toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 110;
        return dark;
    };
    for (const double at : {0.0, 0.2, 0.7, 1.0}) {
        SCOPED_TRACE(at);
        scroll->setValue(int(at * scroll->maximum()));
        QApplication::processEvents();
        EXPECT_GT(text_pixels(0), 10);
        EXPECT_GT(text_pixels(1), 10);
    }
}

} // namespace
} // namespace velmora
