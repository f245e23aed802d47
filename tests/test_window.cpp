// The main window driven through its controls over a small data file: the widget tree, the
// cascade of the place selectors, the check boxes, the count label, the Tract selector and Reset.
#include <malloc.h>

#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWheelEvent>

#include "app/explorer_controller.h"
#include "app/guarded_connect.h"
#include "app/main_window.h"
#include "app/page_cache.h"
#include "app/startup.h"
#include "app/window_fit.h"
#include "detail/detail_pane.h"
#include "filter/filter_panel.h"
#include "filter/place_selector.h"
#include "map/bridge.h"
#include "map/map_pane.h"
#include "mitigation/mitigation_queries.h"
#include "tests/app_fixture.h"
#include "tests/modal_dialogs.h"

namespace velmora {
namespace {

using testing::FixtureTract;

std::vector<FixtureTract> fixture_tracts() {
    auto tract = [](const char* fips, const char* state, const char* abbrev, const char* county,
                    std::vector<std::string> zips, double lat, double lon) {
        FixtureTract t;
        t.fips = fips;
        t.state = state;
        t.abbrev = abbrev;
        t.county = county;
        t.zips = std::move(zips);
        t.lat = lat;
        t.lon = lon;
        return t;
    };
    std::vector<FixtureTract> tracts = {
        tract("01001000100", "Alabama", "AL", "Autauga", {"36003", "36006"}, 32.5, -86.6),
        tract("01001000200", "Alabama", "AL", "Autauga", {"36006"}, 32.4, -86.5),
        tract("01003000100", "Alabama", "AL", "Baldwin", {"36502"}, 30.7, -87.7),
        tract("01129000100", "Alabama", "AL", "Washington", {"36518"}, 31.4, -88.2),
        tract("48477000100", "Texas", "TX", "Washington", {"77833"}, 30.2, -96.4),
        tract("06001400100", "California", "CA", "Alameda", {"94501"}, 37.8, -122.2),
        tract("06001400200", "California", "CA", "Alameda", {}, 37.9, -122.3),
        tract("72001956300", "Puerto Rico", "PR", "Adjuntas", {"00601"}, 18.2, -66.7),
        tract("66010950100", "Guam", "GU", "Guam", {"96910"}, 13.4, 144.8),
    };
    tracts[0].scores = {{"Hurricane", 95}};
    tracts[0].relb = 42.22;
    tracts[1].scores = {{"Hurricane", 90.01}};
    tracts[1].relb = 42.23;
    tracts[2].scores = {{"Hurricane", 90}, {"Wildfire", 95}};
    tracts[3].tribal = true;
    tracts[4].scores = {{"Hurricane", 99}, {"Wildfire", 99}};
    tracts[5].scores = {{"Wildfire", 99}};
    tracts[5].twins = {"06001400200"};
    return tracts;
}

std::vector<std::string> items(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i).toStdString());
    return out;
}

QString plain_text(const char* html) {
    return QTextDocumentFragment::fromHtml(QString::fromUtf8(html)).toPlainText();
}

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() : data_(fixture_tracts()), app_(data_.path()) {
        QObject::connect(&app_.page_cache(), &PageCache::pageShown, [this](const QString& file) {
            if (file == "map_plotly.html") ++map_renders_;
        });
    }
    ~WindowTest() override {
        // Handlers log their failures instead of throwing; a test must not end with one.
        QFile log(data_.temp().debug_log());
        log.open(QIODevice::ReadOnly);
        EXPECT_FALSE(log.readAll().contains(" failed:"));
    }

    QCheckBox* hazard_box(const char* name) { return app_.findChild<QCheckBox*>(name); }
    int count() const {
        const QString text = app_.filters().count_label()->text();
        return text.mid(text.lastIndexOf(' ') + 1).toInt();
    }
    QString community_text() const {
        return static_cast<QTextEdit*>(app_.detail().tabs()->widget(0))->toPlainText();
    }

    testing::FixtureFolder data_;
    MainWindow app_;
    int map_renders_ = 0;
};

TEST_F(WindowTest, StartState) {
    EXPECT_EQ(items(app_.filters().state()),
              (std::vector<std::string>{"All", "Alabama", "California", "Puerto Rico", "Texas"}));
    EXPECT_EQ(items(app_.filters().county()),
              (std::vector<std::string>{"None", "Adjuntas", "Alameda", "Autauga", "Baldwin",
                                        "Washington"}));
    EXPECT_EQ(items(app_.filters().zip()),
              (std::vector<std::string>{"None", "00601", "36003", "36006", "36502", "36518",
                                        "77833", "94501"}));
    EXPECT_EQ(app_.filters().tract()->count(), 9);
    for (QComboBox* box : {app_.filters().state(), app_.filters().county(), app_.filters().zip(),
                           app_.filters().tract()})
        EXPECT_EQ(box->currentIndex(), 0);
    for (QCheckBox* box : app_.findChildren<QCheckBox*>())
        EXPECT_FALSE(box->isChecked());

    EXPECT_EQ(app_.filters().count_label()->text(), "Number of Communities in Dataset: 8");
    ASSERT_TRUE(app_.controller().current_table());
    EXPECT_EQ(app_.controller().current_table()->row_count(), 8u);
    EXPECT_EQ(app_.detail().title()->text(), "Hazard and Mitigations Table");
    ASSERT_EQ(app_.detail().tabs()->count(), 2);
    EXPECT_EQ(app_.detail().tabs()->tabText(0), "Community Data");
    EXPECT_EQ(community_text(), plain_text(EMPTY_COMMUNITY_DATA_HTML));
    EXPECT_TRUE(static_cast<QTextEdit*>(app_.detail().tabs()->widget(0))->isReadOnly());
    EXPECT_TRUE(QFile::exists(QDir(app_.page_cache().folder()).filePath("map_plotly.html")));
    EXPECT_TRUE(QFile::exists(QDir(app_.page_cache().folder()).filePath("radar.html")));
}

