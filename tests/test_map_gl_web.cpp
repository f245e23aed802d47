// The map drawn with WebGL in the running window, as the program starts it on Mesa's software
// rasteriser: every tract as one WebGL trace on projected axes, real pointer clicks and hovers,
// filter changes in place that keep the user's view, a colouring by risk, the box zoom and the
// mode bar's reset; and the same window with the page told it has no WebGL, which draws
// plotly's geographic map instead.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "app/page_cache.h"
#include "app/page_server.h"
#include "app/startup.h"
#include "filter/filter_panel.h"
#include "map/map_colour.h"
#include "map/map_pane.h"
#include "radar/radar_pane.h"
#include "tests/app_fixture.h"
#include "tests/web_page_harness.h"

namespace velmora {
namespace {

using testing::alabama_tract;
using testing::FixtureTract;
using testing::kGraph;

// Alabama's tracts far apart on the country's map, and two in Texas.
std::vector<FixtureTract> fixture_tracts() {
    // Each Alabama tract gets a coordinate far from the others so that each projects to its own
    // point. Index 0 is Autauga at longitude -86.6, latitude 32.5, which the tests below look up
    // by its code. Baldwin, at longitude -97.7, lies west and south of Autauga.
    std::vector<FixtureTract> tracts = {
        alabama_tract("01001000100", "Autauga", 32.5, -86.6),
        alabama_tract("01003000100", "Baldwin", 30.7, -97.7),
        alabama_tract("01005000100", "Barbour", 41.9, -100.4),
        alabama_tract("01007000100", "Bibb", 45.0, -112.1),
        alabama_tract("01009000100", "Blount", 36.0, -120.6),
    };
    for (const char* fips : {"48001000100", "48003000100"}) {
        // Index 4 of each code picks the latitude. For "48001000100" it is '1', which gives 31.8;
        // for "48003000100" it is '3', which gives 32.3.
        FixtureTract texas = alabama_tract(fips, "Anderson", fips[4] == '1' ? 31.8 : 32.3, -95.6);
        // The comma joins two assignments. Both replace the Alabama state that alabama_tract set.
        texas.state = "Texas", texas.abbrev = "TX";
        tracts.push_back(texas);
    }
    // Alaska's northernmost tract and one far out on the Aleutians.
    for (const auto& [fips, lat, lon] :
         {std::tuple<const char*, double, double>{"02185000100", 71.29, -156.79},
          {"02016000100", 51.88, -176.66}}) {
        // Both Alaska tracts sit at the map's extremes. The zoom test checks that the northern one
        // and the one near -176.66 longitude both fall inside the view.
        FixtureTract alaska = alabama_tract(fips, "North Slope", lat, lon);
        alaska.state = "Alaska", alaska.abbrev = "AK";
        tracts.push_back(alaska);
    }
    // The scores are 0, 15, 30, and so on up to 120 over the nine tracts. The Texas tracts at
    // indices 5 and 6 get 75 and 90, the values their hover text shows later.
    for (std::size_t i = 0; i < tracts.size(); ++i)
        tracts[i].eal = double(i) * 15;
    // Barbour, at index 2, has no score, so the colouring test expects grey in third place.
    tracts[2].eal.reset();
    // Only Autauga has twins, which are Baldwin and Barbour. The selection overlay draws them and
    // its two links.
    tracts[0].twins = {"01003000100", "01005000100"};
    tracts[0].corr = {0.9, 0.8};
    tracts[0].distances = {100, 200};
    // A Tornado score of 96 makes Autauga the one tract the Tornado check box keeps. Every other
    // tract shows "no data" for that measure.
    tracts[0].scores = {{"Tornado", 96}};
    return tracts;
}

// The view position of trace 0's point of a tract, from the drawn axes; (-1, -1) if none.
QPoint point_of(QWebEngineView* view, const std::string& fips) {
    // The script finds the tract in trace 0's customdata. It turns that point's data x and y into
    // pixels with each axis's l2p plus its _offset, then adds the graph's position in the page.
    // The result is in view coordinates, ready for the mouse helpers.
    const QVariantList xy =
        testing::run_js(view,
                        "(function() { var el = " + kGraph +
                            "; var t = el._fullData[0]; var i = t.customdata.indexOf('" +
                            QString::fromStdString(fips) +
                            "'); if (i < 0) return [-1, -1]; var xa = el._fullLayout.xaxis,"
                            " ya = el._fullLayout.yaxis; var r = el.getBoundingClientRect();"
                            " return [r.left + xa._offset + xa.l2p(t.x[i]), r.top + ya._offset +"
                            " ya.l2p(t.y[i])]; })()")
            .toList();
    // Anything other than a pair means no point was found or the script failed, so callers get
    // (-1, -1) and check x() >= 0.
    if (xy.size() != 2) return {-1, -1};
    // The page gives fractional pixels, which are rounded to the nearest one.
    return {qRound(xy[0].toDouble()), qRound(xy[1].toDouble())};
}

// This holds both drawn axis ranges. The tests compare its JSON before and after an action to show
// that the user's view did or did not change.
const QString kRanges =
    "[" + kGraph + "._fullLayout.xaxis.range, " + kGraph + "._fullLayout.yaxis.range]";

// Each test gets a fresh window on the fixture tracts, with one Tornado mitigation in the
// knowledge base. The destructor fails the test if the debug log reports any failure.
class MapGlTest : public ::testing::Test {
  protected:
    // `without_webgl`: the page is told before it runs that the engine has no WebGL.
    explicit MapGlTest(bool without_webgl = false)
        : data_(fixture_tracts(), R"({"Tornado": {"mitigations": ["Anchor"]}})") {
        // The window reads its data from the fixture folder's path.
        app_ = std::make_unique<MainWindow>(data_.path());
        // The script runs at document creation in the main world. The page's own scripts can
        // therefore read window.velmoraMapWithoutWebGL before they choose how to draw, and this
        // holds for every load, reloads included.
        if (without_webgl) {
            QWebEngineScript flag;
            flag.setName("without-webgl");
            flag.setSourceCode("window.velmoraMapWithoutWebGL = true;");
            flag.setInjectionPoint(QWebEngineScript::DocumentCreation);
            flag.setWorldId(QWebEngineScript::MainWorld);
            map()->page()->scripts().insert(flag);
        }
        // This counts each time the page cache shows the map page. The filter test uses the count
        // to see that a change reached the map even when the document stays the same.
        QObject::connect(&app_->page_cache(), &PageCache::pageShown, [this](const QString& file) {
            if (file == "map_plotly.html") ++map_renders_;
        });
        // A fixed size keeps the projected pixel positions and the mode bar's place the same from
        // one run to the next.
        app_->resize(1300, 900);
        app_->show();
        // This is kept rather than asserted here, because a constructor cannot use ASSERT. Each
        // test checks it first.
        exposed_ = QTest::qWaitForWindowExposed(app_.get());
    }
    // This runs after every test in both fixtures. Any line in the debug log containing " failed:"
    // fails that test.
    ~MapGlTest() override {
        QFile log(data_.temp().debug_log());
        log.open(QIODevice::ReadOnly);
        EXPECT_FALSE(log.readAll().contains(" failed:"));
    }

