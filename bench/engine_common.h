#pragma once

// What the benchmarks of the running window share: waiting in the event loop, asking a page, and
// tracts of the sample data to select.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/main_window.h"
#include "community/reference_tables.h"
#include "detail/community_data_tab.h"

namespace velmora::bench {

inline const QString kGraph = "document.querySelector('.plotly-graph-div')";

inline void process_events_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The value of a script in the view; an invalid value when no answer came in time (a late
// answer is dropped safely).
inline QVariant page_value(QWebEngineView* view, const QString& script, int timeout_ms = 10000) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    QElapsedTimer waited;
    waited.start();
    while (!*answer && waited.elapsed() < timeout_ms)
        process_events_for(5);
    return answer->value_or(QVariant());
}

// Whether a condition holds in the view.
inline bool page_is_true(QWebEngineView* view, const QString& condition) {
    return page_value(view, "(function() { try { return !!(" + condition +
                                "); } catch (e) { return false; } })()")
        .toBool();
}

// Milliseconds from `since` until the condition holds in the view; negative when it never did.
inline double ms_until(QWebEngineView* view, const QString& condition, const QElapsedTimer& since,
                       int timeout_ms = 180000) {
    while (since.elapsed() < timeout_ms) {
        if (page_is_true(view, condition)) return double(since.nsecsElapsed()) / 1e6;
        process_events_for(10);
    }
    return -1;
}

inline bool wait_until(QWebEngineView* view, const QString& condition) {
    QElapsedTimer since;
    since.start();
    return ms_until(view, condition, since) >= 0;
}

// Tracts spread over the table whose rows have at least `top` hazards at or above the limit.
inline std::vector<std::string> tracts_with_top_hazards(const MainWindow& app, std::size_t count,
                                                        std::size_t top) {
    std::vector<std::string> found;
    const CommunityTable& table = app.data().geo_data;
    for (std::size_t i = 0; i < table.row_count() && found.size() < count; i += 97) {
        const TractRow row = table.row(i);
        if (top_hazards(row, hazard_limit).size() >= top) found.push_back(row.text("TRACTFIPS"));
    }
    return found;
}

// Ten tracts to select, the last with five top hazards, and an eleventh with five to click;
// empty when the data has too few tracts with high scores.
inline std::vector<std::string> selection_of_eleven(const MainWindow& app) {
    const std::vector<std::string> five_hazards = tracts_with_top_hazards(app, 2, 5);
    std::vector<std::string> selection;
    for (const std::string& fips : tracts_with_top_hazards(app, 12, 1))
        if (selection.size() < 9 &&
            std::find(five_hazards.begin(), five_hazards.end(), fips) == five_hazards.end())
            selection.push_back(fips);
    if (five_hazards.size() < 2 || selection.size() < 9) return {};
    selection.push_back(five_hazards[0]);
    selection.push_back(five_hazards[1]);
    return selection;
}

// A selection event of two positions as plotly.js raises it on either map: degrees for the
// geographic one, projected x/y for the WebGL one.
inline QString selection_event(const velmora::LatLon& a, const velmora::LatLon& b) {
    QString points;
    for (const velmora::LatLon* p : {&a, &b})
        points +=
            QString("{lat: %1, lon: %2, x: %2, y: 180 / Math.PI * Math.log(Math.tan(Math.PI / "
                    "4 + %1 * Math.PI / 360))},")
                .arg(p->lat)
                .arg(p->lon);
    return "document.getElementsByClassName('plotly-graph-div')[0].emit('plotly_selected', "
           "{points: [" +
           points + "]}); 1";
}

} // namespace velmora::bench
