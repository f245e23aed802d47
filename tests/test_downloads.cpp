// Chart images saved from the map and radar pages: the rules that turn the typed name into the
// target path, and the whole road through the running window — plotly.js asks for a download,
// the save dialog is answered as a user answers it, and the engine writes the PNG, or nothing
// when the dialog is cancelled.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "app/downloads.h"
#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "map/bridge.h"
#include "map/map_pane.h"
#include "radar/radar_pane.h"
#include "tests/app_fixture.h"
#include "tests/modal_dialogs.h"
#include "tests/web_page_harness.h"

namespace velmora {
namespace {

using testing::FixtureTract;
using testing::kGraph;

// ---------------------------------------------------------------------------------------------
// Target names

TEST(DownloadNames, TypedPathGetsPngOnlyWhenTheSuggestedNameHasIt) {
    struct Case {
        const char* chosen;
        const char* suggested;
        const char* target;
    };
    const std::vector<Case> cases = {
        {"/home/ana/report", "newplot.png", "/home/ana/report.png"},
        {"/home/ana/report.png", "newplot.png", "/home/ana/report.png"},
        {"/home/ana/report.PNG", "newplot.png", "/home/ana/report.PNG"},
        {"/home/ana/report.pNg", "newplot.png", "/home/ana/report.pNg"},
        {"/home/ana/report.jpg", "newplot.png", "/home/ana/report.jpg.png"},
        // The suggested name is compared in lower case too.
        {"/home/ana/report", "NEWPLOT.PNG", "/home/ana/report.png"},
        // Only the end of the path counts, not a folder named like an image.
        {"/home/ana/shots.png/report", "newplot.png", "/home/ana/shots.png/report.png"},
        {"/home/ana/report.png.bak", "newplot.png", "/home/ana/report.png.bak.png"},
        // Names outside ASCII, and spaces, pass through unchanged.
        {"/home/zoë/Karten für Ämter/Übersicht", "newplot.png",
         "/home/zoë/Karten für Ämter/Übersicht.png"},
        {"/home/zoë/地図 ", "newplot.png", "/home/zoë/地図 .png"},
        // A suggested name without ".png": the typed path exactly as typed.
        {"/home/ana/report", "data.csv", "/home/ana/report"},
        {"/home/ana/report.jpg", "chart", "/home/ana/report.jpg"},
        {"/home/ana/report ", "newplot.svg", "/home/ana/report "},
        {"/home/ana/report", "newplot.png.part", "/home/ana/report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " / " + c.suggested);
        EXPECT_EQ(download_target_path(QString::fromUtf8(c.chosen), QString::fromUtf8(c.suggested))
                      .toStdString(),
                  c.target);
    }
}

TEST(DownloadNames, DialogStartsWithTheSuggestedNameOrPlotPng) {
    EXPECT_EQ(download_start_name(""), "plot.png");
    EXPECT_EQ(download_start_name("newplot.png"), "newplot.png");
    EXPECT_EQ(download_start_name("Übersicht 2.svg"), "Übersicht 2.svg");
    // With no suggestion the start name decides: a bare typed name becomes a PNG.
    EXPECT_EQ(download_target_path("/tmp/report", download_start_name("")), "/tmp/report.png");
}

// ---------------------------------------------------------------------------------------------
// Downloads in the running window

FixtureTract tract(const char* fips, const char* county, double lat, double lon) {
    FixtureTract t = testing::alabama_tract(fips, county, lat, lon);
    t.scores = {{"Tornado", 96}, {"Hurricane", 40}};
    return t;
}

// What the save dialog showed when it opened.
struct ShownDialog {
    bool opened = false;
    bool qt_dialog = false; // Qt's own widget dialog, which a test can type into
    QString title, name;
    QStringList filters;
};

// Waits (polling, up to 30 s) for the modal save dialog, notes what it shows and lets `answer`
// close it. The dialog runs its own event loop inside the download handler, so the answer has to
// come from a timer.
void answer_save_dialog(std::shared_ptr<ShownDialog> shown,
                        std::function<void(QFileDialog&)> answer) {
    testing::when_modal<QFileDialog>([shown, answer](QFileDialog& open) {
        QFileDialog* dialog = &open;
        auto* name_edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        shown->opened = true;
        shown->qt_dialog = name_edit != nullptr;
        shown->title = dialog->windowTitle();
        shown->name = name_edit ? name_edit->text() : QString();
        shown->filters = dialog->nameFilters();
        if (!name_edit) {
            dialog->reject();
            return;
        }
        answer(*dialog);
        // A dialog left open would hold the test inside its event loop for good.
        QTimer::singleShot(10000, dialog, [dialog] {
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ADD_FAILURE() << "the save dialog stayed open after its answer: "
                          << edit->text().toStdString() << " in "
                          << dialog->directory().path().toStdString();
            dialog->reject();
        });
    });
}

// Goes to the folder and types the file name into the dialog's name field, then presses Return,
// as a user does. Characters beyond ASCII have no key code of their own, so they arrive as key
// events carrying only text, as an input method sends them.
void save_as(QFileDialog& dialog, const QString& folder, const QString& name) {
    dialog.setDirectory(folder);
    auto* name_edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    name_edit->selectAll();
    if (name.isEmpty()) QTest::keyClick(name_edit, Qt::Key_End); // the suggested name as it is
    for (const QChar c : name) {
        if (c.unicode() < 0x80)
            QTest::keyClick(name_edit, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, name_edit, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    // The completer's list, once the folder listing arrived, would take the Return key.
    if (name_edit->completer() && name_edit->completer()->popup())
        name_edit->completer()->popup()->hide();
    QTest::keyClick(name_edit, Qt::Key_Return);
}

// Notes the question asked before a file is replaced and answers it.
void answer_replace_question(std::shared_ptr<QString> text, QMessageBox::StandardButton answer) {
    testing::when_modal<QMessageBox>([text, answer](QMessageBox& box) {
        *text = box.text();
        box.button(answer)->click();
    });
}

QStringList entries(const QString& folder) {
    // System: links that point nowhere too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot |
                                  QDir::Hidden);
}

class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest()
        : data_({tract("01001000100", "Autauga", 32.5, -86.6),
                 tract("01003000100", "Baldwin", 30.7, -87.7)}) {
        app_ = std::make_unique<MainWindow>(data_.path());
        // Connected after the window's own handler, so it sees each download once answered.
        QObject::connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested,
                         app_.get(),
                         [this](QWebEngineDownloadItem* item) { downloads_.push_back(item); });
        app_->resize(1300, 900);
        app_->show();
        exposed_ = QTest::qWaitForWindowExposed(app_.get());
    }
    ~DownloadTest() override {
        QFile log(data_.temp().debug_log());
        log.open(QIODevice::ReadOnly);
        EXPECT_FALSE(log.readAll().contains(" failed:"));
    }

    // Processes events until the condition holds or time runs out.
    template <class Condition>
    ::testing::AssertionResult settle_until(Condition condition, int timeout_ms = 30000) {
        return testing::wait_until(condition, timeout_ms, "the window to change");
    }
    ::testing::AssertionResult last_download_finished(std::size_t count) {
        return testing::wait_until(
            [&] {
                return downloads_.size() == count && downloads_.back() &&
                       downloads_.back()->isFinished();
            },
            30000, "download " + QString::number(count) + " to finish");
    }

    testing::FixtureFolder data_;
    std::unique_ptr<MainWindow> app_;
    bool exposed_ = false;
    std::vector<QPointer<QWebEngineDownloadItem>> downloads_;
};

TEST_F(DownloadTest, ChartImagesArriveAtTheTypedPathsAsPngsOfTheChartsSize) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(testing::wait_for_chart(app_->map().view()));
    ASSERT_TRUE(testing::wait_for_chart(app_->radar().view()));
    QTemporaryDir target_root;
    ASSERT_TRUE(QDir(target_root.path()).mkpath("Karten für Ämter"));

