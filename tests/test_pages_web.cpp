// The map and radar pages in the real web engine, with the real web channel and no network:
// drawing, hover arming, clicks, the overlay, box-selection zoom, data that must stay text, and
// the radar's buttons and Tool Info panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRectF>
#include <QTemporaryDir>

#include "community/reference_tables.h"
#include "community/text.h"
#include "map/map_page.h"
#include "map/selection_overlay.h"
#include "map/territory_outlines.h"
#include "radar/radar_page.h"
#include "tests/table_fixture.h"
#include "tests/web_page_harness.h"
#include "web/json_writer.h"
#include "web/plotly_page.h"
#include "web/web_resources.h"

namespace velmora {
namespace {

using namespace velmora::testing;

const std::string kHostileCounty = "</script><script>window.__pwned=1</script>";
const std::string kHostileImage = "<img src=x onerror=\"window.__pwned2=1\">";

// Five tracts across the map, one of them in Puerto Rico and two with hostile county names.
CommunityTable map_fixture() {
    return fixture_table({
        {"TRACTFIPS",
         {text("36061000100"), text("06037000100"), text("48201000100"), text("17031000100"),
          text("72127000100")}},
        {"STATE",
         {text("New York"), text("California"), text("Texas"), text("Illinois"),
          text("Puerto Rico")}},
        {"COUNTY",
         {text("New York"), text(kHostileCounty), text(kHostileImage), text("Cook"),
          text("San Juan")}},
        {"_lat", {num(40.7), num(34.05), num(29.76), num(41.88), num(18.4)}},
        {"_lon", {num(-74.0), num(-118.25), num(-95.37), num(-87.63), num(-66.06)}},
    });
}

// A boundary file with a Puerto Rico square, read through the outline loader.
TerritoryOutlines puerto_rico_outlines(const QTemporaryDir& dir) {
    const std::string path = dir.filePath("territories.geojson").toStdString();
    std::ofstream(path) << R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"STUSPS": "TX"}, "geometry": null},
        {"type": "Feature", "properties": {"STUSPS": "PR"}, "geometry": {"type": "Polygon",
         "coordinates": [[[-67.3, 17.9], [-65.6, 17.9], [-65.6, 18.5], [-67.3, 18.5], [-67.3, 17.9]]]}}
    ]})";
    return load_territory_outlines(path);
}

// The page's plotly element has drawn its points and its bridge handlers are bound.
QString map_ready(int points) {
    return kGraph + " && " + kGraph + "._fullLayout && " + kGraph +
           ".querySelectorAll('.scattergeo path.point').length >= " + QString::number(points) +
           " && " + kGraph + "._ev && " + kGraph + "._ev.listeners('plotly_selected').length > 0";
}

// The path element of the point drawn at a position, as a script expression.
QString point_at(double lat, double lon) {
    return QString("Array.from(%1.querySelectorAll('.scattergeo path.point')).find(function(p) {"
                   " var d = p.__data__; return d && d.lonlat && d.lonlat[0] === %2 &&"
                   " d.lonlat[1] === %3; })")
        .arg(kGraph)
        .arg(lon)
        .arg(lat);
}

class MapPageInEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        outlines_ = puerto_rico_outlines(dir_);
        page_ = build_map_page(map_fixture(), &outlines_);
        ASSERT_TRUE(page_.positions);
        ASSERT_TRUE(harness_.load(page_.html.joined()));
        ASSERT_TRUE(harness_.wait_for(map_ready(5))) << "the map did not draw";
    }
    // Clicks the point at a position with the real pointer; whether its tract was reported.
    ::testing::AssertionResult click_reports(double lat, double lon, const QString& fips) {
        const QPoint point = harness_.centre_of(point_at(lat, lon));
        harness_.mouse_move(QPoint(5, 5));
        harness_.mouse_click(point);
        harness_.settle();
        if (harness_.bridge.calls.contains("click:" + fips)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << harness_.bridge.calls.join(" ").toStdString();
    }

    QTemporaryDir dir_;
    TerritoryOutlines outlines_;
    MapPage page_;
    PageHarness harness_;
};

TEST_F(MapPageInEngine, DrawsLandStateAndPuertoRicoOutlinesWithoutNetwork) {
    // Land comes from the inlined topojson; the outlines from the two choropleth traces.
    EXPECT_TRUE(harness_.wait_for(kGraph + ".querySelector('.layer.land path') !== null"));
    EXPECT_GE(harness_.js(kGraph + ".querySelectorAll('.choroplethlocation').length").toInt(),
              int(US_STATES.size()));
    EXPECT_EQ(harness_.js(kGraph + ".querySelectorAll('.trace.choropleth').length").toInt(), 2);
    EXPECT_EQ(harness_
                  .js(kGraph + ".querySelectorAll('.trace.choropleth')[1]"
                               ".querySelectorAll('.choroplethlocation').length")
                  .toInt(),
              1);
    EXPECT_EQ(harness_.interceptor.blocked(), QStringList());
}

TEST(MapPageNetwork, WithoutInlinedGeographyTheMapWouldReachForTheCdn) {
    // The control case: the same page without PlotlyGeoAssets asks for plotly's topojson, and the
    // interceptor sees it. This shows that the interceptor of the test above is watching.
    std::string html = build_map_page(map_fixture(), nullptr).html.joined();
    html.replace(html.find(geo_assets_script()), geo_assets_script().size(), "");
    PageHarness harness;
    ASSERT_TRUE(harness.load(html));
    ASSERT_TRUE(harness.wait_for("window.Plotly"));
    ASSERT_TRUE(testing::wait_until([&] { return !harness.interceptor.blocked().isEmpty(); }, 10000,
                                    "a request the interceptor blocks"));
    EXPECT_TRUE(harness.interceptor.blocked().join(" ").contains("world_110m.json"))
        << harness.interceptor.blocked().join(" ").toStdString();
}