// A state change lists that state's counties, ZIP codes and tracts from the place filters alone:
// neither a county chosen before nor a checked hazard box narrows them; the boxes still filter
// the table.
TEST_F(WindowTest, ChoosingAStateNarrowsTheOtherLists) {
    struct Case {
        const char* name;
        std::function<void()> before;
        int count;
    };
    const std::vector<Case> cases = {
        {"from the start", [] {}, 4},
        {"after a county of two states and a hazard box",
         [this] {
             app_.filters().county()->setCurrentText("Washington"); // in Alabama and Texas
             hazard_box("Hurricane")->setChecked(true); // Washington, Alabama has no score
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_.controller().on_reset();
        c.before();
        map_renders_ = 0;
        app_.filters().state()->setCurrentText("Alabama");
        EXPECT_EQ(items(app_.filters().county()),
                  (std::vector<std::string>{"None", "Autauga", "Baldwin", "Washington"}));
        EXPECT_EQ(items(app_.filters().zip()),
                  (std::vector<std::string>{"None", "36003", "36006", "36502", "36518"}));
        EXPECT_EQ(items(app_.filters().tract()),
                  (std::vector<std::string>{"None", "01001000100", "01001000200", "01003000100",
                                            "01129000100"}));
        for (QComboBox* box :
             {app_.filters().county(), app_.filters().zip(), app_.filters().tract()})
            EXPECT_EQ(box->currentText(), "None");
        EXPECT_EQ(count(), c.count);
        EXPECT_EQ(map_renders_, 1);
    }

    // A county name of two states lists once and, under "All", keeps both states' tracts.
    app_.controller().on_reset();
    EXPECT_EQ(items(app_.filters().county()).size(), 6u);
    app_.filters().county()->setCurrentText("Washington");
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(items(app_.filters().zip()), (std::vector<std::string>{"None", "36518", "77833"}));
    EXPECT_EQ(items(app_.filters().tract()),
              (std::vector<std::string>{"None", "01129000100", "48477000100"}));
}

// Each selected tract keeps its colour: clicking it again changes neither its place in the
// selection nor its palette index, and the radar draws it in that colour.
TEST_F(WindowTest, ClickingASelectedTractAgainKeepsItsColour) {
    app_.controller().on_click_fips("01001000100");
    app_.controller().on_click_fips("01003000100");
    app_.controller().on_click_fips("01001000100");
    EXPECT_EQ(app_.controller().selection().fips(),
              (std::vector<std::string>{"01001000100", "01003000100"}));
    EXPECT_EQ(app_.controller().selection().color_map(),
              (std::map<std::string, int>{{"01001000100", 0}, {"01003000100", 1}}));
    QFile radar(QDir(app_.page_cache().folder()).filePath("radar.html"));
    ASSERT_TRUE(radar.open(QIODevice::ReadOnly));
    const QByteArray page = radar.readAll();
    const int first = page.indexOf("\"Selected: Autauga, Alabama\"");
    const int second = page.indexOf("\"Selected: Baldwin, Alabama\"");
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_GT(page.indexOf(QByteArray("\"#636EFA\""), first), first);
    EXPECT_LT(page.indexOf(QByteArray("\"#636EFA\""), first), second);
    EXPECT_GT(page.indexOf(QByteArray("\"#EF553B\""), second), second);
}

TEST_F(WindowTest, CountyKeepsTheZipItHoldsAndDropsOneItDoesNot) {
    app_.filters().state()->setCurrentText("Alabama");
    app_.filters().zip()->setCurrentText("36006");
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(items(app_.filters().tract()),
              (std::vector<std::string>{"None", "01001000100", "01001000200"}));

    app_.filters().county()->setCurrentText("Autauga");
    EXPECT_EQ(app_.filters().zip()->currentText(), "36006");
    EXPECT_EQ(items(app_.filters().zip()), (std::vector<std::string>{"None", "36003", "36006"}));
    EXPECT_EQ(count(), 2);

    app_.filters().county()->setCurrentText("Baldwin");
    EXPECT_EQ(app_.filters().zip()->currentText(), "None");
    EXPECT_EQ(items(app_.filters().tract()), (std::vector<std::string>{"None", "01003000100"}));
    EXPECT_EQ(count(), 1);
}

TEST_F(WindowTest, CheckBoxesFilterStrictlyAboveTheLimitsAndListsIgnoreThem) {
    hazard_box("Hurricane")->setChecked(true); // 95, 90.01 and 99 pass; 90 does not
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(items(app_.filters().zip()).size(), 8u);
    EXPECT_EQ(app_.filters().tract()->count(), 9);

    hazard_box("Wildfire")->setChecked(true);
    EXPECT_EQ(count(), 1); // only the tract above 90 in both

    hazard_box("Hurricane")->setChecked(false);
    hazard_box("Wildfire")->setChecked(false);
    app_.filters().reliability()->setChecked(true); // 42.23 passes, 42.22 does not
    EXPECT_EQ(count(), 1);
    ASSERT_EQ(app_.controller().current_table()->row_count(), 1u);
    EXPECT_EQ(app_.controller().current_table()->row(0).text("TRACTFIPS"), "01001000200");

    app_.filters().reliability()->setChecked(false);
    app_.filters().tribal()->setChecked(true);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(map_renders_, 7);
}

TEST_F(WindowTest, ZipOutsideTheChosenTractGivesNothingUntilTheTractIsDropped) {
    app_.filters().tract()->setCurrentText("01001000100");
    app_.filters().zip()->setCurrentText("36502");
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(app_.filters().tract()->currentText(), "None");
    EXPECT_EQ(items(app_.filters().tract()), (std::vector<std::string>{"None", "01003000100"}));

    app_.filters().tribal()->setChecked(true);
    app_.filters().tribal()->setChecked(false);
    EXPECT_EQ(count(), 1);
}

TEST_F(WindowTest, TractSelectorSelectsItsTractEvenWhenTheBoxesExcludeIt) {
    hazard_box("Hurricane")->setChecked(true);
    const QString count_before = app_.filters().count_label()->text();
    const int renders_before = map_renders_;

    app_.filters().tract()->setCurrentText("06001400100");
    EXPECT_EQ(app_.controller().selection().fips(), std::vector<std::string>{"06001400100"});
    EXPECT_EQ(app_.controller().selection().color_map().at("06001400100"), 0);
    EXPECT_EQ(app_.detail().title()->text().toStdString(),
              "Hazard and Mitigations Table \u2014 Alameda, California (Tract 06001400100)");
    EXPECT_TRUE(community_text().contains("Census Tract: 06001400100"));
    EXPECT_EQ(app_.controller().selection().twins_by_parent().at("06001400100"),
              std::vector<std::string>{"06001400200"});
    EXPECT_EQ(app_.filters().count_label()->text(), count_before);
    EXPECT_EQ(app_.controller().current_table()->row_count(),
              0u); // fails the checked box: an empty map
    EXPECT_EQ(map_renders_, renders_before + 1);

    // Back to "None": a refresh that keeps the selection.
    app_.filters().tract()->setCurrentText("None");
    EXPECT_EQ(app_.controller().selection().fips(), std::vector<std::string>{"06001400100"});
    EXPECT_EQ(community_text(), plain_text(EMPTY_COMMUNITY_DATA_HTML));
    EXPECT_EQ(count(), 3);

    // Another tract replaces the selection; its colour starts again at 0.
    app_.controller().on_click_fips("01001000100");
    ASSERT_EQ(app_.controller().selection().color_map().at("01001000100"), 1);
    hazard_box("Hurricane")->setChecked(false);
    app_.filters().tract()->setCurrentText("01001000200");
    EXPECT_EQ(app_.controller().selection().fips(), std::vector<std::string>{"01001000200"});
    EXPECT_EQ(app_.controller().selection().color_map().size(), 1u);
}

TEST_F(WindowTest, ResetRunsOneRefreshPerChangedControlAndRestoresTheStart) {
    app_.controller().on_reset();
    EXPECT_EQ(map_renders_, 1);

    app_.filters().state()->setCurrentText("Texas");
    hazard_box("Hurricane")->setChecked(true);
    hazard_box("Wildfire")->setChecked(true);
    app_.controller().on_click_fips("48477000100");
    map_renders_ = 0;

    app_.filters().reset_button()->click();
    EXPECT_EQ(map_renders_, 4); // the state, two boxes and the final refresh
    EXPECT_TRUE(app_.controller().selection().fips().empty());
    EXPECT_TRUE(app_.controller().selection().color_map().empty());
    EXPECT_EQ(app_.filters().state()->currentText(), "All");
    EXPECT_EQ(items(app_.filters().county()).size(), 6u);
    EXPECT_EQ(app_.filters().tract()->count(), 9);
    EXPECT_EQ(count(), 8);
    for (QCheckBox* box : app_.findChildren<QCheckBox*>())
        EXPECT_FALSE(box->isChecked());
}

TEST_F(WindowTest, WidgetTreeTextsAndSizeRules) {
    const std::vector<std::pair<const char*, const char*>> labels = {
        {"title_geo", "Community Filters"},
        {"title_haz", "Filter Communities by High Risk"},
        {"radar_title", "Community Risk Radar"},
        {"haz_table_title", "Hazard and Mitigations Table"},
        {"lbl_state", "State:"},
        {"lbl_tract", "Census Tract:"},
    };
    for (const auto& [name, text] : labels) {
        const QLabel* label = app_.findChild<QLabel*>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->font().bold(), std::string(name).rfind("lbl_", 0) != 0) << name;
    }
    EXPECT_EQ(app_.findChild<QLabel*>("lbl_zip")->buddy(), app_.filters().zip());
    EXPECT_EQ(app_.findChild<QLabel*>("lbl_county")->alignment(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(app_.filters().tract()->toolTip(), "Filter by Census Tract");
    EXPECT_EQ(app_.filters().reset_button()->toolTip(), "Reset filters");
    EXPECT_EQ(app_.map().view()->toolTip(), "");

    // Hazard boxes in catalogue order: ten on the left, eight and Reliability on the right.
    const auto boxes = app_.findChildren<QCheckBox*>();
    EXPECT_EQ(boxes.size(), 20);
    EXPECT_EQ(hazard_box("Wind")->text(), "Strong Winds");
    EXPECT_EQ(app_.filters().reliability()->text(), "Electrical Reliability");

    // On the test's large screen the window opens where it always does, showing all without
    // scrolling.
    EXPECT_EQ(app_.geometry(), QRect(80, 60, 1300, 900));
    app_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_));
    auto* scroll = qobject_cast<QScrollArea*>(app_.centralWidget());
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(scroll->widget()->objectName(), "central");
    app_.resize(1800, 1200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_));
    for (QComboBox* box : {app_.filters().state(), app_.filters().county(), app_.filters().zip(),
                           app_.filters().tract()})
        EXPECT_EQ(box->height(), 80);
    // Spare width of the grid goes to the selectors, none to the labels.
    EXPECT_EQ(app_.findChild<QLabel*>("lbl_tract")->width(),
              app_.findChild<QLabel*>("lbl_tract")->sizeHint().width());
    EXPECT_GE(app_.detail().tabs()->tabBar()->tabRect(0).width(), 170);
    EXPECT_EQ(app_.detail().tabs()->elideMode(), Qt::ElideNone);
    EXPECT_FALSE(app_.detail().tabs()->tabBar()->expanding());

    // Alt+R presses Reset: one refresh. Shortcuts go to the active window, and another program
    // on the same display may hold the window system's focus, so the window is made the active
    // one in the toolkit itself right before the keys reach it, with no event in between.
    map_renders_ = 0;
    QApplication::setActiveWindow(&app_);
    ASSERT_EQ(QApplication::activeWindow(), &app_);
    QTest::keyClick(&app_, Qt::Key_R, Qt::AltModifier);
    // A mnemonic presses the button the way a click does, after a short delay.
    for (int waited = 0; map_renders_ == 0 && waited < 2000; waited += 20)
        QTest::qWait(20);
    EXPECT_EQ(map_renders_, 1);
}