    struct Case {
        const char* name;
        QWebEngineView* view;
        // true: the user's click on the mode bar's camera button; false: plotly.js's own
        // download call, as a page script makes it.
        bool camera_button;
        QString suggested, folder, typed, saved;
    };
    const QString root = target_root.path();
    const std::vector<Case> cases = {
        {"map, typed name without extension", app_->map().view(), false, "x.png",
         root + "/Karten für Ämter", "Übersicht Karte",
         root + "/Karten für Ämter/Übersicht Karte.png"},
        {"radar, camera button, upper-case extension", app_->radar().view(), true,
         "velmora-radar.png", root, "radar.PNG", root + "/radar.PNG"},
        {"map, camera button, the suggested name kept", app_->map().view(), true, "velmora-map.png",
         root, "", root + "/velmora-map.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = std::make_shared<ShownDialog>();
        const QString folder = c.folder, typed = c.typed;
        answer_save_dialog(
            shown, [folder, typed](QFileDialog& dialog) { save_as(dialog, folder, typed); });
        const std::size_t before = downloads_.size();
        if (c.camera_button) {
            const QPoint camera = testing::centre_of(
                c.view, kGraph + ".querySelector('.modebar-btn[data-title^=\"Download plot\"]')");
            ASSERT_GE(camera.x(), 0);
            testing::mouse_click(c.view, camera);
        } else {
            c.view->page()->runJavaScript("Plotly.downloadImage(" + kGraph +
                                          ", {format: 'png', filename: 'x'})");
        }
        ASSERT_TRUE(last_download_finished(before + 1));
        ASSERT_TRUE(shown->opened);
        ASSERT_TRUE(shown->qt_dialog) << "the save dialog is a native one; these tests answer "
                                         "Qt's own dialog";
        EXPECT_EQ(shown->title, "Save file");
        EXPECT_EQ(shown->name, c.suggested);
        EXPECT_EQ(shown->filters, QStringList({"PNG Image (*.png)", "All Files (*)"}));
        EXPECT_EQ(downloads_.back()->state(), QWebEngineDownloadItem::DownloadCompleted);
        EXPECT_EQ(app_->statusBar()->currentMessage(), "Saved the chart image to " + c.saved);

        QFile file(c.saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.saved.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        EXPECT_GT(bytes.size(), 5000);
        const QImage image = QImage::fromData(bytes, "PNG");
        ASSERT_FALSE(image.isNull());
        const QVariantList size = testing::run_js(c.view, "[" + kGraph + "._fullLayout.width, " +
                                                              kGraph + "._fullLayout.height]")
                                      .toList();
        ASSERT_EQ(size.size(), 2);
        EXPECT_EQ(image.size(), QSize(size[0].toInt(), size[1].toInt()));
        // A drawn chart, not a blank canvas.
        int unlike_corner = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                unlike_corner += image.pixel(x, y) != image.pixel(0, 0);
        EXPECT_GT(unlike_corner, image.width() * image.height() / 16 / 100);
    }
    // Nothing but the two images was written.
    EXPECT_EQ(entries(root), QStringList({"Karten für Ämter", "radar.PNG", "velmora-map.png"}));
    EXPECT_EQ(entries(root + "/Karten für Ämter"), QStringList({"Übersicht Karte.png"}));
}

// The ".png" the window adds to a typed name may name a file that exists: the user is asked
// before it is replaced, and "No" brings the save dialog back.
TEST_F(DownloadTest, AFileTheTypedNameDidNotNameIsReplacedOnlyWhenTheUserSaysSo) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(testing::wait_for_chart(app_->map().view()));
    QTemporaryDir folder_holder;
    const QString folder = folder_holder.path();
    const QString existing = folder + "/report.png";
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own report");
    file.close();
    auto download = [&] {
        const std::size_t before = downloads_.size();
        app_->map().view()->page()->runJavaScript("Plotly.downloadImage(" + kGraph +
                                                  ", {format: 'png', filename: 'x'})");
        return last_download_finished(before + 1);
    };
    auto read_all = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };

