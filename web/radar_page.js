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

    // The legend stands below the chart, down to its bottom edge; when its last row would run
    // under the Clear button, the bottom margin grows by the overlap and the chart shrinks.
    function keepLegendClearOfButton(el) {
        try {
            var legend = el.querySelector('.legend');
            var button = document.getElementById('radar-clear-btn');
            if (!legend || !button || !el._fullLayout) return;
            var l = legend.getBoundingClientRect(), b = button.getBoundingClientRect();
            var overlap = l.bottom - b.top;
            if (overlap <= 0 || l.right <= b.left) return;
            var wanted = Math.ceil(el._fullLayout._size.b + overlap + 4);
            // Once the margin is that already, or a chart under 90 pixels high would be left, a
            // further step would change nothing or leave no chart.
            var size = el._fullLayout._size;
            if (Math.abs(el._fullLayout.margin.b - wanted) < 1 ||
                el._fullLayout.height - size.t - wanted < 90)
                return;
            Plotly.relayout(el, {'margin.b': wanted});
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
            el.on('plotly_afterplot', function () { keepLegendClearOfButton(el); });
            keepLegendClearOfButton(el);
        }
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', addButtons);
    } else {
        addButtons();
    }
})();