TEST_F(MapPageInEngine, HostileCountyNamesStayTextInDataAndHoverLabel) {
    EXPECT_EQ(harness_.js("typeof window.__pwned").toString(), "undefined");
    EXPECT_EQ(harness_.js("typeof window.__pwned2").toString(), "undefined");
    // The hover texts carry the names escaped for plotly's markup.
    EXPECT_EQ(harness_.js(kGraph + ".data[0].text[1]").toString().toStdString(),
              chart_text(kHostileCounty) + ", California<br>Tract: 06037000100");
    EXPECT_EQ(harness_.js(kGraph + ".data[0].text[2]").toString().toStdString(),
              chart_text(kHostileImage) + ", Texas<br>Tract: 48201000100");

    // Hover the point with the real pointer: the label shows the name as written.
    const QPoint point = harness_.centre_of(point_at(34.05, -118.25));
    ASSERT_GE(point.x(), 0);
    const QString hostile = QString::fromStdString(kHostileCounty);
    QString label;
    EXPECT_TRUE(harness_.hover_until(
        point,
        "(function() { var t = " + kGraph +
            ".querySelector('.hoverlayer .hovertext'); return t ? t.textContent : ''; })()",
        [&](const QString& read) { return read.contains(hostile); }, label))
        << "last " << label.toStdString();
    EXPECT_EQ(harness_.js("typeof window.__pwned").toString(), "undefined");
}

// Data texts that plotly.js would read as its own markup: bold, a huge span, a link, entities.
TEST(MapPageMarkupInEngine, HoverLabelsShowDataTextsAsWritten) {
    const std::vector<std::string> counties = {
        "<b>Bold</b>", "<span style=\"font-size:80px\">Huge</span>",
        "<a href=\"https://example.com/\">Link</a> &amp; &lt; &#60;<i>"};
    const CommunityTable table = fixture_table({
        {"TRACTFIPS", {text("48201000100"), text("48201000200"), text("48201000<br>300")}},
        {"STATE", {text("Texas"), text("Texas"), text("Texas")}},
        {"COUNTY", {text(counties[0]), text(counties[1]), text(counties[2])}},
        {"_lat", {num(29.0), num(31.0), num(33.0)}},
        {"_lon", {num(-100.0), num(-95.0), num(-90.0)}},
    });
    PageHarness harness;
    ASSERT_TRUE(harness.load(build_map_page(table, nullptr).html.joined()));
    ASSERT_TRUE(harness.wait_for(map_ready(3))) << "the map did not draw";
    const QString hover_text = kGraph + ".querySelector('.hoverlayer .hovertext')";
    for (std::size_t i = 0; i < counties.size(); ++i) {
        const std::string fips = to_text(table.row(i).get("TRACTFIPS"));
        SCOPED_TRACE(fips);
        const QPoint point =
            harness.centre_of(point_at(29.0 + 2.0 * double(i), -100.0 + 5 * double(i)));
        ASSERT_GE(point.x(), 0);
        // Two lines, broken by the program's own <br>: the data's text as written, nothing bold,
        // sized or linked. Read in one go while the label stands.
        const QString label =
            "(function() { var t = " + hover_text + "; return t ? JSON.stringify([t.textContent, " +
            "t.querySelectorAll('tspan.line').length, t.querySelectorAll('a, tspan[style]')" +
            ".length]) : ''; })()";
        const std::string expected =
            QJsonDocument(
                QJsonArray{QString::fromStdString(counties[i] + ", TexasTract: " + fips), 2, 0})
                .toJson(QJsonDocument::Compact)
                .toStdString();
        QString last;
        ASSERT_TRUE(harness.hover_until(
            point, label, [&](const QString& read) { return read.toStdString() == expected; },
            last))
            << "the hover label " << expected << ", last " << last.toStdString();
    }
}

TEST_F(MapPageInEngine, HoverWaitsForTheUsersPointerWhileClickAndUnhoverDoNot) {
    harness_.js(kGraph + ".emit('plotly_hover', {points: [{customdata: '36061000100'}]})");
    harness_.js(kGraph + ".emit('plotly_click', {points: [{customdata: '36061000100'}]})");
    harness_.js(kGraph + ".emit('plotly_unhover', {})");
    harness_.js(kGraph + ".emit('plotly_click', {points: [{customdata: ''}]})");
    harness_.js(kGraph + ".emit('plotly_click', {points: []})");
    harness_.settle();
    EXPECT_EQ(harness_.bridge.calls, QStringList({"click:36061000100", "unhover"}));

    // A script-made mouseenter does not arm the hover, and uses up that registration.
    harness_.js(kGraph + ".dispatchEvent(new MouseEvent('mouseenter'))");
    harness_.js(kGraph + ".emit('plotly_hover', {points: [{customdata: '36061000100'}]})");
    harness_.settle();
    EXPECT_TRUE(harness_.bridge.calls_of("hover:").isEmpty());

    // The real pointer arms it (by pressing, since the script used up mouseenter); a real
    // hover over a point then reports the tract.
    harness_.bridge.calls.clear();
    const QPoint point = harness_.centre_of(point_at(41.88, -87.63));
    ASSERT_GE(point.x(), 0);
    harness_.mouse_click(QPoint(5, 690));
    harness_.mouse_move(point);
    harness_.settle();
    EXPECT_TRUE(harness_.bridge.calls.contains("hover:17031000100"))
        << harness_.bridge.calls.join(" ").toStdString();
}

