#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// The object the pages reach through the web channel as "bridge": the map page reports hovers,
// the end of a hover and clicks; the radar page asks to clear the selection. Whatever a page
// sends is passed on as it is; the receiver treats an unknown code as a tract without a row.
class Bridge : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

  public slots:
    // Called by the pages' scripts; the names are fixed between them and the program.
    void hoverFips(const QString& fips) { emit tractHovered(fips); }
    void clickFips(const QString& fips) { emit tractClicked(fips); }
    void unhoverFips() { emit hoverEnded(); }
    void clearSelections() { emit clearRequested(); }

  signals:
    void tractHovered(const QString& fips);
    void tractClicked(const QString& fips);
    void hoverEnded();
    void clearRequested();
};

} // namespace velmora
