#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include "export/community_report.h"

class QThread;
class QWidget;

namespace velmora {

// Makes a community report on a worker thread while a progress dialog beside the window shows
// how far it has come, so the window stays usable however long the report is. The dialog's
// Cancel stops the report, which then leaves no file. The input must share nothing the GUI
// thread changes or indexes meanwhile (give it a lookup of its own).
class CommunityReportJob : public QObject {
    Q_OBJECT

  public:
    CommunityReportJob(QWidget* window, QString path, CommunityReportInput input);
    // Stops the report and waits for its thread.
    ~CommunityReportJob() override;

    void start();
    void cancel();
    QProgressDialog* progress_dialog() const { return dialog_; }

  signals:
    // Once, on the GUI thread: written, or the reason it was not (empty when it was cancelled).
    void finished(bool written, const QString& error);

  private:
    void worker_done();

    QString path_;
    CommunityReportInput input_;
    QPointer<QProgressDialog> dialog_; // the window may delete it first
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> shown_percent_{0};
    std::optional<std::string> error_; // written by the worker before it ends
};

} // namespace velmora