// A wheel turned over a place selector while scrolling the window changes no filter; once the
// selector has focus (a click or Tab), the wheel steps through its list.
TEST_F(WindowTest, WheelOverAPlaceSelectorChangesItOnlyOnceItHasFocus) {
    app_.show();
    app_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app_));
    QComboBox* state = app_.filters().state();
    const auto turn_wheel = [state] {
        const QPoint at = state->rect().center();
        QWheelEvent wheel(at, state->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(state, &wheel);
    };
    app_.filters().reset_button()->setFocus();
    map_renders_ = 0;
    turn_wheel();
    EXPECT_EQ(state->currentText(), "All");
    EXPECT_FALSE(state->hasFocus());
    EXPECT_EQ(map_renders_, 0);

    state->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(state->hasFocus());
    turn_wheel();
    EXPECT_EQ(state->currentText(), "Alabama");
    EXPECT_EQ(map_renders_, 1);
}

// The filter block at the usual window sizes: whole where two fifths of the height are left for
// the map, down to its Reset button and the count line; where they are not, the map keeps its two
// fifths and the filter block scrolls.
TEST_F(WindowTest, FilterBlockShowsWholeWhereTheMapKeepsTwoFifths) {
    struct Case {
        QSize size;
        bool whole;
    };
    for (const Case& c : {Case{{1300, 900}, true}, Case{{1024, 768}, false}}) {
        SCOPED_TRACE(c.size.width());
        MainWindow app(data_.path());
        app.resize(c.size);
        app.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
        QApplication::processEvents();
        ASSERT_EQ(app.size(), c.size);
        const int map_height = app.map().height();
        EXPECT_GE(map_height * 5, c.size.height() * 2);
        auto* upper = app.findChild<QScrollArea*>("upper_scroll");
        ASSERT_TRUE(upper);
        const QRect shown = upper->viewport()->rect();
        const auto whole_in_view = [&](const QWidget* w) {
            return shown.contains(QRect(w->mapTo(upper->viewport(), QPoint()), w->size()));
        };
        for (const char* name : {"Tribal", "Reset", "count_label"}) {
            const QWidget* w = app.findChild<QWidget*>(name);
            ASSERT_TRUE(w) << name;
            // The count line is the block's last: short of room, it is the one scrolled away.
            if (c.whole || name == std::string("count_label")) {
                EXPECT_EQ(whole_in_view(w), c.whole) << name;
            }
        }
        // Short of room, every pixel above the map's share goes to the filter block.
        if (!c.whole) {
            EXPECT_LE(map_height * 5, c.size.height() * 2 + 5 * 8);
        }
    }
}

