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

    // plotly's reset of a geographic map restores the centre and scale it started with, not the
    // ranges: after a zoom it would show the starting centre at the zoomed size. The ranges of the
    // first draw join what the reset restores.
    function resetRestoresStartExtent(el) {
        var geoLayout = el._fullLayout && el._fullLayout.geo;
        var geo = geoLayout && geoLayout._subplot;
        if (!geo || !geo.viewInitial || geo.viewInitial['lataxis.range']) return;
        geo.viewInitial['lataxis.range'] = geoLayout.lataxis.range.slice();
        geo.viewInitial['lonaxis.range'] = geoLayout.lonaxis.range.slice();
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

    // ---------------------------------------------------------------------------------------
    // The figure the page draws. The program writes one figure of geographic traces holding
    // every tract, and beside it the tracts a map without WebGL draws (a sample) and the measure
    // the points are coloured by. With WebGL the page draws every tract as one WebGL trace on
    // x/y axes in the Mercator projection; without it, plotly's own geographic map of the sample.

    var kStartLat = [5, 75], kStartLon = [-170, -40];
    var kPaddingDegrees = 0.25, kPaddingShare = 0.10;
    var kMissingColour = 'rgb(200,200,200)';
    // The colour bar's trace follows the tract points, the overlay and the two outlines.
    var kColourBarTrace = 15;
    // plotly's YlOrRd stops, from low (light yellow) to high (dark red).
    var kYlOrRd = [[255, 255, 204], [255, 237, 160], [254, 217, 118], [254, 178, 76],
                   [253, 141, 60], [252, 78, 42], [227, 26, 28], [189, 0, 38], [128, 0, 38]];

    var map = {
        webgl: null,   // whether the map is drawn with WebGL; decided on the first draw
        source: null,  // the program's figure: [data, layout, config, extra]
        held: null     // the tract points of the page file's figure, by storage row
    };

    // The positions, codes and texts of the tract points the page was loaded with, and the
    // storage rows they stand for: a later figure names its tracts by storage row alone.
    function holdPoints(points, extra) {
        map.held = points && extra.rows && points.lat ?
                   {columns: extra.columns, runs: extra.rows, points: points, slot: null} : null;
    }

    // Calls `visit` with each storage row of runs of rows (first row, length, ...), in order.
    function forEachRow(runs, visit) {
        for (var r = 0; r + 1 < runs.length; r += 2)
            for (var row = runs[r], end = row + runs[r + 1]; row < end; row++) visit(row);
    }

    // Trace 0 of a figure that names its tracts by storage row, with the held positions, codes
    // and texts; null when the page holds other columns' points or lacks one of the tracts.
    function heldPoints(trace, extra) {
        var held = map.held;
        if (!held || held.columns !== extra.columns) return null;
        if (!held.slot) {
            var top = -1, i = 0;
            forEachRow(held.runs, function (row) { top = Math.max(top, row); });
            held.slot = new Int32Array(top + 1).fill(-1);
            forEachRow(held.runs, function (row) { held.slot[row] = i++; });
        }
        var slots = [], lacking = false;
        forEachRow(trace.rows, function (row) {
            var slot = row < held.slot.length ? held.slot[row] : -1;
            if (slot < 0) lacking = true;
            slots.push(slot);
        });
        if (lacking) return null;
        var out = copyOf(trace);
        delete out.rows;
        ['lat', 'lon', 'customdata', 'text'].forEach(function (key) {
            out[key] = pick(held.points[key], slots);
        });
        return out;
    }

    function webglAvailable() {
        if (window.velmoraMapWithoutWebGL) return false;
        try {
            var canvas = document.createElement('canvas');
            return !!(canvas.getContext('webgl') || canvas.getContext('experimental-webgl'));
        } catch (ignored) {
            return false;
        }
    }

    function mercatorY(lat) {
        return 180 / Math.PI * Math.log(Math.tan(Math.PI / 4 + lat * Math.PI / 360));
    }
    function inverseMercatorY(y) {
        return 360 / Math.PI * Math.atan(Math.exp(y * Math.PI / 180)) - 90;
    }

    // Projects arrays of latitudes and longitudes; a null stays a null (a break in a line).
    function projected(lats, lons) {
        var n = lats ? lats.length : 0, x = new Array(n), y = new Array(n);
        for (var i = 0; i < n; i++) {
            var lat = lats[i], lon = lons[i];
            var ok = lat !== null && lon !== null && isFinite(lat) && isFinite(lon);
            x[i] = ok ? Number(lon) : null;
            y[i] = ok ? mercatorY(Number(lat)) : null;
        }
        return {x: x, y: y};
    }

    function copyOf(object) {
        var out = {};
        for (var key in object) out[key] = object[key];
        return out;
    }

    // The rings of a topojson object's geometries whose id is wanted, as one line with breaks.
    function topojsonRings(topology, objectName, wanted, lats, lons) {
        var arcs = topology.arcs, t = topology.transform, decoded = [];
        function arc(index) {
            if (!decoded[index]) {
                var x = 0, y = 0, points = [];
                arcs[index].forEach(function (p) {
                    x += p[0], y += p[1];
                    points.push([x * t.scale[0] + t.translate[0], y * t.scale[1] + t.translate[1]]);
                });
                decoded[index] = points;
            }
            return decoded[index];
        }
        function ring(indices) {
            var points = [];
            indices.forEach(function (index) {
                var part = index < 0 ? arc(~index).slice().reverse() : arc(index);
                points = points.concat(points.length ? part.slice(1) : part);
            });
            return points;
        }
        topology.objects[objectName].geometries.forEach(function (g) {
            if (!wanted[g.id]) return;
            var polygons = g.type === 'Polygon' ? [g.arcs] : g.type === 'MultiPolygon' ? g.arcs : [];
            polygons.forEach(function (polygon) {
                polygon.forEach(function (indices) { addRing(ring(indices), lats, lons); });
            });
        });
    }

    function addRing(points, lats, lons) {
        points.forEach(function (p) { lons.push(p[0]); lats.push(p[1]); });
        lats.push(null);
        lons.push(null);
    }

    function geojsonRings(geojson, key, wanted, lats, lons) {
        var path = key.split('.');
        (geojson.features || []).forEach(function (feature) {
            var value = feature;
            path.forEach(function (part) { value = value && value[part]; });
            if (!wanted[String(value)] || !feature.geometry) return;
            var g = feature.geometry;
            var polygons = g.type === 'Polygon' ? [g.coordinates] :
                           g.type === 'MultiPolygon' ? g.coordinates : [];
            polygons.forEach(function (polygon) {
                polygon.forEach(function (points) { addRing(points, lats, lons); });
            });
        });
    }

    // An outline trace of the figure (plotly's state shapes, or the territory's features) as a
    // line on the projected map; made once per set of shapes, so a redraw reuses its arrays.
    var outlineCache = {};
    function outlineLine(trace) {
        var wanted = {};
        (trace.locations || []).forEach(function (id) { wanted[String(id)] = true; });
        var key = trace.geojson ? 'geojson ' + trace.featureidkey + ' ' + JSON.stringify(trace.geojson)
                                : 'states ' + (trace.locations || []).join(' ');
        if (!outlineCache[key]) {
            var lats = [], lons = [];
            if (trace.geojson)
                geojsonRings(trace.geojson, trace.featureidkey || 'id', wanted, lats, lons);
            else
                topojsonRings(window.PlotlyGeoAssets.topojson.usa_110m, 'subunits', wanted, lats, lons);
            outlineCache[key] = projected(lats, lons);
        }
        var line = trace.marker && trace.marker.line || {};
        return {type: 'scattergl', mode: 'lines', x: outlineCache[key].x, y: outlineCache[key].y,
                line: {color: line.color || 'rgb(60,60,60)', width: line.width || 1},
                hoverinfo: 'skip', showlegend: false};
    }

    function onProjectedMap(trace) {
        if (trace.type === 'choropleth') return outlineLine(trace);
        if (trace.type !== 'scattergeo') return trace;
        var out = copyOf(trace), xy = projected(trace.lat, trace.lon);
        delete out.lat;
        delete out.lon;
        out.type = 'scattergl';
        out.x = xy.x;
        out.y = xy.y;
        return out;
    }

    function scaleColour(value) {
        var share = Math.max(0, Math.min(1, value / 100)) * (kYlOrRd.length - 1);
        var i = Math.min(kYlOrRd.length - 2, Math.floor(share)), f = share - i;
        var a = kYlOrRd[i], b = kYlOrRd[i + 1], rgb = [];
        for (var c = 0; c < 3; c++) rgb.push(Math.round(a[c] + (b[c] - a[c]) * f));
        return 'rgb(' + rgb.join(',') + ')';
    }

    function colourScale() {
        return kYlOrRd.map(function (rgb, i) {
            return [i / (kYlOrRd.length - 1), 'rgb(' + rgb.join(',') + ')'];
        });
    }

    // Colours the tract points by the measure: the scale's colour, grey where the value is
    // missing, and the value in each hover text unless the text has it already.
    function colourPoints(points, colour) {
        if (!colour) return;
        var values = colour.values, n = values.length, colours = new Array(n);
        var texts = colour.in_hover === false ? null : new Array(n);
        for (var i = 0; i < n; i++) {
            var v = values[i], known = v !== null && isFinite(v);
            colours[i] = known ? scaleColour(v) : kMissingColour;
            if (texts)
                texts[i] = (points.text ? points.text[i] : '') + '<br>' + colour.name + ': ' +
                           (known ? Number(v).toFixed(1) : 'no data');
        }
        if (map.webgl) colours._inputArray = colourBytes(colours);
        points.marker = copyOf(points.marker || {});
        points.marker.color = colours;
        if (texts) points.text = texts;
    }

    // The WebGL trace parses every point's colour text twice before it draws, which takes most
    // of a recolour of every tract. plotly.js draws from a colour array's `_inputArray` where
    // there is one (its own form of typed data), and takes bytes without parsing them: the
    // colours go there as bytes, one shared array per colour, while the texts stay what the
    // hover labels and everything else read.
    function colourBytes(colours) {
        var bytes = new Array(colours.length), known = {};
        for (var i = 0; i < colours.length; i++) {
            var text = colours[i];
            if (!known[text]) {
                var rgb = text.slice(4, -1).split(',').map(Number);
                known[text] = Uint8Array.of(rgb[0], rgb[1], rgb[2], 255);
            }
            bytes[i] = known[text];
        }
        return bytes;
    }

    // The program's tract points as the map draws them: coloured by the measure, if any. Drawn
    // at the geographic map's size and edge, every tract at once makes the country one dark blob:
    // the WebGL map draws them smaller, with a thinner edge.
    var kWebGlPointSize = 5, kWebGlPointEdge = 0.3, kWebGlPointEdgeColour = 'rgba(0,0,0,0.45)';
    function drawnPoints(source, colour) {
        var points = copyOf(source);
        colourPoints(points, colour);
        if (map.webgl) {
            points.marker = copyOf(points.marker || {});
            points.marker.size = kWebGlPointSize;
            points.marker.line = {width: kWebGlPointEdge, color: kWebGlPointEdgeColour};
        }
        return points;
    }

    // The colour bar of the measure: a trace of its own, without points, after the outlines.
    // It stands inside the map over the Atlantic, so the map keeps its size as it comes and goes.
    function colourBarTrace(colour) {
        return {type: map.webgl ? 'scattergl' : 'scattergeo', mode: 'markers', name: 'Colour scale',
                x: map.webgl ? [null] : undefined, y: map.webgl ? [null] : undefined,
                lat: map.webgl ? undefined : [null], lon: map.webgl ? undefined : [null],
                hoverinfo: 'skip', showlegend: false,
                marker: {color: [0], cmin: 0, cmax: 100, colorscale: colourScale(),
                         showscale: true,
                         colorbar: {title: {text: colour.name, side: 'right'}, x: 0.99,
                                    xanchor: 'right', y: 0.5, len: 0.6, thickness: 14,
                                    bgcolor: 'rgba(240,240,240,0.85)'}}};
    }

    function pick(array, positions) {
        var out = new Array(positions.length);
        for (var i = 0; i < positions.length; i++) out[i] = array[positions[i]];
        return out;
    }

    // The points a map without WebGL draws: the sample the program chose.
    function sampled(trace, extra) {
        if (!extra.sample || extra.sample.length >= (trace.lat || []).length) return trace;
        var out = copyOf(trace);
        ['lat', 'lon', 'customdata', 'text'].forEach(function (key) {
            if (trace[key]) out[key] = pick(trace[key], extra.sample);
        });
        if (trace.marker && Array.isArray(trace.marker.color)) {
            out.marker = copyOf(trace.marker);
            out.marker.color = pick(trace.marker.color, extra.sample);
        }
        return out;
    }

    function projectedLayout(layout) {
        var out = copyOf(layout);
        delete out.geo;
        var axis = {visible: false, showgrid: false, zeroline: false};
        out.xaxis = copyOf(axis);
        out.xaxis.range = kStartLon.slice();
        out.yaxis = copyOf(axis);
        out.yaxis.range = [mercatorY(kStartLat[0]), mercatorY(kStartLat[1])];
        out.yaxis.scaleanchor = 'x';
        out.yaxis.scaleratio = 1;
        return out;
    }

    // The figure to draw from the program's one.
    function drawnFigure(data, layout, config, extra) {
        var points = data[0] && data[0].type === 'scattergeo' && data[0].mode === 'markers' ?
                     drawnPoints(data[0], extra.colour) : null;
        var traces = data.slice();
        if (points) traces[0] = map.webgl ? points : sampled(points, extra);
        if (map.webgl) traces = traces.map(onProjectedMap);
        if (points && extra.colour) traces.push(colourBarTrace(extra.colour));
        var out = copyOf(map.webgl ? projectedLayout(layout) : layout);
        // A later figure keeps the user's zoom.
        out.uirevision = 'map';
        return [traces, out, config];
    }

    function groupedNumber(n) {
        return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    }

    // Without WebGL the map draws a sample; a note in its corner says how much of it.
    function showSampleNote(extra, drawnCount) {
        var note = document.getElementById('map-sample-note');
        var shown = !map.webgl && extra.total > drawnCount;
        if (!shown) {
            if (note) note.remove();
            return;
        }
        if (!note) {
            note = document.createElement('div');
            note.id = 'map-sample-note';
            note.style.cssText = 'position: absolute; left: 8px; bottom: 6px; z-index: 10; ' +
                'padding: 2px 6px; font: 12px sans-serif; color: #2a3f5f; ' +
                'background: rgba(240,240,240,0.85); pointer-events: none;';
            document.body.appendChild(note);
        }
        note.textContent = 'Showing ' + groupedNumber(drawnCount) + ' of ' +
                           groupedNumber(extra.total) + ' tracts';
    }

    function drawnPointCount(traces) {
        var t = traces[0];
        return t ? (t.x || t.lat || []).length : 0;
    }

    // Draws the program's figure on a new page.
    function draw(el, data, layout, config, extra) {
        extra = extra || {};
        if (map.webgl === null) map.webgl = webglAvailable();
        map.source = [data, layout, config, extra];
        holdPoints(data[0], extra);
        var figure = drawnFigure(data, layout, config, extra);
        showSampleNote(extra, drawnPointCount(figure[0]));
        return Plotly.newPlot(el, figure[0], figure[1], figure[2]);
    }

    // The view shown now, put into a new layout: plotly keeps it only where the new layout's
    // value equals the one before the user's change, and the axes' constraint has changed that.
    function keepView(el, layout) {
        var shown = el.layout || {};
        ['xaxis', 'yaxis'].forEach(function (name) {
            if (!shown[name] || !shown[name].range) return;
            layout[name] = copyOf(layout[name]);
            layout[name].range = shown[name].range.slice();
        });
    }

    // Shows another figure of the program on the live WebGL map, in place: the old points stay
    // until the new ones are drawn, the user's zoom stays and the selection overlay is emptied.
    // The geographic map declines: it redraws its points faster from a fresh load of the page.
    // Trace 0 names its tracts by storage row; a page that lacks one of them declines ('stale').
    function update(data, layout, config, extra) {
        var el = document.getElementById('plotly-graph');
        if (!el || !el._fullLayout || map.webgl === null) return 'not ready';
        if (!map.webgl) return 'no WebGL';
        extra = extra || {};
        if (data[0] && data[0].rows) {
            var points = heldPoints(data[0], extra);
            if (!points) return 'stale';
            data = data.slice();
            data[0] = points;
        }
        var figure = drawnFigure(data, layout, config, extra);
        keepView(el, figure[1]);
        map.source = [data, layout, config, extra];
        showSampleNote(extra, drawnPointCount(figure[0]));
        Plotly.react(el, figure[0], figure[1], figure[2]);
        return 'drawn';
    }

    // Colours the points the live WebGL map shows anew, by `colour` (null: light grey). Only the
    // points' colours, their hover texts and the colour bar change: positions, codes, the
    // overlay and the view stay as drawn. Declined when the map shows other points than the
    // colouring was made for (`revision`), so the page file loads instead.
    function recolour(revision, colour) {
        var el = document.getElementById('plotly-graph');
        if (!el || !el._fullLayout || map.webgl === null) return 'not ready';
        if (!map.webgl) return 'no WebGL';
        var source = map.source, extra = copyOf(source && source[3] || {});
        if (extra.points !== revision || !el.data || el.data.length < kColourBarTrace) return 'stale';
        extra.colour = colour;
        var points = drawnPoints(source[0][0], colour);
        var traces = el.data.slice(0, kColourBarTrace);
        traces[0] = copyOf(traces[0]);
        traces[0].marker = points.marker;
        traces[0].text = points.text;
        if (colour) traces.push(colourBarTrace(colour));
        map.source = [source[0], source[1], source[2], extra];
        Plotly.react(el, traces, el.layout, source[2]);
        return 'drawn';
    }

    // The selection overlay's restyle, with its positions projected on a WebGL map.
    function restyle(el, update, traces) {
        if (map.webgl) {
            var lats = update.lat, lons = update.lon, out = copyOf(update);
            delete out.lat;
            delete out.lon;
            if (lats) {
                out.x = [], out.y = [];
                for (var i = 0; i < lats.length; i++) {
                    if (lats[i] === undefined) {
                        out.x.push(undefined), out.y.push(undefined);
                        continue;
                    }
                    var xy = projected(lats[i], lons[i]);
                    out.x.push(xy.x), out.y.push(xy.y);
                }
            }
            update = out;
        }
        return Plotly.restyle(el, update, traces);
    }

    // Pads an extent in degrees as the box zoom does, and shows it. The change counts as the
    // user's own (plotly's GUI relayout), so a later figure keeps it and the mode bar's reset
    // returns from it to the starting extent. A box selection drawn on the map goes with it.
    function zoomTo(el, latMin, latMax, lonMin, lonMax, padded) {
        if (!padded) {
            var dLat = Math.max(kPaddingDegrees, (latMax - latMin) * kPaddingShare);
            var dLon = Math.max(kPaddingDegrees, (lonMax - lonMin) * kPaddingShare);
            latMin -= dLat, latMax += dLat, lonMin -= dLon, lonMax += dLon;
        }
        var relayout = Plotly._guiRelayout || Plotly.relayout;
        if (map.webgl) {
            var top = Math.min(latMax, 85), bottom = Math.max(latMin, -85);
            return relayout(el, {'xaxis.range': [lonMin, lonMax],
                                 'yaxis.range': [mercatorY(bottom), mercatorY(top)],
                                 selections: []});
        }
        // The centre goes with the ranges and the scale back to 1, so the box is what shows
        // whatever the mode bar's zoom or reset left behind.
        return relayout(el, {
            'geo.lataxis.range': [latMin, latMax],
            'geo.lonaxis.range': [lonMin, lonMax],
            'geo.center.lat': (latMin + latMax) / 2,
            'geo.center.lon': (lonMin + lonMax) / 2,
            'geo.projection.scale': 1
        });
    }

    // A box selection zooms the map to the selected points, with a little room around them.
    function zoomToSelection(el, event) {
        try {
            if (!event || !event.points || !event.points.length) return;
            var minLat = Infinity, maxLat = -Infinity, minLon = Infinity, maxLon = -Infinity;
            var found = false;
            for (var i = 0; i < event.points.length; i++) {
                var point = event.points[i];
                if (!point) continue;
                var lat, lon;
                if (map.webgl) {
                    if (point.x === undefined || point.y === undefined) continue;
                    lat = inverseMercatorY(Number(point.y)), lon = Number(point.x);
                } else {
                    if (point.lat === undefined || point.lon === undefined) continue;
                    lat = Number(point.lat), lon = Number(point.lon);
                }
                if (!isFinite(lat) || !isFinite(lon)) continue;
                found = true;
                minLat = Math.min(minLat, lat);
                maxLat = Math.max(maxLat, lat);
                minLon = Math.min(minLon, lon);
                maxLon = Math.max(maxLon, lon);
            }
            if (!found) return;
            zoomTo(el, minLat, maxLat, minLon, maxLon, false);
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

    window.velmoraMap = {
        draw: draw,
        update: update,
        recolour: recolour,
        restyle: restyle,
        zoomTo: function (latMin, latMax, lonMin, lonMax) {
            var el = document.getElementById('plotly-graph');
            if (!el || !el._fullLayout) return 'not ready';
            zoomTo(el, latMin, latMax, lonMin, lonMax, true);
            return 'drawn';
        },
        usesWebGL: function () { return map.webgl === true; }
    };

    function bind() {
        var graphs = document.getElementsByClassName('plotly-graph-div');
        if (!graphs.length) return;
        var el = graphs[0];
        // The fast path and the size follow the map wherever the page is shown.
        if (typeof el.on === 'function') {
            installFastPath(el);
            resetRestoresStartExtent(el);
            el.on('plotly_afterplot', function () {
                installFastPath(el);
                resetRestoresStartExtent(el);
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