    QWebEngineView* map() { return app_->map().view(); }
    QWebEngineView* radar() { return app_->radar().view(); }
    // The map counts as ready only once plotly has laid out the graph and the page has attached
    // its plotly_click listener. Real clicks sent earlier would be lost.
    bool map_ready() {
        return testing::wait_for_js(map(), kGraph + " && " + kGraph + "._fullLayout && " + kGraph +
                                               "._ev && " + kGraph +
                                               "._ev.listeners('plotly_click').length > 0");
    }
    // This waits up to ten seconds by default for a C++ side condition, such as the controller's
    // selection.
    template <class Condition>
    ::testing::AssertionResult settle_until(Condition condition, int timeout_ms = 10000) {
        return testing::wait_until(condition, timeout_ms, "the window to change");
    }

    testing::FixtureFolder data_;
    std::unique_ptr<MainWindow> app_;
    bool exposed_ = false;
    // It is incremented by the pageShown connection for map_plotly.html only.
    int map_renders_ = 0;
};

TEST_F(MapGlTest, EveryTractIsOneWebGlTraceOnProjectedAxesWithTheOutlines) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    // If this fails, the page fell back to the geographic map, and every WebGL expectation below
    // would be meaningless.
    ASSERT_EQ(testing::run_js(map(), "velmoraMap.usesWebGL()").toBool(), true)
        << "no WebGL in this engine: the software rasteriser's flags were not set";
    EXPECT_EQ(
        testing::js_json(map(), kGraph + ".data.map(function(t) { return t.type; })").toStdString(),
        "[" +
            [] {
                std::string types;
                // This builds the JSON of fifteen "scattergl" entries, so every trace must be a
                // WebGL scatter.
                for (int i = 0; i < 15; ++i)
                    types += std::string(i ? "," : "") + "\"scattergl\"";
                return types;
            }() +
            "]");
    // Trace 0 holds all nine fixture tracts. As a worked Mercator value for Autauga, y is
    // ln(tan(45° + 32.5°/2)) × 180/π ≈ 34.398, which is compared after rounding ×1000 to 34398.
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[0].customdata.length").toStdString(), "9");
    // Mercator: x is the longitude, y grows faster than the latitude towards the pole.
    EXPECT_EQ(testing::js_json(map(), "[" + kGraph + ".data[0].x[0], Math.round(" + kGraph +
                                          ".data[0].y[0] * 1000)]")
                  .toStdString(),
              "[-86.6,34398]");
    // The states' outlines as one broken line, and the layout's starting extent.
    EXPECT_GT(testing::run_js(map(), kGraph + ".data[13].x.length").toInt(), 1000);
    // Anchoring the y scale to x keeps one unit of each the same length on screen, so the
    // projected map is not stretched by the window's shape.
    EXPECT_EQ(testing::js_json(map(), kGraph + ".layout.yaxis.scaleanchor").toStdString(), "\"x\"");
    // The note is only shown when the map could not be drawn as expected, so it stays hidden here.
    EXPECT_TRUE(app_->map().findChild<QLabel*>("map_drawing_note")->isHidden());
}

TEST_F(MapGlTest, RealClickSelectsAndTheOverlayIsProjectedAndHoverReachesTheRadar) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    // Moving to a corner first makes the next move a real change of position over the point, so
    // plotly raises a hover for it.
    testing::mouse_move(map(), QPoint(5, 5));
    const QPoint autauga = point_of(map(), "01001000100");
    ASSERT_GE(autauga.x(), 0);
    // Hovering on the map must reach the other view. The radar's last trace is named after the
    // hovered tract.
    testing::mouse_move(map(), autauga);
    ASSERT_TRUE(testing::wait_for_js(radar(), kGraph + " && " + kGraph + ".data[" + kGraph +
                                                  ".data.length - 1].name === 'Hover: Autauga, "
                                                  "Alabama'"))
        << "the hovered tract on the radar";
    // A real click goes through plotly_click on the page and back to the controller. The wait that
    // follows polls the controller, not the page.
    testing::mouse_click(map(), autauga);
    ASSERT_TRUE(settle_until([&] { return !app_->controller().selection().fips().empty(); }))
        << "the click's selection";
    EXPECT_EQ(app_->controller().selection().fips(), std::vector<std::string>{"01001000100"});
    // Trace 1 is the selected tract's circle. It has one point once the selection reaches the
    // page.
    ASSERT_TRUE(
        testing::wait_for_js(map(), kGraph + ".data[1].x && " + kGraph + ".data[1].x.length === 1"))
        << "the selected tract's circle";
    // Trace 2 lists the twins. Trace 3 draws one link per twin as a broken line: Autauga to
    // Baldwin, a null gap, then Autauga to Barbour, giving [-86.6,-97.7,null,-86.6,-100.4,null].
    EXPECT_EQ(testing::js_json(map(), "[" + kGraph + ".data[1].x, " + kGraph +
                                          ".data[2].customdata, " + kGraph + ".data[3].x]")
                  .toStdString(),
              "[[-86.6],[\"01003000100\",\"01005000100\"],[-86.6,-97.7,null,-86.6,-100.4,null]]");
}

