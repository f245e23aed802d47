(function () {
    'use strict';

    // The tract code a plotly event carries on its first point, as text; null when there is none.
    function firstFips(event) {
        var point = event && event.points && event.points[0];
        var fips = point ? point.customdata : undefined;
        if (fips === undefined || fips === null || fips.length === 0) return null;
        return String(fips);
    }

    // Plotly draws every point of the map anew on a restyle or relayout. The engine lays new
    // points out several times slower while the old ones are still laid out (seconds for tens
    // of thousands), so the old points leave first and the change runs after the next frame.
    // The selection overlay goes through here too.
    window.redrawMapPoints = function (el, change) {
        el.querySelectorAll('.scatterlayer path.point').forEach(function (point) {
            point.remove();
        });
        requestAnimationFrame(function () {
            setTimeout(change, 0);
        });
    };

    // A box selection zooms the map to the selected points, with a little room around them.
    function zoomToSelection(el, event) {
        try {
            if (!event || !event.points || !event.points.length) return;
            var minLat = Infinity, maxLat = -Infinity, minLon = Infinity, maxLon = -Infinity;
            var found = false;
            for (var i = 0; i < event.points.length; i++) {
                var point = event.points[i];
                if (!point || point.lat === undefined || point.lon === undefined) continue;
                var lat = Number(point.lat), lon = Number(point.lon);
                if (!isFinite(lat) || !isFinite(lon)) continue;
                found = true;
                minLat = Math.min(minLat, lat);
                maxLat = Math.max(maxLat, lat);
                minLon = Math.min(minLon, lon);
                maxLon = Math.max(maxLon, lon);
            }
            if (!found) return;
            var dLat = Math.max(0.25, (maxLat - minLat) * 0.10);
            var dLon = Math.max(0.25, (maxLon - minLon) * 0.10);
            window.redrawMapPoints(el, function () {
                try {
                    Plotly.relayout(el, {
                        'geo.lataxis.range': [minLat - dLat, maxLat + dLat],
                        'geo.lonaxis.range': [minLon - dLon, maxLon + dLon]
                    });
                } catch (err) {
                    console.error('plotly_selected zoom failed:', err);
                }
                // The box leaves the points styled as selected and unselected; draw them as
                // before.
                setTimeout(function () {
                    window.redrawMapPoints(el, function () {
                        try {
                            Plotly.restyle(el, {selectedpoints: [null]}, [0]);
                        } catch (ignored) {
                        }
                    });
                }, 50);
            });
        } catch (err) {
            console.error('plotly_selected zoom failed:', err);
        }
    }

    function bind() {
        var graphs = document.getElementsByClassName('plotly-graph-div');
        if (!graphs.length) return;
        var el = graphs[0];
        if (!window.qt) return;

        new QWebChannel(qt.webChannelTransport, function (channel) {
            var bridge = channel.objects.bridge;
            if (typeof el.on !== 'function') return;

            // Hover reports wait for the user's own pointer: plotly can raise hover events while
            // the page draws, and those must not reach the radar chart.
            var hoverArmed = false;
            function armIfTrusted(event) {
                if (!event || !event.isTrusted) return;
                hoverArmed = true;
                el.removeEventListener('mouseenter', armIfTrusted);
                el.removeEventListener('pointerdown', armIfTrusted);
            }
            el.addEventListener('mouseenter', armIfTrusted, {once: true});
            el.addEventListener('pointerdown', armIfTrusted, {once: true});

            el.on('plotly_hover', function (event) {
                try {
                    if (!hoverArmed) return;
                    var fips = firstFips(event);
                    if (fips !== null && bridge && bridge.hoverFips) bridge.hoverFips(fips);
                } catch (ignored) {
                }
            });
            el.on('plotly_unhover', function () {
                try {
                    if (bridge && bridge.unhoverFips) bridge.unhoverFips();
                } catch (ignored) {
                }
            });
            el.on('plotly_click', function (event) {
                try {
                    var fips = firstFips(event);
                    if (fips !== null && bridge && bridge.clickFips) bridge.clickFips(fips);
                } catch (ignored) {
                }
            });
            el.on('plotly_selected', function (event) {
                zoomToSelection(el, event);
            });
        });
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', bind);
    } else {
        bind();
    }
})();