TEST_F(MapPageInEngine, RealClickOnAPointReportsItsTract) {
    const QPoint point = harness_.centre_of(point_at(29.76, -95.37));
    ASSERT_GE(point.x(), 0);
    harness_.mouse_move(QPoint(5, 5));
    harness_.mouse_click(point);
    harness_.settle();
    EXPECT_TRUE(harness_.bridge.calls.contains("click:48201000100"))
        << harness_.bridge.calls.join(" ").toStdString();
    EXPECT_TRUE(harness_.bridge.calls.contains("hover:48201000100"));
}

TEST_F(MapPageInEngine, OverlayScriptDrawsSelectionTwinsAndLinksThatReportTheirTwin) {
    const MapPositions& map_positions = *page_.positions;
    TractPositions all_positions;
    all_positions.set("12086000100", {25.76, -80.19}); // a twin outside the map's table
    all_positions.set("53033000100", {47.6, -122.33});
    const std::vector<std::string> selected = {"36061000100", "17031000100"};
    const std::map<std::string, int> colours = {{"36061000100", 0}, {"17031000100", 1}};
    const std::map<std::string, std::vector<std::string>> twins = {
        {"36061000100", {"12086000100", "NO-POSITION"}}, {"17031000100", {"53033000100"}}};
    harness_.js(QString::fromStdString(
        overlay_script({selected, colours, twins, map_positions, all_positions})));
    ASSERT_TRUE(harness_.wait_for(kGraph + ".data[1].lat.length === 2", 5000));

    EXPECT_EQ(harness_.json(kGraph + ".data[1].lat"), "[40.7,41.88]");
    EXPECT_EQ(harness_.json(kGraph + ".data[1].marker.color"), "[\"#636EFA\",\"#EF553B\"]");
    EXPECT_EQ(harness_.json(kGraph + ".data[2].lon"), "[-80.19,-122.33]");
    EXPECT_EQ(harness_.json(kGraph + ".data[2].customdata"), "[\"12086000100\",\"53033000100\"]");
    EXPECT_EQ(harness_.json(kGraph + ".data[2].text"),
              "[\"Risk Twin<br>Tract: 12086000100\",\"Risk Twin<br>Tract: 53033000100\"]");
    EXPECT_EQ(harness_.json(kGraph + ".data[3].lat"), "[40.7,25.76,null]");
    EXPECT_EQ(harness_.json(kGraph + ".data[4].lon"), "[-87.63,-122.33,null]");
    EXPECT_EQ(harness_.json(kGraph + ".data[5].lat"), "[]");

    // The twin squares answer the pointer like tract points.
    ASSERT_TRUE(harness_.wait_for(point_at(47.6, -122.33) + " !== undefined", 5000));
    const QPoint twin = harness_.centre_of(point_at(47.6, -122.33));
    harness_.mouse_move(QPoint(5, 5));
    harness_.mouse_click(twin);
    harness_.settle();
    EXPECT_TRUE(harness_.bridge.calls.contains("hover:53033000100"))
        << harness_.bridge.calls.join(" ").toStdString();
    EXPECT_TRUE(harness_.bridge.calls.contains("click:53033000100"));
    const QString label = harness_
                              .js(kGraph + ".querySelector('.hoverlayer .hovertext') ? " + kGraph +
                                  ".querySelector('.hoverlayer .hovertext').textContent : ''")
                              .toString();
    EXPECT_EQ(label, "Risk TwinTract: 53033000100"); // two lines, the break ends the first

    // A second run replaces everything the first drew; of two runs in a row only the last
    // redraws, and every tract point is drawn again.
    const QString points = kGraph + ".querySelectorAll('.scatterlayer path.point').length";
    harness_.js(QString::fromStdString(
        overlay_script({selected, colours, twins, map_positions, all_positions})));
    harness_.js(QString::fromStdString(overlay_script({{}, {}, {}, map_positions, all_positions})));
    ASSERT_TRUE(harness_.wait_for(kGraph + ".data[1].lat.length === 0", 5000));
    harness_.settle();
    EXPECT_EQ(harness_.js(points).toInt(), harness_.js(kGraph + ".data[0].lat.length").toInt());
    EXPECT_EQ(harness_.json(kGraph + ".data[1].lat"), "[]");
    EXPECT_EQ(harness_.json(kGraph + ".data[3].lat"), "[]");
}