// The map's share of the window: at least two fifths of its height at start, in a splitter the user
// can move; texts that change (the count, the detail block, the lists) move nothing; the user's
// split holds, and a taller window gives its new height to the map.
TEST_F(WindowTest, MapHasHalfTheHeightInASplitterThatHoldsWhateverTheTexts) {
    app_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_));
    auto* splitter = app_.findChild<QSplitter*>("main_splitter");
    ASSERT_TRUE(splitter);
    QWidget* map = &app_.map();
    const auto map_rect = [&] { return QRect(map->mapTo(&app_, QPoint()), map->size()); };
    EXPECT_GE(map->height() * 5, app_.height() * 2);
    const QRect start = map_rect();

    for (int change = 0; change < 12; ++change) {
        if (change % 4 == 3)
            app_.controller().on_click_fips(change % 8 == 3 ? "01003000100" : "06001400100");
        else
            hazard_box(change % 2 ? "Wildfire" : "Hurricane")->toggle();
        QApplication::processEvents();
        EXPECT_EQ(map_rect(), start) << "after change " << change;
    }

    // The user drags the handle 100 pixels up: the map grows by as much, and keeps that split
    // when the window grows.
    QSplitterHandle* handle = splitter->handle(1);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent event(type, at, handle->mapTo(handle->window(), at), handle->mapToGlobal(at),
                          button, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    const QPoint grip = handle->rect().center();
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip - QPoint(0, 100), Qt::NoButton);
    send(QEvent::MouseButtonRelease, grip - QPoint(0, 100), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(map->height(), start.height() + 100);
    const int upper = splitter->sizes().at(0);
    app_.resize(app_.width(), app_.height() + 60);
    QApplication::processEvents();
    EXPECT_EQ(splitter->sizes().at(0), upper);
    EXPECT_EQ(map->height(), start.height() + 160);
}

