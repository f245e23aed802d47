#include "map/bridge.h"

#include "app/my_app.h"

namespace velmora {

Bridge::Bridge(MyApp* outer, QObject* parent) : QObject(parent), outer(outer) {}

void Bridge::hoverFips(const QString& fips) {
    outer->_guarded("hover", [&] { outer->_on_hover_fips(fips); });
}

void Bridge::clickFips(const QString& fips) {
    outer->_guarded("click", [&] { outer->_on_click_fips(fips); });
}

void Bridge::unhoverFips() {
    outer->_guarded("end of hover", [&] { outer->_on_unhover_fips(); });
}

void Bridge::clearSelections() {
    outer->_guarded("clear selection", [&] { outer->_clear_selected_tracts(); });
}

} // namespace velmora
