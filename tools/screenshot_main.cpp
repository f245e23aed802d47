// velmora-screenshot OUT.png [--click FIPS]... [--tab N] [--hover FIPS] [--size WxH]
//                    [--grab WIDGET] [--header COLUMN] [--colour MEASURE]
// Starts the application over the data beside it, waits until both pages have drawn, optionally
// clicks tracts, hovers one and opens a detail tab, and saves a picture of the window. With
// --header it clicks that column header of the hazard table shown and pictures the checklist
// dialog over the window; --colour colours the map by a measure of View > Colour Map by
// ("Composite Risk"). It serves the README and a look at what a change did to the screen.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "app/page_server.h"
#include "app/startup.h"
#include "detail/detail_pane.h"
#include "map/map_colour.h"
#include "map/map_pane.h"
#include "radar/radar_pane.h"

namespace {

bool page_is_true(QWebEngineView* view, const QString& condition) {
    // The answer may come after the wait gave up (or never, when the page is replaced), so the
    // callback holds its own state instead of this frame's.
    struct Answer {
        QEventLoop loop;
        bool result = false;
    };
    auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript("!!(" + condition + ")", [answer](const QVariant& value) {
        answer->result = value.toBool();
        answer->loop.quit();
    });
    QTimer::singleShot(5000, &answer->loop, &QEventLoop::quit);
    answer->loop.exec();
    return answer->result;
}

// Waits until the view's chart has drawn and the engine has had time to paint it.
bool wait_until_drawn(QWebEngineView* view, const QString& extra = "true") {
    const QString drawn =
        "document.querySelector('.plotly-graph-div') && "
        "document.querySelector('.plotly-graph-div')._fullLayout && "
        "document.querySelectorAll('.plotly-graph-div .main-svg').length > 0 && (" +
        extra + ")";
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        if (page_is_true(view, drawn)) {
            QTest::qWait(1500);
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

// The window with the modal dialog drawn where it stands over it, under a plain title bar (the
// display of these pictures has no window manager to draw one).
QPixmap window_with_dialog(QWidget& window, QDialog& dialog) {
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    const QPoint at = dialog.mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
    const QRect title_bar(at.x(), at.y() - 26, dialog.width(), 26);
    painter.fillRect(title_bar, QColor("#D6D6D6"));
    QFont bold = dialog.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(title_bar.adjusted(10, 0, 0, 0), Qt::AlignVCenter, dialog.windowTitle());
    painter.drawPixmap(at, dialog.grab());
    painter.setPen(QColor("#808080"));
    painter.drawRect(title_bar.united(QRect(at, dialog.size())).adjusted(-1, -1, 0, 0));
    return shot;
}

// Clicks a column header of the hazard table in the current tab and saves a picture of the
// checklist dialog that opens, then closes it.
bool save_checklist_picture(velmora::MainWindow& window, int column, const char* out) {
    auto* table = qobject_cast<QTableWidget*>(window.detail().tabs()->currentWidget());
    if (!table) return false;
    bool saved = false;
    QTimer::singleShot(500, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        saved = window_with_dialog(window, *dialog).save(out);
        dialog->reject();
    });
    QHeaderView* header = table->horizontalHeader();
    const QPoint inside(header->sectionViewportPosition(column) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    return saved;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-screenshot OUT.png [--click FIPS]... [--tab N] "
                             "[--hover FIPS] [--size WxH] [--grab WIDGET] [--header COLUMN] "
                             "[--colour MEASURE]\n");
        return 2;
    }
    const velmora::StartupEnvironment found =
        velmora::set_startup_environment(velmora::resource_folder());
    velmora::silence_library_warnings();
    velmora::register_page_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    velmora::allow_webgl_on_software_gl(found);

    std::vector<QString> clicks;
    QString hover, grabbed, colour;
    int tab = -1, header = -1, width = 0, height = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--click") == 0)
            clicks.push_back(argv[i + 1]);
        else if (std::strcmp(argv[i], "--hover") == 0)
            hover = argv[i + 1];
        else if (std::strcmp(argv[i], "--tab") == 0)
            tab = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--header") == 0)
            header = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--grab") == 0)
            grabbed = argv[i + 1];
        else if (std::strcmp(argv[i], "--colour") == 0)
            colour = argv[i + 1];
        else if (std::strcmp(argv[i], "--size") == 0)
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    }
    try {
        velmora::MainWindow window;
        if (width > 0 && height > 0) window.resize(width, height); // else as it opens
        window.show();
        if (!wait_until_drawn(window.map().view()) || !wait_until_drawn(window.radar().view())) {
            std::fprintf(stderr, "the pages did not draw\n");
            return 1;
        }
        for (const velmora::ColourMeasure& measure : velmora::colour_measures())
            if (!colour.isEmpty() && colour.toStdString() == measure.name) {
                window.controller().on_colour_chosen(measure);
                wait_until_drawn(window.map().view(),
                                 "document.querySelector('.plotly-graph-div').data.length > 15");
            }
        for (const QString& fips : clicks)
            window.controller().on_click_fips(fips);
        if (!clicks.empty()) {
            // The radar changes in place: its chart is drawn before and after.
            wait_until_drawn(window.radar().view(),
                             "document.querySelector('.plotly-graph-div').data[0].name !== "
                             "'Baseline'");
            wait_until_drawn(window.map().view(),
                             "(document.querySelector('.plotly-graph-div').data[1].x || "
                             "document.querySelector('.plotly-graph-div').data[1].lat).length > 0");
        }
        if (!hover.isEmpty()) {
            window.controller().on_hover_fips(hover);
            wait_until_drawn(window.radar().view(),
                             "document.querySelector('.plotly-graph-div').data.slice(-1)[0]"
                             ".name.indexOf('Hover: ') === 0");
        }
        if (tab >= 0) window.detail().tabs()->setCurrentIndex(tab);
        QTest::qWait(500);
        if (header >= 0) {
            if (save_checklist_picture(window, header, argv[1])) return 0;
            std::fprintf(stderr, "no checklist to picture in the current tab\n");
            return 1;
        }
        QWidget* shown = grabbed.isEmpty() ? &window : window.findChild<QWidget*>(grabbed);
        if (!shown || !shown->grab().save(argv[1])) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