// The menu bar: its items, their shortcuts, which can act now, and what Export and Find do.
TEST_F(WindowTest, MenusActOnTheFilteredCommunitiesAndTheSelection) {
    std::map<QString, QAction*> actions;
    std::vector<std::string> texts;
    for (QAction* menu : app_.menuBar()->actions()) {
        texts.push_back(menu->text().toStdString());
        for (QAction* item : menu->menu()->actions()) {
            if (item->isSeparator()) continue;
            texts.push_back("  " + item->text().toStdString() + " " +
                            item->shortcut().toString().toStdString());
            actions[QString(item->text()).remove('&')] = item;
        }
    }
    EXPECT_EQ(
        texts,
        (std::vector<std::string>{
            "&File", "  &Open Data Folder\u2026 ", "  &Export Communities as CSV\u2026 Ctrl+E",
            "  Export &Selected Tracts as CSV\u2026 ", "  Save Community &Report\u2026 Ctrl+P",
            "  &Quit Ctrl+Q", "&View", "  &Find Tract, ZIP or County\u2026 Ctrl+F",
            "  &Zoom Map to Filtered Communities Ctrl+0", "  &Colour Map by ", "&Help",
            "  &About Velmora ", "  &Keyboard Shortcuts "}));
    // Colour Map by: one checkable item per measure, "None" checked; a choice colours the map
    // and stays checked alone.
    QMenu* colours = actions["Colour Map by"]->menu();
    ASSERT_TRUE(colours);
    const QList<QAction*> measures = colours->actions();
    ASSERT_EQ(measures.size(), 21);
    EXPECT_EQ(measures[0]->text(), "&None");
    EXPECT_EQ(measures[1]->text(), "&Composite Risk");
    EXPECT_EQ(measures[20]->text(), "&Electrical Reliability");
    EXPECT_TRUE(measures[0]->isChecked());
    measures[9]->trigger();
    EXPECT_EQ(app_.controller().map_colour().name, "Hurricane");
    EXPECT_TRUE(measures[9]->isChecked());
    EXPECT_FALSE(measures[0]->isChecked());
    measures[0]->trigger();
    EXPECT_EQ(app_.controller().map_colour().name, "None");
    QAction* export_csv = actions["Export Communities as CSV\u2026"];
    QAction* report = actions["Save Community Report\u2026"];
    QAction* export_selected = actions["Export Selected Tracts as CSV\u2026"];
    QAction* zoom = actions["Zoom Map to Filtered Communities"];
    EXPECT_TRUE(export_csv->isEnabled() && zoom->isEnabled());
    EXPECT_FALSE(report->isEnabled() || export_selected->isEnabled()); // nothing selected

    app_.controller().on_click_fips("01001000100");
    EXPECT_TRUE(report->isEnabled() && export_selected->isEnabled());
    app_.filters().tract()->setCurrentText("01001000100");
    app_.filters().zip()->setCurrentText("77833"); // outside the tract: nothing passes
    ASSERT_EQ(count(), 0);
    EXPECT_FALSE(export_csv->isEnabled() || zoom->isEnabled());
    app_.controller().on_reset();

    // Export: the save dialog adds .csv; one line per community that passes, under the header.
    QTemporaryDir folder;
    testing::when_modal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(folder.path());
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        name->setText("texas");
        QTest::keyClick(name, Qt::Key_Return);
    });
    app_.filters().state()->setCurrentText("Texas");
    export_csv->trigger();
    QFile csv(folder.filePath("texas.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // header, Washington, Texas and the final line end
    EXPECT_TRUE(lines[0].startsWith("TRACTFIPS,STATE,STATEABBRV,COUNTY,ZIP_CODES,"));
    EXPECT_TRUE(lines[1].startsWith("48477000100,Texas,TX,Washington,77833,"));
    EXPECT_EQ(app_.statusBar()->currentMessage(),
              "Saved 1 community to " + folder.filePath("texas.csv"));

    // Report: the next dialog opens where the last file went.
    app_.controller().on_click_fips("48477000100");
    auto opened_in = std::make_shared<QString>();
    testing::when_modal<QFileDialog>([opened_in](QFileDialog& dialog) {
        *opened_in = dialog.directory().absolutePath();
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        name->setText("texas");
        QTest::keyClick(name, Qt::Key_Return);
    });
    report->trigger();
    EXPECT_EQ(*opened_in, folder.path());
    QElapsedTimer waited;
    waited.start();
    while (!app_.statusBar()->currentMessage().contains("report") && waited.elapsed() < 60000)
        QTest::qWait(20);
    EXPECT_EQ(app_.statusBar()->currentMessage(),
              "Saved the community report to " + folder.filePath("texas.pdf"))
        << "waited for the report's end";

    // Export Selected Tracts: the Compare tab's rows, one line per selected tract.
    testing::when_modal<QFileDialog>([](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        name->setText("selected");
        QTest::keyClick(name, Qt::Key_Return);
    });
    export_selected->trigger();
    QFile selected(folder.filePath("selected.csv"));
    ASSERT_TRUE(selected.open(QIODevice::ReadOnly));
    const QList<QByteArray> selected_lines = selected.readAll().split('\n');
    ASSERT_EQ(selected_lines.size(), 3); // header, the tract and the final line end
    EXPECT_TRUE(selected_lines[0].startsWith("TRACTFIPS,COUNTY,STATEABBRV,COLOR_INDEX,EAL_SCORE,"));
    EXPECT_TRUE(selected_lines[1].startsWith("48477000100,Washington,TX,0,"))
        << selected_lines[1].toStdString();
    EXPECT_EQ(app_.statusBar()->currentMessage(),
              "Saved 1 tract to " + folder.filePath("selected.csv"));

    // Find: a county sets State and County, and the refresh follows.
    testing::when_modal<QDialog>([](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        QTest::keyClicks(edit, "baldw");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    actions["Find Tract, ZIP or County\u2026"]->trigger();
    EXPECT_EQ(app_.filters().state()->currentText(), "Alabama");
    EXPECT_EQ(app_.filters().county()->currentText(), "Baldwin");
    EXPECT_EQ(count(), 1);
}

// Save Community Report: the report is made beside the window, which goes on answering; the
// item is greyed out until it is done and the status bar then says where it went.
TEST_F(WindowTest, TheCommunityReportIsMadeBesideTheWindow) {
    QAction* report = nullptr;
    for (QAction* menu : app_.menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (QString(item->text()).remove('&') == "Save Community Report\u2026") report = item;
    ASSERT_TRUE(report);
    app_.controller().on_click_fips("01001000100");
    QTemporaryDir folder;
    testing::when_modal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(folder.path());
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        name->setText("autauga");
        QTest::keyClick(name, Qt::Key_Return);
    });
    report->trigger();
    // Back from the menu before the report is done: the window's loop runs the job's end.
    EXPECT_FALSE(report->isEnabled());
    const QString path = folder.filePath("autauga.pdf");
    QElapsedTimer waited;
    waited.start();
    while (app_.statusBar()->currentMessage().isEmpty() && waited.elapsed() < 60000)
        QTest::qWait(20);
    EXPECT_EQ(app_.statusBar()->currentMessage(), "Saved the community report to " + path)
        << "waited for the report's end";
    EXPECT_TRUE(report->isEnabled());
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

// Names from the data file of any length: the window keeps its size and every control stays in
// view; a selector shows a long current text shortened, its list item carries the whole text as
// tool tip, and a hazard table keeps its mitigations column in view beside a long subsystem.
// A menu item whose step throws, wired as the window wires its own: one line in the debug log,
// and the window goes on, its controls and its other items working.
TEST(GuardedActions, AFailingMenuItemIsLoggedOnceAndTheWindowGoesOn) {
    testing::FixtureFolder data(fixture_tracts());
    MainWindow app(data.path());
    QMenu* file = app.menuBar()->actions().at(0)->menu();
    QAction* failing = file->addAction("Failing");
    guarded_connect(failing, &QAction::triggered, &app, "failing item", app.page_cache().logger(),
                    [] { throw std::runtime_error("planted failure"); });
    failing->trigger();

    const auto failures = [&data] {
        QFile log(data.temp().debug_log());
        log.open(QIODevice::ReadOnly);
        std::vector<std::string> lines;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains(" failed:")) lines.push_back(line.toStdString());
        return lines;
    };
    EXPECT_EQ(failures(), std::vector<std::string>{"failing item failed: planted failure"});
    app.findChild<QCheckBox*>("Hurricane")->setChecked(true);
    EXPECT_TRUE(app.filters().count_label()->text().endsWith(" 3"))
        << app.filters().count_label()->text().toStdString();
    for (QAction* item : app.menuBar()->actions().at(1)->menu()->actions())
        if (item->text() == "&Zoom Map to Filtered Communities") item->trigger();
    EXPECT_EQ(failures().size(), 1u);
}

TEST(LongDataTexts, KeepTheWindowsSizeAndTheControlsInView) {
    const std::string long_county(300, 'W'), huge_county(100000, 'H');
    const std::string huge_subsystem(100000, 's');
    FixtureTract first = testing::alabama_tract("01001000100", long_county.c_str(), 32.5, -86.6);
    FixtureTract second = testing::alabama_tract("01003000100", huge_county.c_str(), 30.7, -87.7);
    first.scores = {{"Hurricane", 95}};
    testing::FixtureFolder data({first, second}, R"({"Hurricane": {"mitigations": [")" +
                                                     huge_subsystem +
                                                     R"(:: Raise the cabinets"]}})");
    MainWindow app(data.path());
    app.resize(1300, 900);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    EXPECT_LE(app.minimumSizeHint().width(), 1300);

    for (const std::string& county : {long_county, huge_county}) {
        app.filters().county()->setCurrentText(QString::fromStdString(county));
        QTest::qWait(50);
        EXPECT_EQ(app.size(), QSize(1300, 900));
        EXPECT_LE(app.filters().county()->width(), 400);
        // The shortened text ends with an ellipsis: the selector's right end is drawn alike for
        // both names.
        const int index = app.filters().county()->currentIndex();
        const QString tip = app.filters().county()->itemData(index, Qt::ToolTipRole).toString();
        EXPECT_EQ(tip.left(300), QString::fromStdString(county).left(300));
        EXPECT_LE(tip.size(), 501);
    }

    app.controller().on_click_fips("01001000100");
    app.detail().tabs()->setCurrentIndex(1);
    auto* table = qobject_cast<QTableWidget*>(app.detail().tabs()->widget(1));
    ASSERT_TRUE(table);
    QTest::qWait(100);
    const int viewport = table->viewport()->width();
    EXPECT_GE(table->columnWidth(2), viewport / 2);
    EXPECT_LE(table->columnViewportPosition(2) + table->columnWidth(2), viewport + 1);
    EXPECT_EQ(app.size(), QSize(1300, 900));
    // The title names the place: it is cut at the window's edge, never widens the window.
    app.controller().on_click_fips("01003000100");
    QTest::qWait(100);
    EXPECT_EQ(app.size(), QSize(1300, 900));
    EXPECT_LE(app.minimumSizeHint().width(), 1300);
}

