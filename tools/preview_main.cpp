// velmora-datagen-preview DATA_DIR OUT_DIR
// Draws the generated sample data for a look: every tract over the state outlines
// (overview.png), then one map per score column with tracts coloured by value.
#include "community/parquet_reader.h"
#include "community/reference_tables.h"
#include "community/regular_file.h"
#include "tools/geo.h"
#include "tools/sample_data.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Outline = std::vector<QPointF>; // lon, lat

// A tract's position and its drawn values, indexed like drawn_columns; an absent value is nullopt.
struct TractPoint {
    double lon;
    double lat;
    std::vector<std::optional<double>> values; // one per drawn column
};

// The columns drawn: the radar's columns, then two more of the table.
std::vector<std::string> drawn_columns() {
    std::vector<std::string> columns(velmora::RADAR_COLUMNS.begin(), velmora::RADAR_COLUMNS.end());
    // A column's index here is used both for a tract's values and for the image drawn for it.
    columns.insert(columns.end(), {"SAIDI", "Tribal"});
    return columns;
}

std::vector<TractPoint> read_tracts(const std::string& parquet,
                                    const std::vector<std::string>& columns) {
    const velmora::CommunityTable table = velmora::read_parquet_table(parquet);
    // Without a TRACTFIPS column, every row is skipped and no tract is read.
    const velmora::Column* fips = table.column("TRACTFIPS");
    std::vector<TractPoint> tracts;
    for (std::size_t i = 0; i < table.row_count(); ++i) {
        if (!fips || fips->is_null(i)) continue; // the metadata row
        const velmora::TractRow row = table.row(i);
        TractPoint tract{row.number("_lon"), row.number("_lat"), {}};
        for (const std::string& column : columns) {
            const velmora::Value cell = row.get(column); // Tribal is a truth value
            // A truth value becomes 0 or 1. With Tribal's maximum of 1, true tracts take the top
            // of the ramp and false ones are drawn grey.
            const double value = cell.is_bool() ? double(cell.as_bool()) : row.number(column);
            // NaN is stored as nullopt, which draw_tracts paints red.
            tract.values.push_back(std::isnan(value) ? std::nullopt : std::optional(value));
        }
        tracts.push_back(std::move(tract));
    }
    return tracts;
}

std::vector<Outline> read_outlines(const std::string& geojson) {
    rapidjson::Document doc;
    doc.Parse(velmora::read_whole_file(geojson).c_str());
    // Only a parse error is reported; the document is then read as GeoJSON without further checks.
    if (doc.HasParseError()) throw std::runtime_error(geojson + " does not parse");
    std::vector<Outline> outlines;
    auto add_polygon = [&](const rapidjson::Value& rings) {
        // Each ring, outer or hole, becomes its own outline.
        for (const auto& ring : rings.GetArray()) {
            Outline outline;
            for (const auto& p : ring.GetArray())
                outline.push_back({p[0].GetDouble(), p[1].GetDouble()});
            outlines.push_back(std::move(outline));
        }
    };
    for (const auto& feature : doc["features"].GetArray()) {
        const auto& geometry = feature["geometry"];
        // Any geometry other than Polygon is read as a MultiPolygon's list of polygons.
        if (std::string(geometry["type"].GetString()) == "Polygon")
            add_polygon(geometry["coordinates"]);
        else
            for (const auto& polygon : geometry["coordinates"].GetArray())
                add_polygon(polygon);
    }
    return outlines;
}

// One map panel: a lon/lat window drawn equirectangular into a pixel rectangle.
struct Panel {
    const char* name;
    // QRectF y grows downward, so window.top() is the southern latitude and window.bottom() the
    // northern one.
    QRectF window; // x lon, y lat
    QRectF pixels;
    bool continue_west; // for Alaska, whose Aleutians west of the antimeridian stay beside it

    QPointF project(QPointF lonlat) const {
        // Shifting east longitudes by 360 puts the western Aleutians, near 179, at -181, inside
        // Alaska's window of -190 to -129.
        if (continue_west && lonlat.x() > 0) lonlat.rx() -= 360;
        // Longitude is narrowed by the cosine of the centre latitude, and one scale fits both
        // sides. In the main panel the centre is 37 and the cosine about 0.80, so 60 degrees span
        // about 48. 1780/48 gives about 37 px per degree against 990/26 = 38, so 37 is taken.
        const double aspect = std::cos(velmora::datagen::radians(window.center().y()));
        const double scale =
            std::min(pixels.width() / (window.width() * aspect), pixels.height() / window.height());
        // Anchored at the top left with north up; if one side limits the scale, room is left at
        // the right or the bottom.
        return {pixels.left() + (lonlat.x() - window.left()) * aspect * scale,
                pixels.top() + (window.bottom() - lonlat.y()) * scale};
    }
    bool shows(QPointF lonlat) const {
        if (continue_west && lonlat.x() > 0) lonlat.rx() -= 360;
        return window.contains(lonlat);
    }
};

const std::vector<Panel>& panels() {
    // Each window is (west longitude, south latitude, width, height), so the main one spans -125.5
    // to -65.5 and 24 to 50.
    static const std::vector<Panel> list = {
        {"", QRectF(-125.5, 24, 60, 26), QRectF(10, 10, 1780, 990), false},
        {"Alaska", QRectF(-190, 51, 61, 21), QRectF(10, 1010, 560, 380), true},
        {"Hawaii", QRectF(-160.5, 18.7, 6.2, 3.7), QRectF(590, 1010, 380, 380), false},
        {"Puerto Rico, Virgin Is.", QRectF(-67.4, 17.6, 2.9, 1.1), QRectF(990, 1010, 380, 180),
         false},
        {"Guam, N. Mariana Is.", QRectF(144.5, 13.2, 1.8, 7.6), QRectF(1390, 1010, 180, 380),
         false},
        {"American Samoa", QRectF(-171.2, -14.6, 2, 0.6), QRectF(1590, 1010, 200, 120), false},
    };
    return list;
}

