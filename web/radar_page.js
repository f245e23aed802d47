// Runs after the declaration of VERSION_HTML, the Tool Info text.
(function () {
    'use strict';

    function clearSelections() {
        if (!window.qt) return;
        try {
            new QWebChannel(qt.webChannelTransport, function (channel) {
                try {
                    var bridge = channel.objects.bridge;
                    if (bridge && bridge.clearSelections) bridge.clearSelections();
                } catch (err) {
                    console.error('clearSelections failed:', err);
                }
            });
        } catch (err) {
            console.error('clearSelections failed:', err);
        }
    }

    function showToolInfo() {
        try {
            var old = document.getElementById('toolinfo-modal');
            if (old) old.remove();

            var modal = document.createElement('div');
            modal.id = 'toolinfo-modal';
            var box = document.createElement('div');
            box.id = 'toolinfo-box';
            var content = document.createElement('div');
            content.innerHTML = VERSION_HTML + '<button id="toolinfo-close-btn">Close</button>';
            box.appendChild(content);
            modal.appendChild(box);
            document.body.appendChild(modal);

            content.querySelector('#toolinfo-close-btn').addEventListener('click', function () {
                modal.remove();
            });
            // A click on the backdrop closes the panel; a click inside the box does not.
            modal.addEventListener('click', function (event) {
                if (event.target === modal) modal.remove();
            });
        } catch (err) {
            console.error('Tool Info overlay failed:', err);
        }
    }

    function addButton(parent, id, text, onClick) {
        if (document.getElementById(id)) return;
        var button = document.createElement('button');
        button.id = id;
        button.textContent = text;
        button.addEventListener('click', onClick);
        parent.appendChild(button);
    }

    // The legend stands below the chart, down to its bottom edge. When the lowest axis label
    // runs into it, the legend moves down; when its last row would run under the Clear button,
    // the bottom margin grows by the overlap. The chart shrinks to make room, but not below 90
    // pixels.
    function keepLegendClear(el) {
        try {
            var legend = el.querySelector('.legend'), polar = el.querySelector('.polarlayer');
            var button = document.getElementById('radar-clear-btn');
            var layout = el._fullLayout;
            if (!legend || !polar || !button || !layout) return;
            var l = legend.getBoundingClientRect(), p = polar.getBoundingClientRect();
            var b = button.getBoundingClientRect(), size = layout._size;
            var update = {};
            var labels = p.bottom + 4 - l.top;
            if (labels > 1 && layout.legend.y > -1)
                update['legend.y'] = layout.legend.y - labels / size.h;
            var under = l.bottom - b.top;
            var margin = Math.ceil(size.b + under + 4);
            if (under > 0 && l.right > b.left && Math.abs(layout.margin.b - margin) >= 1 &&
                layout.height - size.t - margin >= 90)
                update['margin.b'] = margin;
            if (Object.keys(update).length) Plotly.relayout(el, update);
        } catch (err) {
            console.error('legend placement failed:', err);
        }
    }

    function addButtons() {
        var el = document.getElementsByClassName('plotly-graph-div')[0];
        if (!el) return;
        // The buttons place themselves against the chart.
        if (window.getComputedStyle(el).position === 'static') el.style.position = 'relative';
        addButton(el, 'radar-clear-btn', 'Clear Selected Tracts', clearSelections);
        addButton(el, 'radar-version-btn', 'Tool Info', showToolInfo);
        if (el.on) {
            el.on('plotly_afterplot', function () { keepLegendClear(el); });
            keepLegendClear(el);
        }
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', addButtons);
    } else {
        addButtons();
    }
})();