TEST_F(MapPageInEngine, BoxSelectionZoomsAroundThePointsAndRestoresTheirStyle) {
    const QString lat_range = kGraph + ".layout.geo.lataxis.range";
    const QString lon_range = kGraph + ".layout.geo.lonaxis.range";
    struct Case {
        const char* name;
        QString points;
        QString lat, lon;
    } cases[] = {
        {"one point: a quarter degree each side", "[{lat: 40, lon: -100}]", "[39.75,40.25]",
         "[-100.25,-99.75]"},
        {"ten degrees of latitude: one degree more each side",
         "[{lat: 30, lon: -100}, {lat: 40, lon: -99}, {lat: 35}]", "[29,41]", "[-100.25,-98.75]"},
    };
    const QString drawn_points = kGraph + ".querySelectorAll('.scatterlayer path.point').length";
    const int points = harness_.js(drawn_points).toInt();
    ASSERT_GT(points, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness_.js("Plotly.restyle(" + kGraph + ", {selectedpoints: [[0, 1]]}, [0])");
        ASSERT_EQ(harness_.json(kGraph + ".data[0].selectedpoints"), "[0,1]");
        harness_.js(kGraph + ".emit('plotly_selected', {points: " + c.points + "})");
        ASSERT_TRUE(harness_.wait_for(kGraph + ".data[0].selectedpoints === undefined", 5000));
        EXPECT_EQ(harness_.json(lat_range), c.lat);
        EXPECT_EQ(harness_.json(lon_range), c.lon);
        // The points, cleared for the redraw, are all drawn again.
        harness_.settle();
        EXPECT_EQ(harness_.js(drawn_points).toInt(), points);
    }

    // Events without usable points change nothing.
    harness_.js("Plotly.relayout(" + kGraph +
                ", {'geo.lataxis.range': [5, 75], 'geo.lonaxis.range': [-170, -40]})");
    for (const QString& event : {QString("{points: []}"), QString("{}"), QString("undefined"),
                                 QString("{points: [{lat: 40}]}")}) {
        harness_.js(kGraph + ".emit('plotly_selected', " + event + ")");
        harness_.settle(100);
        EXPECT_EQ(harness_.json(lat_range), "[5,75]") << event.toStdString();
        EXPECT_EQ(harness_.json(lon_range), "[-170,-40]") << event.toStdString();
    }

    // A box dragged with the real pointer around Chicago and New York: plotly.js styles the
    // points as selected and unselected, the map zooms, and the kept points are then styled as
    // a fresh drawing styles them.
    const QPoint chicago = harness_.centre_of(point_at(41.88, -87.63));
    const QPoint new_york = harness_.centre_of(point_at(40.7, -74.0));
    testing::mouse_drag(&harness_.view(), chicago + QPoint(-15, -15), new_york + QPoint(15, 15));
    ASSERT_TRUE(harness_.wait_for(lat_range + "[0] > 35", 10000));
    harness_.settle(1000);
    EXPECT_EQ(harness_.js(drawn_points).toInt(), points);
    EXPECT_EQ(difference_from_fresh_drawing(&harness_.view()).toStdString(), "");
}

// The redraws of the map keep the tract points' elements and leave them where a fresh drawing of
// the same figure puts them.

TEST_F(MapPageInEngine, OverlayKeepsTheTractPointsAndDrawsWhatAFreshDrawingDraws) {
    harness_.js(kMarkTractPoints);
    // A colour no drawing gives: it stays while the points are neither re-created nor restyled.
    const QString first_point = kGraph + ".querySelector('.scatterlayer path.point')";
    harness_.js("window.drawnStyle = " + first_point + ".getAttribute('style'); " + first_point +
                ".style.fill = 'rgb(1, 2, 3)'; 1");
    TractPositions all_positions;
    all_positions.set("53033000100", {47.6, -122.33});
    const std::vector<std::string> selected = {"36061000100", "72127000100"};
    const std::map<std::string, int> colours = {{"36061000100", 0}, {"72127000100", 1}};
    const std::map<std::string, std::vector<std::string>> twins = {
        {"36061000100", {"53033000100"}}};
    EXPECT_EQ(harness_
                  .js(QString::fromStdString(
                      overlay_script({selected, colours, twins, *page_.positions, all_positions})))
                  .toString(),
              "drawn");
    EXPECT_EQ(harness_.json(kTractPointsKept).toStdString(), "[5,5]");
    EXPECT_EQ(harness_.js(first_point + ".style.fill").toString().toStdString(), "rgb(1, 2, 3)");
    harness_.js(first_point + ".setAttribute('style', window.drawnStyle); 1");
    EXPECT_EQ(harness_.js(kGraph + ".querySelectorAll('.scatterlayer path.point').length").toInt(),
              5 + 2 + 1);
    // A real click on a kept point still reports its tract.
    EXPECT_TRUE(click_reports(41.88, -87.63, "17031000100"));
    EXPECT_EQ(difference_from_fresh_drawing(&harness_.view()).toStdString(), "");
}

TEST_F(MapPageInEngine, ModeBarAndWheelZoomDrawTheKeptPointsAtTheNewRanges) {
    const QString scale = kGraph + "._fullLayout.geo.projection.scale";
    const struct {
        const char* name;
        QString button; // a mode-bar button, or empty for the wheel
        int wheel;
    } steps[] = {
        {"zoom in", "[data-attr=\"zoom\"][data-val=\"in\"]", 0},
        {"wheel towards the user", "", -240},
        {"zoom out", "[data-attr=\"zoom\"][data-val=\"out\"]", 0},
        {"wheel away from the user", "", 360},
        {"reset", "[data-attr=\"reset\"]", 0},
    };
    harness_.mouse_move(QPoint(500, 350));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step starts from a page that is not the one drawn fresh by the last check.
        ASSERT_TRUE(harness_.load(page_.html.joined()));
        ASSERT_TRUE(harness_.wait_for(map_ready(5)));
        // The wheel zooms in the mode bar's pan mode (a box selection is the map's drag mode);
        // a reset needs a view to leave.
        if (step.button.isEmpty())
            harness_.mouse_click(
                harness_.centre_of("document.querySelector('.modebar-btn[data-val=\"pan\"]')"));
        if (QString(step.name) == "reset")
            harness_.mouse_click(harness_.centre_of(
                "document.querySelector('.modebar-btn[data-attr=\"zoom\"][data-val=\"in\"]')"));
        ASSERT_TRUE(harness_.wait_for(kGraph + "._fullLayout.dragmode === '" +
                                      (step.button.isEmpty() ? "pan" : "select") + "'"));
        harness_.js(kMarkTractPoints);
        const double before = harness_.js(scale).toDouble();
        if (!step.button.isEmpty())
            harness_.mouse_click(
                harness_.centre_of("document.querySelector('.modebar-btn" + step.button + "')"));
        else
            testing::mouse_wheel(&harness_.view(), QPoint(500, 350), step.wheel);
        ASSERT_TRUE(harness_.wait_for(scale + " !== " + QString::number(before, 'g', 17), 10000));
        harness_.settle(500);
        EXPECT_EQ(harness_.json(kTractPointsKept).toStdString(), "[5,5]");
        EXPECT_EQ(difference_from_fresh_drawing(&harness_.view()).toStdString(), "");
    }
}