TEST_F(MapGlTest, FilterChangeIsInPlaceKeepsTheViewAndEmptiesTheOverlay) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    // The user's zoom, as the menu's zoom to the filtered communities makes it.
    testing::run_js(map(), "window.sameDocument = true; velmoraMap.zoomTo(30, 35, -100, -80)");
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + "._fullLayout.xaxis.range[0] === -100"));
    // This saves the zoomed view so it can be compared after the filter change.
    const QString view = testing::js_json(map(), kRanges);
    app_->controller().on_click_fips("01001000100");
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[1].x.length === 1"));
    // Later renders are counted against this value.
    const int maps_before = map_renders_;

    // A check box narrows the tracts without choosing a place, so the user's view stays (a
    // chosen place would move the map there).
    app_->findChild<QCheckBox*>("Tornado")->setChecked(true);
    // Only Autauga has a Tornado score above 90 (96), so one point remains.
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[0].customdata.length === 1"))
        << "the one tract above 90 for tornadoes";
    // The map page was shown again for the new filter, yet the marker below shows the document was
    // not replaced.
    EXPECT_GT(map_renders_, maps_before);
    EXPECT_EQ(testing::run_js(map(), "window.sameDocument === true").toBool(), true)
        << "the filter change loaded the page again";
    // The ranges must match exactly, so the in-place update did not reset the user's zoom.
    EXPECT_EQ(testing::js_json(map(), kRanges).toStdString(), view.toStdString());
    // The filter change clears the selection overlay, leaving the circle trace with no points.
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[1].x.length").toStdString(), "0");

    // The page file holds what the live map shows.
    QFile page(QDir(app_->page_cache().folder()).filePath("map_plotly.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("\"01001000100\""));
    EXPECT_FALSE(html.contains("\"48001000100\""));
}

