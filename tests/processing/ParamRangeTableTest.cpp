/*
 * Tests ParamRangeTable, which keeps defaults, minimums, maximums and curve kinds as columns
 * indexed by row. toPlain maps 0..1 onto a row's curve, toNormalized and toNormalizedAt map back,
 * and limitPlain pulls a plain value back to the row's ends. The defaults of two rows normalize
 * outside 0..1, and limitPlain treats those defaults as the far ends, so they survive unchanged.
 * The file also covers the tempo-based note lookups, including bad indexes and tempos.
 */
#include <gtest/gtest.h>

#include "NoteTables.h"
#include "ParamRangeTable.h"
#include "ExpectedParameters.h"

#include <cmath>

using namespace hv;

namespace {

// One expected conversion for a row; a tolerance of 0 selects exact equality instead of a near
// match.
struct Conversion {
    int32_t row;
    float normalized;
    float plain;
    float tolerance; // 0: exact
};

class ParamRangeTableTest : public ::testing::Test {
protected:
    ParamRangeTable table;
};

TEST_F(ParamRangeTableTest, ColumnsHoldTheExpectedRows)
{
    // The row count must equal the number of expected entries, so that every row is checked and
    // none is missed.
    ASSERT_EQ(static_cast<int32_t>(std::size(hv::testing::kExpectedRanges)), ParamRangeTable::kRows);
    for (const hv::testing::ExpectedRange& want : hv::testing::kExpectedRanges) {
        EXPECT_EQ(table.defaults[want.row], want.defaultValue) << "row " << want.row;
        EXPECT_EQ(table.minimums[want.row], want.minimum) << "row " << want.row;
        EXPECT_EQ(table.maximums[want.row], want.maximum) << "row " << want.row;
        EXPECT_EQ(table.kinds[want.row], want.curve) << "row " << want.row;
    }
}

TEST_F(ParamRangeTableTest, ToPlainMatchesTheRowsCurves)
{
    // Row 14 is linear over 0..27, so 17/27 lands exactly on 17, and row 7 gives 7 at 0.35. Row 13
    // is curved: its midpoint of 3.6098 is neither the arithmetic mean (8.125) nor the geometric
    // mean (2) of 0.25 and 16. Row 20's midpoint of 51 differs from the 50.5 of a straight line
    // from 1 to 100, and the exact check pins that.
    const Conversion cases[] = {
        {20, 0.0f, 1.0f, 0},          {20, 1.0f, 100.0f, 0},       {20, 0.5f, 51.0f, 0},
        {14, 17.0f / 27.0f, 17.0f, 0}, {7, 0.35f, 7.0f, 0},         {11, 1.0f, 0.0f, 0},
        {13, 0.0f, 0.25f, 1e-6f},     {13, 1.0f, 16.0f, 1e-4f},     {13, 0.5f, 3.6098f, 1e-4f},
        {23, 0.0f, 0.0f, 0},          {23, 0.5f, 30.64f, 0.01f},    {28, 0.5f, 2.236f, 1e-3f},
        {8, 0.5f, 0.0f, 0},           {10, 0.0f, -60.0f, 0},        {31, 1.0f, 1.0f, 0},
        {31, 0.0f, 0.001f, 1e-7f},    {2, 0.7f, 0.0f, 0},
    };
    for (const Conversion& c : cases) {
        const float plain = table.toPlain(c.row, c.normalized);
        if (c.tolerance == 0)
            EXPECT_EQ(plain, c.plain) << "row " << c.row << " at " << c.normalized;
        else
            EXPECT_NEAR(plain, c.plain, c.tolerance) << "row " << c.row << " at " << c.normalized;
    }
}

TEST_F(ParamRangeTableTest, NormalizedDefaultsIncludeTheOutOfRangeOnes)
{
    // Only the normalized and tolerance fields are used here. Row 26's default normalizes just
    // above 1 and row 18's just below 0.
    const Conversion cases[] = {
        {26, 1.0000026f, 0, 2e-7f},  {18, -0.0014423f, 0, 2e-7f}, {8, 0.5f, 0, 0},
        {10, 0.6666667f, 0, 1e-7f},  {11, 0.8333333f, 0, 1e-7f},  {13, 0.4456397f, 1e-7f, 1e-6f},
        {14, 17.0f / 27.0f, 0, 0},   {20, 0.0f, 0, 0},             {28, 0.6327184f, 0, 1e-6f},
        {29, 5.0f / 12.0f, 0, 0},    {2, 0.0f, 0, 0},              {16, 0.2f, 0, 0},
    };
    for (const Conversion& c : cases) {
        const float normalized = table.toNormalizedAt(c.row, table.defaults);
        EXPECT_NEAR(normalized, c.normalized, c.tolerance) << "row " << c.row;
    }
    EXPECT_GT(table.toNormalizedAt(26, table.defaults), 1.0f);
    EXPECT_LT(table.toNormalizedAt(18, table.defaults), 0.0f);
    // Row 11 ends at 0, so a plain value slightly past that end normalizes to exactly 1 and not
    // beyond it.
    EXPECT_EQ(table.toNormalized(11, -1e-07f), 1.0f);
    EXPECT_EQ(table.toNormalized(7, 7.0f), 0.35f);
    EXPECT_EQ(table.toNormalized(20, 1.0f), 0.0f);
}

TEST_F(ParamRangeTableTest, LimitKeepsEveryValueInZeroToOneAndTheDefaultsExactly)
{
    // Rows 0 to 29 are swept. The loop runs to 1 << 16 inclusive, so 65537 points reach both 0 and
    // 1. Every value that toPlain produces must come back bit-for-bit from limitPlain, so limiting
    // never nudges an in-range value.
    for (int32_t row = 0; row < 30; ++row) {
        const float atDefault = table.toPlain(row, table.toNormalizedAt(row, table.defaults));
        EXPECT_EQ(table.limitPlain(row, atDefault), atDefault) << "row " << row;
        for (int32_t i = 0; i <= 1 << 16; ++i) {
            const float plain = table.toPlain(row, static_cast<float>(i) / 65536.0f);
            ASSERT_EQ(table.limitPlain(row, plain), plain) << "row " << row << " step " << i;
        }
    }
    // NaN is passed through by limitPlain instead of being moved to an end.
    EXPECT_TRUE(std::isnan(table.limitPlain(23, NAN)));
}

TEST_F(ParamRangeTableTest, LimitBringsValuesBeyondTheRangeToItsEnds)
{
    struct Case {
        int32_t row;
        float normalized;
        float endNormalized; // the end it is limited to
    };
    // toPlain is fed normalized values outside 0..1, which takes the curve past its range, and
    // limitPlain must then land exactly on the plain value at the named end.
    const Case cases[] = {
        {23, 3.0f, 1.0f},    {23, -2.0f, 0.0f},  {8, 7.5f, 1.0f},      {8, -1.0f, 0.0f},  {11, 1.5f, 1.0f},
        {11, -4.0f, 0.0f},   {15, -10.9696f, 0.0f}, {15, 2.0f, 1.0f}, {20, 3.0f, 1.0f},  {21, 5.0f, 1.0f},
        {13, 40.0f, 1.0f},   {28, -9.0f, 0.0f},  {6, 1e30f, 1.0f},     {10, -1e30f, 0.0f},
    };
    for (const Case& c : cases) {
        const float end = table.toPlain(c.row, c.endNormalized);
        EXPECT_EQ(table.limitPlain(c.row, table.toPlain(c.row, c.normalized)), end)
            << "row " << c.row << " at " << c.normalized;
        // The ends are compared with the stored minimum and maximum using a slack of 0.1% plus
        // 1e-5, because the curve at 0 or 1 can miss them by float rounding.
        EXPECT_GE(end, table.minimums[c.row] - 1e-3f * std::fabs(table.minimums[c.row]) - 1e-5f);
        EXPECT_LE(end, table.maximums[c.row] + 1e-3f * std::fabs(table.maximums[c.row]) + 1e-5f);
    }
    EXPECT_LE(table.limitPlain(23, table.toPlain(23, 3.0f)), 1000.0001f) << "a lookahead of at most a second";
    // The two defaults outside 0..1 are the far ends of their rows.
    const float hiCutDefault = table.toPlain(26, table.toNormalizedAt(26, table.defaults));
    // For rows 26 and 18, the out-of-range default is itself the end that far overshoots are
    // limited to, not toPlain at 1 or 0.
    EXPECT_EQ(table.limitPlain(26, table.toPlain(26, 9.0f)), hiCutDefault);
    const float onsetDefault = table.toPlain(18, table.toNormalizedAt(18, table.defaults));
    EXPECT_EQ(table.limitPlain(18, table.toPlain(18, -9.0f)), onsetDefault);
}

TEST_F(ParamRangeTableTest, DecibelRowMapsTheMeterScaleBothWays)
{
    // Row 31 runs from 0.001 to 1; the 0.25 round trip shows that toNormalized inverts toPlain on
    // this curve to within 1e-6.
    EXPECT_FLOAT_EQ(table.toNormalized(31, 1.0f), 1.0f);
    EXPECT_NEAR(table.toNormalized(31, 0.001f), 0.0f, 1e-6f);
    EXPECT_NEAR(table.toPlain(31, table.toNormalized(31, 0.25f)), 0.25f, 1e-6f);
}

TEST(NoteTables, LookupsGiveMillisecondsAtTheTempo)
{
    EXPECT_EQ(lfoNoteMs(17, 120.0f), 250.0f);
    EXPECT_FLOAT_EQ(lfoNoteMs(3, 120.0f), 1333.35f);
    EXPECT_EQ(scrollNoteMs(5, 100.0f), 2400.0f);
    // Index 0 of the delay table gives 0 ms at any tempo, as the extra 37 case shows.
    EXPECT_EQ(delayNoteMs(0, 100.0f), 0.0f);
    EXPECT_EQ(delayNoteMs(0, 37.0f), 0.0f);
    EXPECT_EQ(delayNoteMs(1, 100.0f), 75.0f);
}

TEST(NoteTables, DamagedIndexesAndTemposStayInsideTheTables)
{
    // Indexes below 0 fall to the first entry and indexes past the end fall to the last, which is
    // 27 for the LFO table and 12 for scroll. A zero, negative or NaN tempo makes the delay 0 ms.
    EXPECT_EQ(lfoNoteMs(-5, 120.0f), lfoNoteMs(0, 120.0f));
    EXPECT_EQ(lfoNoteMs(1000, 120.0f), lfoNoteMs(27, 120.0f));
    EXPECT_EQ(scrollNoteMs(13, 100.0f), scrollNoteMs(12, 100.0f));
    EXPECT_EQ(delayNoteMs(5, 0.0f), 0.0f);
    EXPECT_EQ(delayNoteMs(5, -120.0f), 0.0f);
    EXPECT_EQ(delayNoteMs(5, NAN), 0.0f);
}

} // namespace
