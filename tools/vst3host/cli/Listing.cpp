/*
 * Prints what vst3host reports: the module, its factory and classes, the instance made, the
 * parameter table, a timeline of the controller's edits, restart requests and latency changes, and
 * a summary of a finished render. Each function only reads the PluginHost and its
 * ComponentHandler. Times are printed in seconds by dividing a recorded frame position by the
 * sample rate passed in.
 */
#include "Listing.h"

#include <cstdio>
#include <string>
#include <utility>

namespace hv::host::cli {

namespace {

// Names the set flag bits in table order joined by '|', e.g. kCanAutomate with kIsList gives
// "automate|list"; bits missing from the table are ignored, and no known bit gives "-".
std::string flagsText(Steinberg::int32 flags)
{
    using PI = Steinberg::Vst::ParameterInfo;
    std::string out;
    const std::pair<Steinberg::int32, const char*> names[] = {
        {PI::kCanAutomate, "automate"}, {PI::kIsReadOnly, "read-only"},  {PI::kIsWrapAround, "wrap"},
        {PI::kIsList, "list"},          {PI::kIsHidden, "hidden"},      {PI::kIsProgramChange, "program"},
        {PI::kIsBypass, "bypass"},
    };
    for (const auto& [bit, name] : names) {
        if ((flags & bit) == 0)
            continue;
        if (!out.empty())
            out += '|';
        out += name;
    }
    return out.empty() ? "-" : out;
}

} // namespace

void printClasses(PluginHost& host)
{
    const Module& module = host.module();
    const FactoryRecord& f = module.factoryInfo();
    std::printf("module    %s\n", module.libraryPath().c_str());
    // The factory flags print as hex, followed by ", took the host context" when the factory
    // accepted the host context.
    std::printf("factory   vendor \"%s\", url \"%s\", email \"%s\", flags 0x%X%s\n", f.vendor.c_str(), f.url.c_str(),
                f.email.c_str(), static_cast<unsigned>(f.flags),
                module.factoryHasHostContext() ? ", took the host context" : "");
    // Two lines per class: its category, name and ID, then its other fields with flags and
    // cardinality in hex.
    for (const ClassRecord& c : module.classes()) {
        std::printf("class %d   %s \"%s\" %s\n", static_cast<int>(c.index), c.category.c_str(), c.name.c_str(),
                    c.cidText.c_str());
        std::printf("          sub-categories \"%s\", vendor \"%s\", version \"%s\", sdk \"%s\", flags 0x%X, "
                    "cardinality 0x%X\n",
                    c.subCategories.c_str(), c.vendor.c_str(), c.version.c_str(), c.sdkVersion.c_str(),
                    static_cast<unsigned>(c.classFlags), static_cast<unsigned>(c.cardinality));
    }
    // The classes the host instantiated as processor and controller, and whether their two parts
    // are connected.
    std::printf("instance  processor \"%s\", controller \"%s\", %s\n", host.processorClass().name.c_str(),
                host.controllerClass().name.c_str(), host.connected() ? "connected" : "not connected");
}

void printParameters(PluginHost& host)
{
    const auto records = host.parameters();
    std::printf("parameters %zu\n", records.size());
    // The header uses the row widths so columns line up; the text is quoted before padding, so an
    // empty text still shows as "".
    std::printf("%6s  %-24s %9s  %-18s %6s %9s  %s\n", "id", "title", "value", "text", "steps", "default", "flags");
    for (const auto& p : records) {
        const std::string text = "\"" + p.text + "\"";
        std::printf("%6u  %-24s %9.4f  %-18s %6d %9.4f  %s\n", static_cast<unsigned>(p.info.id), p.title.c_str(),
                    p.value, text.c_str(), static_cast<int>(p.info.stepCount), p.info.defaultNormalizedValue,
                    flagsText(p.info.flags).c_str());
    }
}

void printHostLog(PluginHost& host, double rate)
{
    using Kind = ComponentHandler::EditKind;
    for (const auto& e : host.handler().edits()) {
        // Any kind other than Begin or End is printed as performEdit.
        const char* kind = e.kind == Kind::Begin ? "beginEdit" : e.kind == Kind::End ? "endEdit" : "performEdit";
        // Seconds are frame over rate: frame 24000 at 48000 Hz prints 0.500 s.
        std::printf("  %8.3f s  %-11s %5u", static_cast<double>(e.frame) / rate, kind, static_cast<unsigned>(e.id));
        if (e.kind == Kind::Perform)
            std::printf("  %.6f \"%s\"%s", e.value, host.valueText(e.id, e.value).c_str(),
                        host.isParameter(e.id) ? "" : " (not a parameter of the controller)");
        std::printf("\n");
    }
    // Restart requests and latency changes follow the edits as separate groups, not merged into
    // one order by time.
    for (const auto& r : host.handler().restarts())
        std::printf("  %8.3f s  restartComponent 0x%X\n", static_cast<double>(r.frame) / rate,
                    static_cast<unsigned>(r.flags));
    for (const auto& l : host.latencyChanges())
        std::printf("  %8.3f s  latency %u samples\n", static_cast<double>(l.frame) / rate,
                    static_cast<unsigned>(l.latency));
}

// One line for the render and its peaks, one for what the controller asked of the host, one for
// the latency.
void printRenderSummary(PluginHost& host, const RenderReport& report, double sampleRate, int block,
                        bool withSideChain)
{
    std::printf("rendered  %.2f s (%lld frames at %.0f Hz in blocks of %d%s), input peak %.3f, output peak "
                "%.3f, non-finite samples %lld\n",
                static_cast<double>(report.frames) / sampleRate, static_cast<long long>(report.frames), sampleRate,
                block, withSideChain ? ", side chain active" : "", report.inputPeak, report.outputPeak,
                static_cast<long long>(report.nonFiniteSamples));
    std::size_t performs = 0;
    // Counts only performEdit, leaving out begin and end, so it is comparable with the edits
    // passed on to the processor.
    for (const auto& e : host.handler().edits())
        performs += e.kind == ComponentHandler::EditKind::Perform ? 1 : 0;
    std::printf("host      %zu restart request(s), %zu latency change(s), %zu edit(s) from the controller, "
                "%zu passed on to the processor\n",
                host.handler().restarts().size(), host.latencyChanges().size(), performs,
                host.forwardedEdits().size());
    // The latency as the host holds it now, after the render and any latency changes during it.
    std::printf("latency   %u samples\n", static_cast<unsigned>(host.latency()));
}

} // namespace hv::host::cli