// A filter change names its tracts by storage row and the page draws them from what its file
// held: a fresh load of the file written for it draws the same points. A page that lacks some of
// the tracts declines the change and the file loads.
TEST_F(MapGlTest, FilterChangeFromHeldPointsDrawsWhatAFreshLoadDrawsAndALackingPageLoads) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    // This covers everything the test compares between the in-place map and a fresh load:
    // coordinates, codes, hover texts and the trace count.
    const QString drawn_points = "[" + kGraph + ".data[0].x, " + kGraph + ".data[0].y, " + kGraph +
                                 ".data[0].customdata, " + kGraph + ".data[0].text, " + kGraph +
                                 ".data.length]";
    // This is the full fixture count before any filter, nine here. The last step waits for it
    // again.
    const int every_tract = testing::run_js(map(), kGraph + ".data[0].customdata.length").toInt();
    ASSERT_GT(every_tract, 2);
    testing::run_js(map(), "window.sameDocument = true;");
    // Choosing the state in the panel does not by itself notify the controller, so the call that
    // follows triggers the update.
    app_->filters().choose(PlaceField::State, "Texas");
    app_->controller().on_state_changed();
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[0].customdata.length === 2"))
        << "Texas's two tracts";
    ASSERT_EQ(testing::run_js(map(), "window.sameDocument === true").toBool(), true);
    const QString in_place = testing::js_json(map(), drawn_points);

    // The reload draws from the page file written for the Texas filter. It must give the same
    // points as the in-place update did.
    map()->reload();
    // An undefined marker proves this is a new document.
    ASSERT_TRUE(testing::wait_for_js(map(), "window.sameDocument === undefined"))
        << "the page loaded again";
    ASSERT_TRUE(map_ready()) << "the loaded page's chart";
    EXPECT_EQ(testing::js_json(map(), drawn_points).toStdString(), in_place.toStdString());
    // Points of other data are never drawn from what the page holds.
    EXPECT_EQ(testing::run_js(map(), "velmoraMap.update([{rows: [0]}], {}, {}, {columns: 'x'})")
                  .toString(),
              "stale");

    // The loaded page holds Texas's tracts only: every tract again comes from the file.
    testing::run_js(map(), "window.sameDocument = true;");
    // The reloaded page holds only the two Texas rows, so it cannot draw every tract from what it
    // has. It declines, and the page file loads instead.
    app_->filters().choose(PlaceField::State, "All");
    app_->controller().on_state_changed();
    ASSERT_TRUE(testing::wait_for_js(
        map(), kGraph + " && " + kGraph + ".data && " + kGraph +
                   ".data[0].customdata.length === " + QString::number(every_tract)))
        << "every tract";
    // A false marker here means the document was replaced rather than updated.
    EXPECT_EQ(testing::run_js(map(), "window.sameDocument === true").toBool(), false);
}

