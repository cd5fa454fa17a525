// A thousand instances made, used and released one after another, as a host
// does while a user tries presets and tracks: the heap in use stays flat.
#include "ControllerFixture.h"
#include "ProcessorHarness.h"

#include "ParameterTag.h"
#include "TestSignals.h"

#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own count (gcc installs no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;

namespace {

// Bytes the program holds on the heap now: the sanitizer's count where one
// owns the heap, else glibc's.
long heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

// One instance's life: both classes made and connected, set up, a few blocks
// with changes and meter blocks to the controller, a state saved and
// restored, then everything taken down and released.
void oneInstance(const std::vector<float>& drums)
{
    hv::testing::TestHost host;
    IPtr<EffProcessor> processor = owned(new EffProcessor());
    IPtr<MyCompanyName::EffController> controller = owned(new MyCompanyName::EffController());
    ASSERT_EQ(processor->initialize(&host), kResultOk);
    ASSERT_EQ(controller->initialize(&host), kResultOk);
    processor->connect(controller);
    controller->connect(processor);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    processor->setupProcessing(setup);
    processor->setActive(true);

    ProcessDataBuilder block(2, 2, 2, 256);
    block.setInput(0, 0, drums);
    block.setInput(0, 1, drums);
    for (int i = 0; i < 6; ++i) {
        block.changes().clear();
        block.changes().add(hv::Depth, {i / 6.0}).add(hv::Waveform, {i / 20.0});
        processor->process(block.data());
        processor->dataExchange->pumpMessages();
    }
    auto saved = owned(new MemoryStream());
    processor->getState(saved);
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState(saved);
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    processor->setState(saved);

    processor->setActive(false);
    processor->disconnect(controller);
    controller->disconnect(processor);
    controller->terminate();
    processor->terminate();
}

TEST(InstanceCycles, AThousandInstancesLeaveTheHeapAsItWas)
{
    const std::vector<float> drums = hv::signals::kickPattern(48000.0, 120.0, 256);
    // Whatever is made once per program (tables, caches) is made here.
    for (int i = 0; i < 20; ++i)
        oneInstance(drums);
    const long before = heapBytesInUse();
    for (int i = 0; i < 1000; ++i)
        oneInstance(drums);
    const long grown = heapBytesInUse() - before;
    // Eight bytes a cycle would show; allocator bookkeeping stays far below.
    EXPECT_LT(grown, 8000) << "the heap grew by " << grown << " bytes over 1000 instances";
}

} // namespace
