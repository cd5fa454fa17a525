// The editor's drawing cost on the user-interface thread: a whole repaint at
// 1x and 2x, and one meter block (516 scope columns, four meters, the time
// bar) applied to the parameters and repainted, as the meter receiver does
// about 60 times a second.
#include "CFrame.h"
#include "EffController.h"
#include "EmbeddedResources.h"
#include "VST3Editor.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>

namespace {

// Opens the controller's "editor" view for one benchmark run; editor stays null when the view is
// not a VST3Editor or does not open, and both benchmarks check that before touching the frame.
struct OpenEditor {
    OpenEditor()
    {
        // Set before the controller creates its view, so the folder is already in place when the
        // editor is built.
        VSTGUI::setResourcesFolder(HV_BENCH_RESOURCES);
        controller->initialize(nullptr);
        view = Steinberg::owned(controller->createView("editor"));
        editor = dynamic_cast<VSTGUI::VST3Editor*>(view.get());
        if (!editor || !editor->open())
            editor = nullptr;
    }
    ~OpenEditor()
    {
        // The view is released before terminate, so the editor is gone before the controller it
        // came from shuts down.
        view = nullptr;
        controller->terminate();
    }
    Steinberg::IPtr<MyCompanyName::EffController> controller = Steinberg::owned(new MyCompanyName::EffController());
    Steinberg::IPtr<Steinberg::IPlugView> view;
    VSTGUI::VST3Editor* editor = nullptr;
};

void repaint(benchmark::State& state, double scale)
{
    OpenEditor e;
    if (!e.editor) {
        state.SkipWithError("the editor did not open");
        return;
    }
    VSTGUI::CFrame& frame = *e.editor->getFrame();
    // The surface is sized in device pixels: a 100 x 50 frame at 2.0 gives a 200 x 100 surface.
    const int w = static_cast<int>(frame.getWidth() * scale), h = static_cast<int>(frame.getHeight() * scale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // The context is scaled and the frame told the same factor, so drawing in frame coordinates
    // fills the whole scaled surface.
    cairo_scale(cr, scale, scale);
    frame.setScaleFactor(scale);
    for (auto _ : state) {
        frame.platformDraw(cr, frame.getViewSize());
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void meterBlock(benchmark::State& state)
{
    OpenEditor e;
    if (!e.editor) {
        state.SkipWithError("the editor did not open");
        return;
    }
    VSTGUI::CFrame& frame = *e.editor->getFrame();
    // A surface at 1x; only the pending invalid area is drawn into it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 675, 455);
    cairo_t* cr = cairo_create(surface);
    int block = 0;
    for (auto _ : state) {
        ++block;
        // IDs 1000 to 1257 and 2000 to 2257, the second set at 0.6 of the first; adding block
        // shifts the sine each block, so every value changes.
        for (int i = 0; i < 258; ++i) {
            const double top = 0.5 + 0.4 * std::sin(0.05 * (i + block));
            e.controller->setParamNormalized(1000 + i, top);
            e.controller->setParamNormalized(2000 + i, top * 0.6);
        }
        for (Steinberg::Vst::ParamID meter = 49; meter <= 52; ++meter)
            e.controller->setParamNormalized(meter, 0.5 + 0.3 * std::sin(0.1 * block + meter));
        // Steps from 0 to 1 over 258 blocks: block 1 gives 1/257, block 257 gives 1.0, block 258
        // wraps to 0.
        e.controller->setParamNormalized(46, (block % 258) / 257.0);
        // Called after the parameter changes and before the draw, which then covers the rectangle
        // still pending.
        e.editor->idle();
        frame.platformDraw(cr, frame.pendingInvalidRect());
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

BENCHMARK_CAPTURE(repaint, whole_editor_1x, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repaint, whole_editor_2x, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(meterBlock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
