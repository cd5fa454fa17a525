#pragma once
// The plug-in's edit controller: the parameter list and the unit, the state
// the host hands over, the MIDI controller map, and the receiver of the
// processor's meter blocks with the echo of the processor's own changes.
// Everything here runs on the host's main thread, but notify, which a host may
// call on the processor's audio thread (see requestRestart).
#include "DataExchangeReceiverHandler.h"
#include "MainThreadTimer.h"
#include "MeterExchangeBlock.h"
#include "MirrorWatch.h"
#include "VST3EditorDelegate.h"
#include "ivstdataexchange.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <atomic>
#include <thread>

namespace MyCompanyName {

class EffController : public Steinberg::Vst::EditControllerEx1,
                      public Steinberg::Vst::IMidiMapping,
                      public VSTGUI::VST3EditorDelegate,
                      public Steinberg::Vst::IDataExchangeReceiver {
public:
    using tresult = Steinberg::tresult;
    using int32 = Steinberg::int32;
    using uint32 = Steinberg::uint32;
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    // Meter order in meterLevel().
    enum Meter : int32 { InLeft = 0, InRight = 1, OutLeft = 2, OutRight = 3, kMeterCount = 4 };

    EffController();
    ~EffController() override;

    // The factory's create function; null when the object cannot be made.
    static Steinberg::FUnknown* createInstance(void*);

    //---IPluginBase---
    tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    //---IConnectionPoint---
    tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;
    //---IEditController---
    tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                             Steinberg::Vst::String128 string) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(ParamID tag, Steinberg::Vst::TChar* string,
                                             ParamValue& valueNormalized) SMTG_OVERRIDE;
    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) SMTG_OVERRIDE;
    // The editor's edit reaches the host; one of a parameter without automation
    // also goes to the processor by message, since some hosts pass on only the
    // edits of the parameters they automate (the processor takes it only from
    // a host that does not, see EditorEditInbox).
    tresult performEdit(ParamID tag, ParamValue valueNormalized) SMTG_OVERRIDE;
    // The editor: a new VST3Editor on "editor.uidesc" for the view type "editor", null otherwise.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;
    //---IUnitInfo---
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, Steinberg::Vst::UnitInfo& info) SMTG_OVERRIDE;
    //---IMidiMapping---
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, Steinberg::int16 channel,
                                                   Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                   ParamID& id) SMTG_OVERRIDE;
    //---IDataExchangeReceiver---
    void PLUGIN_API queueOpened(Steinberg::Vst::DataExchangeUserContextID userContextID, uint32 blockSize,
                                Steinberg::TBool& dispatchOnBackgroundThread) SMTG_OVERRIDE;
    void PLUGIN_API queueClosed(Steinberg::Vst::DataExchangeUserContextID userContextID) SMTG_OVERRIDE;
    void PLUGIN_API onDataExchangeBlocksReceived(Steinberg::Vst::DataExchangeUserContextID userContextID,
                                                 uint32 numBlocks, Steinberg::Vst::DataExchangeBlock* blocks,
                                                 Steinberg::TBool onBackgroundThread) SMTG_OVERRIDE;

    // Brings a note menu to the entry of its note parameter when they differ.
    // bank: the active bank indexed by parameter ID; mirror: ParameterMirror.
    // Both may be processor memory that the audio thread writes.
    void syncMenuParameter(int32 noteId, int32 menuId, const float* bank, float* mirror);

    // Displayed meter value (0..1 on the display scale) and the next scope column to send.
    float meterLevel(Meter m) const { return meterLevels[m]; }
    int32 scopeReadPosition() const { return scopeReadIndex; }

    //---FUnknown---
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    REFCOUNT_METHODS(EditControllerEx1)
    OBJ_METHODS(EffController, EditControllerEx1)

private:
    void registerParameters();
    void receiveBlock(const hv::MeterExchangeBlock& block);
    void sendScopeColumns(const hv::MeterExchangeBlock& block);
    void echoParameters(const hv::MeterExchangeBlock& block);
    void sendEditToProcessor(ParamID tag, ParamValue value);
    // restartComponent on the host's main thread wherever the host gives us a tick there.
    void requestRestart(int32 flags);
    void flushRestarts();

    Steinberg::Vst::DataExchangeReceiverHandler dataExchangeReceiver;
    Steinberg::MainThreadTimer restartTick;
    std::atomic<int32> pendingRestartFlags {0};
    std::thread::id mainThread; // the thread that initialized us
    MirrorWatch mirrorWatch; // of the processor whose parameters are echoed
    int32 scopeReadIndex = 0;
    float meterLevels[kMeterCount] = {1e-15f, 1e-15f, 1e-15f, 1e-15f};
};

} // namespace MyCompanyName