TEST_F(MapPageInEngine, ModeBarHidesThePointsUnderItsButtonsAfterABoxZoom) {
    // A box around the points of New York and Chicago fills the map up to the mode bar.
    harness_.js(kGraph + ".emit('plotly_selected', {points: [{lat: 40.7, lon: -74.0}, "
                         "{lat: 41.88, lon: -87.63}]})");
    ASSERT_TRUE(harness_.wait_for(kGraph + ".layout.geo.lataxis.range[0] < 40.7", 5000));
    EXPECT_EQ(harness_.js("getComputedStyle(document.querySelector('.modebar')).backgroundColor")
                  .toString()
                  .toStdString(),
              "rgb(240, 240, 240)");
    EXPECT_EQ(harness_.js(kGraph + "._fullLayout.paper_bgcolor").toString().toStdString(),
              "rgb(240,240,240)");
}

TEST_F(MapPageInEngine, ResizeRedrawsOnceAfterTheSizeSettles) {
    harness_.js(kMarkTractPoints);
    harness_.js(testing::kNoteResizes);
    harness_.js("window.redraws = 0; " + kGraph +
                ".on('plotly_afterplot', function() { window.redraws++; }); 1");
    // Four steps of one drag, each long enough for plotly.js's own resize handling (100 ms).
    for (const QSize size : {QSize(950, 660), QSize(900, 620), QSize(850, 580), QSize(800, 540)}) {
        harness_.view().resize(size);
        QTest::qWait(150);
    }
    ASSERT_TRUE(harness_.wait_for(
        kGraph + "._fullLayout.width === 800 && " + kGraph + "._fullLayout.height === 540", 10000));
    harness_.settle(1000);
    // One redraw for the drag, 300 ms after its last step; more only where the page saw it pause.
    const testing::RedrawsOwed owed = testing::redraws_owed(&harness_.view(), 300);
    const int redraws = harness_.js("window.redraws").toInt();
    EXPECT_GE(redraws, owed.least) << owed.resizes.toStdString();
    EXPECT_LE(redraws, owed.most) << owed.resizes.toStdString();
    EXPECT_EQ(harness_.json(kTractPointsKept).toStdString(), "[5,5]");
    // The map answers at its new size.
    EXPECT_TRUE(click_reports(29.76, -95.37, "48201000100"));
    EXPECT_EQ(difference_from_fresh_drawing(&harness_.view()).toStdString(), "");
}

TEST(EmptyMapInEngine, DrawsOutlinesAndNoPoints) {
    PageHarness harness;
    ASSERT_TRUE(harness.load(build_map_page(CommunityTable(), nullptr).html.joined()));
    ASSERT_TRUE(harness.wait_for(kGraph + " && " + kGraph +
                                 ".querySelectorAll('.choroplethlocation').length > 0"));
    EXPECT_EQ(harness.js(kGraph + ".querySelectorAll('.scattergeo path.point').length").toInt(), 0);
    EXPECT_EQ(harness.interceptor.blocked(), QStringList());
}

// ---------------------------------------------------------------------------------------------
// Radar page

class RadarPageInEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        RadarTraces traces;
        RadarValues a{}, b{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = 10.0 + 4.0 * double(i), b[i] = 90.0 - 3.5 * double(i);
        traces.selected = {{"Selected: Alameda, California", a, "#636EFA"},
                           {"Selected: Harris, Texas", b, "#EF553B"}};
        ASSERT_TRUE(harness_.load(build_radar_html(traces), "radar.html"));
        ASSERT_TRUE(harness_.wait_for(kGraph + " && " + kGraph +
                                      ".querySelectorAll('.scatterlayer .trace').length === 2 && "
                                      "document.getElementById('radar-version-btn')"));
    }
    bool panel_open() {
        return harness_.js("!!document.getElementById('toolinfo-modal')").toBool();
    }
    PageHarness harness_;
};

TEST_F(RadarPageInEngine, DrawsTheSelectedTractsInTheirColours) {
    EXPECT_EQ(harness_.json(kGraph + "._fullData.map(function(t) { return t.fillcolor; })"),
              "[\"#636EFA\",\"#EF553B\"]");
    EXPECT_EQ(harness_.json(kGraph + "._fullLayout.polar.radialaxis.range"), "[0,100]");
    EXPECT_EQ(harness_.js(kGraph + ".querySelectorAll('.legend .traces').length").toInt(), 2);
    EXPECT_EQ(harness_.interceptor.blocked(), QStringList());
}