TEST_F(MapGlTest, ColourByCompositeRiskInPlaceKeepsTheSelectionAndHoldsAcrossFilters) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    testing::run_js(map(), "window.sameDocument = true;");
    app_->controller().on_click_fips("01001000100");
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[1].x.length === 1"));
    // Index 1 of the colour measures is the one whose bar title is "Composite Risk".
    app_->controller().on_colour_chosen(colour_measures()[1]);
    // Colouring adds a sixteenth trace that carries only the colour bar.
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data.length === 16"))
        << "the colour bar's trace";
    // Scores 0, 15, missing, 45, ...: the scale's lightest colour, a darker one, grey.
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[0].marker.color.slice(0, 3)").toStdString(),
              "[\"rgb(255,255,204)\",\"rgb(255,233,152)\",\"rgb(200,200,200)\"]");
    // The same colours as the bytes the WebGL trace draws from.
    EXPECT_EQ(testing::js_json(map(), kGraph +
                                          "._fullData[0].marker.color._inputArray.slice(0, 3).map("
                                          "function(c) { return Array.from(c); })")
                  .toStdString(),
              "[[255,255,204,255],[255,233,152,255],[200,200,200,255]]");
    // Hover text gains the measure with one decimal place: Baldwin's score of 15 shows as 15.0.
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[0].text[1]").toStdString(),
              "\"Baldwin, Alabama<br>Tract: 01003000100<br>Composite Risk: 15.0\"");
    EXPECT_EQ(
        testing::js_json(map(), kGraph + ".data[15].marker.colorbar.title.text").toStdString(),
        "\"Composite Risk\"");
    // Recolouring in place keeps the selected tract's circle.
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[1].x.length").toStdString(), "1");
    EXPECT_EQ(testing::run_js(map(), "window.sameDocument === true").toBool(), true);
    // A colouring made for other points is declined, so the page file loads instead.
    EXPECT_EQ(testing::run_js(map(), "velmoraMap.recolour('0000000000000000', null)").toString(),
              "stale");

    // After a filter change the chosen colouring and its bar stay.
    app_->filters().choose(PlaceField::State, "Texas");
    app_->controller().on_state_changed();
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[0].customdata.length === 2"));
    EXPECT_EQ(
        testing::js_json(map(), kGraph + ".data[15].marker.colorbar.title.text").toStdString(),
        "\"Composite Risk\"");
    // Another measure's value follows the composite risk score.
    app_->controller().on_colour_chosen(
        *std::find_if(colour_measures().begin(), colour_measures().end(),
                      [](const ColourMeasure& m) { return m.name == "Tornado"; }));
    ASSERT_TRUE(
        testing::wait_for_js(map(), kGraph + ".data[15].marker.colorbar.title.text === 'Tornado'"));
    // The Texas tracts have no Tornado score, so each hover shows its composite risk, 75.0 and
    // 90.0, followed by "Tornado: no data".
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[0].text").toStdString(),
              "[\"Anderson, Texas<br>Tract: 48001000100<br>Composite Risk: 75.0<br>Tornado: "
              "no data\",\"Anderson, Texas<br>Tract: 48003000100<br>Composite Risk: 90.0<br>"
              "Tornado: no data\"]");
    // With no colouring, the colour bar trace goes and the markers return to one plain colour.
    app_->controller().on_colour_chosen(kNoColour);
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data.length === 15"));
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[0].marker.color").toStdString(),
              "\"lightgray\"");
}

