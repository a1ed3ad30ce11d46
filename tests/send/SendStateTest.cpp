/*
 * Checks that a Send's saved state survives a save and restore, and that restoring never lets bad
 * input through. The helpers wrap getStateInformation and setStateInformation around a memory
 * block, and read or set parameters by ID in their own units. The tests cover three things: a full
 * round trip of parameters and feed identity, a parameterised restore of the feedIdentity
 * attribute that must be clamped or kept and then saved again, and blobs of other kinds that must
 * leave the instance untouched.
 */
#include "send/ZQRSendProcessor.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
juce::MemoryBlock stateOf (ZQRSendProcessor& proc)
{
    juce::MemoryBlock block;
    proc.getStateInformation (block);
    return block;
}

juce::MemoryBlock blobFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void restore (ZQRSendProcessor& proc, const juce::MemoryBlock& block)
{
    // The size is narrowed to int because setStateInformation takes an int byte count.
    proc.setStateInformation (block.getData(), (int) block.getSize());
}

float paramValue (ZQRSendProcessor& proc, const char* id)
{
    // getRawParameterValue gives the atomic plain value, so tests compare in the parameter's own
    // units rather than 0..1.
    return proc.getParameterTree().getRawParameterValue (id)->load();
}

void setParam (ZQRSendProcessor& proc, const char* id, float value)
{
    auto* p = proc.getParameterTree().getParameter (id);
    // convertTo0to1 maps the plain value into the normalised range that setValueNotifyingHost
    // expects.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

TEST (SendState, RoundTripKeepsParametersAndIdentity)
{
    ZQRSendProcessor source;
    setParam (source, "inputtrim", -6.5f);
    setParam (source, "bus", 11.0f);
    setParam (source, "advanced", 1.0f);

    const auto blob = stateOf (source);
    // A null result would mean the state was not written in the copyXmlToBinary form.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("ZQRSend"));
    EXPECT_EQ (xml->getIntAttribute ("feedIdentity"), source.getFeedIdentity());

    ZQRSendProcessor copy;
    restore (copy, blob);
    EXPECT_EQ (copy.getFeedIdentity(), source.getFeedIdentity());
    EXPECT_FLOAT_EQ (paramValue (copy, "inputtrim"), -6.5f);
    EXPECT_FLOAT_EQ (paramValue (copy, "bus"), 11.0f);
    EXPECT_FLOAT_EQ (paramValue (copy, "advanced"), 1.0f);
}

struct IdentityCase
{
    const char* attribute; // nullptr: no attribute at all
    int expected;          // 0: the identity the instance already had
};

// Lets gtest name each parameterised case by its attribute text.
std::ostream& operator<< (std::ostream& os, const IdentityCase& c) { return os << (c.attribute != nullptr ? c.attribute : "<none>"); }

class SendStateIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P (SendStateIdentity, IsClampedOrKeptAndWrittenBackIntoTheState)
{
    ZQRSendProcessor proc;
    const int before = proc.getFeedIdentity();
    const int expected = GetParam().expected != 0 ? GetParam().expected : before;

    juce::XmlElement xml ("ZQRSend");
    if (GetParam().attribute != nullptr)
        xml.setAttribute ("feedIdentity", GetParam().attribute);
    // A valid PARAM child sits beside every identity case, so each case also checks that a bad
    // identity does not stop parameters from loading.
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "stereolink");
    param->setAttribute ("value", 40.0);

    restore (proc, blobFromXml (xml));
    EXPECT_EQ (proc.getFeedIdentity(), expected);
    EXPECT_FLOAT_EQ (paramValue (proc, "stereolink"), 40.0f);

    // Saving again shows the clamped or kept identity is written back into the state, not only
    // held in memory.
    const auto saved = stateOf (proc);
    const auto again = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getIntAttribute ("feedIdentity"), expected);
}

// The expectations bound the identity to 1..65535: "0" and "-20" give 1, while "70000" and a
// number too large for int give 65535. The remaining cases expect the identity the instance had
// before.
INSTANTIATE_TEST_SUITE_P (Identities, SendStateIdentity,
                          ::testing::Values (IdentityCase { "1234", 1234 }, IdentityCase { "0", 1 },
                                             IdentityCase { "-20", 1 }, IdentityCase { "70000", 65535 },
                                             IdentityCase { "99999999999999999999", 65535 },
                                             IdentityCase { nullptr, 0 }, IdentityCase { "abc", 0 },
                                             IdentityCase { "", 0 }));

TEST (SendState, IgnoresAnythingThatIsNotItsOwnState)
{
    ZQRSendProcessor proc;
    // A non-default value is set first, so a restore that touched it would show.
    setParam (proc, "drywet", 25.0f);
    const int identity = proc.getFeedIdentity();

    // The attribute and PARAM child look valid, but the root tag is not "ZQRSend".
    juce::XmlElement otherRoot ("ZQRSum");
    otherRoot.setAttribute ("feedIdentity", 77);
    auto* param = otherRoot.createNewChildElement ("PARAM");
    param->setAttribute ("id", "drywet");
    param->setAttribute ("value", 90.0);

    const char garbage[] = "not a state blob at all, just some bytes \x01\x02\x03";
    // The three blobs are valid XML with the wrong root, bytes not in the binary XML form, and an
    // empty block.
    const std::vector<juce::MemoryBlock> blobs { blobFromXml (otherRoot), juce::MemoryBlock (garbage, sizeof (garbage)),
                                                 juce::MemoryBlock() };
    for (const auto& blob : blobs)
    {
        restore (proc, blob);
        EXPECT_EQ (proc.getFeedIdentity(), identity);
        EXPECT_FLOAT_EQ (paramValue (proc, "drywet"), 25.0f);
    }
    // A null pointer with zero size must also be ignored.
    proc.setStateInformation (nullptr, 0);
    EXPECT_EQ (proc.getFeedIdentity(), identity);
}
} // namespace
