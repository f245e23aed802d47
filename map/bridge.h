#pragma once

#include <QObject>
#include <QString>

namespace velmora {

class MyApp;

// The object the pages reach through the web channel as "bridge": the map page reports hovers,
// the end of a hover and clicks; the radar page asks to clear the selection. Whatever a page
// sends is passed on as it is; the handlers treat an unknown code as a tract without a row.
class Bridge : public QObject {
    Q_OBJECT

  public:
    explicit Bridge(MyApp* outer, QObject* parent = nullptr);

  public slots:
    void hoverFips(const QString& fips);
    void clickFips(const QString& fips);
    void unhoverFips();
    void clearSelections();

  private:
    MyApp* outer;
};

} // namespace velmora