// The window opens at 80, 60 with 1300 x 900 where the screen has room, else in the room there is;
// its minimum keeps the controls usable and is never larger than the screen (the content
// scrolls then).
// The upper half takes what it asks for while the map keeps two fifths of the window's height.
TEST(WindowFit, UpperHalfGivesWayToTheMap) {
    struct Case {
        int splitter, window, wanted, upper;
    };
    const std::vector<Case> cases = {
        {1000, 1080, 420, 420}, // room for both
        {842, 900, 470, 470},   // 1300 x 900: the filter block whole, the map 366 of 900
        {700, 768, 470, 386},   // the map keeps 308 of 768 (two fifths, rounded up)
        {300, 768, 470, 0},     // a window too low for both: all to the map
        {1001, 1081, 900, 562},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upper_split_height(c.splitter, c.window, c.wanted, 6), c.upper)
            << c.splitter << " " << c.window << " " << c.wanted;
}

TEST(WindowFit, OpensAtItsUsualPlaceWhereItFitsElseFillsTheScreen) {
    const QSize content(930, 650);
    struct Case {
        const char* name;
        QRect available;
        QRect geometry;
        QSize minimum;
    };
    const std::vector<Case> cases = {
        {"large screen", {0, 0, 1920, 1080}, {80, 60, 1300, 900}, content},
        {"panel on the left", {60, 0, 1860, 1080}, {80, 60, 1300, 900}, content},
        {"second screen right of the first", {1920, 0, 1920, 1080}, {1920, 60, 1300, 900}, content},
        {"1024 x 768", {0, 0, 1024, 768}, {0, 25, 1024, 743}, content},
        {"scaled twice on 1920 x 1080", {0, 0, 960, 540}, {0, 25, 960, 515}, {930, 515}},
        {"tiny", {0, 0, 640, 480}, {0, 25, 640, 455}, {640, 455}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowFit fit = fit_window(c.available, content, 25);
        EXPECT_EQ(fit.geometry, c.geometry);
        EXPECT_EQ(fit.minimum, c.minimum);
    }
}

// Whatever text pages send, call after call: the window goes on, and what it keeps is no more
// than the selection those calls made.
TEST_F(WindowTest, TenThousandPageCallsWithRandomText) {
    std::mt19937 random(7);
    auto random_text = [&] {
        std::string text(random() % 64, ' ');
        for (char& c : text)
            c = char(random() % 256);
        return QString::fromUtf8(text.data(), int(text.size()));
    };
    const std::size_t heap_before = mallinfo2().uordblks;
    std::size_t selection_bytes = 0;
    for (int call = 0; call < 10000; ++call) {
        const QString text = random_text();
        if (call % 2) {
            app_.bridge().clickFips(text);
            selection_bytes += text.toUtf8().size() + 64;
        } else {
            app_.bridge().hoverFips(text);
        }
    }
    EXPECT_EQ(app_.detail().tabs()->count(), 2);
    EXPECT_EQ(app_.detail().title()->text(), "Hazard and Mitigations Table");
    const std::size_t heap_after = mallinfo2().uordblks;
    EXPECT_LE(heap_after, heap_before + 2 * selection_bytes + (1 << 20))
        << heap_before << " -> " << heap_after << " for " << selection_bytes;

    app_.bridge().clearSelections();
    EXPECT_TRUE(app_.controller().selection().fips().empty());
    app_.bridge().clickFips("06001400100");
    EXPECT_EQ(app_.controller().selection().fips(), std::vector<std::string>{"06001400100"});
}

// The hazard catalogue as the product defines it, written out here rather than taken from the
// program: display label (the check box text and tab title), score column, check box field name,
// the filter column the box stands in, and the key its mitigation data is filed under.
struct CatalogueEntry {
    const char* label;
    const char* score_column;
    const char* field;
    const char* panel;
    const char* mitigation_key;
};
const CatalogueEntry kHazardCatalogue[] = {
    {"Avalanche", "AVLN_EALS", "Avalanche", "col2_1", "Avalanche"},
    {"Coastal Flooding", "CFLD_EALS", "Coastal", "col2_1", "Coastal Flooding"},
    {"Cold Wave", "CWAV_EALS", "Cold", "col2_1", "Cold Wave"},
    {"Drought", "DRGT_EALS", "Drought", "col2_1", "Drought"},
    {"Earthquake", "ERQK_EALS", "Earthquake", "col2_1", "Earthquake"},
    {"Hail", "HAIL_EALS", "Hail", "col2_1", "Hail"},
    {"Heatwave", "HWAV_EALS", "Heatwave", "col2_1", "Heatwave"},
    {"Hurricane", "HRCN_EALS", "Hurricane", "col2_1", "Hurricane"},
    {"Ice Storm", "ISTM_EALS", "Ice", "col2_1", "Ice Storm"},
    {"Landslide", "LNDS_EALS", "Landslide", "col2_1", "Landslide"},
    {"Lightning", "LTNG_EALS", "Lightning", "col2_2", "Lightning"},
    {"River Flooding", "RFLD_EALS", "River", "col2_2", "River Flooding"},
    {"Strong Winds", "SWND_EALS", "Wind", "col2_2", "High Winds"},
    {"Tornado", "TRND_EALS", "Tornado", "col2_2", "Tornado"},
    {"Tsunami", "TSUN_EALS", "Tsunami", "col2_2", "Tsunami"},
    {"Volcano", "VLCN_EALS", "Volcano", "col2_2", "Volcano"},
    {"Wildfire", "WFIR_EALS", "Wildfire", "col2_2", "Wildfire"},
    {"Winter Weather", "WNTW_EALS", "Winter", "col2_2", "Winter Weather"},
};

// The code of the tract that scores high in entry i of the catalogue alone.
std::string catalogue_tract(std::size_t i) {
    return "010010001" + std::string(1, char('0' + i / 10)) + char('0' + i % 10);
}

TEST(HazardCatalogue, CheckBoxesTabsAndMitigationKeysFollowTheWrittenCatalogue) {
    // Tract i scores 95 in entry i's column and 50 in every other.
    std::string sql;
    for (std::size_t i = 0; i < std::size(kHazardCatalogue); ++i) {
        sql += i ? " UNION ALL SELECT '" : "SELECT '";
        sql += catalogue_tract(i) + "' AS TRACTFIPS, 'Alabama' AS STATE, 'AL' AS STATEABBRV, "
                                    "'Autauga' AS COUNTY, 32.5 AS _lat, -86.6 AS _lon";
        for (const CatalogueEntry& other : kHazardCatalogue)
            sql += std::string(&other == &kHazardCatalogue[i] ? ", 95.0" : ", 50.0") + " AS " +
                   other.score_column;
    }
    const testing::FixtureFolder data(testing::TractFileQuery{sql});
    MainWindow app(data.path());
    ASSERT_EQ(app.controller().current_table()->row_count(), std::size(kHazardCatalogue));
    ASSERT_EQ(HAZARDS.size(), std::size(kHazardCatalogue));

    std::map<std::string, int> boxes_in_panel;
    for (std::size_t i = 0; i < std::size(kHazardCatalogue); ++i) {
        const CatalogueEntry& entry = kHazardCatalogue[i];
        SCOPED_TRACE(entry.label);
        EXPECT_EQ(HAZARDS[i].label, entry.label); // catalogue order
        EXPECT_EQ(hazard_lookup_name(entry.label), entry.mitigation_key);

        // The box of that field shows the label, in its place of its panel.
        auto* box = app.findChild<QCheckBox*>(entry.field);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), entry.label);
        auto* panel = app.findChild<QVBoxLayout*>(entry.panel);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->indexOf(box), boxes_in_panel[entry.panel]++);

        // Checked alone, it keeps the tract of its own score column.
        box->setChecked(true);
        ASSERT_EQ(app.controller().current_table()->row_count(), 1u);
        EXPECT_EQ(app.controller().current_table()->row(0).text("TRACTFIPS"), catalogue_tract(i));
        box->setChecked(false);

        // That tract's one high-risk hazard tab carries the label.
        app.controller().on_click_fips(QString::fromStdString(catalogue_tract(i)));
        ASSERT_EQ(app.detail().tabs()->count(), 3);
        EXPECT_EQ(app.detail().tabs()->tabText(1).toStdString(), entry.label);
    }
}

} // namespace
} // namespace velmora