    // "No": the dialog opens again, and another name is saved.
    auto first = std::make_shared<ShownDialog>(), second = std::make_shared<ShownDialog>();
    auto question = std::make_shared<QString>();
    answer_save_dialog(first, [=](QFileDialog& dialog) {
        answer_replace_question(question, QMessageBox::No);
        answer_save_dialog(second,
                           [=](QFileDialog& again) { save_as(again, folder, "other report"); });
        save_as(dialog, folder, "report");
    });
    ASSERT_TRUE(download());
    EXPECT_EQ(*question, "report.png already exists.\nDo you want to replace it?");
    EXPECT_TRUE(second->opened);
    EXPECT_EQ(downloads_.back()->state(), QWebEngineDownloadItem::DownloadCompleted);
    EXPECT_EQ(read_all(existing), "the user's own report");
    EXPECT_TRUE(read_all(folder + "/other report.png").startsWith("\x89PNG"));

    // "Yes": replaced.
    auto third = std::make_shared<ShownDialog>();
    answer_save_dialog(third, [=](QFileDialog& dialog) {
        answer_replace_question(question, QMessageBox::Yes);
        save_as(dialog, folder, "report");
    });
    ASSERT_TRUE(download());
    EXPECT_EQ(downloads_.back()->state(), QWebEngineDownloadItem::DownloadCompleted);
    EXPECT_TRUE(read_all(existing).startsWith("\x89PNG"));
}

// A map click delivered while the save dialog is open (inside its event loop) waits for the
// dialog; the image is saved and the click is handled afterwards.
TEST_F(DownloadTest, PageCallsArrivingWhileTheSaveDialogIsOpenWaitForIt) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(testing::wait_for_chart(app_->map().view()));
    QTemporaryDir folder_holder;
    const QString folder = folder_holder.path();
    auto shown = std::make_shared<ShownDialog>();
    std::vector<std::string> selected_while_open = {"not looked at"};
    answer_save_dialog(shown, [&, folder](QFileDialog& dialog) {
        app_->bridge().clickFips("01003000100");
        app_->bridge().clearSelections();
        app_->bridge().clickFips("01001000100");
        QTimer::singleShot(50, &dialog, [&, folder] {
            selected_while_open = app_->controller().selection().fips();
            save_as(dialog, folder, "map");
        });
    });
    app_->map().view()->page()->runJavaScript("Plotly.downloadImage(" + kGraph +
                                              ", {format: 'png', filename: 'x'})");
    ASSERT_TRUE(last_download_finished(1));
    EXPECT_EQ(downloads_.back()->state(), QWebEngineDownloadItem::DownloadCompleted);
    EXPECT_TRUE(selected_while_open.empty());
    EXPECT_TRUE(settle_until([&] { return !app_->controller().selection().fips().empty(); }));
    EXPECT_EQ(app_->controller().selection().fips(), std::vector<std::string>{"01001000100"});
    EXPECT_TRUE(QFile::exists(folder + "/map.png"));
}