TEST_F(RadarPageInEngine, ToolInfoOpensWithItsTextAndClosesByButtonOrBackdrop) {
    const QString html = QString::fromStdString(version_html());
    harness_.mouse_click(harness_.centre_of("document.getElementById('radar-version-btn')"));
    ASSERT_TRUE(panel_open());
    EXPECT_EQ(harness_.js("document.querySelector('#toolinfo-box > div').innerHTML").toString(),
              html + "<button id=\"toolinfo-close-btn\">Close</button>");

    // A click inside the box leaves it open; the Close button closes it.
    harness_.mouse_click(harness_.centre_of("document.querySelector('#toolinfo-box span')"));
    EXPECT_TRUE(panel_open());
    harness_.mouse_click(harness_.centre_of("document.getElementById('toolinfo-close-btn')"));
    EXPECT_FALSE(panel_open());

    // The backdrop covers the buttons: a click where Clear stands closes the panel and clears
    // nothing.
    harness_.mouse_click(harness_.centre_of("document.getElementById('radar-version-btn')"));
    ASSERT_TRUE(panel_open());
    harness_.mouse_click(harness_.centre_of("document.getElementById('radar-clear-btn')"));
    EXPECT_FALSE(panel_open());
    harness_.settle();
    EXPECT_TRUE(harness_.bridge.calls.isEmpty());
}

TEST(RadarLegendInEngine, ShowsDataTextsAsWrittenAndInTheirOwnOrder) {
    const std::vector<std::string> counties = {
        "<b>Bold</b>", "<span style=\"font-size:80px\">Huge</span>",
        "<a href=\"https://e.co/\">L</a> &amp;&#60;", "\u202EOverridden"};
    std::vector<FixtureColumn> columns = {{"COUNTY", {}}, {"STATE", {}}};
    for (const std::string& county : counties) {
        columns[0].second.push_back(text(county));
        columns[1].second.push_back(text("Texas"));
    }
    const CommunityTable table = fixture_table(columns);
    RadarTraces traces;
    for (std::size_t i = 0; i < counties.size(); ++i)
        traces.selected.push_back(
            radar_trace_for_row("Selected", table.row(i), std::string(_palette[i])));
    PageHarness harness;
    ASSERT_TRUE(harness.load(build_radar_html(traces), "radar.html"));
    const QString entries = kGraph + ".querySelectorAll('.legend .traces .legendtext')";
    ASSERT_TRUE(harness.wait_for(kGraph + " && " + entries + ".length === 4"));

    for (std::size_t i = 0; i < counties.size(); ++i) {
        const QString entry = entries + "[" + QString::number(i) + "]";
        EXPECT_EQ(harness.js(entry + ".textContent").toString().toStdString(),
                  "Selected: " + bidi_isolated(counties[i]) + ", Texas");
    }
    EXPECT_EQ(
        harness.js(kGraph + ".querySelectorAll('.legend a, .legend tspan[style]').length").toInt(),
        0);
    // The override ends with the county: ", Texas" after it runs left to right.
    const QVariantList x = harness
                               .js("(function() { var t = " + entries +
                                   "[3]; var at = t.textContent.indexOf(', Texas');"
                                   " var x = []; for (var i = at; i < at + 7; i++) "
                                   "x.push(t.getStartPositionOfChar(i).x);"
                                   " return x; })()")
                               .toList();
    ASSERT_EQ(x.size(), 7);
    for (int i = 1; i < x.size(); ++i)
        EXPECT_GT(x[i].toDouble(), x[i - 1].toDouble()) << i;
}

// Names of about a hundred characters: the legend shows them shortened and stays inside a chart
// of the radar's usual size. The mode bar has no zoom button, which would change nothing on a
// polar chart.
TEST(RadarLegendInEngine, LongNamesStayInsideTheChart) {
    std::vector<FixtureColumn> columns = {{"COUNTY", {}}, {"STATE", {}}, {"EAL_SCORE", {}}};
    for (const char letter : {'A', 'B', 'C'}) {
        columns[0].second.push_back(
            text("County " + std::string(1, letter) + std::string(92, 'x')));
        columns[1].second.push_back(text("Texas"));
        columns[2].second.push_back(num(50 + 10 * (letter - 'A')));
    }
    const CommunityTable table = fixture_table(columns);
    RadarTraces traces;
    for (std::size_t i = 0; i < 3; ++i)
        traces.selected.push_back(
            radar_trace_for_row("Selected", table.row(i), std::string(_palette[i])));
    PageHarness harness;
    harness.view().resize(640, 400);
    ASSERT_TRUE(harness.load(build_radar_html(traces), "radar.html"));
    ASSERT_TRUE(harness.wait_for(kGraph + " && " + kGraph +
                                 ".querySelectorAll('.legend .traces').length === 3"));
    const QVariantList box =
        harness
            .js("(function() { var g = " + kGraph + ".getBoundingClientRect(), l = " + kGraph +
                ".querySelector('.legend').getBoundingClientRect();"
                " return [g.left, g.right, l.left, l.right]; })()")
            .toList();
    ASSERT_EQ(box.size(), 4);
    EXPECT_GE(box[2].toDouble(), box[0].toDouble());
    EXPECT_LE(box[3].toDouble(), box[1].toDouble());
    EXPECT_EQ(
        harness.js("document.querySelectorAll('.modebar-btn[data-val=\"zoom\"]').length").toInt(),
        0);
}

// The radar at the size it has in the window as it opens.
constexpr int kRadarViewWidth = 640, kRadarViewHeight = 355;

