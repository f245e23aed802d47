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

    function addButtons() {
        var el = document.getElementsByClassName('plotly-graph-div')[0];
        if (!el) return;
        // The buttons place themselves against the chart.
        if (window.getComputedStyle(el).position === 'static') el.style.position = 'relative';
        addButton(el, 'radar-clear-btn', 'Clear Selected Tracts', clearSelections);
        addButton(el, 'radar-version-btn', 'Tool Info', showToolInfo);
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', addButtons);
    } else {
        addButtons();
    }
})();
