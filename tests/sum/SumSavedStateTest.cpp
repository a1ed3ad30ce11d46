// A Sum state saved by an earlier build, byte for byte as a host session keeps it (the CLAP
// layer stores getStateInformation's block unchanged), must bring back every value.
#include "SumRig.h"

#include <gtest/gtest.h>

using namespace sumtest;

namespace
{
struct SavedValue
{
    const char* id;
    float value;
};

// Every parameter away from its default, on its own grid.
const SavedValue kSessionValues[] = {
    { "threshold", -31.5f },  { "ratio", 7.3f },       { "knee", 3.5f },        { "attack", 2.5f },
    { "release", 1234.0f },   { "autorelease", 1.0f }, { "collapse", 37.5f },   { "makeup", 4.5f },
    { "detector", 1.0f },     { "dist", 2.0f },        { "releasesync", 5.0f }, { "mix", 62.5f },
    { "bus", 9.0f },          { "bypass", 1.0f },      { "null", 1.0f },        { "unison", 45.0f },
    { "stereolink", 30.0f },  { "globaldethpf", 150.0f }, { "globaldetlpf", 8000.0f }, { "lag", 40.0f },
};

juce::MemoryBlock sessionBlob()
{
    juce::MemoryBlock blob;
    juce::File (ZQR_SUM_SESSION_STATE).loadFileAsData (blob);
    return blob;
}
} // namespace

TEST (SumSavedState, SessionBlobRestoresEveryValue)
{
    const auto blob = sessionBlob();
    ASSERT_GT (blob.getSize(), 0u) << ZQR_SUM_SESSION_STATE;

    // A Sum already running on the saved Bus does not make the restored one move.
    FakeSum other (14, 9);
    SumRig rig;
    ASSERT_EQ (std::size (kSessionValues), (size_t) rig.sum->getParameters().size());
    rig.sum->setStateInformation (blob.getData(), (int) blob.getSize());

    for (const auto& v : kSessionValues)
    {
        auto* raw = rig.sum->apvts.getRawParameterValue (v.id);
        ASSERT_NE (raw, nullptr) << v.id;
        EXPECT_FLOAT_EQ (raw->load(), v.value) << v.id;
    }

    // What the restored Sum publishes follows the restored values.
    rig.run (0);
    const auto P = rig.params();
    EXPECT_EQ (P[1], 9.0f);
    EXPECT_EQ (P[3], 0.0f) << "bypassed";
    EXPECT_FLOAT_EQ (P[4], -31.5f);
    EXPECT_FLOAT_EQ (P[13], 1.0f);
    EXPECT_FLOAT_EQ (P[14], 2.0f);
}
