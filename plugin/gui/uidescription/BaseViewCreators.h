#pragma once
// Registration functions of the stock creators, one per group of classes;
// registerStockViewCreators() calls them all. Explicit calls keep a static
// library's creators from being dropped by the linker.
namespace VSTGUI {
void registerBaseViewCreators();
void registerButtonViewCreators();
void registerSliderViewCreators();
void registerViewSwitchViewCreators();
void registerTextViewCreators();
} // namespace VSTGUI
