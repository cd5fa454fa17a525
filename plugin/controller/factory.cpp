// The module's class factory: the processor class first, its edit controller
// second.
#include "EditorResources.h"
#include "EffController.h"
#include "EffProcessor.h"
#include "EmbeddedResources.h"
#include "PluginIds.h"
#include "moduleentry.h"
#include "pluginfactory.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

using namespace Steinberg;

namespace {

constexpr char8 kVersion[] = "1.2";
constexpr char8 kSdkVersion[] = "VST 3.8.0";

// Built on first use and kept until the module is unloaded; a factory built
// again later registers these same records.
const PClassInfo2& processorClass()
{
    static const PClassInfo2 info(hv::ProcessorClassId.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                                  "Hollowvane 1.2 DEMO", Vst::kDistributable, Vst::PlugType::kFxModulation, nullptr,
                                  kVersion, kSdkVersion);
    return info;
}

const PClassInfo2& controllerClass()
{
    static const PClassInfo2 info(hv::ControllerClassId.toTUID(), PClassInfo::kManyInstances,
                                  kVstComponentControllerClass, "Hollowvane 1.2 DEMOController", 0, nullptr, nullptr,
                                  kVersion, kSdkVersion);
    return info;
}

// The editor reads its files from the bundle that holds this module, and its
// images from the module itself.
const Module::HookRegistration gEditorResources(
    [] {
        hvRegisterEditorResources();
        VSTGUI::setResourcesFolder(Module::resourcesPath());
        return true;
    },
    [] {
        VSTGUI::setResourcesFolder({});
        return true;
    });

} // namespace

IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    try {
        static const PFactoryInfo factoryInfo("Brasslight", "https://www.brasslight.com",
                                              "https://www.brasslight.com/contact", PFactoryInfo::kUnicode);
        auto* factory = new CPluginFactory(factoryInfo);
        if (!factory->registerClass(&processorClass(), Vst::EffProcessor::createInstance) ||
            !factory->registerClass(&controllerClass(), MyCompanyName::EffController::createInstance)) {
            factory->release();
            return nullptr;
        }
        gPluginFactory = factory;
        return factory;
    } catch (...) {
        return nullptr;
    }
}