TEST_F(MapGlTest, BoxZoomShowsTheBoxWheelZoomsAndTheModeBarResetReturnsToTheStart) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    // This is the starting extent that the reset must restore exactly.
    const QString start = testing::js_json(map(), kRanges);
    // Baldwin (b) is west and south of Autauga (a), so on screen b is left of and below a.
    const QPoint a = point_of(map(), "01001000100"), b = point_of(map(), "01003000100");
    ASSERT_GE(a.x(), 0);
    // A box around Autauga and Baldwin: the view becomes their extent with its padding.
    testing::mouse_drag(map(), QPoint(b.x() - 15, a.y() - 15), QPoint(a.x() + 15, b.y() + 15));
    // The starting view reaches further west than -110, so a west edge past it shows the box zoom
    // was applied.
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + "._fullLayout.xaxis.range[0] > -110"))
        << "the box zoom";
    const QVariantList x = testing::run_js(map(), kGraph + "._fullLayout.xaxis.range").toList();
    ASSERT_EQ(x.size(), 2);
    // The view must hold both longitudes plus 1.1 degrees of padding: its west edge is at most
    // -98.8 and its east edge at least -85.5.
    EXPECT_LE(x[0].toDouble(), -97.7 - 1.1 + 1e-6);
    EXPECT_GE(x[1].toDouble(), -86.6 + 1.1 - 1e-6);
    // A width under 60 degrees shows the view really narrowed to the box.
    EXPECT_LT(x[1].toDouble() - x[0].toDouble(), 60);

    const QString boxed = testing::js_json(map(), kRanges);
    // The wheel turns over the middle of the view, after moving the pointer there so the event
    // lands on the plot.
    const QPoint middle(map()->width() / 2, map()->height() / 2);
    testing::mouse_move(map(), middle);
    testing::mouse_wheel(map(), middle, 240);
    ASSERT_TRUE(testing::wait_for_js(map(), "JSON.stringify(" + kRanges + ") !== '" + boxed + "'"))
        << "the wheel's zoom";

    // The reset button is found by its title. Its centre, in view coordinates, is where the real
    // click goes.
    const QPoint reset = testing::centre_of(map(), "document.querySelector('.modebar-btn[data-"
                                                   "title=\"Reset axes\"]')");
    ASSERT_GE(reset.x(), 0) << "the mode bar's reset button";
    testing::mouse_move(map(), reset);
    testing::mouse_click(map(), reset);
    // The reset must give back exactly the starting ranges, not just something near them.
    ASSERT_TRUE(testing::wait_for_js(map(), "JSON.stringify(" + kRanges + ") === '" + start + "'"))
        << "the starting extent after the reset";
}

// The menu's zoom to the filtered communities, with every tract: the whole extent shows,
// Alaska's north included.
TEST_F(MapGlTest, ZoomToEveryTractShowsAlaskasNorth) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    // The flag is set on the next relayout only, so the wait below is for the zoom this test
    // starts.
    testing::run_js(map(), "window.zoomed = false; " + kGraph +
                               ".once('plotly_relayout', function() { window.zoomed = true; })");
    app_->controller().on_zoom_to_filtered();
    ASSERT_TRUE(testing::wait_for_js(map(), "window.zoomed")) << "the zoom";
    // The far north and far west Alaska tracts, and Autauga, must all project strictly inside the
    // view's width and height.
    for (const char* fips : {"02185000100", "02016000100", "01001000100"}) {
        const QPoint p = point_of(map(), fips);
        SCOPED_TRACE(fips);
        EXPECT_GT(p.x(), 0);
        EXPECT_GT(p.y(), 0);
        EXPECT_LT(p.x(), map()->width());
        EXPECT_LT(p.y(), map()->height());
    }
}

class MapWithoutWebGlTest : public MapGlTest {
  protected:
    // The base constructor receives true, so the flag script is installed before the window is
    // shown.
    MapWithoutWebGlTest() : MapGlTest(true) {}
};

