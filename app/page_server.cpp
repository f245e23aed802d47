#include "app/page_server.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace velmora {

void register_page_scheme() {
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageServer::PageServer(QWebEngineProfile* profile, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), profile_(profile) {
    profile->installUrlSchemeHandler(kPageScheme, this);
}

// The profile outlives a window (it is the application's default one), and it keeps a handler
// until told otherwise.
PageServer::~PageServer() {
    if (profile_) profile_->removeUrlSchemeHandler(this);
}

void PageServer::publish(const QString& name, QByteArray page) {
    pages_[name] = std::move(page);
}

QUrl PageServer::address(const QString& name) {
    QUrl url;
    url.setScheme(kPageScheme);
    url.setPath(name);
    url.setQuery(QString::number(++published_));
    return url;
}

void PageServer::requestStarted(QWebEngineUrlRequestJob* request) {
    const auto page = pages_.find(request->requestUrl().path());
    if (request->requestMethod() != "GET" || page == pages_.end()) {
        request->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the buffer after this returns; it goes with the request. (A charset
    // parameter in the type makes the engine drop the reply.)
    auto* body = new QBuffer(request);
    body->setData(page->second);
    request->reply("text/html", body);
}

} // namespace velmora
