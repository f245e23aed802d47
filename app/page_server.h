#pragma once

#include <map>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlSchemeHandler>

namespace velmora {

// The scheme under which the views load the pages of this run.
inline constexpr const char* kPageScheme = "velmora";

// Registers the page scheme with the web engine; must run before the application object exists.
// Its pages may load the web channel's script from Qt's resources.
void register_page_scheme();

// Serves the pages the program made from memory. The page files in the cache folder are written
// as well, but a view never reads them back: the folder's parent is shared with other local users,
// and a page swapped on disk between the write and the load would run its own script in our view.
class PageServer : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

  public:
    // Serves the profile's page scheme for the life of this object.
    explicit PageServer(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~PageServer() override;

    // Keeps the page under its name, in place of an earlier one.
    void publish(const QString& name, QByteArray page);
    // The address that shows the page of that name: a new one each time, so a view loads the
    // page again.
    QUrl address(const QString& name);

    void requestStarted(QWebEngineUrlRequestJob* request) override;

  private:
    QPointer<QWebEngineProfile> profile_;
    std::map<QString, QByteArray> pages_;
    quint64 published_ = 0;
};

} // namespace velmora