// Where plotly.js drew the point of a radar trace on an axis, in view coordinates.
QPoint radar_point(PageHarness& harness, int trace, int axis) {
    const QVariantList xy =
        harness
            .js(QString("(function() { var el = %1, sp = el._fullLayout.polar._subplot;"
                        " var d = el.calcdata[%2][%3];"
                        " var g = el.querySelectorAll('.scatterlayer .trace')[%2];"
                        " var p = new DOMPoint(sp.xaxis.c2p(d.x), sp.yaxis.c2p(d.y))"
                        ".matrixTransform(g.getScreenCTM()); return [p.x, p.y]; })()")
                    .arg(kGraph)
                    .arg(trace)
                    .arg(axis))
            .toList();
    if (xy.size() != 2) return {-1, -1};
    return {qRound(xy[0].toDouble()), qRound(xy[1].toDouble())};
}

// The pointer on a point of a shape shows that axis and the tract's value there, with the
// tract's name beside it; on an axis the tract has no score for, a dash instead of the 0 it is
// drawn at.
TEST(RadarHoverInEngine, PointerOnAPointShowsTheAxisAndTheValue) {
    std::vector<FixtureColumn> columns = {{"TRACTFIPS", {text("22071005302")}},
                                          {"COUNTY", {text("Orleans")}},
                                          {"STATE", {text("Louisiana")}}};
    for (std::string_view column : RADAR_COLUMNS)
        columns.push_back({std::string(column), {num(column == "HRCN_EALS" ? 98.94 : 50.0)}});
    columns[3 + 1].second = {missing()}; // Avalanche
    const CommunityTable table = fixture_table(columns);
    RadarTraces traces;
    traces.selected = {radar_trace_for_row("Selected", table.row(0), std::string(_palette[0]))};
    PageHarness harness;
    harness.view().resize(kRadarViewWidth, kRadarViewHeight);
    ASSERT_TRUE(harness.load(build_radar_html(traces), "radar.html"));
    ASSERT_TRUE(harness.wait_for(kGraph + " && " + kGraph + ".calcdata && " + kGraph +
                                 ".querySelectorAll('.scatterlayer .trace').length === 1"));
    const QString label = kGraph + ".querySelector('.hoverlayer .hovertext')";
    const struct {
        int axis;
        const char* shown;
    } points[] = {{8, "Hurricane: 98.9"}, {1, "Avalanche: \u2014"}};
    for (const auto& point : points) {
        SCOPED_TRACE(point.shown);
        const QPoint at = radar_point(harness, 0, point.axis);
        ASSERT_GE(at.x(), 0);
        harness.mouse_move(QPoint(5, 5));
        ASSERT_TRUE(harness.wait_for("!" + label, 5000));
        harness.mouse_move(at);
        ASSERT_TRUE(harness.wait_for(label, 5000)) << "no hover label at the point";
        const QString shown = harness.js(label + ".textContent").toString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(point.shown))) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Selected: Orleans, Louisiana")) << shown.toStdString();
    }
}

// Ten tracts of one county at the radar's size in the window: ten entries that each read
// differently, none over the polar area with its axis labels, nor under the page's buttons.
TEST(RadarLegendInEngine, TenTractsOfOneCountyStandClearOfTheChartAndTheButtons) {
    std::vector<FixtureColumn> columns = {{"TRACTFIPS", {}}, {"COUNTY", {}}, {"STATE", {}}};
    for (const char* column : {"EAL_SCORE", "HRCN_EALS", "RELB_INDEX"})
        columns.push_back({column, {}});
    std::vector<std::string> codes;
    for (int i = 0; i < 10; ++i) {
        codes.push_back("020200" + std::to_string(10000 + 100 * i).substr(0, 5));
        columns[0].second.push_back(text(codes.back()));
        columns[1].second.push_back(text("Anchorage"));
        columns[2].second.push_back(text("Alaska"));
        for (std::size_t c = 3; c < columns.size(); ++c)
            columns[c].second.push_back(num(40.0 + 6.0 * i));
    }
    const CommunityTable table = fixture_table(columns);
    const RadarTraces traces = radar_traces(
        codes,
        [&](const std::string& fips) -> std::optional<TractRow> {
            const auto at = std::find(codes.begin(), codes.end(), fips);
            return table.row(std::size_t(at - codes.begin()));
        },
        [&](const std::string& fips) {
            const auto at = std::find(codes.begin(), codes.end(), fips);
            return std::string(_palette[std::size_t(at - codes.begin())]);
        },
        std::nullopt, true);
    PageHarness harness;
    harness.view().resize(kRadarViewWidth, kRadarViewHeight);
    ASSERT_TRUE(harness.load(build_radar_html(traces), "radar.html"));
    const QString entries = kGraph + ".querySelectorAll('.legend .traces .legendtext')";
    ASSERT_TRUE(harness.wait_for(kGraph + " && " + entries + ".length === 10 && " +
                                 testing::kRadarAxes + " === 20"));

    // Boxes as [left, top, right, bottom]; two boxes meet when they share more than a pixel.
    const QString boxes =
        "(function() { function box(e) { var r = e.getBoundingClientRect();"
        " return [r.left, r.top, r.right, r.bottom]; } return [box(" +
        kGraph + "), box(" + kGraph + ".querySelector('.legend')), box(" + kGraph +
        ".querySelector('.polarlayer')), box(document.getElementById('radar-clear-btn')),"
        " box(document.getElementById('radar-version-btn'))]; })()";
    const QString meet = "function(a, b) { return a[0] < b[2] - 1 && b[0] < a[2] - 1 &&"
                         " a[1] < b[3] - 1 && b[1] < a[3] - 1; }";
    // The page moves the legend clear of the axis labels and the Clear button after its first
    // drawing.
    EXPECT_TRUE(harness.wait_for("(function() { var b = " + boxes + ", meet = " + meet +
                                     "; return !meet(b[1], b[2]) && !meet(b[1], b[3]); })()",
                                 10000))
        << harness.json(boxes).toStdString();
    const QVariantList box = harness.js(boxes).toList();
    ASSERT_EQ(box.size(), 5);
    const auto rect = [&](int i) {
        const QVariantList b = box[i].toList();
        return QRectF(QPointF(b[0].toDouble(), b[1].toDouble()),
                      QPointF(b[2].toDouble(), b[3].toDouble()))
            .adjusted(1, 1, -1, -1);
    };
    const QRectF graph = rect(0), legend = rect(1), polar = rect(2);
    EXPECT_FALSE(legend.intersects(polar)) << harness.json(boxes).toStdString();
    EXPECT_FALSE(legend.intersects(rect(3))) << "under Clear Selected Tracts";
    EXPECT_FALSE(legend.intersects(rect(4))) << "under Tool Info";
    EXPECT_TRUE(graph.contains(legend)) << harness.json(boxes).toStdString();
    EXPECT_GT(polar.height(), 100) << "the chart shrank to nothing";

    QStringList shown;
    for (int i = 0; i < 10; ++i)
        shown << harness.js(entries + "[" + QString::number(i) + "].textContent").toString();
    EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.first(), "Selected: Anchorage, Alaska (02020010000)");
}