// What either page shows of a tract chosen in its list: the map goes to the tract and draws it
// selected, with its circle, twins and links.
void expect_a_chosen_tract_zooms_and_is_marked(MainWindow& app, QWebEngineView* map, bool webgl) {
    // The WebGL map keeps longitude on a cartesian x axis, while the geographic map keeps it on
    // geo's longitude axis. The selected circle's trace likewise stores x or lat.
    const QString lon_range =
        kGraph + (webgl ? "._fullLayout.xaxis.range" : "._fullLayout.geo.lonaxis.range");
    const QString selected = kGraph + (webgl ? ".data[1].x" : ".data[1].lat");
    // Choosing the tract in the list goes through the controller, not a map click.
    app.controller().on_tract_changed("01001000100");
    // Both the circle and a zoom to under 5 degrees of longitude must arrive before the checks
    // run.
    ASSERT_TRUE(testing::wait_for_js(map, selected + " && " + selected + ".length === 1 && " +
                                              lon_range + "[1] - " + lon_range + "[0] < 5"))
        << "the chosen tract's circle and the zoom to it";
    const QVariantList lon = testing::run_js(map, lon_range).toList();
    ASSERT_EQ(lon.size(), 2);
    // Autauga's longitude, -86.6, must lie strictly within the zoomed range.
    EXPECT_LT(lon[0].toDouble(), -86.6);
    EXPECT_GT(lon[1].toDouble(), -86.6);
    EXPECT_EQ(testing::js_json(map, kGraph + ".data[2].customdata").toStdString(),
              "[\"01003000100\",\"01005000100\"]");
    // The list choice also becomes the controller's one selected tract.
    EXPECT_EQ(app.controller().selection().fips(), std::vector<std::string>{"01001000100"});
}

TEST_F(MapGlTest, ATractChosenInItsListZoomsThereAndIsMarked) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    expect_a_chosen_tract_zooms_and_is_marked(*app_, map(), true);
}

TEST_F(MapWithoutWebGlTest, ATractChosenInItsListZoomsThereAndIsMarked) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    expect_a_chosen_tract_zooms_and_is_marked(*app_, map(), false);
}

// The geographic map's view: its ranges, centre and scale, and where Autauga is drawn.
const QString kGeoView =
    "(function() { var g = " + kGraph +
    "._fullLayout.geo; var p = g._subplot.projection("
    "[-86.6, 32.5]); return JSON.stringify([g.lataxis.range, g.lonaxis.range, g.center.lat, "
    "g.center.lon, g.projection.scale, Math.round(p[0]), Math.round(p[1])]); })()";

TEST_F(MapWithoutWebGlTest, ModeBarResetReturnsToTheStartAndABoxZoomAfterItShowsTheBox) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    // The geographic view is captured as a string: ranges, centre, scale, and Autauga's projected
    // pixel, rounded.
    const QString start = testing::run_js(map(), kGeoView).toString();
    // The box zoom moves the view away from the start, so the reset has something to undo.
    testing::run_js(map(), "velmoraMap.zoomTo(30, 35, -100, -80)");
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + "._fullLayout.geo.lonaxis.range[0] === -100"))
        << "the zoom";
    // Zoom in is pressed first, then reset. Reset must undo both the box zoom and the zoom in.
    for (const char* button : {"[data-attr=\"zoom\"][data-val=\"in\"]", "[data-attr=\"reset\"]"}) {
        const QPoint at = testing::centre_of(map(), "document.querySelector('.modebar-btn" +
                                                        QString(button) + "')");
        ASSERT_GE(at.x(), 0) << "the mode bar's button " << button;
        testing::mouse_move(map(), at);
        testing::mouse_click(map(), at);
        // Only the zoom in button has a state to wait for before the next button is pressed.
        if (QString(button).contains("zoom")) {
            ASSERT_TRUE(
                testing::wait_for_js(map(), kGraph + "._fullLayout.geo.projection.scale === 2"))
                << "the mode bar's zoom in";
        }
    }
    // Every part of the view, including Autauga's pixel, must equal the start. The failure message
    // prints the view actually reached.
    ASSERT_TRUE(testing::wait_for_js(map(), kGeoView + " === '" + start + "'"))
        << "the starting extent after the reset, not "
        << testing::run_js(map(), kGeoView).toString().toStdString();

    // A later zoom shows its box: both corners inside the map (the box fills its width, to a
    // pixel's rounding).
    testing::run_js(map(), "velmoraMap.zoomTo(30, 35, -100, -80)");
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + "._fullLayout.geo.lonaxis.range[0] === -100"))
        << "the zoom after the reset";
    // The box's south-west and north-east corners are projected to pixels, and the layout's width
    // and height are fetched with them.
    const QVariantList corners =
        testing::run_js(map(), "(function() { var g = " + kGraph +
                                   "._fullLayout.geo, s = g._subplot;"
                                   " return [s.projection([-100, 30]), s.projection([-80, 35]), "
                                   "[" +
                                   kGraph + "._fullLayout.width, " + kGraph +
                                   "._fullLayout.height]]; })()")
            .toList();
    ASSERT_EQ(corners.size(), 3);
    const QVariantList size = corners[2].toList();
    // Each corner must lie within the drawn area, with a one pixel margin for rounding.
    for (int c = 0; c < 2; ++c) {
        const QVariantList xy = corners[c].toList();
        ASSERT_EQ(xy.size(), 2);
        EXPECT_GE(xy[0].toDouble(), -1) << "corner " << c;
        EXPECT_LE(xy[0].toDouble(), size[0].toDouble() + 1) << "corner " << c;
        EXPECT_GE(xy[1].toDouble(), -1) << "corner " << c;
        EXPECT_LE(xy[1].toDouble(), size[1].toDouble() + 1) << "corner " << c;
    }
}

