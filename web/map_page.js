(function () {
    'use strict';

    // The tract code a plotly event carries on its first point, as text; null when there is none.
    function firstFips(event) {
        var point = event && event.points && event.points[0];
        var fips = point ? point.customdata : undefined;
        if (fips === undefined || fips === null || fips.length === 0) return null;
        return String(fips);
    }

    // The fast path of every redraw. plotly.js draws a geo map anew on each restyle, relayout and
    // resize: its scattergeo plot removes every marker element and creates it again, and the geo
    // render writes every marker's position, moved or not. The engine then styles, lays out and
    // paints tens of thousands of new or touched elements, for seconds, with the map frozen.
    // Both steps are wrapped once per page (plotly.js keeps them on shared objects, so every
    // later plot, the mode bar's and the wheel's included, goes through here):
    // - a markers trace drawn from the same coordinate arrays keeps its elements, bound to the
    //   new calculated points and restyled only when its style changed;
    // - the render writes an attribute only where its value changes, so an overlay leaves the
    //   tract points untouched and a zoom moves them without creating any.
    var kFastPath = 'velmoraFastPath';

    function styleKey(trace) {
        return JSON.stringify([trace.opacity, trace.marker, trace.selectedpoints, trace.selected,
                               trace.unselected]);
    }

    // Whether the drawn group `g`, last bound to `drawn`, can stand for the calculated trace `cd`.
    function canKeep(g, drawn, cd) {
        if (drawn === cd) return true;
        var was = drawn[0].trace, now = cd[0].trace;
        return was.mode === 'markers' && now.mode === 'markers' && !now.locations &&
               was.lat === now.lat && was.lon === now.lon && was._length === now._length &&
               g.childElementCount === cd.length;
    }

    function keepDrawnMarkers(module) {
        var plot = module.plot;
        if (plot[kFastPath]) return;
        module.plot = function (gd, geo, calcData) {
            var layer = geo.layers.frontplot.select('.scatterlayer').node();
            var groups = layer ? layer.querySelectorAll('g.trace.scattergeo') : [];
            var byUid = {};
            for (var i = 0; i < groups.length; i++) {
                var bound = groups[i].__data__;
                if (bound && bound[0] && bound[0].trace) byUid[bound[0].trace.uid] = groups[i];
            }
            var kept = [], redrawn = [];
            calcData.forEach(function (cd) {
                var g = byUid[cd[0].trace.uid];
                if (g && canKeep(g, g.__data__, cd)) kept.push({g: g, drawn: g.__data__, cd: cd});
                else redrawn.push(cd);
            });
            // plotly.js finds its trace groups by class: a kept group is out of its sight.
            kept.forEach(function (k) { k.g.setAttribute('class', 'scattergeo-kept'); });
            try {
                plot.call(this, gd, geo, redrawn);
            } finally {
                kept.forEach(function (k) {
                    k.g.setAttribute('class', 'trace scattergeo');
                    if (k.drawn === k.cd) return;
                    k.g.__data__ = k.cd;
                    var points = k.g.children;
                    for (var j = 0; j < points.length; j++) points[j].__data__ = k.cd[j];
                    k.cd[0].node3 = k.drawn[0].node3;
                    if (styleKey(k.cd[0].trace) !== styleKey(k.drawn[0].trace)) module.style(gd, k.cd);
                });
            }
        };
        module.plot[kFastPath] = true;
    }

    // Stands in for a d3 selection in the render: sets an attribute only where it changes.
    function writingChangesOnly(selection) {
        var writer = {
            attr: function (name, value) {
                selection.each(function (d, i) {
                    var text = typeof value === 'function' ? value.call(this, d, i) : value;
                    if (text === null || text === undefined) {
                        if (this.hasAttribute(name)) this.removeAttribute(name);
                    } else if (this.getAttribute(name) !== String(text)) {
                        this.setAttribute(name, String(text));
                    }
                });
                return writer;
            }
        };
        return writer;
    }

    function renderChangesOnly(geoPrototype) {
        var render = geoPrototype._render;
        if (render[kFastPath]) return;
        geoPrototype._render = function () {
            var self = this, replaced = [];
            ['basePaths', 'dataPaths', 'dataPoints'].forEach(function (kind) {
                var selections = self[kind];
                for (var key in selections) {
                    replaced.push([selections, key, selections[key]]);
                    selections[key] = writingChangesOnly(selections[key]);
                }
            });
            try {
                return render.apply(this, arguments);
            } finally {
                replaced.forEach(function (r) { r[0][r[1]] = r[2]; });
            }
        };
        geoPrototype._render[kFastPath] = true;
    }

    // Installs the fast path once plotly.js has set up the map; true when it is in place.
    function installFastPath(el) {
        var geo = el._fullLayout && el._fullLayout.geo && el._fullLayout.geo._subplot;
        var points = (el._fullData || []).filter(function (t) { return t.type === 'scattergeo'; });
        if (!geo || !points.length || !points[0]._module) return false;
        keepDrawnMarkers(points[0]._module);
        renderChangesOnly(Object.getPrototypeOf(geo));
        return true;
    }

    // The map follows its view's size once the size settles: one redraw after the last resize
    // event, not one per event.
    var kResizeSettleMs = 300;
    function followViewSize(el) {
        var timer = null;
        window.addEventListener('resize', function () {
            clearTimeout(timer);
            timer = setTimeout(function () {
                try {
                    Plotly.Plots.resize(el).catch(function () {});
                } catch (ignored) {
                }
            }, kResizeSettleMs);
        });
    }

    // The mode bar stands on the map's own grey: after a zoom, points under its buttons would
    // show through them.
    function keepModeBarClear() {
        var style = document.createElement('style');
        style.textContent = '.plotly-graph-div .modebar { background: rgb(240,240,240) !important; }';
        document.head.appendChild(style);
    }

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
            Plotly.relayout(el, {
                'geo.lataxis.range': [minLat - dLat, maxLat + dLat],
                'geo.lonaxis.range': [minLon - dLon, maxLon + dLon]
            });
            // The box leaves the points styled as selected and unselected; draw them as before.
            setTimeout(function () {
                try {
                    Plotly.restyle(el, {selectedpoints: [null]}, [0]);
                } catch (ignored) {
                }
            }, 50);
        } catch (err) {
            console.error('plotly_selected zoom failed:', err);
        }
    }

    function bind() {
        var graphs = document.getElementsByClassName('plotly-graph-div');
        if (!graphs.length) return;
        var el = graphs[0];
        // The fast path and the size follow the map wherever the page is shown.
        if (typeof el.on === 'function') {
            installFastPath(el);
            el.on('plotly_afterplot', function () {
                installFastPath(el);
            });
        }
        followViewSize(el);
        keepModeBarClear();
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
