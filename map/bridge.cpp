/*
 * Passes each page call on to the application: every slot gives _on_page_call a label for the call
 * and a closure that runs the matching handler on outer, with the pointer and the tract code
 * captured by value.
 */
#include "map/bridge.h"

#include "app/my_app.h"

namespace velmora {

Bridge::Bridge(MyApp* outer, QObject* parent) : QObject(parent), outer(outer) {}

void Bridge::hoverFips(const QString& fips) {
    outer->_on_page_call("hover", [outer = outer, fips] { outer->_on_hover_fips(fips); });
}

void Bridge::clickFips(const QString& fips) {
    outer->_on_page_call("click", [outer = outer, fips] { outer->_on_click_fips(fips); });
}

void Bridge::unhoverFips() {
    outer->_on_page_call("end of hover", [outer = outer] { outer->_on_unhover_fips(); });
}

void Bridge::clearSelections() {
    outer->_on_page_call("clear selection", [outer = outer] { outer->_clear_selected_tracts(); });
}

} // namespace velmora
