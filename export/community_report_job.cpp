#include "export/community_report_job.h"

#include <QProgressDialog>
#include <QThread>

namespace velmora {

CommunityReportJob::CommunityReportJob(QWidget* window, QString path, CommunityReportInput input)
    : QObject(window), path_(std::move(path)), input_(std::move(input)),
      dialog_(new QProgressDialog("Making the community report\u2026", "Cancel", 0, 100, window)) {
    dialog_->setWindowTitle("Save Community Report");
    // Beside the window rather than over it: the window stays usable meanwhile.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setMinimumDuration(300);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    connect(dialog_, &QProgressDialog::canceled, this, &CommunityReportJob::cancel);
    // The log is written on the GUI thread, one line at a time as everywhere else.
    input_.log = [this, log = std::move(input_.log)](LogParts parts) {
        std::string line;
        for (const LogPart& part : parts)
            line += (&part == parts.begin() ? "" : " ") + part.text;
        QMetaObject::invokeMethod(
            this, [log, line] { log({line}); }, Qt::QueuedConnection);
    };
}

CommunityReportJob::~CommunityReportJob() {
    stop_ = true;
    if (thread_) thread_->wait();
    delete dialog_;
}

void CommunityReportJob::start() {
    thread_.reset(QThread::create([this] {
        const ReportProgress progress = [this](double done) {
            const int percent = int(done * 100);
            // One update of the dialog per percent, queued to the GUI thread; dropped if the
            // job is gone by then.
            if (shown_percent_.exchange(percent) != percent)
                QMetaObject::invokeMethod(
                    this,
                    [this, percent] {
                        if (!stop_ && dialog_) dialog_->setValue(percent);
                    },
                    Qt::QueuedConnection);
            return !stop_;
        };
        try {
            error_ = save_community_report(path_, input_, progress);
        } catch (...) {
            error_ = "Could not write " + path_.toStdString() + ": an unexpected failure";
        }
    }));
    connect(thread_.get(), &QThread::finished, this, &CommunityReportJob::worker_done);
    thread_->start();
    if (dialog_) dialog_->setValue(0);
}

void CommunityReportJob::cancel() {
    stop_ = true;
    if (dialog_) dialog_->hide();
}

void CommunityReportJob::worker_done() {
    if (dialog_) dialog_->hide();
    // A report finished before the cancel arrived is kept.
    if (!error_)
        emit finished(true, {});
    else
        emit finished(false, stop_ ? QString() : QString::fromStdString(*error_));
}

} // namespace velmora