QColor ramp(double value) {
    // Viridis-like stops from low to high.
    static const QColor stops[] = {QColor(68, 1, 84), QColor(59, 82, 139), QColor(33, 145, 140),
                                   QColor(94, 201, 98), QColor(253, 231, 37)};
    // t runs from 0 to 4 over four segments, and i is capped at 3 so that a value of 1 gives the
    // last stop. For 0.6, t is 2.4, i is 2 and f is 0.4: 40 % of the way from the third stop to
    // the fourth.
    const double t = std::clamp(value, 0.0, 1.0) * 4;
    const int i = std::min(3, static_cast<int>(t));
    const double f = t - i;
    const QColor& a = stops[i];
    const QColor& b = stops[i + 1];
    return QColor::fromRgbF(a.redF() + f * (b.redF() - a.redF()),
                            a.greenF() + f * (b.greenF() - a.greenF()),
                            a.blueF() + f * (b.blueF() - a.blueF()));
}

void draw_outlines(QPainter& painter, const std::vector<Outline>& outlines) {
    for (const Panel& panel : panels()) {
        painter.save();
        // Clipped so that outlines running past a panel do not spill into its neighbours.
        painter.setClipRect(panel.pixels);
        painter.setPen(QPen(QColor(120, 120, 120), 0.8));
        painter.setBrush(QColor(236, 236, 230));
        for (const Outline& outline : outlines) {
            // An outline with any point in the window is drawn whole and clipped; only outlines
            // wholly outside are skipped.
            if (std::none_of(outline.begin(), outline.end(),
                             [&](QPointF p) { return panel.shows(p); }))
                continue;
            QPolygonF polygon;
            for (QPointF p : outline)
                polygon << panel.project(p);
            painter.drawPolygon(polygon);
        }
        // The clip is dropped before the frame and name, so they are not cut at the edge.
        painter.restore();
        painter.setPen(QColor(90, 90, 90));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(panel.pixels);
        painter.drawText(panel.pixels.adjusted(6, 4, 0, 0), panel.name);
    }
}

// Tracts coloured by one column (or all in one colour), high values drawn last.
void draw_tracts(QPainter& painter, const std::vector<TractPoint>& tracts,
                 std::optional<std::size_t> column, double max_value) {
    std::vector<const TractPoint*> order;
    for (const TractPoint& tract : tracts)
        order.push_back(&tract);
    if (column)
        std::stable_sort(order.begin(), order.end(), [&](const auto* a, const auto* b) {
            // Sorts ascending with missing as -1: missing values come first, ties keep file order,
            // and the highest values come last so they lie on top.
            return a->values[*column].value_or(-1) < b->values[*column].value_or(-1);
        });
    painter.setPen(Qt::NoPen);
    for (const TractPoint* tract : order) {
        const QPointF lonlat(tract->lon, tract->lat);
        QColor colour(20, 40, 120);
        if (column) {
            const auto value = tract->values[*column];
            // Red for missing, grey for zero or less, otherwise the ramp over value / max_value.
            colour = !value        ? QColor(255, 0, 0)
                     : *value <= 0 ? QColor(200, 200, 200)
                                   : ramp(*value / max_value);
        }
        painter.setBrush(colour);
        for (const Panel& panel : panels())
            if (panel.shows(lonlat)) painter.drawEllipse(panel.project(lonlat), 1.6, 1.6);
    }
}

void save_map(const std::filesystem::path& file, const std::string& title,
              const std::vector<Outline>& outlines, const std::vector<TractPoint>& tracts,
              std::optional<std::size_t> column) {
    // 1800 by 1400 pixels, the size the panel rectangles are laid out in.
    QImage image(1800, 1400, QImage::Format_RGB32);
    image.fill(QColor(200, 218, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_outlines(painter, outlines);
    double max_value = 100;
    // For a column, the ramp's top is the largest value, with missing counted as 0. value /
    // max_value is taken only for positive values, so it never divides by zero.
    if (column) {
        max_value = 0;
        for (const TractPoint& tract : tracts)
            max_value = std::max(max_value, tract.values[*column].value_or(0));
    }
    draw_tracts(painter, tracts, column, max_value);
    QFont font = painter.font();
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(40, 60), QString::fromStdString(title));
    if (!image.save(QString::fromStdString(file.string())))
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 for wrong usage, 1 for any failure below.
    if (argc != 3) {
        std::cerr << "usage: velmora-datagen-preview DATA_DIR OUT_DIR\n";
        return 2;
    }
    // The offscreen platform lets the program draw without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen"); // text needs fonts, fonts need an application
    QGuiApplication app(argc, argv);
    try {
        const std::filesystem::path data(argv[1]), out(argv[2]);
        std::filesystem::create_directories(out);
        const std::vector<std::string> columns = drawn_columns();
        const auto tracts =
            read_tracts((data / velmora::datagen::kTractTableFile).string(), columns);
        const auto outlines = read_outlines((data / velmora::datagen::kBoundaryFile).string());
        save_map(out / "overview.png", std::to_string(tracts.size()) + " tracts", outlines, tracts,
                 std::nullopt);
        // The overview comes first, then one image per column, named after that column.
        for (std::size_t c = 0; c < columns.size(); ++c)
            save_map(out / (columns[c] + ".png"), columns[c], outlines, tracts, c);
    } catch (const std::exception& error) {
        std::cerr << "velmora-datagen-preview: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