TEST_F(MapWithoutWebGlTest, GeographicMapClicksAndLoadsAFilterChangeAfresh) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready()) << "the map page's chart and its click handler";
    // The injected flag made the page choose the geographic map.
    EXPECT_EQ(testing::run_js(map(), "velmoraMap.usesWebGL()").toBool(), false);
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[0].type").toStdString(), "\"scattergeo\"");
    // On this map trace 13, which holds the state outlines, is a choropleth rather than a broken
    // line.
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[13].type").toStdString(), "\"choropleth\"");
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[0].text[1]").toStdString(),
              "\"Baldwin, Alabama<br>Tract: 01003000100<br>Composite Risk: 15.0\"");
    // Fewer tracts than the sample: all drawn, and no note.
    EXPECT_EQ(testing::run_js(map(), "!!document.getElementById('map-sample-note')").toBool(),
              false);
    // The marker shows whether the filter change below replaces the document.
    testing::run_js(map(), "window.sameDocument = true;");
    app_->controller().on_click_fips("01001000100");
    // The circle trace stores latitudes on this map, so its length shows the selection arrived.
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[1].lat.length === 1"));
    app_->filters().choose(PlaceField::State, "Texas");
    app_->controller().on_state_changed();
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + " && " + kGraph + ".data && " + kGraph +
                                                ".data[0].customdata.length === 2"))
        << "the Texas tracts";
    // Unlike the WebGL map, the geographic map loads its page file afresh on a filter change.
    EXPECT_EQ(testing::run_js(map(), "window.sameDocument === true").toBool(), false);
    // The fresh page draws no selected tract.
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[1].lat.length").toStdString(), "0");
    // The drawn SVG scatter points show that the geographic map actually rendered the Texas
    // tracts.
    EXPECT_GT(testing::run_js(map(), "document.querySelectorAll('.scatterlayer path.point').length")
                  .toInt(),
              1);
}

} // namespace
} // namespace velmora

// The program's own start: WebGL where the OpenGL in use is Mesa's software rasteriser.
int main(int argc, char* argv[]) {
    // The watchdog starts before anything else, so a hang during start-up is also caught.
    velmora::testing::start_watchdog();
    // The environment is set up as the program's own start does it. What it finds decides below
    // whether WebGL is allowed on software OpenGL.
    const velmora::StartupEnvironment found =
        velmora::set_startup_environment(velmora::resource_folder());
    // The page scheme is registered before the QApplication exists.
    velmora::register_page_scheme();
    // Qt WebEngine needs shared OpenGL contexts, and the attribute must be set before QApplication
    // is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // This runs only after the application exists, using what the environment step found.
    velmora::allow_webgl_on_software_gl(found);
    ::testing::InitGoogleTest(&argc, argv);
    // Test cases are watched after gtest has taken its own arguments.
    velmora::testing::watch_test_cases();
    return RUN_ALL_TESTS();
}