// The engine writes the image into a folder of ours; the safe save puts it at the target. A link
// planted at the target after the dialog has closed is refused there, and told.
TEST_F(DownloadTest, ALinkPlantedAtTheTargetAfterTheDialogIsNotWrittenThrough) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(testing::wait_for_chart(app_->map().view()));
    QTemporaryDir folder_holder;
    const QString folder = folder_holder.path();
    ASSERT_TRUE(QDir(folder).mkdir("closed"));
    const QString target = folder + "/map.png", victim = folder + "/closed/victim.png";
    // Runs once the window's handler has accepted the download, before the engine writes.
    QObject::connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested,
                     app_.get(), [&](QWebEngineDownloadItem*) { QFile::link(victim, target); });
    auto shown = std::make_shared<ShownDialog>();
    auto told = std::make_shared<QString>();
    answer_save_dialog(shown, [=](QFileDialog& dialog) {
        answer_replace_question(told, QMessageBox::Ok);
        save_as(dialog, folder, "map");
    });
    app_->map().view()->page()->runJavaScript("Plotly.downloadImage(" + kGraph +
                                              ", {format: 'png', filename: 'x'})");
    ASSERT_TRUE(last_download_finished(1));
    ASSERT_TRUE(settle_until([&] { return !told->isEmpty(); })) << "the refusal was not told";
    EXPECT_EQ(*told,
              "Could not write " + target + ": it is a symbolic link, which a save never replaces");
    EXPECT_EQ(QFileInfo(target).symLinkTarget(), victim);
    EXPECT_TRUE(entries(folder + "/closed").isEmpty()) << "nothing written through the link";
    EXPECT_EQ(entries(folder), QStringList({"closed", "map.png"}));
    EXPECT_TRUE(app_->statusBar()->currentMessage().isEmpty());
}

TEST_F(DownloadTest, CancelledDialogCancelsTheDownloadAndWritesNothing) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(testing::wait_for_chart(app_->map().view()));
    QTemporaryDir dialog_folder;
    const QString engine_folder = QWebEngineProfile::defaultProfile()->downloadPath();
    const QStringList engine_folder_before = entries(engine_folder);

    auto shown = std::make_shared<ShownDialog>();
    const QString folder = dialog_folder.path();
    answer_save_dialog(shown, [folder](QFileDialog& dialog) {
        dialog.setDirectory(folder);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    app_->map().view()->page()->runJavaScript("Plotly.downloadImage(" + kGraph +
                                              ", {format: 'png', filename: 'x'})");
    ASSERT_TRUE(last_download_finished(1));
    ASSERT_TRUE(shown->opened);
    EXPECT_EQ(downloads_.back()->state(), QWebEngineDownloadItem::DownloadCancelled);
    QTest::qWait(500);
    EXPECT_TRUE(entries(folder).isEmpty());
    EXPECT_EQ(entries(engine_folder), engine_folder_before);
}

} // namespace
} // namespace velmora