// What the radar page draws: its figure, the shapes' outlines and the legend.
const QString kRadarDrawn =
    "{data: " + kGraph + ".data, layout: " + kGraph + ".layout, shapes: Array.from(" + kGraph +
    ".querySelectorAll('.scatterlayer path')).map(function(p) { return p.getAttribute('d'); }),"
    " legend: Array.from(" +
    kGraph +
    ".querySelectorAll('.legendtext')).map(function(t) {"
    " return t.textContent; }), axes: " +
    testing::kRadarAxes + "}";

TEST_F(RadarPageInEngine, UpdateInPlaceDrawsWhatAFreshLoadDrawsAndTheButtonsKeepWorking) {
    RadarTraces next;
    RadarValues r{};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = 5.0 * double(i);
    next.selected = {{"Selected: Harris, Texas", r, "#EF553B"}};
    next.hover = RadarTrace{"Hover: Cook, Illinois", RadarValues{}, "#00CC96"};
    harness_.js("window.marker = 'still here'");
    EXPECT_EQ(
        harness_.js(QString::fromStdString(radar_update_script(radar_figure(next)))).toString(),
        "drawn");
    EXPECT_EQ(harness_.js("window.marker").toString(), "still here");

    PageHarness fresh;
    ASSERT_TRUE(fresh.load(build_radar_html(next), "radar.html"));
    ASSERT_TRUE(fresh.wait_for(kGraph + " && " + kGraph +
                               ".querySelectorAll('.scatterlayer .trace').length === 2"));
    const QString drawn = harness_.json(kRadarDrawn);
    EXPECT_EQ(drawn, fresh.json(kRadarDrawn));
    EXPECT_TRUE(drawn.contains("\"axes\":20")) << drawn.toStdString();

    // Tool Info and Clear work as on a fresh page.
    harness_.mouse_click(harness_.centre_of("document.getElementById('radar-version-btn')"));
    ASSERT_TRUE(panel_open());
    harness_.mouse_click(harness_.centre_of("document.getElementById('toolinfo-close-btn')"));
    EXPECT_FALSE(panel_open());
    harness_.mouse_click(harness_.centre_of("document.getElementById('radar-clear-btn')"));
    ASSERT_TRUE(testing::wait_until([&] { return !harness_.bridge.calls.isEmpty(); }, 5000,
                                    "a call from the page"));
    EXPECT_EQ(harness_.bridge.calls, QStringList({"clear"}));
}

TEST(RadarUpdate, ScriptCarriesExactlyTheFigureOfThePage) {
    RadarTraces traces;
    traces.baseline = true;
    const std::string page = build_radar_html(traces);
    const PlotlyFigure figure = radar_figure(traces);
    const std::string script = radar_update_script(figure);
    for (const ScriptJson* part : {&figure.data, &figure.layout, &figure.config}) {
        EXPECT_NE(page.find(part->text()), std::string::npos);
        EXPECT_NE(script.find(part->text()), std::string::npos);
    }
    EXPECT_NE(script.find("Plotly.react(el, " + figure.data.text() + ", " + figure.layout.text() +
                          ", " + figure.config.text() + ");"),
              std::string::npos);
}

TEST_F(RadarPageInEngine, ClearButtonAsksTheApplicationToClear) {
    const QPoint clear = harness_.centre_of("document.getElementById('radar-clear-btn')");
    EXPECT_GT(clear.x(), 800); // bottom right
    EXPECT_GT(clear.y(), 600);
    harness_.mouse_click(clear);
    ASSERT_TRUE(testing::wait_until([&] { return !harness_.bridge.calls.isEmpty(); }, 5000,
                                    "a call from the page"));
    EXPECT_EQ(harness_.bridge.calls, QStringList({"clear"}));
}

} // namespace
} // namespace velmora
