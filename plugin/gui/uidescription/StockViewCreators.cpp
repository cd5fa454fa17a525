/*
 * Runs each group's registration function in turn, so one call registers every stock view creator
 * with the factory.
 */
#include "BaseViewCreators.h"
#include "UIViewFactory.h"

namespace VSTGUI {

void registerStockViewCreators()
{
    registerBaseViewCreators();
    registerButtonViewCreators();
    registerViewSwitchViewCreators();
    registerSliderViewCreators();
    registerTextViewCreators();
}

} // namespace VSTGUI
