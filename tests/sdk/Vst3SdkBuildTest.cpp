// Links the SDK subset built from the system copy and checks its core
// machinery works: interface IDs, reference counting, the memory stream.
#include <gtest/gtest.h>

#include "pluginterfaces/base/ibstream.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;

TEST(Vst3Sdk, MemoryStreamRoundTripsBytesAndAnswersItsInterface)
{
    auto* stream = new MemoryStream();
    const char bytes[] = {1, 2, 3, 4};
    int32 written = 0;
    ASSERT_EQ(stream->write(const_cast<char*>(bytes), 4, &written), kResultOk);
    EXPECT_EQ(written, 4);
    int64 pos = -1;
    stream->seek(0, IBStream::kIBSeekSet, &pos);
    char back[4] = {};
    int32 read = 0;
    ASSERT_EQ(stream->read(back, 4, &read), kResultOk);
    EXPECT_EQ(read, 4);
    EXPECT_EQ(std::memcmp(bytes, back, 4), 0);

    IBStream* asStream = nullptr;
    EXPECT_EQ(stream->queryInterface(IBStream::iid, reinterpret_cast<void**>(&asStream)), kResultOk);
    ASSERT_NE(asStream, nullptr);
    asStream->release();
    EXPECT_EQ(stream->release(), 0u);
}
